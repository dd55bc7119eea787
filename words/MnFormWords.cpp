// The Words tab of the main window: document tabs, files, printing, the status line and backups.
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/ExtPage.h"
#include "controls/HeaderControl.h"
#include "controls/PasswordInputQuery.h"
#include "platform/core/Exception.h"
#include "platform/files/FolderListing.h"
#include "platform/richedit/RichEdit.h"
#include "platform/ui/Dialogs.h"
#include "shell/DataMod.h"
#include "shell/Globals.h"
#include "shell/MnForm.h"
#include "shell/SettingsLines.h"
#include "shell/SetupForm.h"
#include "words/FindReplaceFrm.h"
#include "words/kwRich.h"

using kw::richedit::TRichEdit;
using kw::words::TkwRichEdit;

namespace {

const QString kUntitled = QStringLiteral("[Untitled]");

// Goes by the last extension, in either case: "notes.Txt" is plain, "notes.txt.kwd" is not. The
// content is not looked at.
bool IsPlainTextFile(const QString& path) {
  static const QStringList kPlain = {QStringLiteral("BAT"), QStringLiteral("TXT"), QStringLiteral("LOG"),
                                     QStringLiteral("INI")};
  return kPlain.contains(QFileInfo(path).suffix().toUpper());
}

}  // namespace

// Builds the tab from top to bottom: button row, document pages, status line. The first document
// comes last, because PageControl1Change and RichEditChange write to the check box and the status
// line, which have to exist by then. TabSheet and RichEdit, set at the end, stand for the current
// document, and the button handlers act on them.
void TMnForm::BuildWordsPage() {
  auto* page = new QVBoxLayout(WpTabSheet);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* bar = new QWidget(WpTabSheet);
  bar->setObjectName(QStringLiteral("PnlWpBtns"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(1);
  const auto add = [&](const char* name, const char* hint, int icon) {
    QToolButton* button = SpeedButton(bar, name, QString::fromLatin1(hint), icon);
    row->addWidget(button);
    return button;
  };
  WpBtnFileNew = add("WpBtnFileNew", "New document", QStyle::SP_FileIcon);
  WpBtnStartLtr = add("WpBtnStartLtr", "Start a new letter", QStyle::SP_FileDialogNewFolder);
  WpBtnFileOpen = add("WpBtnFileOpen", "Open an existing document", QStyle::SP_DialogOpenButton);
  WpBtnFileSave = add("WpBtnFileSave", "Save this document", QStyle::SP_DialogSaveButton);
  WpBtnFileClose = add("WpBtnFileClose", "Close this document", QStyle::SP_DialogCloseButton);
  BtnPrtPrev = add("BtnPrtPrev", "Print Preview", QStyle::SP_FileDialogContentsView);
  WpBtnFilePrint = add("WpBtnFilePrint", "Print this document", QStyle::SP_ComputerIcon);
  WpBtnFileEmail = add("WpBtnFileEmail", "Email this document", QStyle::SP_ArrowForward);
  BtnPgpEmail = add("BtnPgpEmail", "Use PGP and email this document", QStyle::SP_VistaShield);
  BtnFax = add("BtnFax", "Fax this document", QStyle::SP_DriveFDIcon);
  WpBtnReplace = add("WpBtnReplace", "Search / Replace", QStyle::SP_FileDialogListView);
  WpBtnUndo = add("WpBtnUndo", "Undo", QStyle::SP_ArrowBack);
  WpBtnSpellCk = add("WpBtnSpellCk", "Spell Check", QStyle::SP_DialogApplyButton);
  WpBtnFont = add("WpBtnFont", "Fonts & Attributes", QStyle::SP_DesktopIcon);
  CkBoxText = new QCheckBox(QStringLiteral("text"), bar);
  CkBoxText->setObjectName(QStringLiteral("CkBoxText"));
  CkBoxText->setToolTip(QStringLiteral("plain ASCII file"));
  row->addWidget(CkBoxText);
  row->addStretch(1);
  // Their windows come with their own features; until then the buttons stay off.
  for (QToolButton* b : {WpBtnStartLtr, BtnPrtPrev, WpBtnFileEmail, BtnPgpEmail, BtnFax, WpBtnSpellCk, WpBtnFont})
    b->setEnabled(false);
  page->addWidget(bar);

  PageControl1 = new TExtPageControl(WpTabSheet);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->OnChange = [this] { PageControl1Change(); };
  page->addWidget(PageControl1, 1);

  WpStatusBar = new THeaderControl(WpTabSheet);
  WpStatusBar->setObjectName(QStringLiteral("WpStatusBar"));
  // Other methods address the sections by index, so their order matters: 0 shows the font name, 1
  // the line and column, 4 the insert mode, and 5 holds text that a click puts into the document.
  // A section added in between would shift them.
  WpStatusBar->AddSection(QStringLiteral("Times New Roman"), 150, false);
  WpStatusBar->AddSection(QString(), 120);
  WpStatusBar->AddSection(QStringLiteral("NUM"), 40);
  WpStatusBar->AddSection(QStringLiteral("caps"), 40);
  WpStatusBar->AddSection(QStringLiteral("Insert"), 60);
  WpStatusBar->AddSection(QString(), 110);
  WpStatusBar->OnSectionClick = [this](int section) { WpStatusBarSectionClick(section); };
  page->addWidget(WpStatusBar);

  WpTabSheet->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(WpTabSheet, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (DataMod) DataMod->WpMenu->exec(WpTabSheet->mapToGlobal(at));
  });

  connect(WpBtnFileNew, &QToolButton::clicked, this, &TMnForm::WpBtnFileNewClick);
  connect(WpBtnFileOpen, &QToolButton::clicked, this, &TMnForm::WpBtnFileOpenClick);
  connect(WpBtnFileSave, &QToolButton::clicked, this, &TMnForm::WpBtnFileSaveClick);
  // WpBtnFileCloseClick reports a cancelled close by throwing EAbort. Here nobody needs to know,
  // and an exception must not escape into Qt's signal delivery, so it ends in the empty handler.
  connect(WpBtnFileClose, &QToolButton::clicked, this, [this] {
    try {
      WpBtnFileCloseClick();
    } catch (const kw::EAbort&) {
    }
  });
  connect(WpBtnFilePrint, &QToolButton::clicked, this, &TMnForm::WpBtnFilePrintClick);
  connect(WpBtnReplace, &QToolButton::clicked, this, &TMnForm::WpBtnReplaceClick);
  connect(WpBtnUndo, &QToolButton::clicked, this, &TMnForm::WpBtnUndoClick);
  connect(CkBoxText, &QCheckBox::toggled, this, &TMnForm::CkBoxTextClick);

  TabSheet = AddDocumentTab();
  TabSheet->setObjectName(QStringLiteral("TabSheet"));
  RichEdit = EditorOf(0);
  RichEdit->setObjectName(QStringLiteral("RichEdit"));
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(16);
  RichEdit->SetFont(font);
}

// Makes a sheet holding one editor as its direct child, which is how EditorOf and the other
// lookups find it. Making the document current is up to the caller: BuildWordsPage sets TabSheet
// and RichEdit itself, WpBtnFileNewClick activates the sheet.
TTabSheet* TMnForm::AddDocumentTab() {
  TTabSheet* sheet = PageControl1->AddPage(kUntitled);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* editor = new TkwRichEdit(sheet);
  layout->addWidget(editor);
  editor->SetMaxLength(5000000);
  editor->SetScrollBars(kw::richedit::ssVertical);
  editor->SetWantTabs(true);
  editor->SetWordWrap(true);
  editor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint& at) {
    if (DataMod) DataMod->WpMenu->exec(editor->mapToGlobal(at));
  });
  connect(editor, &TRichEdit::Change, this, &TMnForm::RichEditChange);
  connect(editor, &TRichEdit::MouseDown, this, [this] { RichEditMouseDown(); });
  editor->installEventFilter(this);
  return sheet;
}

