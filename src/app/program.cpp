#include "app/program.h"

#include "app/exceptions.h"

namespace vpo::app {

int RunProgram(FrontEnd& frontEnd) {
  std::unique_ptr<MainForm> mainForm;
  std::unique_ptr<TestFormView> testForm;
  RunHandler(frontEnd, [&] {
    mainForm = frontEnd.CreateMainForm();
    testForm = frontEnd.CreateTestForm(*mainForm);
    mainForm->SetTestForm(testForm.get());
    mainForm->Show();
    frontEnd.RunMessageLoop();
  });
  if (mainForm && testForm) mainForm->SetTestForm(nullptr);
  testForm.reset();
  mainForm.reset();
  return 0;
}

}  // namespace vpo::app
