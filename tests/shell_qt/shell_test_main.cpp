// The Qt front-end under Qt's offscreen platform, one test class per
// behaviour: the main window (main_window_test.cpp), the port box
// (port_box_test.cpp), the diagnostics window and its memo
// (diagnostics_window_test.cpp), Ctrl+Alt+R where there is no global grab
// (hot_keys_test.cpp), the process's life and the one exception display
// (program_test.cpp), copy from the grid (grid_copy_test.cpp), the window's
// journal (journal_window_test.cpp). The global hot keys themselves need an X server
// (hotkeys_x11_test.sh); the program under Wayland: wayland_test.sh; the
// desktop portal: portal_test.cpp.
#include <QTest>

#include "shell_fixture.h"

int main(int argc, char** argv) {
  vpo::shell_qt::Application app(argc, argv);
  int failed = 0;
  for (auto make : {&vpo::shell_qt::test::MainWindowTest, &vpo::shell_qt::test::PortBoxTest,
                    &vpo::shell_qt::test::DiagnosticsWindowTest, &vpo::shell_qt::test::HotKeysTest,
                    &vpo::shell_qt::test::ProgramTest, &vpo::shell_qt::test::GridCopyTest,
                    &vpo::shell_qt::test::JournalWindowTest}) {
    const std::unique_ptr<QObject> test = make();
    failed += QTest::qExec(test.get(), argc, argv);
  }
  return failed;
}
