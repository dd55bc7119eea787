#pragma once
// The data module's word processing part: the spell checker, and the popup menu of the document
// editors with its handlers, which act on the current document editor.

#include <QObject>
#include <functional>
#include <memory>

#include "platform/richedit/RichEdit.h"

class QAction;
class QMenu;
namespace kw::words {
class TkwRichEdit;
}
namespace kw::spell {
class TSpellDlg;
}

class TDataModWords : public QObject {
  Q_OBJECT
 public:
  // `currentEditor` answers the current document editor (null while there is none).
  explicit TDataModWords(std::function<kw::words::TkwRichEdit*()> currentEditor, QObject* owner = nullptr);
  ~TDataModWords() override;

  // The spell checker, set up for the program's Dict folder and English.
  kw::spell::TSpellDlg* SpellDlg1;

  QMenu* WpMenu;
  QAction *Cut1, *Copy1, *Paste1, *SelectAll1, *Left1, *Center1, *Right1, *Bullet1, *Character1, *InsertFile1,
      *PGPpublickey1;

  void Cut1Click();
  void Copy1Click();
  void Paste1Click();
  void DataModuleFormSelectAll1Click();
  void Left1Click();
  void Center1Click();
  void Right1Click();
  void Bullet1Click();
  void InsertFile1Click();
  // Checks the Format item of the look of the editor's caret paragraph.
  void CheckFormatItem(kw::words::TkwRichEdit& editor);
  // Insert, Character: the character map on the current editor.
  void DataModuleFormCharacter1Click();
  // Insert, PGP public key: InsertPgpPublicKey on the current editor.
  void DataModuleFormPGPpublickey1Click();

  // Adds the user's own PGP public key at the end of the editor (the mail subsystem's, set by the
  // program).
  std::function<void(kw::words::TkwRichEdit&)> InsertPgpPublicKey;

 private:
  void BuildWpMenu();
  // Gives the selection's paragraphs the look of the Format item `item` as one step to undo; the
  // item stays checked only when the change is made.
  void FormatParagraphs(QAction* item, kw::richedit::TAlignment alignment, kw::richedit::TNumberingStyle numbering);
  std::function<kw::words::TkwRichEdit*()> currentEditor_;
  std::unique_ptr<QMenu> menu_;  // a menu is a window of its own: no parent to free it
};
