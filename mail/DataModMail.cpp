// The data module's mail components and handlers.
#include "mail/DataModMail.h"

#include <QTimer>

#include "mail/MailStore.h"
#include "mail/MailText.h"
#include "mail/VardEncryption.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/Field.h"
#include "platform/db/SettingsLines.h"
#include "platform/db/Table.h"

using kw::mail::TmsMessage;

TDataModMail::TDataModMail(const TMailTables& tables, QObject* owner)
    : QObject(owner), EmailTbl(tables.Email), ECatTbl(tables.Folders), MlAcctTbl(tables.Accounts),
      MlAcctSrc(tables.AccountSource), CbContSrc(tables.ContactSource) {
  MlAcctTbl.AfterEdit = [this](kw::db::TDataSet&) { MlAcctTblEditStarted(); };
  MlAcctTbl.AfterInsert = [this](kw::db::TDataSet&) { MlAcctTblEditStarted(); };
  MlAcctTbl.BeforePost = [this](kw::db::TDataSet&) { MlAcctTblBeforePost(); };
  // A record made later may be named as this one was: it must not take this one's mail for stored.
  MlAcctTbl.BeforeDelete = [this](kw::db::TDataSet&) {
    if (const QString record = AccountRecord(); !record.isEmpty()) kw::mail::ForgetServerIds(record);
  };
  MlmsPOP.SetTimeOut(120);
  MlRmtPOP.SetTimeOut(120);
  MlSMTP.MailMessage = &MlmsMsg;
  BindClients();
  MlagRas1.OnStatusChange = [this](QObject*, const QString& status) { MlagRas1StatusChange(status); };
  MlagRas1.OnDisconnected = [this](QObject*) { MlagRas1Disconnected(); };
}

TDataModMail::~TDataModMail() = default;

void TDataModMail::BindClients() {
  MlmsPOP.OnOpen = [this](QObject*) { Status(QStringLiteral("Opening connection")); };
  MlmsPOP.OnClosing = [this](QObject*) { Status(QStringLiteral("Closing connection")); };
  MlmsPOP.OnClosed = [this](QObject*) {
    Status(QStringLiteral("Connection closed"));
    Progress(0);
  };
  MlmsPOP.OnCancel = [this](QObject*) { Status(QStringLiteral("Canceled")); };
  MlmsPOP.OnError = [this](QObject*, QString& message) { Status(message); };
  MlmsPOP.OnProgress = [this](QObject*, int percent, int) { Progress(percent); };
  MlmsPOP.OnRetrieving = [this](QObject*, int index) {
    Status(QStringLiteral("Retrieving message %1 of %2").arg(index + 1).arg(MlmsPOP.MessageCount));
  };
  MlmsPOP.OnRetrieved = [this](QObject*, int index) { MlmsPOPRetrieved(index); };
  MlRmtPOP.OnError = [this](QObject*, QString&) { MlRmtPOP.Cancel(); };
  // The SMTP client reports only for the sending that follows a fetch.
  auto busy = [this] { return MlmsMsg.Tag == 1; };
  MlSMTP.OnOpen = [this, busy](QObject*) { if (busy()) Status(QStringLiteral("Connecting to: ") + MlSMTP.Server); };
  MlSMTP.OnPrepare = [this, busy](QObject*) { if (busy()) Status(QStringLiteral("Preparing E-Mail....")); };
  MlSMTP.OnSending = [this, busy](QObject*) { if (busy()) Status(QStringLiteral("Sending message...")); };
  MlSMTP.OnProgress = [this, busy](QObject*, int percent, int) { if (busy()) Progress(percent); };
  MlSMTP.OnClosing = [this, busy](QObject*) { if (busy()) Status(QStringLiteral("Closing connection")); };
  MlSMTP.OnClosed = [this, busy](QObject*) {
    if (!busy()) return;
    Status(QStringLiteral("Connection closed"));
    Progress(0);
  };
  MlSMTP.OnError = [this, busy](QObject*, QString& message) { if (busy()) Status(message); };
}

void TDataModMail::MlagRas1StatusChange(const QString& status) {
  if (OnCaption) OnCaption(MainCaption() + QStringLiteral(" -         ") + status + QStringLiteral(" - ") + MlagRas1.Service);
}

void TDataModMail::MlagRas1Disconnected() {
  if (!OnCaption) return;
  OnCaption(MainCaption() + QStringLiteral(" -         ") + MlagRas1.Service + QStringLiteral("  Disconnected"));
  // A timer, not a pause: the program stays live while the caption tells of it.
  QTimer::singleShot(DisconnectPauseMs, this, [this] {
    if (OnCaption) OnCaption(MainCaption());
  });
}

void TDataModMail::MlAcctTblEditStarted() {
  passwordAtEdit_ = MlAcctTbl.FieldByName(QStringLiteral("PopPassword")).AsString();
}

