#include "platform/ui/Application.h"

#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Icons.h"

#include <QLabel>
#include <QTextDocument>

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

namespace {

// Labels show their text as it stands: a name, subject or reply holding "<h1>" is not drawn as
// HTML. A label that is to show formatting (a link) asks for rich text itself; tool tips keep
// Qt's own choice.
void ShowLabelsPlain(QObject* receiver) {
  auto* label = qobject_cast<QLabel*>(receiver);
  if (label && label->textFormat() == Qt::AutoText && label->windowType() != Qt::ToolTip)
    label->setTextFormat(Qt::PlainText);
}

}  // namespace

QString PlainToolTip(const QString& text) {
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  if (event->type() == QEvent::Polish) ShowLabelsPlain(receiver);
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
