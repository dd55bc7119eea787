#pragma once
// The main window: a top panel of buttons and the language list over the page control of the seven
// feature tabs. The Words tab's document handling lives in words/MnFormWords.cpp.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QToolButton;
class TExtPageControl;
class TTabSheet;
class THeaderControl;
class TMultiLang;
namespace kw::words {
class TkwRichEdit;
}

class TMnForm : public QWidget {
  Q_OBJECT
 public:
  // Builds the window and runs FormCreate: the program folder is the folder of `programPath`.
  explicit TMnForm(const QString& programPath);
  ~TMnForm() override;

  // False when the Data folder is missing: the program must end.
  bool DataFolderFound() const { return dataFolderFound_; }

  // First showing: language, editor font, crash backups, window state. Runs once.
  void FormShow();
  // Closing: closes every document (a Cancel stops here and returns false), deletes the backups and
  // stores the window state. True when the window may close.
  bool FormClose();

  // ---- top panel
  void MnBtnExitClick();
  void MnBtnHelpClick();
  void MnBtnAboutClick();
  void MnBtnSetupClick();
  void MnComboBoxLangChange();

  // ---- Words tab (words/MnFormWords.cpp)
  void WpBtnFileNewClick();
  void WpBtnFileOpenClick();
  void WpBtnFileSaveClick();
  void WpBtnFileCloseClick();
  void WpBtnFilePrintClick();
  void WpBtnReplaceClick();
  void WpBtnUndoClick();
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
  static void SaveEditor(kw::words::TkwRichEdit& editor, const QString& path);

  // The current document: the active tab of PageControl1 and its editor.
  TTabSheet* TabSheet = nullptr;
  kw::words::TkwRichEdit* RichEdit = nullptr;

  TExtPageControl* MnPageControl;
  TTabSheet *WpTabSheet, *CbTabSheet, *ClTabSheet, *MlTabSheet, *WmTabSheet, *RfTabSheet, *TabUtils;
  QComboBox* MnComboBoxLang;
  QToolButton *BtnNetConnect, *MnBtnSetup, *MnBtnHelp, *MnBtnAbout, *MnBtnExit;
  TExtPageControl* PageControl1;
  QCheckBox* CkBoxText;
  THeaderControl* WpStatusBar;
  QToolButton *WpBtnFileNew, *WpBtnStartLtr, *WpBtnFileOpen, *WpBtnFileSave, *WpBtnFileClose, *BtnPrtPrev,
      *WpBtnFilePrint, *WpBtnFileEmail, *BtnPgpEmail, *BtnFax, *WpBtnReplace, *WpBtnUndo, *WpBtnSpellCk, *WpBtnFont;
  kw::words::TkwRichEdit* RichEditLoad;
  TMultiLang* MultiLang;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate(const QString& programPath);
  void BuildTopPanel();
  void BuildWordsPage();
  QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& hint, int icon);
  // Creates a document tab with its editor (font from the settings) after the last tab.
  TTabSheet* AddDocumentTab();
  void ApplyWindowState();
  void StoreWindowState();

  bool dataFolderFound_ = true;
  bool shown_ = false;
};
