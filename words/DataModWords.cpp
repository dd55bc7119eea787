// The spell checker and the document editors' popup menu, held by the data module.
#include "words/DataModWords.h"

#include <QFileInfo>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/core/SuiteGlobals.h"
#include "platform/richedit/RichEdit.h"
#include "words/CharMapFrm.h"
#include "words/ProgressWindow.h"
#include "platform/core/Exception.h"
#include "platform/ui/Dialogs.h"
#include "words/kwRich.h"
#include "words/spell/ui/Spell32.h"

// `currentEditor` is kept and asked again at each menu choice, so the module stores no editor
// pointer that could outlive its document. Nothing is put between AppDir() and "Dict/", so the
// path relies on AppDir() ending in a separator.
TDataModWords::TDataModWords(std::function<kw::words::TkwRichEdit*()> currentEditor, QObject* owner)
    : QObject(owner), currentEditor_(std::move(currentEditor)) {
  SpellDlg1 = new kw::spell::TSpellDlg(this);
  SpellDlg1->DictionaryName = QStringLiteral("english.dct");
  SpellDlg1->UserDictionary = QStringLiteral("english.usr");
  SpellDlg1->DictionaryPath = AppDir() + QStringLiteral("Dict/");
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  font.setBold(true);
  SpellDlg1->SetFont(font);
  BuildWpMenu();
}

// Defined here, where QMenu is a complete type: the header only declares it, and destroying menu_
// needs the full class.
TDataModWords::~TDataModWords() = default;

void TDataModWords::Cut1Click() {
  if (auto* editor = currentEditor_()) editor->CutToClipboard();
}

void TDataModWords::Copy1Click() {
  if (auto* editor = currentEditor_()) editor->CopyToClipboard();
}

void TDataModWords::Paste1Click() {
  if (auto* editor = currentEditor_()) editor->PasteFromClipboard();
}

void TDataModWords::DataModuleFormSelectAll1Click() {
  if (auto* editor = currentEditor_()) editor->SelectAll();
}

// The four Format handlers pass both an alignment and a numbering, so a choice replaces the whole
// look instead of adding to it. The result decides the menu's mark: cmMade checks `item`, anything
// else goes back to the item for the look found at the caret.
void TDataModWords::FormatParagraphs(QAction* item, kw::richedit::TAlignment alignment,
                                     kw::richedit::TNumberingStyle numbering) {
  auto* editor = currentEditor_();
  if (!editor) return;
  // The look as one step to undo.
  const kw::words::TPiecesWindow window{QStringLiteral("FormatProgress"), QStringLiteral("Format"),
                                         QStringLiteral("Formatting the paragraphs")};
  const kw::richedit::TChangeMade made = kw::words::ChangeInPieces(
      editor->window(), window,
      [&](const kw::richedit::TLoadProgress& between) { return editor->Paragraph().SetLook(alignment, numbering, between); });
  if (made == kw::richedit::cmMade) {
    // The handlers can also be called without the menu, and then nothing has checked the item yet.
    // The exclusive group unchecks the other three, and setChecked does not emit triggered, so no
    // handler runs again.
    item->setChecked(true);
    return;
  }
  // The menu checked the item when it was chosen: the paragraphs did not change, nor does the mark.
  CheckFormatItem(*editor);
  if (made == kw::richedit::cmTooTall)
    kw::ui::ShowMessage(QStringLiteral("The paragraphs were not changed: they would take more lines than a document "
                                       "can show. Select fewer of them."));
}

// Numbering is tested first because the Bullet item also sets left alignment: by alignment alone,
// its paragraphs would check Left. A centred paragraph with bullets therefore shows Bullet, and
// Left takes whatever remains.
void TDataModWords::CheckFormatItem(kw::words::TkwRichEdit& editor) {
  if (editor.Paragraph().Numbering() == kw::richedit::nsBullet)
    Bullet1->setChecked(true);
  else if (editor.Paragraph().Alignment() == kw::richedit::taCenter)
    Center1->setChecked(true);
  else if (editor.Paragraph().Alignment() == kw::richedit::taRightJustify)
    Right1->setChecked(true);
  else
    Left1->setChecked(true);
}

void TDataModWords::Left1Click() { FormatParagraphs(Left1, kw::richedit::taLeftJustify, kw::richedit::nsNone); }

// Because nsNone is passed, centring a bulleted paragraph also takes its bullet off.
void TDataModWords::Center1Click() { FormatParagraphs(Center1, kw::richedit::taCenter, kw::richedit::nsNone); }

void TDataModWords::Right1Click() { FormatParagraphs(Right1, kw::richedit::taRightJustify, kw::richedit::nsNone); }

void TDataModWords::Bullet1Click() { FormatParagraphs(Bullet1, kw::richedit::taLeftJustify, kw::richedit::nsBullet); }

