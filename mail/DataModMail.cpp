// The data module's mail components and handlers.
#include "mail/DataModMail.h"

#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <unistd.h>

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
  password.SetAsString(kw::mail::ScrambledPassword(password.AsString()));
}

void TDataModMail::MlmsPOPRetrieved(int index) {
  kw::mail::TmsMessageList& list = MlmsPOP.Messages();
  const TmsMessage& message = list.Items(list.Count() - 1);
  kw::mail::TMailRow row;
  row.Category = QStringLiteral("InBox");
  kw::mail::SenderText(message, row.SenderName, row.SenderAddress);
  row.Subject = kw::mail::FieldText(message.Headers(), "Subject");
  if (row.Subject.isEmpty()) row.Subject = QStringLiteral("(no subject)");
  const QDateTime date = kw::mail::MailDateToLocal(message.Headers().GetField("Date"));
  row.MailDate = date.isValid() ? date.date() : QDate(1899, 12, 30);
  row.MailTime = date.isValid() ? date.time() : QTime(0, 0);
  if (!SettingsMemo) throw kw::Exception(QStringLiteral("The settings record is not open"));
  kw::mail::StoreMessage(EmailTbl, *SettingsMemo, row, MlmsPOP.LastText());
  const QByteArray id = MlmsPOP.UniqueId(index);
  if (id.isEmpty()) return;
  QFile pending(PendingFile());
  if (!pending.open(QIODevice::Append)) return;  // without the note a broken fetch may store it twice
  pending.write((Account() + QLatin1Char('\t') + QString::fromLatin1(id) + QLatin1Char('\n')).toUtf8());
  pending.flush();
  ::fsync(pending.handle());
}

QString TDataModMail::Account() const { return QString::fromLatin1(MlmsPOP.UserName) + QLatin1Char('@') + MlmsPOP.Server; }

QString TDataModMail::PendingFile() const { return AppDir() + QStringLiteral("Mail/fetched.ids"); }

QStringList TDataModMail::PendingIds(const QString& account) const {
  QFile pending(PendingFile());
  QStringList ids;
  if (!pending.open(QIODevice::ReadOnly)) return ids;
  for (const QByteArray& line : pending.readAll().split('\n')) {
    const QList<QByteArray> parts = line.split('\t');
    if (parts.size() == 2 && QString::fromUtf8(parts[0]) == account) ids.append(QString::fromUtf8(parts[1]));
  }
  return ids;
}

void TDataModMail::ClearPendingIds(const QString& account) {
  QFile pending(PendingFile());
  if (!pending.open(QIODevice::ReadOnly)) return;
  QByteArray kept;
  for (const QByteArray& line : pending.readAll().split('\n'))
    if (!line.isEmpty() && !line.startsWith((account + QLatin1Char('\t')).toUtf8())) kept += line + '\n';
  pending.close();
  if (kept.isEmpty()) {
    QFile::remove(PendingFile());
    return;
  }
  QSaveFile save(PendingFile());
  if (save.open(QIODevice::WriteOnly) && save.write(kept) == kept.size()) save.commit();
}
