#include "mail/msPOP.h"

#include <QBuffer>
#include <QScopeGuard>
#include <algorithm>
#include <QFile>
#include <utility>

namespace kw::mail {

namespace {

QByteArray Numbered(const char* command, int index) { return command + QByteArray::number(index + 1); }

// More than the message window's editor takes and far beyond what mail servers accept: a server
// sending more without the end line is streaming forever.
constexpr qint64 kMaxMessageSize = qint64(256) << 20;
// A listing line: a message number and a unique id of at most 70 characters, with room to spare.
constexpr qint64 kMaxListingLine = 128;
// More than any server's list of capabilities.
constexpr qint64 kMaxCapabilities = 64 * 1024;
// RETRs sent ahead of their answers: enough to keep a message on its way while one is stored, few
// enough that their command lines never fill the connection while its answers are not being read.
constexpr qsizetype kPipelineDepth = 64;
// Once the time-out has passed, a text must keep coming at least this fast (bytes a second): a
// server trickling a listing or a message it announced as huge is ended, a slow line is not.
// 2 KB a second: less than a 28.8k modem carries.
constexpr qint64 kSlowestRate = 2 * 1024;
// What a mailbox listing keeps of each message's headers: enough to name the message, to match the
// spam rules, and to tell it from another where the server has no ids; at most so much of each.
constexpr const char* kListedFields[] = {"from", "subject", "date", "message-id"};
constexpr qsizetype kMaxListedField = 1024;
// The most a mailbox listing keeps in all; a mailbox claiming more messages is refused there.
constexpr qint64 kMaxListingKept = qint64(64) << 20;
// The longest listing (LIST or UIDL) taken: some 200,000 messages with long ids. A server sending
// more is refused, so the mailbox check never holds hundreds of megabytes.
constexpr qint64 kMaxListing = qint64(16) << 20;

// The lines of the listed fields (each with its continuation lines, cut at kMaxListedField).
TmsHeaders ListedFields(const TStrings& lines) {
  TmsHeaders kept;
  bool keeping = false;
  qsizetype fieldSize = 0;
  for (const QByteArray& line : lines) {
    if (line.isEmpty()) break;
    if (line[0] != ' ' && line[0] != '\t') {
      const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
      keeping = std::any_of(std::begin(kListedFields), std::end(kListedFields), [&](const char* f) { return name == f; });
      fieldSize = 0;
    }
    if (!keeping || (fieldSize += line.size()) > kMaxListedField) continue;
    kept.append(line);
  }
  return kept;
}

qint64 KeptSize(const TmsRemoteInfoItem& item) {
  qint64 size = qint64(sizeof item) + item.UIDL.size();
  for (const QByteArray& line : item.Headers) size += qint64(sizeof line) + line.size();
  return size;
}

}  // namespace

TmsCustomPOP::TmsCustomPOP() {
  ServiceName = QStringLiteral("pop3");
  DefaultPort = 110;
}

void TmsCustomPOP::CheckLogonData() {
  if (UserName.isEmpty()) Fail<ESocketError>(MailText(sUserNameRequired));
  if (Password.isEmpty()) Fail<ESocketError>(MailText(sPasswordRequired));
  // A line break would send the rest as a command of its own and every later answer a step late.
  auto broken = [](const QByteArray& text) { return text.contains('\r') || text.contains('\n') || text.contains('\0'); };
  if (broken(UserName)) Fail<ESocketError>(QStringLiteral("The POP user name holds a line break"));
  if (broken(Password)) Fail<ESocketError>(QStringLiteral("The POP password holds a line break"));
}

void TmsCustomPOP::Open() {
  CheckLogonData();
  ResetState();
  TmsMailBase::Open();
}

QByteArray TmsCustomPOP::Command(const QByteArray& command) {
  SendLine(command);
  return Reply();
}

QByteArray TmsCustomPOP::Reply() {
  QByteArray reply;
  ReadLine(reply);
  if (!reply.startsWith('+')) ServerError(reply);
  return reply;
}

void TmsCustomPOP::Login() {
  SetAction(QStringLiteral("log in to"));
  ResetState();
  requested_.clear();
  ConnectSocket();
  QByteArray greeting;
  ReadLine(greeting);
  if (!greeting.startsWith('+')) ServerError(greeting);
  Command("USER " + UserName);
  Command("PASS " + Password);
  const QByteArray rest = Command("STAT").mid(4);
  const qsizetype blank = rest.indexOf(' ');
  if (blank < 0) return;
  MessageCount = rest.left(blank).toInt();
  const qsizetype next = rest.indexOf(' ', blank + 1);
  MailboxSize = rest.mid(blank + 1, next < 0 ? -1 : next - blank - 1).toLongLong();
}

void TmsCustomPOP::Logout() {
  SetAction(QStringLiteral("log out of"));
  if (!Connected()) return;
  // A session that failed with messages asked for ahead: the QUIT that makes its deletions happen
  // is read by the server only after their answers, which are taken and dropped.
  while (!requested_.isEmpty()) {
    requested_.removeFirst();
    QByteArray reply;
    ReadLine(reply);
    if (!reply.startsWith('+')) continue;
    QByteArray text;
    try {
      ReceiveDotTerminated(text, -1, {}, kMaxMessageSize, kSlowestRate);
    } catch (const net::ELineTooLong&) {
    }
  }
  Command("QUIT");
}

qint64 TmsCustomPOP::SizeOfListReply(const QByteArray& reply) {
  const QByteArray rest = reply.mid(4);
  const qsizetype blank = rest.indexOf(' ');
  if (blank < 0) return 0;
  const qsizetype next = rest.indexOf(' ', blank + 1);
  return rest.mid(blank + 1, next < 0 ? -1 : next - blank - 1).toLongLong();
}

QByteArray TmsCustomPOP::ReceiveText(const QByteArray& command, qint64 expectedSize) {
  SendLine(command);
  return ReceiveAnswer(expectedSize);
}

QByteArray TmsCustomPOP::ReceiveAnswer(qint64 expectedSize) {
  Reply();
  QByteArray text;
  ReceiveDotTerminated(text, expectedSize, [this](int percent, qint64 transferred) {
    if (OnProgress) OnProgress(this, percent, static_cast<int>(transferred));
  }, kMaxMessageSize, kSlowestRate);
  return text;
}

qint64 TmsCustomPOP::ListingLimit(qint64 messageCount) {
  return std::min(kMaxListing, (std::clamp<qint64>(messageCount, 0, kMaxListing) + 1) * kMaxListingLine);
}

void TmsCustomPOP::RequestMessages(const QList<int>& indexes, const QHash<int, qint64>& sizes) {
  if (indexes.isEmpty()) return;
  QByteArrayList commands;
  for (int index : indexes) {
    commands.append(Numbered("RETR ", index));
    requested_.append({index, sizes.value(index)});
  }
  SetAction(QStringLiteral("retrieve message %1 from").arg(indexes.first() + 1));
  SendLines(commands);
}

bool TmsCustomPOP::SkipTooLarge(int index, qint64 listedSize) {
  if (listedSize <= kMaxMessageSize) return false;
  QString notice = QStringLiteral("Message %1 is %2 MB, more than a message may be (%3 MB); it stays on the server")
                       .arg(index + 1)
                       .arg(listedSize >> 20)
                       .arg(kMaxMessageSize >> 20);
  Skipped.append(notice);
  if (OnError) OnError(this, notice);
  return true;
}

bool TmsCustomPOP::RetrieveMessage(int index, qint64 listedSize) {
  if (requested_.isEmpty() && SkipTooLarge(index, listedSize)) return false;
  SetAction(QStringLiteral("retrieve message %1 from").arg(index + 1));
  if (OnRetrieving) OnRetrieving(this, index);
  if (requested_.isEmpty()) {
    SendLine(Numbered("RETR ", index));
  } else {
    Q_ASSERT(requested_.first().index == index);
    requested_.removeFirst();
  }
  QByteArray text;
  try {
    text = ReceiveAnswer(listedSize);
  } catch (const net::ELineTooLong& error) {
    QString notice = error.Message() + QStringLiteral("; it stays on the server");
    Skipped.append(notice);
    if (OnError) OnError(this, notice);
    return false;
  }
  StoreMessage(index, text);
  if (OnRetrieved) OnRetrieved(this, index);
  return true;
}

QByteArray TmsCustomPOP::UniqueId(int index) {
  SendLine(Numbered("UIDL ", index));
  QByteArray reply;
  ReadLine(reply);
  return reply.startsWith('+') ? reply.split(' ').value(2) : QByteArray();
}

QHash<int, QByteArray> TmsCustomPOP::UniqueIds() {
  SetAction(QStringLiteral("list the messages on"));
  SendLine("UIDL");
  QByteArray reply;
  ReadLine(reply);
  QHash<int, QByteArray> ids;
  if (reply.startsWith('+')) ReceiveListing([&ids](int index, QByteArrayView id) { ids.insert(index, id.toByteArray()); });
  return ids;
}

QHash<int, qint64> TmsCustomPOP::ListedSizes() {
  SetAction(QStringLiteral("list the messages on"));
  Command("LIST");
  QHash<int, qint64> sizes;
  ReceiveListing([&sizes](int index, QByteArrayView size) { sizes.insert(index, size.toLongLong()); });
  return sizes;
}

bool TmsCustomPOP::Pipelines() {
  SetAction(QStringLiteral("ask the capabilities of"));
  SendLine("CAPA");
  QByteArray reply;
  ReadLine(reply);
  if (!reply.startsWith('+')) return false;  // a server from before capabilities
  QByteArray text;
  ReceiveDotTerminated(text, -1, {}, kMaxCapabilities, kSlowestRate);
  for (const QByteArray& line : text.split('\n'))
    if (line.trimmed().split(' ').value(0).toUpper() == "PIPELINING") return true;
  return false;
}

void TmsCustomPOP::ReceiveListing(const std::function<void(int index, QByteArrayView word)>& take) {
  QByteArray text;
  ReceiveDotTerminated(text, -1, {}, ListingLimit(MessageCount), kSlowestRate);
  // Read in place: a list of the lines would hold the text several times over.
  const QByteArrayView listing = text;
  for (qsizetype start = 0; start < listing.size();) {
    qsizetype end = listing.indexOf('\n', start);
    if (end < 0) end = listing.size();
    const QByteArrayView line = listing.sliced(start, end - start).trimmed();
    start = end + 1;
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0) continue;
    bool ok = false;
    const int number = line.first(blank).toInt(&ok);
    if (!ok || number < 1) continue;
    const QByteArrayView rest = line.sliced(blank + 1).trimmed();
    const qsizetype wordEnd = rest.indexOf(' ');
    take(number - 1, wordEnd < 0 ? rest : rest.first(wordEnd));
  }
}

