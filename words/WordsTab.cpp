#include "words/WordsTab.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>
#include <utility>

#include "controls/ExtPage.h"
#include "controls/HeaderControl.h"
#include "controls/PasswordInputQuery.h"
#include "controls/SpeedButton.h"
#include "platform/core/Exception.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/SettingsLines.h"
#include "platform/files/FileNames.h"
#include "platform/files/FolderListing.h"
#include "platform/print/Printer.h"
#include "platform/richedit/RichEdit.h"
#include "platform/text/WholeNumber.h"
#include "platform/core/MainThread.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/LockKeys.h"
#include "words/ColorButton.h"
#include "words/DataModWords.h"
#include "words/FindReplaceFrm.h"
#include "words/ProgressWindow.h"
#include "words/Fontdlg.h"
#include "words/PrevPrinter.h"
#include "words/WpStartLtrForm.h"
#include "words/kwRich.h"
#include "words/spell/ui/Spell32.h"

using kw::richedit::TRichEdit;
using kw::words::TkwRichEdit;

namespace {

const QString kUntitled = QStringLiteral("[Untitled]");

// A tab text takes "&" as the mark of a shortcut key, so a document's name shows with it doubled.
void ShowDocumentName(TTabSheet& sheet, const QString& name) {
  sheet.SetCaption(QString(name).replace(QLatin1Char('&'), QLatin1String("&&")));
}
// The print dialog's page range before the pages are counted.
constexpr int kMaxPrintPages = 9999;

bool IsPlainTextFile(const QString& path) {
  static const QStringList kPlain = {QStringLiteral("BAT"), QStringLiteral("TXT"), QStringLiteral("LOG"),
                                     QStringLiteral("INI")};
  return kPlain.contains(QFileInfo(path).suffix().toUpper());
}

// Today as the letters and the status line write it: the month named in the user's language.
QString TodayText() { return QLocale().toString(QDate::currentDate(), QStringLiteral("MMMM d, yyyy")); }

}  // namespace

namespace {

// Calls back on every key release the program sees, and lets the release go on.
class TKeyReleaseWatcher : public QObject {
 public:
  TKeyReleaseWatcher(std::function<void()> released, QObject* owner) : QObject(owner), released_(std::move(released)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) released_();
    return false;
  }

 private:
  std::function<void()> released_;
};

}  // namespace

