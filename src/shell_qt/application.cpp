#include "shell_qt/application.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <memory>
#include <string>

#include "app/exceptions.h"
#include "app/texts.h"
#include "app/version.h"

namespace vpo::shell {

namespace {
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

QString ApplicationTitle() {
  return FromUtf8(vpo::app::ApplicationTitle());
}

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

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), presenter_(&Application::ShowExceptionBox) {
  // The title is not set as the application display name: on X11 Qt would
  // append it to every other window's caption ("FormTest — ...").
  setApplicationName(QStringLiteral("vpo-analyzer"));
  setApplicationVersion(FromUtf8(vpo::app::kVersion));
  LoadQtTranslation(*this);
}

Application::~Application() = default;

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportCurrentException();
    return false;
  }
}

void Application::SetExceptionPresenter(ExceptionPresenter presenter) {
  presenter_ = presenter ? std::move(presenter) : ExceptionPresenter(&Application::ShowExceptionBox);
}

void Application::ReportCurrentException() {
  vpo::app::ReportCurrentException([](const std::string& caption, const std::string& text) {
    PresentError(FromUtf8(caption), FromUtf8(text));
  });
}

void Application::PresentError(const QString& caption, const QString& text) {
  auto* app = qobject_cast<Application*>(QCoreApplication::instance());
  const ExceptionPresenter presenter =
      app ? app->presenter_ : ExceptionPresenter(&Application::ShowExceptionBox);
  presenter(caption, text);
}

void Application::ShowExceptionBox(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace vpo::shell