// The index must be that of an existing page. An editor nested deeper in the sheet would not be
// found, and the result would be null.
TkwRichEdit* TMnForm::EditorOf(int index) const {
  return PageControl1->Pages(index)->findChild<TkwRichEdit*>(QString(), Qt::FindDirectChildrenOnly);
}

void TMnForm::WpBtnFileNewClick() {
  // An empty, untouched document is taken as the new one, so no second blank tab appears. Callers
  // may therefore not assume that a tab was added; they rely on the current document being blank
  // afterwards.
  if (!RichEdit->Modified() && RichEdit->Lines().Count() == 0) return;
  TTabSheet* sheet = AddDocumentTab();
  TkwRichEdit* editor = sheet->findChild<TkwRichEdit*>(QString(), Qt::FindDirectChildrenOnly);
  if (SetupForm) {
    TSettingsLines& lines = SetupForm->DBMemoHide();
    QFont font = editor->Font();
    font.setFamily(lines.Line(4).isEmpty() ? QStringLiteral("Times New Roman") : lines.Line(4));
    const int size = lines.IntegerLine(5, 12);
    font.setPointSize(size > 0 ? size : 12);
    editor->SetFont(font);
  }
  PageControl1->SetActivePage(sheet);
}

void TMnForm::WpBtnFileOpenClick() {
  // The blank tab is prepared before the dialog is shown, so a cancelled dialog has to take it
  // away again. TabSheet is blank then, whether it was added or reused, so removing it loses no
  // text; a sole tab stays.
  WpBtnFileNewClick();
  kw::ui::TFileDialog dialog;
  dialog.InitialDir = AppDir() + "Docs";
  if (!kw::ui::Dialogs().OpenFile(dialog)) {
    if (PageControl1->PageCount() > 1) {
      PageControl1->RemovePage(TabSheet);
      PageControl1->SetActivePage(PageControl1->Pages(0));
      PageControl1Change();
    }
    return;
  }
  const bool plain = IsPlainTextFile(dialog.FileName);
  CkBoxText->setChecked(plain);
  // The check box passes its state on when it changes, and not when it already had that state, so
  // the editor is set directly as well, before the text is loaded.
  RichEdit->SetPlainText(plain);
  TabSheet->SetCaption(QFileInfo(dialog.FileName).fileName());
  RichEdit->Lines().LoadFromFile(dialog.FileName);
  RichEdit->SetModified(false);
}