TWordsTab::TWordsTab(TTabSheet* sheet, std::function<TDataModWords*()> dataModule, QObject* owner)
    : TFeatureTab(sheet, owner), dataModule_(std::move(dataModule)) {
  auto* page = new QVBoxLayout(sheet);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* bar = new QWidget(sheet);
  bar->setObjectName(QStringLiteral("PnlWpBtns"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(1);
  const auto add = [&](const char* name, const char* hint, const char* icon) {
    QToolButton* button = SpeedButton(bar, name, QString::fromLatin1(hint), icon);
    row->addWidget(button);
    return button;
  };
  WpBtnFileNew = add("WpBtnFileNew", "New document", "document-new");
  WpBtnStartLtr = add("WpBtnStartLtr", "Start a new letter", "x-office-document");
  WpBtnFileOpen = add("WpBtnFileOpen", "Open an existing document", "document-open");
  WpBtnFileSave = add("WpBtnFileSave", "Save this document", "document-save");
  WpBtnFileClose = add("WpBtnFileClose", "Close this document", "window-close");
  BtnPrtPrev = add("BtnPrtPrev", "Print Preview", "document-print-preview");
  WpBtnFilePrint = add("WpBtnFilePrint", "Print this document", "document-print");
  WpBtnFileEmail = add("WpBtnFileEmail", "Email this document", "mail-send");
  BtnPgpEmail = add("BtnPgpEmail", "Use PGP and email this document", "security-high");
  BtnFax = add("BtnFax", "Fax this document", "document-send");
  WpBtnReplace = add("WpBtnReplace", "Search / Replace", "edit-find-replace");
  WpBtnUndo = add("WpBtnUndo", "Undo", "edit-undo");
  WpBtnSpellCk = add("WpBtnSpellCk", "Spell Check", "tools-check-spelling");
  WpBtnFont = add("WpBtnFont", "Fonts & Attributes", "preferences-desktop-font");
  CkBoxText = new QCheckBox(QStringLiteral("text"), bar);
  CkBoxText->setObjectName(QStringLiteral("CkBoxText"));
  CkBoxText->setToolTip(QStringLiteral("plain ASCII file"));
  row->addWidget(CkBoxText);
  row->addStretch(1);
  page->addWidget(bar);

  PageControl1 = new TExtPageControl(sheet);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  UseSuiteTabLook(*PageControl1);
  PageControl1->OnChange = [this] { PageControl1Change(); };
  page->addWidget(PageControl1, 1);

  WpStatusBar = new THeaderControl(sheet);
  WpStatusBar->setObjectName(QStringLiteral("WpStatusBar"));
  WpStatusBar->AddSection(DocumentFontFamily(), 150, false);
  WpStatusBar->AddSection(QString(), 120);
  WpStatusBar->AddSection(QStringLiteral("NUM"), 40);
  WpStatusBar->AddSection(QStringLiteral("caps"), 40);
  WpStatusBar->AddSection(QStringLiteral("Insert"), 60);
  WpStatusBar->AddSection(QString(), 110);
  WpStatusBar->OnSectionClick = [this](int section) { WpStatusBarSectionClick(section); };
  page->addWidget(WpStatusBar);
  ShowLockState();
  // Every key released anywhere in the program may have been a lock key.
  qApp->installEventFilter(new TKeyReleaseWatcher([this] { ShowLockState(); }, this));

  sheet->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sheet, &QWidget::customContextMenuRequested, this,
          [this, sheet](const QPoint& at) { ShowPopupMenu(sheet, at); });

  connect(WpBtnFileNew, &QToolButton::clicked, this, &TWordsTab::WpBtnFileNewClick);
  connect(WpBtnFileOpen, &QToolButton::clicked, this, &TWordsTab::WpBtnFileOpenClick);
  connect(WpBtnFileSave, &QToolButton::clicked, this, &TWordsTab::WpBtnFileSaveClick);
  connect(WpBtnFileClose, &QToolButton::clicked, this, [this] {
    try {
      WpBtnFileCloseClick();
    } catch (const kw::EAbort&) {
    }
  });
  connect(WpBtnFileEmail, &QToolButton::clicked, this, [this] {
    if (EmailDocument && RichEdit) EmailDocument();
  });
  connect(BtnFax, &QToolButton::clicked, this, [this] {
    if (FaxDocument && RichEdit) FaxDocument();
  });
  connect(BtnPgpEmail, &QToolButton::clicked, this, [this] {
    if (PgpEmailDocument && RichEdit) PgpEmailDocument();
  });
  connect(WpBtnFilePrint, &QToolButton::clicked, this, &TWordsTab::WpBtnFilePrintClick);
  connect(BtnPrtPrev, &QToolButton::clicked, this, &TWordsTab::BtnPrtPrevClick);
  connect(WpBtnFont, &QToolButton::clicked, this, &TWordsTab::WpBtnFontClick);
  connect(WpBtnStartLtr, &QToolButton::clicked, this, &TWordsTab::WpBtnStartLtrClick);
  connect(WpBtnReplace, &QToolButton::clicked, this, &TWordsTab::WpBtnReplaceClick);
  connect(WpBtnUndo, &QToolButton::clicked, this, &TWordsTab::WpBtnUndoClick);
  connect(WpBtnSpellCk, &QToolButton::clicked, this, &TWordsTab::WpBtnSpellCkClick);
  connect(CkBoxText, &QCheckBox::toggled, this, &TWordsTab::CkBoxTextClick);

  Preview = new kw::words::TPreviewPrinter(this);
  Preview->setObjectName(QStringLiteral("Preview"));
  Preview->TextOptions().PrintPageNumber = kw::words::pnNone;

  TabSheet = AddDocumentTab();
  TabSheet->setObjectName(QStringLiteral("TabSheet"));
  RichEdit = EditorOf(0);
  RichEdit->setObjectName(QStringLiteral("RichEdit"));
  QFont font(DocumentFontFamily());
  font.setPixelSize(16);
  RichEdit->SetFont(font);
}

void TWordsTab::FormCreate() {
  if (RichEdit) RichEdit->setFocus();
  RichEditChange();
  WpStatusBar->SetSectionText(5, TodayText());
}

void TWordsTab::FormShow() { ApplySettingsFont(*RichEdit); }

void TWordsTab::ApplySettingsFont(TkwRichEdit& editor) {
  if (!SettingsMemo) return;
  const TSettingsLines& lines = *SettingsMemo;
  QFont font = editor.Font();
  font.setFamily(lines.Line(4).isEmpty() ? DocumentFontFamily() : lines.Line(4));
  const int size = lines.IntegerLine(5, 12);
  font.setPointSize(size > 0 ? size : 12);
  editor.SetFont(font);
}

void TWordsTab::FormCloseQuery() {
  // Every question comes before any document is closed: a Cancel leaves every tab as it was.
  TTabSheet* const shown = PageControl1->ActivePage();
  const int documents = PageControl1->PageCount();
  dropped_.clear();
  try {
    for (int i = 0; i < documents; ++i) {
      PageControl1->SetActivePage(PageControl1->Pages(i));
      PageControl1Change();
      if (AskSaveChanges()) dropped_.append(RichEdit);
    }
  } catch (const kw::EAbort&) {
    dropped_.clear();
    PageControl1->SetActivePage(shown);
    PageControl1Change();
    throw;
  }
}

void TWordsTab::FormClose() {
  for (const QPointer<TkwRichEdit>& editor : std::exchange(dropped_, {}))
    if (editor) editor->SetModified(false);
  const int documents = PageControl1->PageCount();
  for (int i = 0; i < documents; ++i) {
    PageControl1->SetActivePage(PageControl1->Pages(0));
    PageControl1Change();
    CloseCurrentDocument();
  }
  // Only backups this run reopened or wrote go: another file there may be a document not yet back.
  QDir backup(DataDir() + "Backup");
  for (const QString& name : ownBackups_) backup.remove(name);
}

void TWordsTab::ShowPopupMenu(QWidget* widget, const QPoint& at) {
  if (TDataModWords* data = dataModule_()) data->WpMenu->exec(widget->mapToGlobal(at));
}

void TWordsTab::ShowLockState() {
  if (const std::optional<kw::ui::TLockState> state = kw::ui::ReadLockState()) lockState_ = *state;
  WpStatusBar->SetSectionText(2, lockState_.numLock ? QStringLiteral("NUM") : QStringLiteral("nonum"));
  WpStatusBar->SetSectionText(3, lockState_.capsLock ? QStringLiteral("CAPS") : QStringLiteral("caps"));
}

bool TWordsTab::eventFilter(QObject* watched, QEvent* event) {
  if (qobject_cast<TkwRichEdit*>(watched)) {
    if (event->type() == QEvent::KeyPress) {
      keyDown_ = true;
      editedByKey_ = false;
    }
    if (event->type() == QEvent::FocusOut) keyDown_ = false;
  }
  // The Insert key switches the editor between inserting and overwriting: the status line follows.
  if (event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!key->isAutoRepeat()) keyDown_ = false;
    // An undo may end with the caret where it stood before, so no move is reported after its change.
    if (std::exchange(editedByKey_, false)) RichEditChange();
    if (key->key() == Qt::Key_Insert && RichEdit)
      WpStatusBar->SetSectionText(4, RichEdit->overwriteMode() ? QStringLiteral("OverWrite") : QStringLiteral("Insert"));
  }
  return TFeatureTab::eventFilter(watched, event);
}

