#pragma once
// The data module's mail part: the mail clients, the one shared message object, and their handlers.
// A password typed into an account is stored scrambled. The POP3 retrieval client keeps each
// message's text as received, which the store writes to the message file; messages are committed
// in batches (files synced, then rows and server ids in one transaction) before the client deletes
// them on the server.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "mail/MailCheck.h"
#include "mail/MailStore.h"
#include "mail/msPOP.h"
#include "mail/msSMTP.h"
#include "platform/net/DialUp.h"

namespace kw::db {
class TTable;
class TDataSource;
}  // namespace kw::db

class TDataModMail;

// The data module's POP3 retrieval client: it keeps the text of the message it retrieved last, asks
// the server for every message's unique id before retrieving any, and hands each batch to the data
// module's store.
class TMlmsPOP : public kw::mail::TmsPOP {
 public:
  explicit TMlmsPOP(TDataModMail& store) : store_(store) { BatchSize = 100; }
  const QByteArray& LastText() const { return lastText_; }
  // The unique id of message `index` of the running session; empty when the server gives none.
  QByteArray ServerId(int index) const { return ids_.value(index); }
  // Every id the server listed, when it listed one for every message of the running session.
  std::optional<QSet<QByteArray>> AllServerIds() const;

 protected:
  void StoreMessage(int index, const QByteArray& text) override {
    lastText_ = text;
    kw::mail::TmsPOP::StoreMessage(index, text);
  }
  void StartRetrieval() override;
  bool AlreadyStored(int index) override;
  void CommitBatch() override;

 private:
  TDataModMail& store_;
  QByteArray lastText_;
  QHash<int, QByteArray> ids_;
};

// The tables the mail part works on; the data module owns them and outlives this.
struct TMailTables {
  kw::db::TTable& Email;
  kw::db::TTable& Folders;
  kw::db::TTable& Accounts;
  kw::db::TDataSource& AccountSource;
  // The contacts, from which the send windows pick recipients; none: no picking.
  kw::db::TDataSource* ContactSource = nullptr;
};

class TDataModMail : public QObject {
  Q_OBJECT
 public:
  explicit TDataModMail(const TMailTables& tables, QObject* owner = nullptr);
  ~TDataModMail() override;

  kw::db::TTable& EmailTbl;
  kw::db::TTable& ECatTbl;
  kw::db::TTable& MlAcctTbl;
  kw::db::TDataSource& MlAcctSrc;
  kw::db::TDataSource* CbContSrc;
  TMlmsPOP MlmsPOP{*this};
  kw::mail::TmsRemotePOP MlRmtPOP;
  kw::mail::TmsSMTP MlSMTP;
  kw::mail::TmsMessage MlmsMsg;
  kw::net::TagRas MlagRas1;
  // The timed check of the dial-up accounts; it runs beside the windows.
  kw::mail::TMailCheck MailCheck;
  // A check's report waits for its turn or is open: no tick starts another check meanwhile.
  bool MailCheckReportOpen = false;
  // The fetches started in the run: a report that waited while one ran counts mail it took.
  quint64 Fetches = 0;

  // Where the clients' handlers report: status panel 0 and the progress bar of the Email tab.
  std::function<void(const QString& text)> OnStatus;
  std::function<void(int percent)> OnProgress;
  // Told when the start's repair of the store has added rows: the Email tab shows its folder anew.
  std::function<void()> OnMailAdopted;
  // Where the dial-up status goes: the main window's caption.
  std::function<void(const QString& caption)> OnCaption;
  // How long the caption tells of a disconnection before it is the plain caption again.
  int DisconnectPauseMs = 500;

  // Whether a dial-up connection is up.
  bool DialUpActive() const { return !kw::net::TagRas::ActiveConnections().isEmpty(); }
  // Whether a transfer runs: a fetch with its OutBox sending (the busy mark), or any wait of a
  // socket of the program.
  bool TransferRunning() const { return MlmsMsg.Tag != 0 || kw::net::TagSocket::AnyWaiting(); }
  void MlagRas1StatusChange(const QString& status);
  void MlagRas1Disconnected();

  void MlAcctTblEditStarted();
  void MlAcctTblBeforePost();
  // Writes the file of the message just retrieved; its row follows with its batch.
  void MlmsPOPRetrieved(int index);
  // The start of a retrieval: the server ids noted by earlier fetches of the account.
  void MlmsPOPStartRetrieval();
  // Whether a fetch that ended before the server deleted it stored the message of that server id.
  bool StoredBefore(const QByteArray& serverId) const { return !serverId.isEmpty() && storedIds_.contains(serverId); }
  // Commits the messages retrieved since the last batch: rows, server ids and line 29 together.
  void CommitFetched();
  // Brings the store back to a whole state after a cut (files of uncommitted fetches, files
  // without rows); run once the main window is first drawn, as it reads the whole mail folder.
  void RecoverStore();
  // The mailbox the clients are set to: of the account record they were set from ("record ", its
  // bookmark, " user@server" with the server in small letters), else "user@server".
  QString Account() const;

 private:
  void Status(const QString& text) const { if (OnStatus) OnStatus(text); }
  void Progress(int percent) const { if (OnProgress) OnProgress(percent); }
  void BindClients();

  // The current account record's name in the server id notes; empty when there is none.
  QString AccountRecord() const;
  // "user@server" as the clients are set.
  QString SpelledAccount() const;
  // The start of the names of `record`'s mailboxes of the clients' user: the server follows.
  QString MailboxPrefix(const QString& record) const;
  // Notes of the running retrieval's mailbox made while the record spelled its server otherwise
  // (an address for a host name) become its own; whether there were any.
  bool AdoptRespelledNotes();

  QString passwordAtEdit_;  // the account's password as it was when editing began
  QString account_;          // of the retrieval that runs or ran last
  QSet<QByteArray> storedIds_;
  QList<kw::mail::TNewMessage> fetched_;  // written, not yet committed
  std::optional<kw::mail::TMessageFileWriter> files_;  // from the start of the retrieval
};
