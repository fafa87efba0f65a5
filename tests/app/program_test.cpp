#include "app/program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/exceptions.h"
#include "app/texts.h"
#include "links/errors.h"

namespace vpo::app {
namespace {

using testing::ElementsAre;

// Records the steps of the process's life; `fail` throws from one of them.
class RecordingFrontEnd : public ProgramFrontEnd {
 public:
  std::vector<std::string> steps;
  std::string failAt;
  std::function<void()> fail;

  void CreateMainForm() override { Step("create main"); }
  void CreateTestForm() override { Step("create test"); }
  void ShowMainForm() override { Step("show main"); }
  void RunMessageLoop() override { Step("loop"); }
  void FreeForms() noexcept override { steps.push_back("free"); }
  void ShowError(const std::string& caption, const std::string& text) override {
    steps.push_back("error [" + caption + "] [" + text + "]");
  }

 private:
  void Step(const std::string& name) {
    steps.push_back(name);
    if (name == failAt && fail) fail();
  }
};

TEST(RunProgram, RunsTheStepsInOrderAndReturnsZero) {
  RecordingFrontEnd frontEnd;
  EXPECT_EQ(RunProgram(frontEnd), 0);
  EXPECT_THAT(frontEnd.steps, ElementsAre("create main", "create test", "show main", "loop", "free"));
}

struct FailureCase {
  const char* name;
  const char* failAt;
  std::function<void()> fail;
  std::vector<std::string> steps;  // after the failing step
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Title() {
  return ApplicationTitle();
}

class RunProgramFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(RunProgramFailure, AnExceptionEndsTheStepsIsReportedAndTheStatusStaysZero) {
  const FailureCase& c = GetParam();
  RecordingFrontEnd frontEnd;
  frontEnd.failAt = c.failAt;
  frontEnd.fail = c.fail;
  EXPECT_EQ(RunProgram(frontEnd), 0);
  std::vector<std::string> expected;
  for (const char* step : {"create main", "create test", "show main", "loop"}) {
    expected.push_back(step);
    if (step == std::string(c.failAt)) break;
  }
  expected.insert(expected.end(), c.steps.begin(), c.steps.end());
  EXPECT_EQ(frontEnd.steps, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunProgramFailure,
    testing::Values(FailureCase{"ErrorBuildingTheMainWindow",
                                "create main",
                                [] { throw vpo::Error("no layout"); },
                                {"error [" + Title() + "] [no layout]", "free"}},
                    FailureCase{"StandardExceptionInTheLoop",
                                "loop",
                                [] { throw std::runtime_error("lost display"); },
                                {"error [" + Title() + "] [lost display]", "free"}},
                    FailureCase{"AnythingElseHasTheEmptyText",
                                "create test",
                                [] { throw 42; },
                                {"error [" + Title() + "] []", "free"}},
                    FailureCase{
                        "TheSilentKindShowsNothing", "show main", [] { throw vpo::Abort(); }, {"free"}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(ExceptionText, FollowsTheRuleForEachKind) {
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(vpo::Abort())), std::nullopt);
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(vpo::RangeError("Индекс вне диапазона"))),
            std::optional<std::string>("Индекс вне диапазона"));
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(std::logic_error("x"))), std::optional<std::string>("x"));
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(3.5)), std::optional<std::string>(""));
  EXPECT_EQ(ExceptionText(nullptr), std::nullopt);
}

TEST(ReportCurrentException, APresenterThatThrowsDoesNotLetItOut) {
  int shown = 0;
  try {
    throw vpo::Error("boom");
  } catch (...) {
    ReportCurrentException([&](const std::string&, const std::string&) {
      ++shown;
      throw std::runtime_error("the box failed too");
    });
  }
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace vpo::app