void TDataModMail::MlAcctTblBeforePost() {
  // Only a password typed since the edit began is scrambled; a stored one is already.
  kw::db::TField& password = MlAcctTbl.FieldByName(QStringLiteral("PopPassword"));
  if (password.AsString() == passwordAtEdit_) return;
  const QString scrambled = kw::mail::ScrambledPassword(password.AsString());
  // The field would cut it, and the fetch would log in with what is left.
  if (password.Size() > 0 && scrambled.size() > password.Size())
    throw kw::Exception(QStringLiteral("The POP password is too long: it may have at most %1 bytes (as many letters "
                                       "of English, fewer of most other languages)")
                            .arg((password.Size() - 2) / 2));
  password.SetAsString(scrambled);
}

std::optional<QSet<QByteArray>> TMlmsPOP::AllServerIds() const {
  if (ids_.size() != MessageCount) return std::nullopt;
  return QSet<QByteArray>(ids_.cbegin(), ids_.cend());
}

void TMlmsPOP::StartRetrieval() {
  ids_ = UniqueIds();
  store_.MlmsPOPStartRetrieval();
}

bool TMlmsPOP::AlreadyStored(int index) { return store_.StoredBefore(ids_.value(index)); }

void TMlmsPOP::CommitBatch() { store_.CommitFetched(); }

void TDataModMail::MlmsPOPStartRetrieval() {
  const std::optional<QSet<QByteArray>> onServer = MlmsPOP.AllServerIds();
  account_ = Account();
  storedIds_ = kw::mail::StoredServerIds(account_, onServer ? &*onServer : nullptr);
  // Notes made under the server's spelling (by a fetch without an account record, or by an earlier
  // version) count as well.
  if (const QString spelled = SpelledAccount(); spelled != account_)
    storedIds_ += kw::mail::StoredServerIds(spelled, onServer ? &*onServer : nullptr);
  if (storedIds_.isEmpty() && AdoptRespelledNotes())
    storedIds_ = kw::mail::StoredServerIds(account_, onServer ? &*onServer : nullptr);
  fetched_.clear();
  files_.emplace(SettingsMemo ? SettingsMemo->IntegerLine(29, 0) + 1 : 1);
}

void TDataModMail::MlmsPOPRetrieved(int index) {
  kw::mail::TNewMessage message;
  message.Row = kw::mail::ReceivedRow(MlmsPOP.LastMessage());
  message.ServerId = MlmsPOP.ServerId(index);
  if (!files_) files_.emplace(1);
  message.Number = files_->Create(MlmsPOP.LastText());
  fetched_.append(message);
}

void TDataModMail::CommitFetched() {
  const QList<kw::mail::TNewMessage> batch = std::exchange(fetched_, {});
  if (batch.isEmpty()) return;
  if (!SettingsMemo) throw kw::Exception(QStringLiteral("The settings record is not open"));
  kw::mail::CommitMessages(EmailTbl, *SettingsMemo, batch, account_.isEmpty() ? Account() : account_);
}

void TDataModMail::RecoverStore() {
  try {
    if (kw::mail::RecoverStore() > 0 && EmailTbl.Active()) {
      EmailTbl.Refresh();
      if (OnMailAdopted) OnMailAdopted();
    }
  } catch (const std::exception& error) {
    // The store works on; what was left over waits for the next start.
    qWarning("Mail store not recovered: %s", error.what());
  }
}

QString TDataModMail::AccountRecord() const {
  const kw::db::TBookmark mark = MlAcctTbl.Active() ? MlAcctTbl.Bookmark() : kw::db::TBookmark();
  return mark.isEmpty() ? QString() : QStringLiteral("record ") + QString::fromLatin1(mark.toHex());
}

QString TDataModMail::Account() const {
  // The account record the clients were set from, while it exists: its server may be spelled anew
  // (a host name for an address, other letters in capitals) without its mail being taken for new.
  const bool fromRecord = MlAcctTbl.Active() && !MlAcctTbl.IsEmpty() &&
                          MlAcctTbl.FieldByName(QStringLiteral("PopServer")).AsString() == MlmsPOP.Server &&
                          MlAcctTbl.FieldByName(QStringLiteral("PopUserName")).AsString().toUtf8() == MlmsPOP.UserName;
  const QString record = fromRecord ? AccountRecord() : QString();
  // Server ids are unique only within a mailbox: a record edited to another user or server opens
  // another mailbox, whose messages may carry the ids of the first one's.
  return !record.isEmpty() ? MailboxPrefix(record) + MlmsPOP.Server.trimmed().toLower() : SpelledAccount();
}

QString TDataModMail::MailboxPrefix(const QString& record) const {
  return record + QLatin1Char(' ') + QString::fromUtf8(MlmsPOP.UserName) + QLatin1Char('@');
}

bool TDataModMail::AdoptRespelledNotes() {
  const QString record = AccountRecord();
  if (record.isEmpty() || !account_.startsWith(record + QLatin1Char(' '))) return false;
  const QString prefix = MailboxPrefix(record);
  for (const QString& noted : kw::mail::NotedAccounts(prefix)) {
    if (noted == account_ || !MlmsPOP.SameServer(noted.mid(prefix.size()))) continue;
    kw::mail::MoveServerIds(noted, account_);
    return true;
  }
  return false;
}

QString TDataModMail::SpelledAccount() const {
  return QString::fromUtf8(MlmsPOP.UserName) + QLatin1Char('@') + MlmsPOP.Server;
}
