#pragma once
// The PGP send window: the send window for one recipient whose document goes out encrypted by the
// PGP program for the recipient's PGP identity, and signed with the user's key when asked. The
// recipient comes from the contacts that have a PGP identity (checked against the public key
// ring), or is typed, when the key of that address is used. When the identity or address names
// several keys that can encrypt, the user chooses one before anything is encrypted or sent. The
// document is never changed: a copy of its text is encrypted in a private folder and wiped.

#include "mail/ui/MailSendFrm.h"
#include "mail/ui/MlSendSelectFrm.h"

class TMixChainPanel;

class QCheckBox;

// The picker of the PGP send window: contacts with an e-mail address and a PGP identity.
class TMailPgpSelectForm : public TMlSendSelectForm {
  Q_OBJECT
 public:
  explicit TMailPgpSelectForm(kw::db::TDataSource& contacts, QWidget* owner = nullptr);
};

class TMailPgpSendForm : public TMailSendForm {
  Q_OBJECT
 public:
  TMailPgpSendForm(TDataModMail& data, kw::words::TkwRichEdit& document, QWidget* owner = nullptr);

  // Picks the recipient with TMailPgpSelectForm and checks its identity against the public ring.
  void MlSendBtnSrchCbClick() override;

  // Refused while the Mixmaster chain has remailers.
  void MlSendBtnAttachFilesClick() override;

  QCheckBox* CkBxPgpSign;
  TMixChainPanel* MixChain;

 protected:
  TFill EncryptBody() override;
  // The first remailer when the message went through a chain.
  QString RowAddress() const override;

 private:
  // Wraps the encrypted body for the chain and sends it to the first remailer.
  TFill WrapForChain(const QString& tempDir);

  QString mixAddress_;

};

// The address picked in the PGP picker; it and PgpRecipientId keep the last pick for the run.
QString& PgpRecipientAddress();

// The Words tab's "Use PGP and email this document": the window on `document`, shown modally, when
// the PGP program of the settings exists.
void ShowMailPgpSendForm(TDataModMail& data, kw::words::TkwRichEdit& document, QWidget* owner);
