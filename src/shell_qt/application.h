#pragma once
// The application object: the Qt front-end (vpo::app::FrontEnd) and the one
// place where an exception that escapes an event handler is shown.
// QApplication::notify runs every event handler of the program; this class
// catches what leaves it and reports it by the program's rule
// (vpo::app::ReportCurrentException): the silent kind is dropped, any other
// is shown in a message box captioned with the application title. The
// program then goes on.

#include <QApplication>
#include <memory>
#include <string>

#include "app/exceptions.h"
#include "app/front_end.h"

namespace vpo::shell_qt {

// Installs Qt's own Russian translation (qtbase_ru), so that what Qt itself
// shows (context menus, message box buttons) is Russian like the rest of
// the windows. False when it is not installed: those texts stay English.
bool LoadQtTranslation(QCoreApplication& app);

// The message box for an error: critical icon, OK button, modal.
void ShowErrorBox(const std::string& caption, const std::string& text);

class Application : public QApplication, public vpo::app::FrontEnd {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);
  ~Application() override;

  // The application object of this process, if it is one of ours.
  static Application* Instance();

  bool notify(QObject* receiver, QEvent* event) override;

  // Replaces the message box (tests); an empty presenter puts it back.
  void SetErrorPresenter(vpo::app::ErrorPresenter presenter) { presenter_ = std::move(presenter); }

  // FrontEnd.
  std::unique_ptr<vpo::app::MainForm> CreateMainForm() override;
  std::unique_ptr<vpo::app::TestFormView> CreateTestForm(vpo::app::MainForm& mainForm) override;
  void RunMessageLoop() override;
  void ShowError(const std::string& caption, const std::string& text) override;

 private:
  vpo::app::ErrorPresenter presenter_;
};

}  // namespace vpo::shell_qt
