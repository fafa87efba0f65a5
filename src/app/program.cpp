#include "app/program.h"

#include "app/exceptions.h"

namespace vpo::app {

int RunProgram(ProgramFrontEnd& frontEnd) {
  try {
    frontEnd.CreateMainForm();
    frontEnd.CreateTestForm();
    frontEnd.ShowMainForm();
    frontEnd.RunMessageLoop();
  } catch (...) {
    ReportCurrentException([&frontEnd](const std::string& caption, const std::string& text) {
      frontEnd.ShowError(caption, text);
    });
  }
  frontEnd.FreeForms();
  return 0;
}

}  // namespace vpo::app
