/*
 * Adapts the application layer's program run to Qt through a QtFrontEnd that owns both forms. The
 * main form must be created before the test form, and both before the message loop runs, because
 * each later step dereferences what the earlier one made.
 */
#include "shell_qt/program.h"

#include <memory>

#include "app/program.h"
#include "shell_qt/application.h"
#include "shell_qt/formmain.h"
#include "shell_qt/formtest.h"
#include "shell_qt/window_style.h"

namespace vpo::shell {

namespace {

class QtFrontEnd : public vpo::app::ProgramFrontEnd {
 public:
  QtFrontEnd(Application& app, const std::function<void(TFMain&, TFTest&)>& beforeLoop)
      : app_(app), beforeLoop_(beforeLoop) {}

  void CreateMainForm() override {
    Application::setWindowIcon(ProgramIcon());
    mainForm_ = std::make_unique<TFMain>();
  }
  void CreateTestForm() override {
    testForm_ = std::make_unique<TFTest>();
    // The main form gets a non-owning pointer to the test form; FreeForms clears it before the
    // test form is destroyed.
    mainForm_->SetTestForm(testForm_.get());
  }
  void ShowMainForm() override { mainForm_->show(); }
  void RunMessageLoop() override {
    if (beforeLoop_) beforeLoop_(*mainForm_, *testForm_);
    app_.exec();
  }
  void FreeForms() noexcept override {
    // Cleared first so the main form never holds a pointer to a destroyed test form; the check
    // covers a run that stopped before the main form existed.
    if (mainForm_) mainForm_->SetTestForm(nullptr);
    testForm_.reset();
    mainForm_.reset();
  }
  void ShowError(const std::string& caption, const std::string& text) override {
    Application::PresentError(QString::fromStdString(caption), QString::fromStdString(text));
  }

 private:
  Application& app_;
  // A reference to RunProgram's argument, which outlives the front end because frontEnd exists
  // only within that call.
  const std::function<void(TFMain&, TFTest&)>& beforeLoop_;
  std::unique_ptr<TFMain> mainForm_;
  std::unique_ptr<TFTest> testForm_;
};

}  // namespace

int RunProgram(Application& app, const std::function<void(TFMain&, TFTest&)>& beforeLoop) {
  QtFrontEnd frontEnd(app, beforeLoop);
  return vpo::app::RunProgram(frontEnd);
}

}  // namespace vpo::shell
