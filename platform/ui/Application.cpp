#include "platform/ui/Application.h"

#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Icons.h"

namespace kw::ui {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) { SetUpIconThemes(); }

void TApplication::ProcessMessages() { kw::core::ProcessMessages(); }

void TApplication::Terminate() {
  terminated_ = true;
  quit();
}

void TApplication::HandleException(const std::exception& error) {
  if (dynamic_cast<const kw::EAbort*>(&error)) return;
  MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    HandleException(error);
  }
  return false;
}

TApplication* Application() { return dynamic_cast<TApplication*>(QCoreApplication::instance()); }

namespace {
QString& TitleStore() {
  static QString title;
  return title;
}
}  // namespace

QString ApplicationTitle() { return TitleStore(); }
void SetApplicationTitle(const QString& title) { TitleStore() = title; }

QString TApplication::Title() const { return ApplicationTitle(); }
void TApplication::SetTitle(const QString& title) { SetApplicationTitle(title); }

}  // namespace kw::ui
