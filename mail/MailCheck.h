#pragma once
// The timed mail check's inspection of the dial-up accounts: how many messages wait on each. The
// check runs beside the windows: each mailbox is inspected on a thread of its own with a POP3
// client of its own, so no window waits for a server and no input is held.

#include <QObject>
#include <QStringList>

class QThread;
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kw::mail {

// An account as the check inspects it, read from the account table on the main thread.
struct TCheckedAccount {
  QString Server;
  QString UserName;
  QString StoredPassword;  // scrambled, as in the table
};

// The accounts that dial up and have a stored password, in table order, read on a query of its own
// (the account table's filter and current row stay as they are).
QList<TCheckedAccount> DialUpAccounts();

// The message box text for the report's lines.
QString MailCheckReport(const QStringList& lines);

// One check at a time. Lives on the main thread; its callbacks run there.
class TMailCheck : public QObject {
 public:
  // The lines of a check that ran to its end; nullopt for one ended by Cancel.
  using TDone = std::function<void(const std::optional<QStringList>& lines)>;

  TMailCheck();
  // Ends a running check (as Cancel, without calling its `done`) and waits for its thread.
  ~TMailCheck() override;
  TMailCheck(const TMailCheck&) = delete;
  TMailCheck& operator=(const TMailCheck&) = delete;

  // Inspects each account in order and calls `done` with the report's lines: "user@server  -  N
  // message(s)" for each mailbox that holds mail (read or not) and "user@server - Could not connect
  // to server!" for each that could not be inspected (a password that cannot be unscrambled
  // included). An account whose turn comes while `busy` answers true is skipped. Returns at once;
  // false (and nothing called) when a check runs already.
  bool Start(QList<TCheckedAccount> accounts, std::function<bool()> busy, TDone done);
  bool Running() const;
  // Ends a running check at once: its wait on a server returns, no further account is inspected,
  // and `done` gets nullopt. Nothing when no check runs.
  void Cancel();

  // Seconds one wait on a server may last.
  int TimeOutSeconds = 120;

 private:
  struct TInspection;
  void Next();
  // The thread of inspection `id` has ended: its count joins the report, or, cancelled, it is freed.
  void InspectionEnded(quint64 id);
  void Finish(const std::optional<QStringList>& lines);
  // Cancels the running inspection; its thread is freed once it has ended.
  void StopInspection();

  QList<TCheckedAccount> accounts_;
  std::function<bool()> busy_;
  TDone done_;
  QStringList lines_;
  std::unique_ptr<TInspection> inspection_;
  std::map<quint64, std::unique_ptr<QThread>> retiring_;
  quint64 lastId_ = 0;
  bool running_ = false;
};

}  // namespace kw::mail
