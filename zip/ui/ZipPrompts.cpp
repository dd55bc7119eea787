#include "zip/ui/ZipPrompts.h"

#include "platform/ui/Dialogs.h"

namespace kw::zip {

std::optional<QString> TZipDialogPrompts::ChooseZipFile(const QString& title, const QString& filter,
                                                        const QString& folder) {
  ui::TFileDialog dialog;
  dialog.Title = title;
  dialog.Filter = filter;
  dialog.InitialDir = folder;
  if (!ui::Dialogs().OpenFile(dialog)) return std::nullopt;
  return dialog.FileName;
}

std::optional<QString> TZipDialogPrompts::ChooseDirectory(const QString& start) {
  QString folder = start;
  if (!ui::Dialogs().SelectDirectory(folder)) return std::nullopt;
  return folder;
}

bool TZipDialogPrompts::AskYesNo(const QString& text, const QString& caption) {
  return ui::MessageDlg(text, ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo, caption) == ui::mrYes;
}

void TZipDialogPrompts::ShowMessage(const QString& text, const QString& caption) {
  ui::MessageDlg(text, ui::TMsgDlgType::mtError, ui::mbOK, caption);
}

}  // namespace kw::zip
