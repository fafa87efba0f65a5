/*
 * Adapts the two Win32 windows to vpo::app::RunProgram. Win32FrontEnd creates, shows and frees
 * TFMain and TFTest when the application layer calls it. It runs the message loop with each
 * message handed to the main window.
 */
#include "shell_win32/program.h"

#include <memory>

#include "app/program.h"
#include "shell_win32/formmain.h"
#include "shell_win32/formtest.h"

namespace vpo::win32 {

namespace {

class Win32FrontEnd : public vpo::app::ProgramFrontEnd {
 public:
  Win32FrontEnd(Application& app, vpo::app::LinkOptions links,
                const std::function<void(TFMain&, TFTest&)>& beforeLoop)
      : app_(app), links_(std::move(links)), beforeLoop_(beforeLoop) {}

  void CreateMainForm() override { mainForm_ = std::make_unique<TFMain>(app_, std::move(links_)); }
  void CreateTestForm() override {
    // The test form is built with the main form's handle, so CreateMainForm must already have run.
    testForm_ = std::make_unique<TFTest>(app_, mainForm_->Handle());
    mainForm_->SetTestForm(testForm_.get());
  }
  void ShowMainForm() override { mainForm_->Show(); }
  void RunMessageLoop() override {
    if (beforeLoop_) beforeLoop_(*mainForm_, *testForm_);
    app_.RunMessageLoop([this](const MSG& msg) { mainForm_->ApplicationEventsMessage(msg); });
  }
  void FreeForms() noexcept override {
    // The main form lets go of the test form first, and the test form is destroyed before the main
    // form.
    if (mainForm_) mainForm_->SetTestForm(nullptr);
    testForm_.reset();
    mainForm_.reset();
  }
  void ShowError(const std::string& caption, const std::string& text) override {
    app_.ShowError(caption, text);
  }

 private:
  Application& app_;
  vpo::app::LinkOptions links_;
  const std::function<void(TFMain&, TFTest&)>& beforeLoop_;
  std::unique_ptr<TFMain> mainForm_;
  std::unique_ptr<TFTest> testForm_;
};

}  // namespace

int RunProgram(Application& app, vpo::app::LinkOptions links,
               const std::function<void(TFMain&, TFTest&)>& beforeLoop) {
  Win32FrontEnd frontEnd(app, std::move(links), beforeLoop);
  return vpo::app::RunProgram(frontEnd);
}

}  // namespace vpo::win32
