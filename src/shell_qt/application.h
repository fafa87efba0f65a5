#pragma once
// The application object: the one place where an exception that escapes an
// event handler is shown. QApplication::notify runs every event handler of
// the program; this class catches what leaves it and reports it by the
// program's rule (vpo::app::ReportCurrentException): the silent kind is
// dropped, any other is shown in a message box captioned with the
// application title. The program then goes on.

#include <QApplication>
#include <QString>
#include <functional>
#include <utility>

namespace vpo::shell {

// The application title, the main window's caption and the caption of every
// message box.
QString ApplicationTitle();

// Installs Qt's own Russian translation (qtbase_ru), so that what Qt itself
// shows (context menus, message box buttons) is Russian like the rest of
// the windows. False when it is not installed: those texts stay English.
bool LoadQtTranslation(QCoreApplication& app);

class Application : public QApplication {
  Q_OBJECT
 public:
  // Shows one error: caption, text. The default presenter opens a modal
  // QMessageBox (critical icon, OK button); tests replace it.
  using ExceptionPresenter = std::function<void(const QString& caption, const QString& text)>;

  Application(int& argc, char** argv);
  ~Application() override;

  bool notify(QObject* receiver, QEvent* event) override;

  void SetExceptionPresenter(ExceptionPresenter presenter);

  // Reports the exception being handled (call from inside a catch block).
  static void ReportCurrentException();

  // Shows an error through the application's presenter.
  static void PresentError(const QString& caption, const QString& text);

  // Runs `handler`, reporting any exception that leaves it. For code that Qt
  // calls outside notify(): slots reached from signals, native event
  // filters, the constructor and destructor steps of the windows.
  template <class Handler>
  static void RunHandler(Handler&& handler) noexcept {
    try {
      std::forward<Handler>(handler)();
    } catch (...) {
      ReportCurrentException();
    }
  }

  // The default presenter: the message box itself.
  static void ShowExceptionBox(const QString& caption, const QString& text);

 private:
  ExceptionPresenter presenter_;
};

}  // namespace vpo::shell
