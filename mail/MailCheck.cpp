#include "mail/MailCheck.h"

#include "mail/VardEncryption.h"
#include "mail/msPOP.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace kw::mail {

namespace {

// The running check: its client while it waits on a server, and whether it was cancelled. The
// check runs on the GUI thread, as does the cancel.
struct TRunningCheck {
  TmsRemotePOP* Client = nullptr;
  bool Cancelled = false;
};
TRunningCheck& Running() {
  static TRunningCheck running;
  return running;
}

// The number of messages in the mailbox; throws when it cannot be inspected.
int WaitingMessages(const QString& server, const QByteArray& user, const QString& stored, int timeOutSeconds) {
  TmsRemotePOP client;
  struct TRegistered {
    explicit TRegistered(TmsRemotePOP& client) { Running().Client = &client; }
    ~TRegistered() { Running().Client = nullptr; }
    TRegistered(const TRegistered&) = delete;
    TRegistered& operator=(const TRegistered&) = delete;
  } registered(client);
  client.SetTimeOut(timeOutSeconds);
  client.Server = server;
  client.UserName = user;
  client.Password = UnscrambledPassword(stored);
  try {
    client.UpdateInfo();
  } catch (...) {
    Wipe(client.Password);
    client.Close();
    throw;
  }
  Wipe(client.Password);
  return static_cast<int>(client.MailboxInfo().size());
}

}  // namespace

void CancelMailCheck() {
  Running().Cancelled = true;
  if (Running().Client && Running().Client->Waiting()) Running().Client->Cancel();
}

QStringList CheckDialUpAccounts(const std::function<bool()>& busy, int timeOutSeconds) {
  Running().Cancelled = false;
  db::TQuery accounts;
  accounts.SetDatabaseName(QString::fromLatin1(kDatabaseAlias));
  accounts.SetSQL({QStringLiteral("SELECT PopServer, PopUserName, PopPassword, DialUp FROM mailaccts")});
  accounts.Open();
  QStringList lines;
  for (accounts.First(); !accounts.Eof(); accounts.Next()) {
    if (Running().Cancelled) return {};
    const QString stored = accounts.FieldByName(QStringLiteral("PopPassword")).AsString();
    if (!accounts.FieldByName(QStringLiteral("DialUp")).AsBoolean() || stored.isEmpty() || (busy && busy())) continue;
    const QString server = accounts.FieldByName(QStringLiteral("PopServer")).AsString();
    const QString user = accounts.FieldByName(QStringLiteral("PopUserName")).AsString();
    const QString account = user + QLatin1Char('@') + server;
    try {
      const int count = WaitingMessages(server, user.toUtf8(), stored, timeOutSeconds);
      if (count > 0) lines.append(QStringLiteral("%1  -  %2 message(s)").arg(account).arg(count));
    } catch (const std::exception&) {
      lines.append(account + QStringLiteral(" - Could not connect to server!"));
    }
  }
  if (Running().Cancelled) return {};
  return lines;
}

QString MailCheckReport(const QStringList& lines) {
  QString text = QStringLiteral("You have mail on the following server(s)\r\n\r\n");
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

}  // namespace kw::mail
