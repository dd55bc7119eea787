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

  // First showing: language, each tab's share, crash backups, window state. Runs once.
  void FormShow();
  // Closing: each tab's share (the Words tab closes every document; a Cancel raises kw::EAbort and
  // stops here) and the window state. True when the window may close.
  bool FormClose();

  // ---- top panel
  void MnBtnExitClick();
  void MnBtnHelpClick();
  void MnBtnAboutClick();
  void MnBtnSetupClick();
  void MnComboBoxLangChange();
  void BtnNetConnectClick();
  // Whether the modem port of the settings cannot be opened now (in use, or missing).
  bool ComPortBusy() const;

  // The feature tabs, in tab order.
  TWordsTab* Words;
  TContactsTab* Contacts;
  TCalendarTab* Calendar;
  TEmailTab* Email;
  TWebmarksTab* Webmarks;
  TReferenceTab* Reference;
  TUtilitiesTab* Utilities;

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

 private:
  void FormCreate(const QString& programPath);
  void BuildTopPanel();
  // The tabs in tab order.
  QList<TFeatureTab*> FeatureTabs() const;
  // Window state in settings lines 47 to 49: "Max", "Norm" with the window's top and left (its
  // own, without the desktop's frame), or "Min" over either (top and left empty when maximised).
  void ApplyWindowState();
  void StoreWindowState();

  bool dataFolderFound_ = true;
  bool shown_ = false;
};
