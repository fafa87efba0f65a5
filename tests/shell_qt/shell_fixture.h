#pragma once
// What the Qt front-end's window tests share: a fresh pair of windows for
// each test under Qt's offscreen platform, the errors that would have been
// shown, and the program's life with a step of the test's own before the
// message loop.

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "app/front_end.h"
#include "shell_qt/application.h"
#include "shell_qt/formmain.h"
#include "shell_qt/formtest.h"

class QMenu;

namespace vpo::shell_qt::test {

struct Shown {
  QString caption;
  QString text;
};

// Same centre within `slack` pixels.
bool CentresMatch(const QRect& a, const QRect& b, int slack = 1);

// The texts of a context menu's actions, without their shortcut keys.
QStringList MenuTexts(QMenu* menu);

// Records the key presses that reach a widget.
struct KeyLog : QObject {
  QList<QKeyCombination> presses;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The program's life (vpo::app::RunProgram) over this front-end's windows,
// with `beforeLoop` run after both exist and the main window is shown, just
// before the loop.
class FrontEndWithHook : public vpo::app::FrontEnd {
 public:
  FrontEndWithHook(Application& app, std::function<void(TFMain&, TFTest&)> beforeLoop)
      : app_(app), beforeLoop_(std::move(beforeLoop)) {}

  std::unique_ptr<vpo::app::MainForm> CreateMainForm() override;
  std::unique_ptr<vpo::app::TestFormView> CreateTestForm(vpo::app::MainForm& mainForm) override;
  void RunMessageLoop() override;
  void ShowError(const std::string& caption, const std::string& text) override {
    app_.ShowError(caption, text);
  }

 private:
  Application& app_;
  std::function<void(TFMain&, TFTest&)> beforeLoop_;
  TFMain* mainForm_ = nullptr;
  TFTest* testForm_ = nullptr;
};

// A main window and its diagnostics window, hidden, for each test; what an
// exception box would have shown is in shown_, and a test that leaves one
// there unlooked-at fails.
class ShellFixture : public QObject {
  Q_OBJECT
 protected:
  static Application& App();
  void ShowMain();
  // Frees both windows (before the end of a test that runs the program).
  void FreeWindows();

  std::unique_ptr<TFMain> fmain_;
  std::unique_ptr<TFTest> ftest_;
  std::vector<Shown> shown_;

 private slots:
  void init();
  void cleanup();
};

// The test classes, each run by shell_test's main.
std::unique_ptr<QObject> MainWindowTest();
std::unique_ptr<QObject> PortBoxTest();
std::unique_ptr<QObject> DiagnosticsWindowTest();
std::unique_ptr<QObject> HotKeysTest();
std::unique_ptr<QObject> ProgramTest();
std::unique_ptr<QObject> GridCopyTest();
std::unique_ptr<QObject> JournalWindowTest();

}  // namespace vpo::shell_qt::test
