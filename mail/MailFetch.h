#pragma once
// Fetching the mail of one account into the store, and sending the OutBox after it, on the data
// module's mail clients. Spam: a waiting message whose subject holds a line of the subject list, or
// whose "From" value holds a line of the address list (case-sensitive; an empty line matches
// nothing), is deleted on the server unread. The rest is retrieved in batches; a message is deleted
// on the server only after its batch is stored, unless "Leave On Server". A message stored by a
// fetch that broke off before the server deleted it is deleted now instead of being stored again;
// one with a line too long to take stays on the server (the retrieval client's Skipped names it).
// Errors of the clients and the store pass on; what was stored stays stored.

#include <QString>
#include <QStringList>
#include <functional>

class TDataModMail;

namespace kw::mail {

// The lines of `list` that occur in `text`, in list order, once per matching line.
QStringList SpamHits(const QString& text, const QStringList& list);

class TMailFetch {
 public:
  explicit TMailFetch(TDataModMail& data) : data_(data) {}

  bool LeaveOnServer = false;
  QStringList SpamSubjects;
  QStringList SpamAddresses;
  // Runs after each spam notice (the status line shows it for a moment); none: no pause.
  std::function<void()> Pause;
  // Asked after each pause and before each step that reaches the server again: true ends the fetch
  // with ECanceledError (a Cancel between two waits finds no connection to break).
  std::function<bool()> Canceled;

  // Inspects the mailbox, deletes spam on the server and retrieves the rest; returns how many
  // messages were stored.
  int Fetch();
  // Sends every OutBox message, as stored, through `smtpServer` and files it under "Sent" with
  // the time of sending; returns how many were sent. A failing send stops it: that message and
  // the rest stay in OutBox.
  int SendOutBox(const QString& smtpServer);

 private:
  void Status(const QString& text);
  void ThrowIfCanceled() const;
  // Reads every waiting message's headers and deletes on the server those the spam lines name;
  // false when no message waits.
  bool DeleteSpam();

  TDataModMail& data_;
};

}  // namespace kw::mail