TTabSheet* TWordsTab::AddDocumentTab() {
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
  connect(editor, &QWidget::customContextMenuRequested, this,
          [this, editor](const QPoint& at) { ShowPopupMenu(editor, at); });
  connect(editor, &TRichEdit::Change, this, [this] {
    editedByKey_ = keyDown_;
    RichEditChange();
  });
  connect(editor, &TRichEdit::MouseDown, this, [this] { RichEditMouseDown(); });
  kw::words::PasteInPieces(*editor);
  // An undo or redo of much text lays it out again in pieces behind a window that takes Cancel.
  editor->OnLongStep = [editor](bool redo, const auto& step) {
    const kw::words::TPiecesWindow window{QStringLiteral("UndoProgress"), redo ? QStringLiteral("Redo") : QStringLiteral("Undo"),
                                           redo ? QStringLiteral("Redoing") : QStringLiteral("Undoing")};
    return kw::words::ChangeInPieces(editor->window(), window, step);
  };
  // The status line shows where the caret went when a file was loaded or a match found; a caret
  // moved by the keys alone leaves it as it was. An undo or redo reports its change before the
  // control puts the caret where the edit ends: that move belongs to the edit, key or not.
  connect(editor, &QTextEdit::cursorPositionChanged, this, [this, editor] {
    if (editor == RichEdit && (!keyDown_ || editedByKey_)) RichEditChange();
  });
  editor->installEventFilter(this);
  return sheet;
}

