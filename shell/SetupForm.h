#pragma once
// The settings window: shows the lines of the settings record in its controls and writes every
// change back into the lines at once. Shown modally by the Setup button, which has put the record
// into edit mode; OK posts the record and Cancel cancels it. Created once at start-up, when it sets
// the backup and mail-check timers; its pages' controls are built and loaded once the main window
// is first drawn.

#include <memory>

#include "platform/ui/Dialogs.h"
#include "platform/ui/GradientForm.h"
#include "platform/db/SettingsLines.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TExtPageControl;
class TTabSheet;
namespace kw::dbctrls {
class TDBCheckBox;
class TDBEdit;
class TDBGrid;
}

class TSetupForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TSetupForm(QWidget* owner);
  ~TSetupForm() override;

  // The settings lines (the hidden data-aware memo of the settings record).
  TSettingsLines& DBMemoHide() { return *memo_; }
  // The short form of an existing path; Linux paths are their own short form.
  static QString GetShortName(const QString& path);

  // Builds the pages' controls (once) and loads the settings into them. The window does this when
  // shown; the main window has it done once it is first drawn.
  void CompletePages();
  // Loads every setting into the controls; a number line that is empty or no number takes its
  // default, which is written back.
  void LoadSettings();
  void SetupOkBtnClick();
  void SetupCancelBtnClick();
  // The mail accounts.
  void BtnAddClick();
  void BtnEditClick();
  void BtnOKClick();
  void BtnCancelClick();
  void BtnDeleteClick();

  TExtPageControl* SetupPageControl;
  QLineEdit *EditName, *EditAdd1, *EditAdd2, *EditAdd3, *EditFaxSender, *EditFaxNumber, *EditFaxCoverPage,
      *EditYourEmailAdd, *EditPgpExe, *EditPgpPubring, *EditPgpSecring, *EditPgpTmp, *EditPgpID, *EditMixExe;
  QComboBox *SetupComboBoxComPort, *SetupComboBoxTone, *CmBxLang, *CmBxBackup, *CmBxCkMail, *EditSigFile;
  QCheckBox *CkBxLvOnServer, *CkBoxFullHeaders, *CkBoxQuoteReply, *CkBxShowDos, *CkBxKeepPwd, *CkBxHidePwd;
  QLabel *LblFontName, *RtnAddFontSize, *LabelSpamWarning, *LblNumEmlAccts = nullptr;
  QPushButton *BtnFont, *SetupOkBtn, *SetupCancelBtn;
  QPlainTextEdit *MemoSpamSubject, *MemoSpamAddresses;
  QPushButton *BtnAdd, *BtnDelete, *BtnEdit, *BtnOK, *BtnCancel;
  kw::dbctrls::TDBGrid* DBCtrlGrid1;
  kw::dbctrls::TDBEdit *DBEditSmtpServer, *DBEditSmtpUserName, *DBEditPopServer, *DBEditPopUserName, *DBEditPopPassword;
  kw::dbctrls::TDBCheckBox *DBCkBxDialUp, *DBCkBxRtnAdd;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void BuildUserPage(TTabSheet* page);
  void BuildEmailPage(TTabSheet* page);
  void BuildEmail2Page(TTabSheet* page);
  void BuildSpamPage(TTabSheet* page);
  void BuildSecurityPage(TTabSheet* page);
  // Binds an edit to a line: every change writes the line.
  QLineEdit* LineEdit(QWidget* parent, const char* name, int line, bool readOnly = false);
  QComboBox* LineCombo(QWidget* parent, const char* name, int line, const QStringList& items);
  QCheckBox* LineCheck(QWidget* parent, const char* name, const QString& caption, int line, const QString& on,
                       const QString& off);
  QPlainTextEdit* SpamMemo(QWidget* parent, const char* name, int firstLine);
  void CmBxBackupChange();
  void CmBxCkMailChange();
  void CkBxKeepPwdClick();
  void BtnFontClick();
  // Shows `dialog`; the edit takes the chosen file, or is emptied on Cancel.
  void ChooseFile(QLineEdit* edit, kw::ui::TFileDialog dialog);
  void ChooseFolder(QLineEdit* edit);
  void SpamMemoChange(QPlainTextEdit* memo);
  void StoreSpamMemo(QPlainTextEdit* memo, int firstLine);
  void SetTimers();
  void SetAccountEditing(bool editing);
  void reject() override;

  std::unique_ptr<TSettingsLines> memo_;
  bool pagesBuilt_ = false;
  bool spamSubjectModified_ = false;
  bool spamAddressesModified_ = false;
};