void TmsCustomPOP::DeleteMessage(int index) {
  SetAction(QStringLiteral("delete message %1 on").arg(index + 1));
  if (OnDeleting) OnDeleting(this, index);
  SendLine(Numbered("DELE ", index));
  QByteArray reply;
  ReadLine(reply);
}

void TmsCustomPOP::DeleteMessages(const QList<int>& indexes, bool together) {
  if (!together || indexes.size() < 2) {
    for (int index : indexes) DeleteMessage(index);
    return;
  }
  QByteArrayList commands;
  for (int index : indexes) {
    if (OnDeleting) OnDeleting(this, index);
    commands.append(Numbered("DELE ", index));
  }
  SetAction(QStringLiteral("delete message %1 on").arg(indexes.first() + 1));
  SendLines(commands);
  for (int index : indexes) {
    SetAction(QStringLiteral("delete message %1 on").arg(index + 1));
    QByteArray reply;
    ReadLine(reply);
  }
}

void TmsPOP::RetrieveAll(bool leaveOnServer) {
  Skipped.clear();
  InSession([&] {
    StartRetrieval();
    if (MessageCount <= 0) return;
    const bool pipelining = Pipelines();
    const QHash<int, qint64> sizes = ListedSizes();
    QList<int> batch;
    auto commit = [&] {
      const QList<int> safe = std::exchange(batch, {});
      CommitBatch();
      if (!leaveOnServer) DeleteMessages(safe, pipelining);
    };
    // Only the numbers listed are walked: a count the server claims (two billion) is no work.
    QList<int> listed;
    for (auto it = sizes.keyBegin(); it != sizes.keyEnd(); ++it)
      if (*it < MessageCount) listed.append(*it);
    std::sort(listed.begin(), listed.end());
    try {
      for (auto next = listed.cbegin(); next != listed.cend();) {
        // The next messages to take: a pipeline's worth, never past the next commit (its DELEs would
        // be answered after what was asked before them); one at a time from other servers.
        const qsizetype room = !pipelining ? 1
                               : leaveOnServer ? kPipelineDepth
                                               : std::clamp<qsizetype>(BatchSize - batch.size(), 1, kPipelineDepth);
        QList<int> wanted, stale;
        for (; next != listed.cend() && wanted.size() < room; ++next) {
          if (!leaveOnServer && AlreadyStored(*next)) stale.append(*next);
          else if (!SkipTooLarge(*next, sizes.value(*next))) wanted.append(*next);
        }
        DeleteMessages(stale, pipelining);
        if (pipelining) RequestMessages(wanted, sizes);
        for (int i : wanted) {
          if (!RetrieveMessage(i, sizes.value(i))) continue;
          batch.append(i);
          if (batch.size() >= BatchSize) commit();
        }
      }
      commit();
    } catch (...) {
      // What arrived is kept; the server keeps it too until a later session deletes it.
      if (!batch.isEmpty()) CommitBatch();
      throw;
    }
  });
}