TkwRichEdit* TWordsTab::EditorOf(int index) const {
  return PageControl1->Pages(index)->findChild<TkwRichEdit*>(QString(), Qt::FindDirectChildrenOnly);
}

void TWordsTab::WpBtnFileNewClick() {
  if (!RichEdit->Modified() && RichEdit->Lines().Count() == 0) return;
  TTabSheet* sheet = AddDocumentTab();
  TkwRichEdit* editor = sheet->findChild<TkwRichEdit*>(QString(), Qt::FindDirectChildrenOnly);
  ApplySettingsFont(*editor);
  PageControl1->SetActivePage(sheet);
}

void TWordsTab::WpBtnFileOpenClick() {
  TTabSheet* const before = TabSheet;
  WpBtnFileNewClick();
  kw::ui::TFileDialog dialog;
  dialog.InitialDir = DataDir() + "Docs";
  if (!kw::ui::Dialogs().OpenFile(dialog)) {
    DropCurrentTab(before);
    return;
  }
  const bool plain = IsPlainTextFile(dialog.FileName);
  RichEdit->SetPlainText(plain);
  kw::richedit::TLoadCut cut = kw::richedit::lcWhole;
  try {
    cut = LoadWithProgress(dialog.FileName);
  } catch (const kw::EAbort&) {
    // Stopped: the document is as it was, and a tab made for the file goes.
    RichEdit->SetPlainText(CkBoxText->isChecked());
    if (TabSheet != before) DropCurrentTab(before);
    return;
  } catch (const kw::richedit::EStreamError&) {
    // The document stays an untitled one: a later save must not take the unread file's name.
    RichEdit->SetPlainText(CkBoxText->isChecked());
    RichEdit->PartOfFile.clear();
    throw;
  }
  CkBoxText->setChecked(plain);
  const QString name = QFileInfo(dialog.FileName).fileName();
  ShowDocumentName(*TabSheet, name);
  RichEdit->SetModified(false);
  RichEdit->PartOfFile = cut ? dialog.FileName : QString();
  if (cut == kw::richedit::lcSize)
    kw::ui::ShowMessage(QStringLiteral("%1 is larger than a document can hold (%2 characters): only its first part "
                                       "is shown.\r\nSaving it over the file would drop the rest of the file.")
                            .arg(name)
                            .arg(RichEdit->MaxLength()));
  else if (cut == kw::richedit::lcHeight)
    kw::ui::ShowMessage(QStringLiteral("%1 has more lines than a document can show: only its first part is shown."
                                       "\r\nSaving it over the file would drop the rest of the file.")
                            .arg(name));
}

