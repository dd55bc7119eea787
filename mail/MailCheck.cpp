#include "mail/MailCheck.h"

#include <QThread>
#include <mutex>
#include <utility>

#include "mail/VardEncryption.h"
#include "mail/msPOP.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace kw::mail {

namespace {

QString AccountName(const TCheckedAccount& account) { return account.UserName + QLatin1Char('@') + account.Server; }

// What the main thread and an inspecting thread share.
struct TInspectionState {
  std::mutex mutex;
  TmsRemotePOP* client = nullptr;  // while the thread's client may wait on the server
  bool cancelled = false;
  std::optional<int> count;  // the messages waiting; none when the mailbox could not be inspected
};

// The inspecting thread: counts the messages of one mailbox with a client of its own, whose waits
// run this thread's event loop. A cancel reaches the client as an event of this thread, so it ends
// the wait the client is in (or the next one).
void Inspect(TInspectionState& state, const QString& server, const QByteArray& user, QByteArray password, int timeOutSeconds) {
  TmsRemotePOP client;
  client.SetTimeOut(timeOutSeconds);
  client.Server = server;
  client.UserName = user;
  client.Password = std::move(password);
  {
    const std::lock_guard lock(state.mutex);
    if (state.cancelled) {
      Wipe(client.Password);
      return;
    }
    state.client = &client;
  }
  std::optional<int> count;
  try {
    client.UpdateInfo();
    count = static_cast<int>(client.MailboxInfo().size());
  } catch (const std::exception&) {
    client.Close();  // a failed listing leaves the connection to its caller
  }
  Wipe(client.Password);
  const std::lock_guard lock(state.mutex);
  state.client = nullptr;
  state.count = count;
}

}  // namespace

QList<TCheckedAccount> DialUpAccounts() {
  db::TQuery query;
  query.SetDatabaseName(QString::fromLatin1(kDatabaseAlias));
  query.SetSQL({QStringLiteral("SELECT PopServer, PopUserName, PopPassword, DialUp FROM mailaccts")});
  query.Open();
  QList<TCheckedAccount> accounts;
  for (query.First(); !query.Eof(); query.Next()) {
    TCheckedAccount account{query.FieldByName(QStringLiteral("PopServer")).AsString(),
                            query.FieldByName(QStringLiteral("PopUserName")).AsString(),
                            query.FieldByName(QStringLiteral("PopPassword")).AsString()};
    if (query.FieldByName(QStringLiteral("DialUp")).AsBoolean() && !account.StoredPassword.isEmpty())
      accounts.append(std::move(account));
  }
  return accounts;
}

QString MailCheckReport(const QStringList& lines) {
  QString text = QStringLiteral("You have mail on the following server(s)\r\n\r\n");
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

struct TMailCheck::TInspection {
  quint64 id = 0;
  TCheckedAccount account;
  std::shared_ptr<TInspectionState> state = std::make_shared<TInspectionState>();
  std::unique_ptr<QThread> thread;

  void Cancel() {
    const std::lock_guard lock(state->mutex);
    state->cancelled = true;
    if (TmsRemotePOP* client = state->client)
      QMetaObject::invokeMethod(client, [client] { client->Cancel(); }, Qt::QueuedConnection);
  }
};

TMailCheck::TMailCheck() = default;

TMailCheck::~TMailCheck() {
  done_ = nullptr;
  if (inspection_) {
    inspection_->Cancel();
    inspection_->thread->wait();
  }
  // Cancelled already: each ends once the cancel has reached it.
  for (auto& [id, thread] : retiring_) thread->wait();
}

bool TMailCheck::Running() const { return running_; }

bool TMailCheck::Start(QList<TCheckedAccount> accounts, std::function<bool()> busy, TDone done) {
  if (running_) return false;
  running_ = true;
  accounts_ = std::move(accounts);
  busy_ = std::move(busy);
  done_ = std::move(done);
  lines_.clear();
  Next();
  return true;
}

void TMailCheck::Next() {
  while (!accounts_.isEmpty()) {
    TCheckedAccount account = accounts_.takeFirst();
    if (busy_ && busy_()) continue;
    QByteArray password;
    try {
      password = UnscrambledPassword(account.StoredPassword);
    } catch (const std::exception&) {
      lines_.append(AccountName(account) + QStringLiteral(" - Could not connect to server!"));
      continue;
    }
    auto inspection = std::make_unique<TInspection>();
    inspection->id = ++lastId_;
    inspection->account = std::move(account);
    const TCheckedAccount& a = inspection->account;
    inspection->thread.reset(QThread::create(
        [state = inspection->state, server = a.Server, user = a.UserName.toUtf8(), password = std::move(password),
         timeOut = TimeOutSeconds]() mutable { Inspect(*state, server, user, std::move(password), timeOut); }));
    // Queued to this thread; an id, as a freed thread's address may be taken by the next one.
    connect(inspection->thread.get(), &QThread::finished, this, [this, id = inspection->id] { InspectionEnded(id); });
    inspection_ = std::move(inspection);
    inspection_->thread->start();
    return;
  }
  Finish(lines_);
}

void TMailCheck::InspectionEnded(quint64 id) {
  if (!inspection_ || inspection_->id != id) {
    if (const auto retired = retiring_.find(id); retired != retiring_.end()) {
      retired->second->wait();  // finished: returns at once
      retiring_.erase(retired);
    }
    return;
  }
  inspection_->thread->wait();
  const std::optional<int> count = inspection_->state->count;
  const QString name = AccountName(inspection_->account);
  inspection_.reset();
  if (!count)
    lines_.append(name + QStringLiteral(" - Could not connect to server!"));
  else if (*count > 0)
    lines_.append(QStringLiteral("%1  -  %2 message(s)").arg(name).arg(*count));
  Next();
}

void TMailCheck::Cancel() {
  if (!running_) return;
  StopInspection();
  Finish(std::nullopt);
}

void TMailCheck::StopInspection() {
  if (!inspection_) return;
  inspection_->Cancel();
  // Its thread ends by itself once the cancel has reached it; the windows go on meanwhile.
  retiring_.emplace(inspection_->id, std::move(inspection_->thread));
  inspection_.reset();
}

void TMailCheck::Finish(const std::optional<QStringList>& lines) {
  running_ = false;
  accounts_.clear();
  busy_ = nullptr;
  const TDone done = std::exchange(done_, nullptr);
  if (done) done(lines);
}

}  // namespace kw::mail