void TmsPOP::StoreMessage(int index, const QByteArray& text) {
  QBuffer buffer;
  buffer.setData(text);
  buffer.open(QIODevice::ReadOnly);
  last_ = std::make_unique<TmsMessage>();  // the one before goes first
  last_->LoadFromStream(buffer);
  ++retrieved_;
}

void TmsRemotePOP::SetMessageDirectory(const QString& folder) {
  messageDirectory_ = folder;
  if (!folder.isEmpty() && !folder.endsWith('/')) messageDirectory_ += '/';
}

void TmsRemotePOP::ReadInfo(int index, TmsRemoteInfoItem& item, bool withHeaders, bool withUniqueId) {
  SetAction(QStringLiteral("read the headers of message %1 on").arg(index + 1));
  if (withUniqueId) item.UIDL = UniqueId(index);
  if (withHeaders) {
    item.Size = SizeOfListReply(Command(Numbered("LIST ", index)));
    try {
      item.Headers = ListedFields(SplitLines(ReceiveText(Numbered("TOP ", index) + " 1", -1)));
    } catch (const net::ELineTooLong&) {
      item.Headers = {};  // the retrieval names the message and leaves it on the server
    }
  }
}

void TmsRemotePOP::UpdateInfo() {
  Connect();
  if (OnUpdatingInfo) OnUpdatingInfo(this);
  mailboxInfo_.clear();
  {
    // The server counts the messages: each answer in time, it could keep the check going for ever.
    StartPace(kSlowestRate, "mailbox listing");
    const auto paced = qScopeGuard([this] { EndPace(); });
    const bool pipelining = Pipelines();
    // One listing each for the sizes and the ids: only the messages the server names in them are
    // looked at, whatever number it claimed, and no round trip is spent per message on either.
    const QHash<int, qint64> sizes = ListedSizes();
    const QHash<int, QByteArray> ids = UniqueIds();
    // The items stand at their messages' indexes; a number the server counted but does not list
    // gets an empty item, and the items end after the last message listed.
    int listed = 0;
    for (auto it = sizes.keyBegin(); it != sizes.keyEnd(); ++it)
      if (*it < MessageCount) listed = std::max(listed, *it + 1);
    // A failure with headers asked for ahead leaves their answers on the line: the session is over.
    auto unread = qScopeGuard([this, pipelining] {
      if (pipelining) Close();
    });
    qint64 kept = 0;
    for (int next = 0; next < listed;) {
      const int end = static_cast<int>(std::min<qint64>(listed, next + (pipelining ? kPipelineDepth : 1)));
      QByteArrayList commands;
      for (int i = next; i < end; ++i)
        if (sizes.contains(i)) commands.append(Numbered("TOP ", i) + " 1");
      SetAction(QStringLiteral("read the headers of message %1 on").arg(next + 1));
      if (!commands.isEmpty()) SendLines(commands);
      for (; next < end; ++next) {
        SetAction(QStringLiteral("read the headers of message %1 on").arg(next + 1));
        TmsRemoteInfoItem item;
        item.Listed = sizes.contains(next);
        item.Size = sizes.value(next);
        item.UIDL = ids.value(next);
        try {
          if (item.Listed) item.Headers = ListedFields(SplitLines(ReceiveAnswer(-1)));
        } catch (const net::ELineTooLong&) {
          // the retrieval names the message and leaves it on the server
        }
        if ((kept += KeptSize(item)) > kMaxListingKept)
          Fail<ESocketError>(Failure(QStringLiteral("the listing of the mailbox takes more than %1 MB").arg(kMaxListingKept >> 20)));
        mailboxInfo_.append(item);
        if (OnNextInfoUpdated) OnNextInfoUpdated(this, next);
      }
    }
    unread.dismiss();
  }
  Disconnect();
  if (OnInfoUpdated) OnInfoUpdated(this);
}

