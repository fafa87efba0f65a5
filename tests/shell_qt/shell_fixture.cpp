/*
 * Shared helpers for the Qt window tests, plus the fixture's per-test life. init routes every
 * error the application would show into shown_, and builds a main window linked to its diagnostics
 * window. cleanup unlinks and frees them, then fails if a shown error was left unchecked.
 * FrontEndWithHook lets the application build both forms, keeps raw pointers to them, and runs the
 * test's step before the real loop.
 */
#include "shell_fixture.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPoint>
#include <QTest>
#include <cstdlib>

namespace vpo::shell_qt::test {

namespace {

// The centre is doubled so odd sizes stay exact in integers: left 0, width 5 gives 5 rather than
// 2.5.
QPoint Centre2(const QRect& r) {
  return QPoint(2 * r.left() + r.width(), 2 * r.top() + r.height());
}

}  // namespace

bool CentresMatch(const QRect& a, const QRect& b, int slack) {
  const QPoint d = Centre2(a) - Centre2(b);
  // Slack is doubled to match the doubled centres.
  return std::abs(d.x()) <= 2 * slack && std::abs(d.y()) <= 2 * slack;
}

QStringList MenuTexts(QMenu* menu) {
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    // Keeps only the text before the first tab, dropping the shortcut key text.
    if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0);
  }
  return texts;
}

bool KeyLog::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::KeyPress) presses << static_cast<QKeyEvent*>(event)->keyCombination();
  // Returns false, so the press still reaches the widget.
  return false;
}

std::unique_ptr<vpo::app::MainForm> FrontEndWithHook::CreateMainForm() {
  auto form = app_.CreateMainForm();
  mainForm_ = static_cast<TFMain*>(form.get());
  return form;
}

std::unique_ptr<vpo::app::TestFormView> FrontEndWithHook::CreateTestForm(vpo::app::MainForm& mainForm) {
  auto form = app_.CreateTestForm(mainForm);
  testForm_ = static_cast<TFTest*>(form.get());
  return form;
}

void FrontEndWithHook::RunMessageLoop() {
  // Both pointers are set only by the two Create calls, so these must have run first.
  if (beforeLoop_) beforeLoop_(*mainForm_, *testForm_);
  app_.RunMessageLoop();
}

Application& ShellFixture::App() {
  return *Application::Instance();
}

void ShellFixture::ShowMain() {
  fmain_->show();
  fmain_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(fmain_.get()));
}

void ShellFixture::FreeWindows() {
  // The diagnostics window is unlinked before it is freed, so the main window never points at a
  // destroyed form.
  if (fmain_) fmain_->SetTestForm(nullptr);
  ftest_.reset();
  fmain_.reset();
}

void ShellFixture::init() {
  shown_.clear();
  App().SetErrorPresenter([this](const std::string& caption, const std::string& text) {
    shown_.push_back({QString::fromStdString(caption), QString::fromStdString(text)});
  });
  fmain_ = std::make_unique<TFMain>();
  ftest_ = std::make_unique<TFTest>(fmain_.get());
  fmain_->SetTestForm(ftest_.get());
}

void ShellFixture::cleanup() {
  FreeWindows();
  QVERIFY2(shown_.empty(), "an unexpected exception box");
}

}  // namespace vpo::shell_qt::test
