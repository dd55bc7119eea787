#pragma once
// Answers the suite's dialogs in tests. Installed for its lifetime. Each kind of dialog takes its
// answers in order from its own queue; a dialog with no answer waiting is recorded in Unexpected()
// and answered with Cancel (or OK for a plain message), so a test sees it rather than hanging.

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "platform/ui/Dialogs.h"

namespace kw::ui {

class TScriptedDialogs : public DialogService {
 public:
  TScriptedDialogs();
  ~TScriptedDialogs() override;
  TScriptedDialogs(const TScriptedDialogs&) = delete;
  TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

  // Script: answers for the next questions of each kind.
  void AnswerMessage(int modalResult) { messageAnswers_.push_back(modalResult); }
  void AnswerInput(std::optional<QString> text) { inputAnswers_.push_back(std::move(text)); }
  void ChooseFile(std::optional<QStringList> files) { fileAnswers_.push_back(std::move(files)); }
  void ChooseFile(const QString& file) { fileAnswers_.push_back(QStringList{file}); }
  // Folder choosers take their answers from the file queue too.
  void ChooseFont(std::optional<std::pair<QFont, QColor>> font) { fontAnswers_.push_back(std::move(font)); }
  void ChooseColor(std::optional<QColor> color) { colorAnswers_.push_back(std::move(color)); }
  // An answer's FileName, when set, is the PDF file chosen in place of the one offered.
  void AnswerPrint(std::optional<TPrintDialog> print) { printAnswers_.push_back(std::move(print)); }
  // The handler gets the modal window (shown offscreen), drives it and returns its result.
  void OnModal(std::function<int(QDialog&)> handler) { modalHandlers_.push_back(std::move(handler)); }

  // What was asked: one line per dialog, "<kind>: <text>", in order.
  const QStringList& Log() const { return log_; }
  QStringList Messages() const;  // texts of ShowMessage and MessageDlg only
  const QStringList& Captions() const { return captions_; }  // of each MessageDlg box, in order
  const QStringList& Unexpected() const { return unexpected_; }
  // The last file dialog asked for, as the window set it up.
  const TFileDialog& LastFileDialog() const { return lastFileDialog_; }
  bool AllAnswered() const;

  void ShowMessage(const QString& text) override;
  int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
  int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, const QString& caption) override;
  bool InputQuery(const QString& caption, const QString& prompt, QString& value, QChar passwordChar) override;
  bool OpenFile(TFileDialog& dialog) override;
  bool SaveFile(TFileDialog& dialog) override;
  bool SelectDirectory(QString& folder, TCreateFolder create) override;
  using DialogService::SelectDirectory;
  bool ChooseFont(QFont& font, QColor& color) override;
  bool ChooseColor(QColor& color) override;
  bool Print(TPrintDialog& dialog) override;
  bool PrinterSetup(kw::print::TPrinterDevice& printer) override;
  int ShowModal(QDialog& dialog) override;

 private:
  template <typename T>
  std::optional<T> Next(std::deque<T>& queue, const QString& what);
  bool FileDialog(TFileDialog& dialog, const QString& kind);

  DialogService* previous_;
  std::deque<int> messageAnswers_;
  std::deque<std::optional<QString>> inputAnswers_;
  std::deque<std::optional<QStringList>> fileAnswers_;
  std::deque<std::optional<std::pair<QFont, QColor>>> fontAnswers_;
  std::deque<std::optional<QColor>> colorAnswers_;
  std::deque<std::optional<TPrintDialog>> printAnswers_;
  std::deque<std::function<int(QDialog&)>> modalHandlers_;
  QStringList log_;
  QStringList unexpected_;
  QStringList captions_;
  TFileDialog lastFileDialog_;
};

}  // namespace kw::ui
