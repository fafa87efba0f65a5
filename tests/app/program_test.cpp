/*
 * Tests RunProgram's process lifecycle against a front end that records each step as a string,
 * checking the order of creating, linking, showing, running the loop, unlinking and freeing. It
 * also covers how a journal path adds journal steps and an error box when the file cannot be
 * written, and how an exception thrown at a chosen step is reported while the status stays zero.
 * RecordingFrontEnd::Step both records a step and, when its name equals failAt, calls fail; the
 * parameterised failure cases inject their throws this way. It also tests ExceptionText's rule for
 * each exception kind, and checks that ReportCurrentException contains a presenter that throws.
 */
#include "app/program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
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
class RecordingFrontEnd : public FrontEnd {
 public:
  std::vector<std::string> steps;
  // Only "create main", "create test", "show main" and "loop" go through Step, so only these names
  // can trigger fail; the link, unlink and free records are pushed directly.
  std::string failAt;
  std::function<void()> fail;

  class RecordedMainForm : public MainForm {
   public:
    explicit RecordedMainForm(RecordingFrontEnd& owner) : owner_(owner) {}
    // Because the form records its own destruction, the expected lists show the test form freed
    // before the main form.
    ~RecordedMainForm() override { owner_.steps.push_back("free main"); }
    void SetTestForm(TestFormView* form) override {
      // A non-null form records "link test" and nullptr records "unlink test", so a single
      // override shows both the setup and the teardown.
      owner_.steps.push_back(form != nullptr ? "link test" : "unlink test");
    }
    void SetJournal(WindowJournal* journal) override {
      owner_.steps.push_back(journal != nullptr ? "link journal" : "unlink journal");
    }
    void Show() override { owner_.Step("show main"); }

   private:
    RecordingFrontEnd& owner_;
  };

  class RecordedTestForm : public TestFormView {
   public:
    explicit RecordedTestForm(RecordingFrontEnd& owner) : owner_(owner) {}
    ~RecordedTestForm() override { owner_.steps.push_back("free test"); }
    // The test form is inert: every query returns a fixed value and the show and insert calls do
    // nothing.
    bool IsVisible() const override { return false; }
    layout::Size FrameSize() const override { return {}; }
    void Show(std::optional<layout::Point>) override {}
    bool MemoEndsInsideALine() const override { return false; }
    std::string_view MemoLineBreak() const override { return "\n"; }
    void InsertAtMemoEnd(const std::string&) override {}

   private:
    RecordingFrontEnd& owner_;
  };

  std::unique_ptr<MainForm> CreateMainForm() override {
    // Step runs before the form is built, so a throw here leaves no main form and no "free main"
    // record.
    Step("create main");
    return std::make_unique<RecordedMainForm>(*this);
  }
  std::unique_ptr<TestFormView> CreateTestForm(MainForm&) override {
    Step("create test");
    return std::make_unique<RecordedTestForm>(*this);
  }
  void RunMessageLoop() override { Step("loop"); }
  void ShowError(const std::string& caption, const std::string& text) override {
    steps.push_back("error [" + caption + "] [" + text + "]");
  }

 private:
  void Step(const std::string& name) {
    steps.push_back(name);
    // The step is recorded before fail runs, so the failing step itself appears in steps; the
    // expected-list builder at the parameterised test relies on this.
    if (name == failAt && fail) fail();
  }
};

TEST(RunProgram, RunsTheStepsInOrderAndReturnsZero) {
  RecordingFrontEnd frontEnd;
  EXPECT_EQ(RunProgram(frontEnd), 0);
  // Without a journal option, no journal steps appear between "show main" and "loop".
  EXPECT_THAT(frontEnd.steps, ElementsAre("create main", "create test", "link test", "show main", "loop",
                                          "unlink test", "free test", "free main"));
}