// The same file, whatever names lead to it.
static bool SameFile(const QString& a, const QString& b) {
  const QString real = QFileInfo(a).canonicalFilePath();
  return !real.isEmpty() && real == QFileInfo(b).canonicalFilePath();
}

void TWordsTab::DropCurrentTab(TTabSheet* back) {
  if (PageControl1->PageCount() <= 1) return;
  // The user goes back to the document they were on, when it stays.
  if (back == TabSheet) back = nullptr;
  PageControl1->RemovePage(TabSheet);
  PageControl1->SetActivePage(back && PageControl1->IndexOfPage(back) >= 0 ? back : PageControl1->Pages(0));
  PageControl1Change();
}

void TWordsTab::WpBtnFontClick() {
  kw::words::TFontForm dialog(Sheet()->window());
  kw::richedit::TTextAttributes& attributes = RichEdit->SelAttributes();
  dialog.FontName->setText(attributes.Name());
  dialog.FontSize->setText(QString::number(attributes.Size()));
  const kw::richedit::TFontStyles style = attributes.Style();
  const int entry = style == kw::richedit::TFontStyles()             ? 0
                    : style == kw::richedit::TFontStyles(kw::richedit::fsBold)   ? 2
                    : style == kw::richedit::TFontStyles(kw::richedit::fsItalic) ? 1
                                                                                 : 3;
  dialog.FontStyleList->setCurrentRow(entry);
  dialog.FontStyle->setText(dialog.FontStyleList->item(entry)->text());
  dialog.FontColor->SetColor(attributes.Color());
  dialog.BackgroundColor->SetColor(RichEdit->Color());
  if (kw::ui::ShowModal(dialog) != kw::ui::mrOk) return;
  using kw::richedit::TTextAttributes;
  // All the dialog sets, as one change that is made whole or not at all.
  QTextCharFormat change = TTextAttributes::NameChange(dialog.FontName->text());
  int points = 0;
  if (dialog.SizeValue(points)) change.merge(TTextAttributes::SizeChange(points));
  change.merge(TTextAttributes::ColorChange(dialog.FontColor->Color()));
  static const kw::richedit::TFontStyles kStyles[] = {
      {}, kw::richedit::fsItalic, kw::richedit::fsBold, kw::richedit::fsBold | kw::richedit::fsItalic};
  const int chosen = dialog.FontStyleList->currentRow();
  if (chosen >= 0 && chosen < 4) change.merge(TTextAttributes::StyleChange(kStyles[chosen]));
  const kw::words::TPiecesWindow window{QStringLiteral("FontProgress"), QStringLiteral("Font"),
                                         QStringLiteral("Changing the font")};
  const kw::richedit::TChangeMade made = kw::words::ChangeInPieces(
      Sheet()->window(), window, [&](const kw::richedit::TLoadProgress& between) { return attributes.Merge(change, between); });
  if (made == kw::richedit::cmCancelled) return;
  if (made == kw::richedit::cmTooTall) {
    kw::ui::ShowMessage(QStringLiteral("The font was not changed: the selected text would take more lines than a "
                                       "document can show. Select less of it or choose a smaller size."));
    return;
  }
  RichEdit->SetColor(dialog.BackgroundColor->Color());
}

void TWordsTab::WpBtnStartLtrClick() {
  kw::db::TDataSource* contacts = Contacts ? Contacts() : nullptr;
  if (!contacts) return;
  if (RichEdit->Modified() || RichEdit->Lines().Count() > 0) WpBtnFileNewClick();
  QWidget* main = Sheet()->window();
  kw::words::TWpStartLtrForm picker(*contacts, main);
  // Its left edge where the owner's width less 440 says, over the owner's middle from top to bottom;
  // a picker widened for its columns moves left rather than stand out past the owner's right edge.
  const QRect owner = main->frameGeometry();
  picker.winId();  // the frame's margins are known once the window exists
  const QMargins frame = picker.windowHandle() ? picker.windowHandle()->frameMargins() : QMargins();
  const QSize size = picker.size().expandedTo(picker.minimumSizeHint()).grownBy(frame);
  const int left = std::max(owner.x(), std::min(owner.x() + main->width() - 440, owner.right() + 1 - size.width()));
  picker.move(left, owner.center().y() - size.height() / 2);
  picker.OnCancel = [this] { DropCurrentTab(); };
  if (kw::ui::ShowModal(picker) != kw::ui::mrOk) return;
  for (const QString& line : kw::words::LetterOpening(TodayText())) RichEdit->Lines().Add(line);
  RichEdit->SetModified(true);
}

