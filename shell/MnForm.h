#pragma once
// The main window: a top panel of buttons and the language list over the page control of the seven
// feature tabs. Each tab's controls and handlers are an object of that feature's tab class.

#include <QList>
#include <QWidget>

class QComboBox;
class QToolButton;
class TExtPageControl;
class TTabSheet;
class TMultiLang;
class TFeatureTab;
class TWordsTab;
class TContactsTab;
class TSettingsLines;
class TCalendarTab;
class TEmailTab;
class TWebmarksTab;
class TReferenceTab;
class TUtilitiesTab;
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

  // First showing: language, each built tab's share, crash backups, window state. Runs once.
  void FormShow();
  // Builds the tabs that are not shown at first (once), with their share of the creation, the
  // active language and, after the first showing, their share of it; and the settings window's
  // pages. The window does this itself once it is first drawn; code that reaches those sooner
  // calls it first.
  void CompleteTabs();
  // Closing: each tab's share (the Words tab closes every document; a Cancel raises kw::EAbort and
  // stops here) and the window state. True when the window may close.
  bool FormClose();
  // Shows a minimised window again in the state it had before (maximised or normal), in front.
  void BringToFront();

  // ---- top panel
  void MnBtnExitClick();
  void MnBtnHelpClick();
  void MnBtnAboutClick();
  void MnBtnSetupClick();
  void MnComboBoxLangChange();
  void BtnNetConnectClick();
  // Whether the modem port of the settings cannot be opened now (in use, or missing).
  bool ComPortBusy() const;

  // The feature tabs, in tab order; all but Words are null until CompleteTabs.
  TWordsTab* Words = nullptr;
  TContactsTab* Contacts = nullptr;
  TCalendarTab* Calendar = nullptr;
  TEmailTab* Email = nullptr;
  TWebmarksTab* Webmarks = nullptr;
  TReferenceTab* Reference = nullptr;
  TUtilitiesTab* Utilities = nullptr;

  // The current document editor (the Words tab's RichEdit).
  kw::words::TkwRichEdit* CurrentEditor() const;

  TExtPageControl* MnPageControl;
  TTabSheet *WpTabSheet, *CbTabSheet, *ClTabSheet, *MlTabSheet, *WmTabSheet, *RfTabSheet, *TabUtils;
  QComboBox* MnComboBoxLang;
  QToolButton *BtnNetConnect, *MnBtnSetup, *MnBtnHelp, *MnBtnAbout, *MnBtnExit;
  kw::words::TkwRichEdit* RichEditLoad;
  TMultiLang* MultiLang;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Where the user was when a reply started its document: a cancelled quote goes back there.
  struct TReplyStart {
    TTabSheet* page = nullptr;
    TTabSheet* document = nullptr;
  };
  TReplyStart replyBefore_;

  void FormCreate(const QString& programPath);
  void BuildTopPanel();
  void BuildOtherTabs();
  // The built tabs in tab order.
  QList<TFeatureTab*> FeatureTabs() const;
  // Window state in settings lines 47 to 49: "Max", "Norm" with the window's top and left (its
  // own, without the desktop's frame), or "Min" over either (top and left empty when maximised).
  void ApplyWindowState();
  void RepairSettings(TSettingsLines& lines);
  void StoreWindowState();
  // Start-up care of what earlier runs left: stale decryption folders, the registry's modes, and
  // a database that can only be read (said once, here).
  void CheckLeftovers(const TSettingsLines& lines);

  // A window that is never drawn (started minimised) completes its tabs after this.
  static constexpr int kCompleteTabsLatestMs = 500;

  bool dataFolderFound_ = true;
  bool readOnlyData_ = false;
  bool formCreated_ = false;
  bool completing_ = false;
  bool otherTabsBuilt_ = false;
  bool shown_ = false;
  bool exitAnswered_ = false;  // the exit waits for the fax to end; its questions were answered
};