void TMnForm::WpBtnFileSaveClick() {
  kw::ui::TFileDialog dialog;
  dialog.Filter = QStringLiteral("Ve Ruvevu files (*.kwd)|*.kwd|Text files (*.txt)|*.txt|Rich Text files (*.rtf)|*.rtf|All Files (*.*)|*.*");
  dialog.DefaultExt = CkBoxText->isChecked() ? QStringLiteral("txt") : QStringLiteral("kwd");
  dialog.FilterIndex = CkBoxText->isChecked() ? 2 : 1;
  dialog.InitialDir = AppDir() + "Docs";
  dialog.FileName = TabSheet->Caption();
  // A cancelled dialog leaves the modified mark set, which is how WpBtnFileCloseClick finds out
  // that nothing was saved.
  if (!kw::ui::Dialogs().SaveFile(dialog)) return;
  SaveEditor(*RichEdit, dialog.FileName);
  TabSheet->SetCaption(QFileInfo(dialog.FileName).fileName());
  RichEdit->SetModified(false);
}

// Writes the text and nothing else: caption and modified mark are not touched here, so SaveBackups
// can use it without marking the document as saved.
void TMnForm::SaveEditor(TkwRichEdit& editor, const QString& path) { editor.Lines().SaveToFile(path); }

void TMnForm::WpBtnFileCloseClick() {
  if (RichEdit->Modified()) {
    const int answer = kw::ui::MessageDlg(
        TabSheet->Caption() + QStringLiteral(" has been changed.\r\nDo you want to save the changes?"),
        kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYesNoCancel);
    // The exception tells the caller that the document stays open; a plain return means it was
    // closed or emptied.
    if (answer == kw::ui::mrCancel) throw kw::EAbort();
    if (answer == kw::ui::mrYes) {
      WpBtnFileSaveClick();
      // A save dialog cancelled after "Yes" keeps the document rather than losing the changes.
      if (RichEdit->Modified()) throw kw::EAbort();
    }
  }
  // The last document is emptied instead of removed, so TabSheet and RichEdit keep something to
  // point to.
  if (PageControl1->PageCount() == 1) {
    RichEdit->SelectAll();
    RichEdit->Clear();
    RichEdit->SetModified(false);
    RichEdit->SetPlainText(false);
    TabSheet->SetCaption(kUntitled);
  } else {
    PageControl1->RemovePage(TabSheet);
    PageControl1->SetActivePage(PageControl1->Pages(0));
    PageControl1Change();
  }
  CkBoxText->setChecked(RichEdit->PlainText());
}

void TMnForm::WpBtnFilePrintClick() {
  kw::ui::TPrintDialog dialog;
  if (!kw::ui::Dialogs().Print(dialog)) return;
  RichEdit->Print(TabSheet->Caption());
}

void TMnForm::WpBtnReplaceClick() {
  if (!FindReplaceForm) return;
  FindReplaceForm->show();
  FindReplaceForm->raise();
}

void TMnForm::WpBtnUndoClick() { RichEdit->EMUndo(); }

void TMnForm::CkBoxTextClick() {
  // Runs also when code changes the check box, so RichEdit must already be the document the new
  // state belongs to. The test covers the time before the first document exists.
  if (RichEdit) RichEdit->SetPlainText(CkBoxText->isChecked());
}