bool TmsRemotePOP::StillTheSame(int index, const TmsRemoteInfoItem& item) {
  TmsRemoteInfoItem now;
  if (!item.UIDL.isEmpty()) {
    ReadInfo(index, now, false, true);  // a message no longer there has no id
    return now.UIDL == item.UIDL;
  }
  ReadInfo(index, now, true, false);
  return now.Size == item.Size && now.Headers == item.Headers;
}

void TmsRemotePOP::ProcessMarked() {
  if (mailboxInfo_.isEmpty()) return;
  Connect();
  if (OnTransferringData) OnTransferringData(this);
  for (int i = 0; i < mailboxInfo_.size(); ++i) {
    const TmsRemoteInfoItem item = mailboxInfo_[i];
    if (!item.Listed) continue;
    if (item.Marks & TmsRemoteInfoItem::kRetrieve) {
      TmsRemoteInfoItem scratch;
      ReadInfo(i, scratch, true, true);
      RetrieveMessage(i, scratch.Size);
    }
    if ((item.Marks & TmsRemoteInfoItem::kDelete) && StillTheSame(i, item)) DeleteMessage(i);
  }
  if (OnDataTransfered) OnDataTransfered(this);
  Disconnect();
}

void TmsRemotePOP::StoreMessage(int index, const QByteArray& text) {
  if (OnUserMessageSave) {
    OnUserMessageSave(this, index, text);
    return;
  }
  const QString path = messageDirectory_ + QStringLiteral("msg_%1.eml").arg(index);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush())
    throw kw::Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

}  // namespace kw::mail
