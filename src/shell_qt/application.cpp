#include "shell_qt/application.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include "app/texts.h"
#include "app/version.h"
#include "shell_qt/formmain.h"
#include "shell_qt/formtest.h"
#include "shell_qt/window_style.h"

namespace vpo::shell_qt {

bool LoadQtTranslation(QCoreApplication& app) {
  // Russian whatever the system's language: the program's own texts are.
  // Qt's translations are where Qt says (Debian: /usr/share/qt6/translations,
  // package qt6-translations-l10n), or beside the program, where Qt's
  // Windows deployment puts them.
  auto translator = std::make_unique<QTranslator>(&app);
  const QString name = QStringLiteral("qtbase_ru");
  if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      !translator->load(name, QCoreApplication::applicationDirPath() + QStringLiteral("/translations"))) {
    return false;  // Qt's own texts stay English
  }
  return QCoreApplication::installTranslator(translator.release());
}

void ShowErrorBox(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, FromUtf8(caption), FromUtf8(text), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // The title is not set as the application display name: on X11 Qt would
  // append it to every other window's caption ("FormTest — ...").
  setApplicationName(QStringLiteral("vpo-analyzer"));
  setApplicationVersion(FromUtf8(vpo::app::kVersion));
  LoadQtTranslation(*this);
}

Application::~Application() = default;

Application* Application::Instance() {
  return qobject_cast<Application*>(QCoreApplication::instance());
}

bool Application::notify(QObject* receiver, QEvent* event) {
  bool result = false;
  vpo::app::RunHandler(*this, [&] { result = QApplication::notify(receiver, event); });
  return result;
}

std::unique_ptr<vpo::app::MainForm> Application::CreateMainForm() {
  setWindowIcon(ProgramIcon());
  return std::make_unique<TFMain>();
}

std::unique_ptr<vpo::app::TestFormView> Application::CreateTestForm(vpo::app::MainForm& mainForm) {
  // This front-end's main form is always its own TFMain.
  return std::make_unique<TFTest>(&static_cast<TFMain&>(mainForm));
}

void Application::RunMessageLoop() {
  exec();
}

void Application::ShowError(const std::string& caption, const std::string& text) {
  if (presenter_) {
    presenter_(caption, text);
  } else {
    ShowErrorBox(caption, text);
  }
}

}  // namespace vpo::shell_qt
