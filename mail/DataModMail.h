#pragma once
// The data module's mail part: the mail clients, the one shared message object, and their handlers.
// A password typed into an account is stored scrambled. The POP3 retrieval client keeps each
// message's text as received, which the store writes to the message file; each retrieved message is
// stored (file, then row) before the client deletes it on the server.

#include <QObject>
#include <QString>
#include <functional>

#include "mail/msPOP.h"
#include "mail/msSMTP.h"
#include "platform/net/DialUp.h"

namespace kw::db {
class TTable;
class TDataSource;
}  // namespace kw::db

// The POP3 retrieval client that keeps the text of the message it retrieved last.
class TMlmsPOP : public kw::mail::TmsPOP {
 public:
  const QByteArray& LastText() const { return lastText_; }

 protected:
  void StoreMessage(int index, const QByteArray& text) override {
    lastText_ = text;
    kw::mail::TmsPOP::StoreMessage(index, text);
  }

 private:
  QByteArray lastText_;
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
  TMlmsPOP MlmsPOP;
  kw::mail::TmsRemotePOP MlRmtPOP;
  kw::mail::TmsSMTP MlSMTP;
  kw::mail::TmsMessage MlmsMsg;
  kw::net::TagRas MlagRas1;

  // Where the clients' handlers report: status panel 0 and the progress bar of the Email tab.
  std::function<void(const QString& text)> OnStatus;
  std::function<void(int percent)> OnProgress;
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
  // Stores the message just retrieved (Mail/jm..., then an InBox row), and notes its server id
  // until the server has deleted it, so that an interrupted fetch never stores it twice.
  void MlmsPOPRetrieved(int index);

  // The server ids of messages stored but not yet known to be deleted on the server of `account`.
  QStringList PendingIds(const QString& account) const;
  void ClearPendingIds(const QString& account);
  // The account the clients are set to ("user@server").
  QString Account() const;

 private:
  void Status(const QString& text) const { if (OnStatus) OnStatus(text); }
  void Progress(int percent) const { if (OnProgress) OnProgress(percent); }
  void BindClients();
  QString PendingFile() const;

  QString passwordAtEdit_;  // the account's password as it was when editing began
};
