#pragma once
// The POP3 clients: TmsPOP retrieves every message of a mailbox into message objects; TmsRemotePOP
// lists the mailbox (size and header lines of each message), deletes marked messages and saves
// retrieved ones as files.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

#include "mail/msMailBase.h"
#include "mail/msMsg.h"

namespace kw::mail {

class TmsCustomPOP : public TmsMailBase {
 public:
  TmsCustomPOP();

  QByteArray UserName;
  QByteArray Password;
  TmsProgressEvent OnProgress;
  TmsNumNotifyEvent OnRetrieving;
  TmsNumNotifyEvent OnRetrieved;
  TmsNumNotifyEvent OnDeleting;
  // From the last STAT; -1 before any.
  int MessageCount = -1;
  qint64 MailboxSize = -1;

  // What a retrieval left on the server and why (a message with a line too long to take), one
  // text a message; emptied when a retrieval starts.
  QStringList Skipped;

  void Open() override;
  // The server's unique id of message `index` (0-based) in the open session; empty when the server
  // has none for it.
  QByteArray UniqueId(int index);
  // The unique ids of every message of the open session by 0-based index; empty when the server
  // gives none.
  QHash<int, QByteArray> UniqueIds();

 protected:
  // What happens to each retrieved message (its text, the end line and dot-stuffing removed).
  virtual void StoreMessage(int index, const QByteArray& text) = 0;
  // Throws ESocketError 57103 or 57104 (after OnError) when the user name or password is empty.
  virtual void CheckLogonData();
  void Login() override;
  void Logout() override;

  // Sends a command; the reply must begin with "+" (else EServerError with the reply line).
  QByteArray Command(const QByteArray& command);
  // Reads the reply to a command sent before; it must begin with "+" as in Command.
  QByteArray Reply();
  // The number after the first blank that follows the status word (0 when there is none).
  static qint64 SizeOfListReply(const QByteArray& reply);
  // Retrieves and stores message `index`, which the server listed at `listedSize` bytes; false when
  // it was skipped (see Skipped) and stays on the server. After the time-out the text must keep
  // coming at the slowest rate taken. Its RETR is sent unless RequestMessages sent it.
  bool RetrieveMessage(int index, qint64 listedSize);
  // Whether message `index`, listed at `listedSize` bytes, is larger than a message may be; it is
  // then noted in Skipped and stays on the server, and the messages after it are still taken.
  bool SkipTooLarge(int index, qint64 listedSize);
  // Sends the RETR of each message at once, for a server that takes commands ahead of their
  // answers; RetrieveMessage must then take them in this order. `sizes` as from ListedSizes.
  void RequestMessages(const QList<int>& indexes, const QHash<int, qint64>& sizes);
  void DeleteMessage(int index);
  // Deletes the messages, sending every DELE at once when `together` (a pipelining server).
  void DeleteMessages(const QList<int>& indexes, bool together);
  // Whether the server takes commands ahead of their answers (PIPELINING among its capabilities).
  bool Pipelines();
  // The size of each message by 0-based index, from one listing of the mailbox.
  QHash<int, qint64> ListedSizes();
  // The text between a good reply to `command` and its end line, which must keep coming at the
  // slowest rate taken once the time-out has passed.
  QByteArray ReceiveText(const QByteArray& command, qint64 expectedSize);
  // The same for a command already sent.
  QByteArray ReceiveAnswer(qint64 expectedSize);

 public:
  // The most a listing of `messageCount` messages (as the server counted them) may hold: a line
  // per message and the end line.
  static qint64 ListingLimit(qint64 messageCount);

 private:
  // A listing ("number word" a line, after a good reply): `take` gets each message's 0-based
  // index and word. A listing beyond ListingLimit fails with ESocketError and closes.
  void ReceiveListing(const std::function<void(int index, QByteArrayView word)>& take);