QString TWordsTab::DocumentName() const { return TabSheet->Caption().replace(QLatin1String("&&"), QLatin1String("&")); }

void TWordsTab::WpBtnFileSaveClick() {
  kw::ui::TFileDialog dialog;
  dialog.Filter = QStringLiteral("Ve Ruvevu files (*.kwd)|*.kwd|Text files (*.txt)|*.txt|Rich Text files (*.rtf)|*.rtf|All Files (*.*)|*.*");
  dialog.DefaultExt = CkBoxText->isChecked() ? QStringLiteral("txt") : QStringLiteral("kwd");
  dialog.FilterIndex = CkBoxText->isChecked() ? 2 : 1;
  dialog.InitialDir = DataDir() + "Docs";
  dialog.FileName = DocumentName();
  if (!kw::ui::Dialogs().SaveFile(dialog)) return;
  const bool overWhole = !RichEdit->PartOfFile.isEmpty() && SameFile(dialog.FileName, RichEdit->PartOfFile);
  if (overWhole &&
      kw::ui::MessageDlg(QStringLiteral("This document holds only the first part of %1.\r\nSaving it there drops "
                                        "the rest of the file. Save anyway?")
                             .arg(dialog.FileName),
                         kw::ui::TMsgDlgType::mtWarning, kw::ui::mbYes | kw::ui::mbNo) != kw::ui::mrYes)
    return;
  if (!kw::ui::ReadOnlyReplaceAgreed(dialog.FileName)) return;
  SaveEditor(*RichEdit, dialog.FileName);
  if (overWhole) RichEdit->PartOfFile.clear();
  ShowDocumentName(*TabSheet, QFileInfo(dialog.FileName).fileName());
  RichEdit->SetModified(false);
}

void TWordsTab::SaveEditor(TkwRichEdit& editor, const QString& path, unsigned newFileMode) {
  editor.Lines().SaveToFile(path, newFileMode);
}

void TWordsTab::WpBtnFileCloseClick() {
  AskSaveChanges();
  CloseCurrentDocument();
}

bool TWordsTab::AskSaveChanges() {
  if (!RichEdit->Modified()) return false;
  const int answer = kw::ui::MessageDlg(
      DocumentName() + QStringLiteral(" has been changed.\r\nDo you want to save the changes?"),
      kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYesNoCancel);
  if (answer == kw::ui::mrCancel) throw kw::EAbort();
  if (answer != kw::ui::mrYes) return true;
  WpBtnFileSaveClick();
  // A save dialog cancelled after "Yes" keeps the document rather than losing the changes.
  if (RichEdit->Modified()) throw kw::EAbort();
  return false;
}

void TWordsTab::CloseCurrentDocument() {
  if (PageControl1->PageCount() == 1) {
    RichEdit->SelectAll();
    RichEdit->Clear();
    RichEdit->SetModified(false);
    RichEdit->SetPlainText(false);
    // The cleared editor is a new document: the file it held part of is no concern of it.
    RichEdit->PartOfFile.clear();
    TabSheet->SetCaption(kUntitled);
    CheckParagraphFormatItem();
  } else {
    PageControl1->RemovePage(TabSheet);
    PageControl1->SetActivePage(PageControl1->Pages(0));
    PageControl1Change();
  }
  CkBoxText->setChecked(RichEdit->PlainText());
}

