/*
 * Runs the whole life of the windows inside one RunHandler call. An exception from any step ends
 * the run, but control still reaches the teardown below.
 */
#include "app/program.h"

#include "app/exceptions.h"
#include "app/window_journal.h"

namespace vpo::app {

int RunProgram(FrontEnd& frontEnd, const ProgramOptions& options) {
  // Outlives both windows.
  std::unique_ptr<WindowJournal> journal;
  std::unique_ptr<MainForm> mainForm;
  std::unique_ptr<TestFormView> testForm;
  RunHandler(frontEnd, [&] {
    mainForm = frontEnd.CreateMainForm();
    testForm = frontEnd.CreateTestForm(*mainForm);
    mainForm->SetTestForm(testForm.get());
    mainForm->Show();
    if (options.journal) {
      journal = std::make_unique<WindowJournal>(*options.journal);
      mainForm->SetJournal(journal.get());
      journal->Start([&frontEnd](const std::string& caption, const std::string& text) {
        frontEnd.ShowError(caption, text);
      });
    }
    frontEnd.RunMessageLoop();
  });
  // The main window's pointers to the journal and the diagnostics window are cleared before those
  // objects go. The test form is freed before the main form, and the journal, declared first, is
  // destroyed last.
  if (mainForm && journal) mainForm->SetJournal(nullptr);
  if (mainForm && testForm) mainForm->SetTestForm(nullptr);
  testForm.reset();
  mainForm.reset();
  return 0;
}

}  // namespace vpo::app