  struct TRequest {
    int index;
    qint64 size;
  };
  // RETRs sent ahead and not yet answered, in order: a QUIT must wait until they are.
  QList<TRequest> requested_;
};

class TmsPOP : public TmsCustomPOP {
 public:
  // The message retrieved last, parsed, for the handler of OnRetrieved; the next one replaces it,
  // so memory stays flat however many messages a mailbox holds.
  const TmsMessage& LastMessage() const { return *last_; }
  // The messages retrieved since this client was made.
  int RetrievedCount() const { return retrieved_; }
  // Connects, retrieves each message and disconnects, also when a step failed. Messages go in
  // batches of BatchSize: once a batch is retrieved, CommitBatch makes it safe, and only then are
  // its messages deleted on the server (unless `leaveOnServer`). A failure commits what had
  // arrived, then passes on. Unless `leaveOnServer`, a message that AlreadyStored names is deleted
  // without being retrieved again. One LIST gives every size; a server announcing PIPELINING gets
  // the RETRs of several messages (never past a batch whose DELEs are still to come) and the DELEs
  // of a batch at once, any other server one command at a time.
  void RetrieveAll(bool leaveOnServer);
  int BatchSize = 1;

 protected:
  void StoreMessage(int index, const QByteArray& text) override;
  // The start of a retrieval session, before the first message.
  virtual void StartRetrieval() {}
  // Whether message `index` was stored by an earlier retrieval that ended before deleting it.
  virtual bool AlreadyStored(int index) { return false; }
  // Makes the messages stored since the last call safe; on failure they must not count as stored.
  virtual void CommitBatch() {}

 private:
  std::unique_ptr<TmsMessage> last_ = std::make_unique<TmsMessage>();
  int retrieved_ = 0;
};

struct TmsRemoteInfoItem {
  enum : quint8 { kRetrieve = 1, kDelete = 2 };
  quint8 Marks = 0;
  // False for a number the server counted but did not list: no message is read or deleted there.
  bool Listed = true;
  qint64 Size = 0;
  TmsHeaders Headers;
  QByteArray UIDL;
  void MarkForDeletion() { Marks |= kDelete; }
};

using TmsRemoteInfo = QList<TmsRemoteInfoItem>;
using TmsUserMsgSaveEvent = std::function<void(QObject* sender, int num, const QByteArray& contents)>;

class TmsRemotePOP : public TmsCustomPOP {
 public:
  const QString& MessageDirectory() const { return messageDirectory_; }
  // A "/" is appended to a folder name that does not end with one.
  void SetMessageDirectory(const QString& folder);
  TmsRemoteInfo& MailboxInfo() { return mailboxInfo_; }

  TNotifyEvent OnUpdatingInfo;
  TNotifyEvent OnInfoUpdated;
  TNotifyEvent OnTransferringData;
  TNotifyEvent OnDataTransfered;
  TmsNumNotifyEvent OnNextInfoUpdated;
  TmsUserMsgSaveEvent OnUserMessageSave;

  // Lists every message with its size, unique id and the header fields that name it (From,
  // Subject, Date, Message-ID): the sizes and ids from one listing each, then the headers, asked
  // for ahead where the server pipelines. Only the messages the size listing names are taken. The
  // answers must keep coming at the slowest rate taken once the time-out has passed, and the
  // listing keeps at most 64 MB. A failure leaves the connection open for the caller to end, or
  // closed when answers asked for ahead are still on the line.
  void UpdateInfo();
  void MarkForDeletion(int index) { mailboxInfo_[index].MarkForDeletion(); }
  // Retrieves and deletes the marked messages; a message is deleted only when it is still the one
  // that was listed (same unique id, or same size and headers where the server has no UIDL).
  void ProcessMarked();

 protected:
  void StoreMessage(int index, const QByteArray& text) override;

 private:
  void ReadInfo(int index, TmsRemoteInfoItem& item, bool withHeaders, bool withUniqueId);
  bool StillTheSame(int index, const TmsRemoteInfoItem& item);

  QString messageDirectory_;
  TmsRemoteInfo mailboxInfo_;
};

}  // namespace kw::mail