void TWordsTab::WpBtnFilePrintClick() {
  kw::ui::TPrintDialog dialog;
  dialog.MaxPage = dialog.ToPage = kMaxPrintPages;
  kw::print::TPrinter& printer = *kw::print::Printer();
  printer.SetTitle(DocumentName());  // the PDF the dialog offers is named after the job
  if (!kw::ui::PrintDialog(printer, dialog)) return;
  // A long document takes a while to print: its pages are counted in a window whose Cancel
  // abandons the job.
  if (dialog.PageRange)
    kw::words::PrintWithProgress(*RichEdit, DocumentName(), dialog.FromPage, dialog.ToPage);
  else
    kw::words::PrintWithProgress(*RichEdit, DocumentName());
}

void TWordsTab::BtnPrtPrevClick() {
  // The stored page setup is read through its dialog, which is made when first wanted, not at the start.
  if (!previewLoaded_) {
    Preview->Loaded();
    previewLoaded_ = true;
  }
  // The print job is named after the document, so a PDF gets its name.
  Preview->SetTitle(DocumentName());
  // A long document takes a while to lay out: its Cancel stops the preview.
  if (!Preview->PaginateWithProgress(*RichEdit, Sheet()->window())) return;
  Preview->ShowPreview();
}

// A long file goes in a piece at a time with the events let in between: from a megabyte on, a
// window tells how far the open is, and its Cancel stops it (kw::EAbort).
kw::richedit::TLoadCut TWordsTab::LoadWithProgress(const QString& path) {
  const kw::words::TPiecesWindow window{QStringLiteral("OpenProgress"), QStringLiteral("Open"),
                                        QStringLiteral("Opening %1").arg(QFileInfo(path).fileName())};
  return kw::words::LoadInPieces(Sheet()->window(), window,
                                 [&](const kw::richedit::TLoadProgress& between) { return RichEdit->Lines().LoadFromFile(path, between); });
}

void TWordsTab::WpBtnReplaceClick() {
  if (!FindReplaceForm) return;
  FindReplaceForm->show();
  FindReplaceForm->raise();
  // The keys typed next belong to the Find box, not to the document.
  FindReplaceForm->activateWindow();
}

void TWordsTab::WpBtnUndoClick() {
  RichEdit->EMUndo();
  // The undo's change came before the caret found its place, which may be where it stood before.
  RichEditChange();
}

void TWordsTab::WpBtnSpellCkClick() {
  TDataModWords* data = dataModule_();
  if (!data || !RichEdit) return;
  // The user dictionaries are the user's own: an installation for every user ships its Dict read-only.
  kw::spell::CheckInLanguage(*data->SpellDlg1, LanguageIndex ? LanguageIndex() : -1, AppDir() + QStringLiteral("Dict/"),
                             RichEdit, DataDir() + QStringLiteral("Dict/"));
}

void TWordsTab::CkBoxTextClick() {
  if (RichEdit) RichEdit->SetPlainText(CkBoxText->isChecked());
}

void TWordsTab::PageControl1Change() {
  TabSheet = PageControl1->ActivePage();
  if (!TabSheet) return;
  RichEdit = TabSheet->findChild<TkwRichEdit*>(QString(), Qt::FindDirectChildrenOnly);
  CkBoxText->setChecked(RichEdit->PlainText());
  RichEditChange();
  WpStatusBar->SetSectionText(4, QStringLiteral("Insert"));
  CheckParagraphFormatItem();
}

void TWordsTab::CheckParagraphFormatItem() {
  if (TDataModWords* data = dataModule_()) data->CheckFormatItem(*RichEdit);
}

void TWordsTab::RichEditChange() {
  if (!RichEdit) return;
  const int start = RichEdit->SelStart();
  const int line = RichEdit->EMLineFromChar(start);
  const int column = start - RichEdit->EMLineIndex(line) + 1;
  WpStatusBar->SetSectionText(1, QStringLiteral("Line %1  Col %2").arg(line + 1).arg(column));
  WpStatusBar->SetSectionText(0, RichEdit->SelAttributes().Name());
}

