// The mail account table's handlers, held by the data module.
#include "mail/VardEncryption.h"
#include "platform/db/Field.h"
#include "shell/DataMod.h"
#include "shell/Globals.h"
#include "shell/SetupForm.h"

#include <QLabel>

void TDataMod::MlAcctTblEditStarted() {
  passwordAtEdit_ = MlAcctTbl.FieldByName(QStringLiteral("PopPassword")).AsString();
}

void TDataMod::MlAcctTblBeforePost() {
  // Only a password typed since the edit began is scrambled; a stored one is already.
  kw::db::TField& password = MlAcctTbl.FieldByName(QStringLiteral("PopPassword"));
  if (password.AsString() == passwordAtEdit_) return;
  kw::mail::TVardEncryption encrypt;
  encrypt.Key = kw::mail::TVardEncryption::StoredKey();
  encrypt.Action = kw::mail::atEncryption;
  encrypt.Input = password.AsString().toLatin1();
  encrypt.Execute();
  password.SetAsString(QString::fromLatin1(encrypt.Output));
}

void TDataMod::MlAcctTblAfterPost() {
  if (SetupForm) SetupForm->LblNumEmlAccts->setText(QString::number(MlAcctTbl.RecordCount()));
}