void TMnForm::PageControl1Change() {
  TabSheet = PageControl1->ActivePage();
  if (!TabSheet) return;
  // Assigned before the check box is set below: the box may fire CkBoxTextClick, which would
  // otherwise change the mode of the document just left.
  RichEdit = TabSheet->findChild<TkwRichEdit*>(QString(), Qt::FindDirectChildrenOnly);
  CkBoxText->setChecked(RichEdit->PlainText());
  RichEditChange();
  WpStatusBar->SetSectionText(4, QStringLiteral("Insert"));
  if (!DataMod) return;
  if (RichEdit->Paragraph().Numbering() == kw::richedit::nsBullet)
    DataMod->Bullet1->setChecked(true);
  else if (RichEdit->Paragraph().Alignment() == kw::richedit::taCenter)
    DataMod->Center1->setChecked(true);
  else if (RichEdit->Paragraph().Alignment() == kw::richedit::taRightJustify)
    DataMod->Right1->setChecked(true);
  else
    DataMod->Left1->setChecked(true);
}

void TMnForm::RichEditChange() {
  if (!RichEdit) return;
  const int start = RichEdit->SelStart();
  const int line = RichEdit->EMLineFromChar(start);
  // The editor counts lines and characters from 0, the status line from 1: with the caret at 25 in
  // a line that starts at 20, this gives column 6.
  const int column = start - RichEdit->EMLineIndex(line) + 1;
  WpStatusBar->SetSectionText(1, QStringLiteral("Line %1  Col %2").arg(line + 1).arg(column));
  WpStatusBar->SetSectionText(0, RichEdit->SelAttributes().Name());
}

void TMnForm::RichEditMouseDown() { RichEditChange(); }

void TMnForm::WpStatusBarSectionClick(int section) {
  switch (section) {
    case 1: {
      QString answer;
      if (!PasswordInputQuery(QString(), QStringLiteral("Go to Line Number:"), answer, QChar())) return;
      bool ok = false;
      const int n = answer.trimmed().toInt(&ok);
      if (!ok) {
        kw::ui::MessageDlg('"' + answer + "\"\r\nis not a valid Line Number", kw::ui::TMsgDlgType::mtInformation,
                           kw::ui::mbOK);
        return;
      }
      const int count = RichEdit->Lines().Count();
      if (n > count) {
        kw::ui::ShowMessage(QStringLiteral("Only %1 lines in this document").arg(count));
        return;
      }
      // For "12" the start of line index 11 is asked for. A negative answer keeps the present
      // start of the selection.
      const int position = RichEdit->EMLineIndex(n - 1);
      RichEdit->SetSelStart(position < 0 ? RichEdit->SelStart() : position);
      RichEdit->SetSelLength(0);
      RichEdit->EMScrollCaret();
      break;
    }
    case 4: {
      // The editor switches between inserting and overwriting on the Insert key.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
      // sendEvent delivers at once, so the event can live on the stack and overwriteMode already
      // tells the new mode in the next line.
      QCoreApplication::sendEvent(RichEdit, &press);
      WpStatusBar->SetSectionText(4, RichEdit->overwriteMode() ? QStringLiteral("OverWrite") : QStringLiteral("Insert"));
      break;
    }
    case 5:
      RichEdit->SetSelText(WpStatusBar->SectionText(5));
      break;
    default:
      break;  // the lock keys belong to the desktop, which gives programs no way to switch them
  }
}

void TMnForm::ReopenBackups() {
  const QString folder = AppDir() + "Backup";
  for (const QString& name : kw::files::ListFolder(folder, QStringLiteral("*"))) {
    // Compared byte by byte: "BK000001" is longer than "B" and passes, while "B" itself, "A1" or a
    // name starting with a dot is skipped.
    if (name.toUtf8() <= QByteArray("B")) continue;
    // Each backup goes into the current editor, then WpBtnFileNewClick provides a blank one for
    // the next. The current document must therefore be blank when this starts, and a blank one is
    // left at the end.
    RichEdit->Lines().LoadFromFile(folder + '/' + name);
    ownBackups_.insert(name);
    WpBtnFileNewClick();
  }
  // Set after the loop: if a file cannot be loaded and an exception leaves the method, SaveBackups
  // stays off and the old files survive.
  backupsReopened_ = true;
}

void TMnForm::SaveBackups() {
  // Until the backups of the last run are back, their files must not be overwritten.
  if (!backupsReopened_) return;
  int n = 1;
  for (int i = 0; i < PageControl1->PageCount(); ++i) {
    TkwRichEdit* editor = EditorOf(i);
    if (!editor || !editor->Modified()) continue;
    // Numbers count the modified documents, not the tabs: with the second of three tabs unmodified
    // and the others changed, the first goes to BK000001 and the third to BK000002.
    const QString name = QStringLiteral("BK%1").arg(n, 6, 10, QLatin1Char('0'));
    SaveEditor(*editor, AppDir() + "Backup/" + name);
    ownBackups_.insert(name);
    ++n;
  }
}
