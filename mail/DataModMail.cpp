// The mail account table's handlers, held by the data module.
#include "mail/DataModMail.h"

#include "mail/VardEncryption.h"
#include "platform/db/Field.h"
#include "platform/db/Table.h"

TDataModMail::TDataModMail(kw::db::TTable& accounts, QObject* owner) : QObject(owner), MlAcctTbl(accounts) {
  MlAcctTbl.AfterEdit = [this](kw::db::TDataSet&) { MlAcctTblEditStarted(); };
  MlAcctTbl.AfterInsert = [this](kw::db::TDataSet&) { MlAcctTblEditStarted(); };
  MlAcctTbl.BeforePost = [this](kw::db::TDataSet&) { MlAcctTblBeforePost(); };
}

void TDataModMail::MlAcctTblEditStarted() {
  passwordAtEdit_ = MlAcctTbl.FieldByName(QStringLiteral("PopPassword")).AsString();
}

void TDataModMail::MlAcctTblBeforePost() {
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
