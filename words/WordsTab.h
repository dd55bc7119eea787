#pragma once
// The Words tab of the main window: the document tabs with their editors, the button bar, the status
// line and the crash backups. The current document is `TabSheet` and its editor `RichEdit`.

#include <QPointer>
#include <QSet>
#include <functional>

#include "controls/FeatureTab.h"
#include "platform/richedit/RichEdit.h"
#include "platform/ui/LockKeys.h"

class QCheckBox;
class QToolButton;
class TDataModWords;
class TExtPageControl;
class THeaderControl;
namespace kw::db {
class TDataSource;
}
namespace kw::words {
class TkwRichEdit;
class TPreviewPrinter;
}

class TWordsTab : public TFeatureTab {
  Q_OBJECT
 public:
  // Builds the tab on `sheet` with one empty document. `dataModule` answers the data module's word
  // processing part (the editors' popup menu), null until it exists.
  TWordsTab(TTabSheet* sheet, std::function<TDataModWords*()> dataModule, QObject* owner);
  // The documents' font family when the settings name none.
  static QString DocumentFontFamily() { return QStringLiteral("Times New Roman"); }

  // The current document editor gets the focus; the status line shows its position and today.
  void FormCreate() override;
  // The first editor takes the font of settings lines 4 and 5.
  void FormShow() override;
  // Closes every document from the first (a Cancel raises kw::EAbort) and deletes the backups this
  // run reopened or wrote.
  void FormCloseQuery() override;
  void FormClose() override;

  void WpBtnFileNewClick();
  // Drops the current document tab, when there is another one, and shows `back` (the first tab
  // when it is not given or gone).
  void DropCurrentTab(TTabSheet* back = nullptr);
  void WpBtnFileOpenClick();
  void WpBtnFileSaveClick();
  void WpBtnFileCloseClick();
  void WpBtnFilePrintClick();
  // The suite's font window on the selection's attributes; OK applies them to the selection.
  void WpBtnFontClick();
  // Picks a contact and writes the date, address and greeting into an empty document.
  void WpBtnStartLtrClick();
  // Lays the current document out into pages and shows them in the preview window.
  void BtnPrtPrevClick();
  void WpBtnReplaceClick();
  void WpBtnUndoClick();
  // Checks the current document in the language of the main window's language list.
  void WpBtnSpellCkClick();
  void CkBoxTextClick();
  void PageControl1Change();
  void RichEditChange();
  void RichEditMouseDown();
  void WpStatusBarSectionClick(int section);
  // Loads each crash backup into its own document tab.
  void ReopenBackups();
  // Saves every modified document to Backup/BK000001... in tab order.
  void SaveBackups();
  // The editor of page `index` of PageControl1.
  kw::words::TkwRichEdit* EditorOf(int index) const;
  // Saves `editor` (in its own mode) to `path`; throws the stream error on failure.
  static void SaveEditor(kw::words::TkwRichEdit& editor, const QString& path, unsigned newFileMode = 0666);

  // The current document: the active tab of PageControl1 and its editor.
  TTabSheet* TabSheet = nullptr;
  // The current document's file name as it stands (its tab shows it with "&" escaped).
  QString DocumentName() const;
  kw::words::TkwRichEdit* RichEdit = nullptr;

  // The contacts table's data source, for the letter opening (null while the data module is missing).
  std::function<kw::db::TDataSource*()> Contacts;
  // The print preview's engine, with the stored page-setup defaults applied.
  kw::words::TPreviewPrinter* Preview;

  // The index of the main window's language list (Dutch first), for the spell check.
  std::function<int()> LanguageIndex;
  // "Email this document": the send window on the current document.
  std::function<void()> EmailDocument;
  // "Fax this document": the fax of the current document.
  std::function<void()> FaxDocument;
  // Opens the PGP send window on the current document (set by the program).
  std::function<void()> PgpEmailDocument;

  TExtPageControl* PageControl1;
  QCheckBox* CkBoxText;
  THeaderControl* WpStatusBar;
  QToolButton *WpBtnFileNew, *WpBtnStartLtr, *WpBtnFileOpen, *WpBtnFileSave, *WpBtnFileClose, *BtnPrtPrev,
      *WpBtnFilePrint, *WpBtnFileEmail, *BtnPgpEmail, *BtnFax, *WpBtnReplace, *WpBtnUndo, *WpBtnSpellCk, *WpBtnFont;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows Num Lock and Caps Lock as the keyboard has them, or as they were last known.
  void ShowLockState();
  // Lays the current document out for the preview; false when the user stopped it.
  // Loads the file into the current document; true when only its first part came in.
  kw::richedit::TLoadCut LoadWithProgress(const QString& path);
  // Asks whether the changed current document is to be saved: Yes saves it, Cancel (also of the
  // save dialog) raises the silent abort. True when its changes are to be dropped.
  bool AskSaveChanges();
  // Closes the current document without a question: the last one is emptied instead.
  void CloseCurrentDocument();
  // Creates a document tab with its editor after the last tab.
  TTabSheet* AddDocumentTab();
  void ShowPopupMenu(QWidget* widget, const QPoint& at);
  // Checks the popup menu's Format item of the caret's paragraph.
  void CheckParagraphFormatItem();
  // Gives `editor` the font of settings lines 4 and 5.
  static void ApplySettingsFont(kw::words::TkwRichEdit& editor);

  std::function<TDataModWords*()> dataModule_;
  kw::ui::TLockState lockState_;
  bool backupsReopened_ = false;
  bool keyDown_ = false;  // a key is down in a document editor
  bool editedByKey_ = false;  // the key down changed the text
  bool previewLoaded_ = false;
  QSet<QString> ownBackups_;  // backup files this run reopened or wrote
  QList<QPointer<kw::words::TkwRichEdit>> dropped_;  // documents whose changes the closing drops
};