// Reports only a shortfall: leaving the file dialog, stopping the load and a complete insert all
// end without a message.
void TDataModWords::InsertFile1Click() {
  auto* editor = currentEditor_();
  if (!editor) return;
  kw::ui::TFileDialog dialog;
  dialog.Title = QStringLiteral("Select File to Insert");
  dialog.InitialDir = DataDir() + "Docs";
  if (!kw::ui::Dialogs().OpenFile(dialog)) return;
  // A long file goes in pieces behind a window that takes Cancel, as an open does.
  const QString name = QFileInfo(dialog.FileName).fileName();
  const kw::words::TPiecesWindow window{QStringLiteral("InsertProgress"), QStringLiteral("Insert"),
                                        QStringLiteral("Inserting %1").arg(name)};
  // Must be read before the load, since the message depends on comparing it with the count
  // afterwards. With 5 steps before and 5 after it says nothing was inserted; with 6 it says only
  // the first part was.
  const int stepsBefore = editor->document()->availableUndoSteps();
  kw::richedit::TLoadCut cut = kw::richedit::lcWhole;
  try {
    // Stopping arrives as EAbort, so `cut` is assigned only when the load returns by itself. Any
    // other exception passes on to the caller.
    cut = kw::words::LoadInPieces(editor->window(), window, [&](const kw::richedit::TLoadProgress& between) {
      return editor->StreamInFile(kw::richedit::SF_RTF | kw::richedit::SFF_SELECTION, dialog.FileName, between);
    });
  } catch (const kw::EAbort&) {
    return;  // stopped: the document is as it was
  }
  if (cut == kw::richedit::lcWhole) return;
  // Not one letter of it fitted: the insert made no edit.
  const QString what = editor->document()->availableUndoSteps() == stepsBefore
                           ? QStringLiteral("nothing was inserted.")
                           : QStringLiteral("only its first part was inserted.");
  // lcWhole has already returned, so every result but lcSize is reported as the limit on lines.
  if (cut == kw::richedit::lcSize)
    kw::ui::ShowMessage(QStringLiteral("%1 does not fit into the document (at most %2 characters): %3")
                            .arg(name)
                            .arg(editor->MaxLength())
                            .arg(what));
  else
    kw::ui::ShowMessage(QStringLiteral("%1 has more lines than the document can show: %2").arg(name).arg(what));
}

// menu_ owns the menu and WpMenu is a plain pointer to it, valid only as long as this object
// lives. The submenus, actions and group have their parents within that menu and are freed with
// it.
void TDataModWords::BuildWpMenu() {
  menu_ = std::make_unique<QMenu>();
  WpMenu = menu_.get();
  WpMenu->setObjectName(QStringLiteral("WpMenu"));
  const auto item = [this](QMenu* menu, const char* name, const char* caption, void (TDataModWords::*handler)()) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    if (handler)
      connect(action, &QAction::triggered, this, handler);
    else
      action->setEnabled(false);  // its feature comes with its own window
    return action;
  };
  Cut1 = item(WpMenu, "Cut1", "Cut", &TDataModWords::Cut1Click);
  Copy1 = item(WpMenu, "Copy1", "Copy", &TDataModWords::Copy1Click);
  Paste1 = item(WpMenu, "Paste1", "Paste", &TDataModWords::Paste1Click);
  SelectAll1 = item(WpMenu, "SelectAll1", "Select All", &TDataModWords::DataModuleFormSelectAll1Click);
  WpMenu->addSeparator();
  QMenu* format = WpMenu->addMenu(QStringLiteral("Format"));
  format->setObjectName(QStringLiteral("Format1"));
  // A QActionGroup is exclusive by default: checking one look unchecks the one before.
  auto* group = new QActionGroup(WpMenu);
  Left1 = item(format, "Left1", "Left", &TDataModWords::Left1Click);
  Center1 = item(format, "Center1", "Center", &TDataModWords::Center1Click);
  Right1 = item(format, "Right1", "Right", &TDataModWords::Right1Click);
  Bullet1 = item(format, "Bullet1", "Bullet", &TDataModWords::Bullet1Click);
  for (QAction* a : {Left1, Center1, Right1, Bullet1}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  // Sets the mark only: triggered is not emitted, so no editor is asked for during construction.
  Left1->setChecked(true);
  WpMenu->addSeparator();
  QMenu* insert = WpMenu->addMenu(QStringLiteral("Insert"));
  insert->setObjectName(QStringLiteral("Insert1"));
  Character1 = item(insert, "Character1", "Character", &TDataModWords::DataModuleFormCharacter1Click);
  InsertFile1 = item(insert, "InsertFile1", "File", &TDataModWords::InsertFile1Click);
  PGPpublickey1 = item(insert, "PGPpublickey1", "PGP public key", &TDataModWords::DataModuleFormPGPpublickey1Click);
}

// InsertPgpPublicKey is empty until the program sets it, and calling an empty std::function
// throws, hence the test for it beside the editor's.
void TDataModWords::DataModuleFormPGPpublickey1Click() {
  auto* editor = currentEditor_();
  if (editor && InsertPgpPublicKey) InsertPgpPublicKey(*editor);
}

void TDataModWords::DataModuleFormCharacter1Click() {
  if (auto* editor = currentEditor_()) kw::words::ShowCharacterMap(*editor, editor->window());
}