void TWordsTab::RichEditMouseDown() { RichEditChange(); }

void TWordsTab::WpStatusBarSectionClick(int section) {
  switch (section) {
    case 1: {
      QString answer;
      if (!PasswordInputQuery(QString(), QStringLiteral("Go to Line Number:"), answer, QChar())) return;
      const std::optional<int> number = kw::text::ReadWholeNumber(answer);
      if (!number) {
        kw::ui::MessageDlg('"' + answer + "\"\r\nis not a valid Line Number", kw::ui::TMsgDlgType::mtInformation,
                           kw::ui::mbOK);
        return;
      }
      const int n = *number;
      const int count = RichEdit->Lines().Count();
      if (n > count) {
        kw::ui::ShowMessage(QStringLiteral("Only %1 lines in this document").arg(count));
        return;
      }
      const int position = RichEdit->EMLineIndex(n - 1);
      RichEdit->SetSelStart(position < 0 ? RichEdit->SelStart() : position);
      RichEdit->SetSelLength(0);
      RichEdit->EMScrollCaret();
      break;
    }
    case 4: {
      // The editor switches between inserting and overwriting on the Insert key.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
      QCoreApplication::sendEvent(RichEdit, &press);
      WpStatusBar->SetSectionText(4, RichEdit->overwriteMode() ? QStringLiteral("OverWrite") : QStringLiteral("Insert"));
      break;
    }
    case 2:
    case 3: {
      // Where the windowing system lets no program switch the keys (Wayland), nothing changes.
      kw::ui::TLockState state = kw::ui::ReadLockState().value_or(lockState_);
      bool& key = section == 2 ? state.numLock : state.capsLock;
      key = !key;
      if (kw::ui::WriteLockState(state)) lockState_ = state;
      ShowLockState();
      break;
    }
    case 5: {
      // Whole or not at all, as a typed key: a date cut to the room left would be no date.
      const QString date = WpStatusBar->SectionText(5);
      if (RichEdit->Takes(date, RichEdit->SelLength())) RichEdit->SetSelText(date);
      else QApplication::beep();
      break;
    }
    default:
      break;
  }
}

void TWordsTab::ReopenBackups() {
  const QString folder = DataDir() + "Backup";
  // Marked first: a backup that fails to load must not stop the backups of this run.
  backupsReopened_ = true;
  for (const QString& name : kw::files::ListFolder(folder, QStringLiteral("*"))) {
    if (name.toUtf8() <= QByteArray("B")) continue;
    try {
      RichEdit->Lines().LoadFromFile(folder + '/' + name);
    } catch (const std::exception& error) {
      // The file stays on disk, untouched by this run's backups and by the close.
      kw::ui::ShowMessage(QStringLiteral("The backup file \"%1\" cannot be reopened; it is kept.\r\n%2")
                              .arg(folder + '/' + name, QString::fromUtf8(error.what())));
      continue;
    }
    // The text exists only in the backup: closing must ask to save it. An empty backup holds
    // nothing to save, and the next one comes into the same editor.
    RichEdit->SetModified(RichEdit->Lines().Count() > 0);
    ownBackups_.insert(name);
    WpBtnFileNewClick();
  }
}

void TWordsTab::SaveBackups() {
  // Until the backups of the last run are back, their files must not be overwritten.
  if (!backupsReopened_) return;
  const QString folder = DataDir() + "Backup/";
  int n = 1;
  for (int i = 0; i < PageControl1->PageCount(); ++i) {
    TkwRichEdit* editor = EditorOf(i);
    if (!editor || !editor->Modified()) continue;
    QString name;
    // A file this run did not reopen or write (one that could not be read) keeps its name.
    do {
      name = QStringLiteral("BK%1").arg(n++, 6, 10, QLatin1Char('0'));
    } while (!ownBackups_.contains(name) && kw::files::NameTaken(folder + name));
    SaveEditor(*editor, folder + name, 0600);  // a copy of an unsaved letter: the user's alone
    ownBackups_.insert(name);
  }
}
