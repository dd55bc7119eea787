#pragma once
// The send window: mails the current document (a copy of its text, the user's document is never
// changed) with a signature, copy recipients and attachments, optionally zipped into one archive
// with a password, through an SMTP client of its own; a sent message is stored in "Sent", a message
// sent later in "OutBox". A failed send stores nothing and leaves the window open as it was.

#include <QDateTime>
#include <QStringList>

#include "mail/msMsg.h"
#include "mail/msSMTP.h"
#include "platform/ui/GradientForm.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDataModMail;
namespace kw::dbctrls {
class TDBGrid;
}
namespace kw::words {
class TkwRichEdit;
}

class TMailSendForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  TMailSendForm(TDataModMail& data, kw::words::TkwRichEdit& document, QWidget* owner = nullptr);

  void FormShow();
  void FormClose();
  void GridMlAcctCellClick();
  void CmBxFromExit();
  void BtnDelFromClick();
  void MlSendEditToChange();
  // Picks the recipient; the PGP send window picks from the contacts with a PGP identity.
  virtual void MlSendBtnSrchCbClick();
  void MlSendBtnSrchCb2Click();
  void MlSendListBoxCcDblClick();
  virtual void MlSendBtnAttachFilesClick();
  void MlSendListBoxAttachedFilesDblClick();
  void CkBxZipAtchsClick();
  void MlSendBtnOkClick();
  void BtnOutBoxClick();
  void MlSendBtnCancelClick();

  kw::dbctrls::TDBGrid* GridMlAcct;
  QComboBox *CmBxFrom, *CmBxSigfile;
  QToolButton *BtnDelFrom, *MlSendBtnSrchCb, *MlSendBtnSrchCb2, *MlSendBtnAttachFiles;
  QLineEdit *MlSendEditTo, *MlSendEditSubject, *EditZipPassword;
  QListWidget *MlSendListBoxCc, *MlSendListBoxAttachedFiles;
  QLabel *LabelCcCount, *LabelAtchFileCount, *LblZipPassword, *MlSendStatusBar;
  QRadioButton *MlSendRdBtnCc, *MlSendRdBtnBcc;
  QCheckBox* CkBxZipAtchs;
  QPushButton *MlSendBtnOk, *BtnOutBox, *MlSendBtnCancel, *MlSendBtnExit;
  QProgressBar* MlSendProgressBar;
  QWidget* GroupBox;

  kw::mail::TmsSMTP msSMTP1;
  // The message this window fills; a fetch never shares it.
  kw::mail::TmsMessage Message;

 protected:
  // Abandoned: the user gave up, the window closes. Failed: reported already, the window stays
  // with everything typed.
  enum class TFill { Filled, Abandoned, Failed };
  // Plain: the send window. Pgp: its twin, with no copy list, whose body is encrypted.
  enum class TKind { Plain, Pgp };
  TMailSendForm(TDataModMail& data, kw::words::TkwRichEdit& document, TKind kind, QWidget* owner);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // While a message is filled or sent only Cancel ends it: the window does not close.
  void done(int result) override;
  // Called once the body (with its signature) is filled and before the attachments: the PGP send
  // window encrypts it. Anything but Filled ends Send or OutBox: nothing is sent or filed.
  virtual TFill EncryptBody() { return TFill::Filled; }
  // Adds a control on a row of its own below the signature list.
  void AddFieldRow(QWidget* control);
  TDataModMail& Data() const { return data_; }
  // The address the stored row names: the first in To.
  virtual QString RowAddress() const;
  // The addresses in To, which may list several separated by commas.
  QStringList ToAddresses() const;

 private:
  void BindClient();
  bool CheckReturnAddress();
  // False, after naming it, when From, To or a copy recipient is no mailbox SMTP can carry.
  bool CheckAddresses();
  // False, after saying why, when a listed attachment is no regular file or, for the Zip file,
  // two share one name.
  bool CheckAttachments();
  // False when the subject is too long to go out whole and the user would not send it cut.
  bool CheckSubject();
  // The listed attachments, in list order.
  QStringList AttachedFiles() const;
  // The addresses picked from the contacts; several at once when `several`.
  QStringList PickRecipients(bool several);
  // Fills Message and composes its text into `composed`; attachments are read (and zipped) now,
  // so the archive's folder may go afterwards.
  TFill FillMessage(kw::mail::TComposedText& composed);
  QString FromListFile() const;
  void SetBusy(bool busy);
  // ECanceledError once Cancel was pressed while busy.
  void ThrowIfCanceled() const;
  void RemoveCopy();
  void RemoveAttachment();
  // Stores `text` from its start in `folder` (number, file, row).
  void Store(const QString& folder, QIODevice& text);

  TDataModMail& data_;
  kw::words::TkwRichEdit& document_;
  TKind kind_;
  QDateTime stamped_;  // the Date of the message filled last
  bool busy_ = false;
  bool cancelAsked_ = false;  // Cancel pressed while busy
  QGridLayout* fields_;
  int nextRow_ = 0;
};

// The Words tab's "Email this document": the send window on `document`, shown modally.
void ShowMailSendForm(TDataModMail& data, kw::words::TkwRichEdit& document, QWidget* owner);
