#include "mail/msPOP.h"

#include <QBuffer>
#include <QFile>

namespace kw::mail {

namespace {

QByteArray Numbered(const char* command, int index) { return command + QByteArray::number(index + 1); }

// More than the message window's editor takes and far beyond what mail servers accept: a server
// sending more without the end line is streaming forever.
constexpr qint64 kMaxMessageSize = qint64(256) << 20;

}  // namespace

TmsCustomPOP::TmsCustomPOP() {
  ServiceName = QStringLiteral("pop3");
  DefaultPort = 110;
}

void TmsCustomPOP::CheckLogonData() {
  if (UserName.isEmpty()) Fail<ESocketError>(MailText(sUserNameRequired));
  if (Password.isEmpty()) Fail<ESocketError>(MailText(sPasswordRequired));
}

void TmsCustomPOP::Open() {
  CheckLogonData();
  ResetState();
  TmsMailBase::Open();
}

QByteArray TmsCustomPOP::Command(const QByteArray& command) {
  SendLine(command);
  QByteArray reply;
  ReadLine(reply);
  if (!reply.startsWith('+')) ServerError(reply);
  return reply;
}

void TmsCustomPOP::Login() {
  ResetState();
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
  if (Connected()) Command("QUIT");
}

qint64 TmsCustomPOP::SizeOfListReply(const QByteArray& reply) {
  const QByteArray rest = reply.mid(4);
  const qsizetype blank = rest.indexOf(' ');
  if (blank < 0) return 0;
  const qsizetype next = rest.indexOf(' ', blank + 1);
  return rest.mid(blank + 1, next < 0 ? -1 : next - blank - 1).toLongLong();
}

QByteArray TmsCustomPOP::ReceiveText(const QByteArray& command, qint64 expectedSize) {
  Command(command);
  QByteArray text;
  ReceiveDotTerminated(text, expectedSize, [this](int percent, qint64 transferred) {
    if (OnProgress) OnProgress(this, percent, static_cast<int>(transferred));
  }, kMaxMessageSize);
  return text;
}

void TmsCustomPOP::RetrieveMessage(int index) {
  const qint64 expected = SizeOfListReply(Command(Numbered("LIST ", index)));
  if (OnRetrieving) OnRetrieving(this, index);
  const QByteArray text = ReceiveText(Numbered("RETR ", index), expected);
  StoreMessage(index, text);
  if (OnRetrieved) OnRetrieved(this, index);
}

QByteArray TmsCustomPOP::UniqueId(int index) {
  SendLine(Numbered("UIDL ", index));
  QByteArray reply;
  ReadLine(reply);
  return reply.startsWith('+') ? reply.split(' ').value(2) : QByteArray();
}

void TmsCustomPOP::DeleteMessage(int index) {
  if (OnDeleting) OnDeleting(this, index);
  SendLine(Numbered("DELE ", index));
  QByteArray reply;
  ReadLine(reply);
}

void TmsPOP::RetrieveAll(bool leaveOnServer) {
  InSession([&] {
    for (int i = 0; i < MessageCount; ++i) {
      RetrieveMessage(i);
      if (!leaveOnServer) DeleteMessage(i);
    }
  });
}

void TmsPOP::StoreMessage(int index, const QByteArray& text) {
  QBuffer buffer;
  buffer.setData(text);
  buffer.open(QIODevice::ReadOnly);
  TmsListMessage::Create(messages_).LoadFromStream(buffer);
}

void TmsRemotePOP::SetMessageDirectory(const QString& folder) {
  messageDirectory_ = folder;
  if (!folder.isEmpty() && !folder.endsWith('/')) messageDirectory_ += '/';
}

void TmsRemotePOP::ReadInfo(int index, TmsRemoteInfoItem& item, bool withHeaders, bool withUniqueId) {
  if (withUniqueId) item.UIDL = UniqueId(index);
  if (withHeaders) {
    item.Size = SizeOfListReply(Command(Numbered("LIST ", index)));
    const QByteArray text = ReceiveText(Numbered("TOP ", index) + " 1", -1);
    item.Headers = TmsHeaders(SplitLines(text));
    item.Headers.CutAtEmptyLine();
  }
}

void TmsRemotePOP::UpdateInfo() {
  Connect();
  if (OnUpdatingInfo) OnUpdatingInfo(this);
  mailboxInfo_.clear();
  for (int i = 0; i < MessageCount; ++i) {
    TmsRemoteInfoItem item;
    ReadInfo(i, item, true, true);
    mailboxInfo_.append(item);
    if (OnNextInfoUpdated) OnNextInfoUpdated(this, i);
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
    if (item.Marks & TmsRemoteInfoItem::kRetrieve) {
      TmsRemoteInfoItem scratch;
      ReadInfo(i, scratch, true, true);
      RetrieveMessage(i);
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