// The journal is checked once the main window shows, and the operator is
// told at once when it cannot be written; the window runs all the same.
TEST(RunProgram, AJournalThatCannotBeWrittenIsShownAtStart) {
  RecordingFrontEnd frontEnd;
  // The folder does not exist, so the journal file cannot be created.
  const std::string path = testing::TempDir() + "no-such-folder-for-a-journal/j.csv";
  ProgramOptions options;
  options.journal = path;
  EXPECT_EQ(RunProgram(frontEnd, options), 0);
  // Eleven steps: the ten of the writable-journal case plus one error record at index 5, after
  // "link journal" and before "loop".
  ASSERT_EQ(frontEnd.steps.size(), 11u);
  EXPECT_THAT(std::vector<std::string>(frontEnd.steps.begin(), frontEnd.steps.begin() + 5),
              ElementsAre("create main", "create test", "link test", "show main", "link journal"));
  // rfind with position 0 is a prefix test: the record must open with the application title as
  // caption and the expected message.
  EXPECT_EQ(frontEnd.steps[5].rfind("error [" + ApplicationTitle() + "] [Журнал не может вестись", 0), 0u)
      << frontEnd.steps[5];
  EXPECT_NE(frontEnd.steps[5].find("\n\n" + path + ": "), std::string::npos) << frontEnd.steps[5];
  EXPECT_THAT(std::vector<std::string>(frontEnd.steps.begin() + 6, frontEnd.steps.end()),
              ElementsAre("loop", "unlink journal", "unlink test", "free test", "free main"));
}

TEST(RunProgram, AJournalThatCanBeWrittenIsMadeAndNothingIsShown) {
  RecordingFrontEnd frontEnd;
  const std::string path = testing::TempDir() + "run-program-journal.jsonl";
  // Any file left by an earlier run is removed, so good() below proves that this run created the
  // file.
  std::remove(path.c_str());
  ProgramOptions options;
  options.journal = path;
  EXPECT_EQ(RunProgram(frontEnd, options), 0);
  EXPECT_THAT(frontEnd.steps,
              ElementsAre("create main", "create test", "link test", "show main", "link journal", "loop",
                          "unlink journal", "unlink test", "free test", "free main"));
  EXPECT_TRUE(std::ifstream(path).good());
  std::remove(path.c_str());
}

struct FailureCase {
  const char* name;
  const char* failAt;
  std::function<void()> fail;
  // For "create test", only "free main" follows, because the test form was never linked or built.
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
  // Copies the normal steps up to and including the failing one, then appends the case's tail.
  for (const char* step : {"create main", "create test", "link test", "show main", "loop"}) {
    expected.push_back(step);
    if (step == std::string(c.failAt)) break;
  }
  expected.insert(expected.end(), c.steps.begin(), c.steps.end());
  EXPECT_EQ(frontEnd.steps, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunProgramFailure,
                         testing::Values(FailureCase{"ErrorBuildingTheMainWindow",
                                                     "create main",
                                                     [] { throw vpo::Error("no layout"); },
                                                     {"error [" + Title() + "] [no layout]"}},
                                         FailureCase{"StandardExceptionInTheLoop",
                                                     "loop",
                                                     [] { throw std::runtime_error("lost display"); },
                                                     {"error [" + Title() + "] [lost display]", "unlink test",
                                                      "free test", "free main"}},
                                         FailureCase{"AnythingElseHasTheEmptyText",
                                                     "create test",
                                                     [] { throw 42; },
                                                     {"error [" + Title() + "] []", "free main"}},
                                         FailureCase{"TheSilentKindShowsNothing",
                                                     "show main",
                                                     [] { throw vpo::Abort(); },
                                                     {"unlink test", "free test", "free main"}}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ExceptionText, FollowsTheRuleForEachKind) {
  // Abort and a null pointer both give nullopt, meaning nothing to show; a non-standard thrown
  // value such as 3.5 gives the empty text.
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
  // The presenter ran exactly once, and the test only reaches this line if its own throw was
  // caught inside ReportCurrentException.
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace vpo::app
