/*
 * Each dialog call writes a log line, takes the front answer of its kind's queue through Next and
 * turns it into the result and values a real dialog would leave. An empty queue and a queued
 * nullopt both cancel and leave the caller's values as they were, but only the empty queue is
 * noted as unexpected. ShowMessage and PrinterSetup take no answer and only log.
 */
#include "platform/ui/ScriptedDialogs.h"

#include <QDialog>

#include "platform/core/MainThread.h"

namespace kw::ui {

TScriptedDialogs::TScriptedDialogs() : previous_(InstallDialogService(this)) {}

// Puts back the service found at construction, so nested objects must end in reverse order.
TScriptedDialogs::~TScriptedDialogs() { InstallDialogService(previous_); }

// An empty result means nothing was queued. Where T is itself optional, callers also test the
// inner value, which is a scripted cancel.
template <typename T>
std::optional<T> TScriptedDialogs::Next(std::deque<T>& queue, const QString& what) {
  log_.append(what);
  if (queue.empty()) {
    unexpected_.append(what);
    return std::nullopt;
  }
  T answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

QStringList TScriptedDialogs::Messages() const {
  QStringList texts;
  // The prefix is nine characters long: "message: Saved" gives "Saved".
  for (const QString& line : log_)
    if (line.startsWith(QLatin1String("message: "))) texts.append(line.mid(9));
  return texts;
}

// Tells only of answers left over; a dialog that found none shows in Unexpected().
bool TScriptedDialogs::AllAnswered() const {
  return messageAnswers_.empty() && inputAnswers_.empty() && fileAnswers_.empty() && fontAnswers_.empty() &&
         colorAnswers_.empty() && printAnswers_.empty() && modalHandlers_.empty();
}

void TScriptedDialogs::ShowMessage(const QString& text) { log_.append("message: " + text); }

int TScriptedDialogs::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  return MessageDlg(text, type, buttons, QString());
}

int TScriptedDialogs::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons, const QString& caption) {
  captions_.append(MessageCaption(type, caption));
  return Next(messageAnswers_, "message: " + text).value_or(mrCancel);
}

bool TScriptedDialogs::InputQuery(const QString& caption, const QString& prompt, QString& value, QChar) {
  const auto answer = Next(inputAnswers_, "input: " + caption + " / " + prompt);
  if (!answer || !*answer) return false;
  value = **answer;
  return true;
}

bool TScriptedDialogs::FileDialog(TFileDialog& dialog, const QString& kind) {
  // Copied before the answer is filled in, so it keeps the request and not the chosen files.
  lastFileDialog_ = dialog;
  const auto answer = Next(fileAnswers_, kind + ": " + dialog.Title);
  // An empty list counts as a cancel, which also keeps first() below valid.
  if (!answer || !*answer || (*answer)->isEmpty()) return false;
  dialog.Files = **answer;
  dialog.FileName = dialog.Files.first();
  return true;
}

bool TScriptedDialogs::OpenFile(TFileDialog& dialog) { return FileDialog(dialog, "open"); }
bool TScriptedDialogs::SaveFile(TFileDialog& dialog) { return FileDialog(dialog, "save"); }

bool TScriptedDialogs::SelectDirectory(QString& folder, TCreateFolder) {
  TFileDialog dialog;
  dialog.Title = folder;
  if (!FileDialog(dialog, "folder")) return false;
  folder = dialog.FileName;
  return true;
}

bool TScriptedDialogs::ChooseFont(QFont& font, QColor& color) {
  const auto answer = Next(fontAnswers_, "font: " + font.family());
  if (!answer || !*answer) return false;
  font = (*answer)->first;
  color = (*answer)->second;
  return true;
}

bool TScriptedDialogs::ChooseColor(QColor& color) {
  const auto answer = Next(colorAnswers_, "color: " + color.name());
  if (!answer || !*answer) return false;
  color = **answer;
  return true;
}

bool TScriptedDialogs::Print(TPrintDialog& dialog) {
  QString what = QStringLiteral("print: pages %1-%2").arg(dialog.MinPage).arg(dialog.MaxPage);
  if (!dialog.FileName.isEmpty()) what += " to " + dialog.FileName;
  const auto answer = Next(printAnswers_, what);
  if (!answer || !*answer) return false;
  // The answer overwrites the whole dialog, so the caller's printer and page limits are put back
  // afterwards.
  const TPrintDialog asked = dialog;
  dialog = **answer;
  dialog.Printer = asked.Printer;
  dialog.MinPage = asked.MinPage;
  dialog.MaxPage = asked.MaxPage;
  if (dialog.FileName.isEmpty()) dialog.FileName = asked.FileName;
  return true;
}

bool TScriptedDialogs::PrinterSetup(kw::print::TPrinterDevice&) {
  log_.append("printer setup");
  return true;
}

int TScriptedDialogs::ShowModal(QDialog& dialog) {
  // The handler has left the queue before it runs, so a modal dialog opened inside it takes the
  // next one.
  auto handler = Next(modalHandlers_, "modal: " + dialog.windowTitle());
  if (!handler) return mrCancel;
  dialog.show();
  kw::core::ProcessMessages();
  const int result = (*handler)(dialog);
  dialog.hide();
  return result;
}

}  // namespace kw::ui
