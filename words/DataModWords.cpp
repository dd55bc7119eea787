// The document editors' popup menu and the backup timer, held by the data module.
#include <QFile>

#include "platform/richedit/RichEdit.h"
#include "platform/ui/Dialogs.h"
#include "shell/DataMod.h"
#include "shell/Globals.h"
#include "shell/MnForm.h"
#include "words/kwRich.h"

namespace {
kw::words::TkwRichEdit* Current() { return MnForm ? MnForm->RichEdit : nullptr; }
}  // namespace

void TDataMod::Cut1Click() {
  if (auto* editor = Current()) editor->CutToClipboard();
}

void TDataMod::Copy1Click() {
  if (auto* editor = Current()) editor->CopyToClipboard();
}

void TDataMod::Paste1Click() {
  if (auto* editor = Current()) editor->PasteFromClipboard();
}

void TDataMod::DataModuleFormSelectAll1Click() {
  if (auto* editor = Current()) editor->SelectAll();
}

void TDataMod::Left1Click() {
  if (auto* editor = Current()) {
    editor->Paragraph().SetAlignment(kw::richedit::taLeftJustify);
    editor->Paragraph().SetNumbering(kw::richedit::nsNone);
  }
  Left1->setChecked(true);
}

void TDataMod::Center1Click() {
  if (auto* editor = Current()) {
    editor->Paragraph().SetAlignment(kw::richedit::taCenter);
    editor->Paragraph().SetNumbering(kw::richedit::nsNone);
  }
  Center1->setChecked(true);
}

void TDataMod::Right1Click() {
  if (auto* editor = Current()) {
    editor->Paragraph().SetAlignment(kw::richedit::taRightJustify);
    editor->Paragraph().SetNumbering(kw::richedit::nsNone);
  }
  Right1->setChecked(true);
}

void TDataMod::Bullet1Click() {
  if (auto* editor = Current()) {
    editor->Paragraph().SetNumbering(kw::richedit::nsBullet);
    editor->Paragraph().SetAlignment(kw::richedit::taLeftJustify);
  }
  Bullet1->setChecked(true);
}

void TDataMod::InsertFile1Click() {
  auto* editor = Current();
  if (!editor) return;
  kw::ui::TFileDialog dialog;
  dialog.Title = QStringLiteral("Select File to Insert");
  dialog.InitialDir = AppDir() + "Docs";
  if (!kw::ui::Dialogs().OpenFile(dialog)) return;
  QFile file(dialog.FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw kw::richedit::EStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(dialog.FileName, file.errorString()));
  editor->EMStreamIn(kw::richedit::SF_RTF | kw::richedit::SFF_SELECTION, file.readAll());
}

void TDataMod::TimerBackupTimer() {
  if (MnForm) MnForm->SaveBackups();
}
