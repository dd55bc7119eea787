#include "platform/net/TagSocket.h"

#include <netdb.h>

#include <QCoreApplication>
#include <QIODevice>
#include <QLocale>
#include <QSysInfo>

#include "platform/net/NetBackend.h"

namespace kw::net {

namespace {

constexpr qint64 kBlockSize = 2047;
// A server line longer than this is no line of the protocol.
constexpr qint64 kMaxLine = 1 << 20;
constexpr qint64 kWriteBacklog = 1 << 16;

QByteArray StripLineEnd(QByteArray line) {
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return line;
}

QString SizeText(qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat); }

}  // namespace

TTimeCounter::TTimeCounter() {
  timer_.setInterval(1000);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    if (--count_ <= 0) expired_ = true;
  });
}

void TTimeCounter::Start() {
  count_ = limit_;
  timer_.start();
}

TagSocket::TagSocket() = default;

TagSocket::~TagSocket() {
  if (socket_) socket_->Abort();
}

void TagSocket::ResetState() {
  canceled_ = false;
  counter_.ClearExpired();
  errorCode_ = 0;
}

int TagSocket::GetReplyCode(const QByteArray& line) const {
  bool ok = false;
  const int code = line.left(3).toInt(&ok);
  return ok && line.size() >= 3 ? code : -1;
}

QString TagSocket::LocalHostName() { return QSysInfo::machineHostName(); }

QString TagSocket::Host() const {
  const qsizetype colon = Server.lastIndexOf(':');
  return (colon < 0 ? Server : Server.left(colon)).trimmed();
}

void TagSocket::Open() {
  if (Server.trimmed().isEmpty()) Fail<ESocketError>(ErrorText(sServerRequired));
  host_ = Host();
  const qsizetype colon = Server.lastIndexOf(':');
  bool ok = false;
  port_ = colon < 0 ? 0 : Server.mid(colon + 1).toUShort(&ok);
  if (!ok || port_ == 0) {
    if (ServiceName.isEmpty()) Fail<ESocketError>(ErrorText(sServiceRequired));
    const servent* service = ::getservbyname(ServiceName.toLatin1().constData(), "tcp");
    port_ = service ? ntohs(static_cast<uint16_t>(service->s_port)) : DefaultPort;
  }
  socket_ = NetBackend().CreateStreamSocket();
  socket_->OnError = [this](int code) { RecordError(code); };
  if (OnOpen) OnOpen(this);
}

void TagSocket::RecordError(int code) {
  if (errorCode_ == 0) errorCode_ = code;
}

void TagSocket::Close() {
  if (!socket_) return;
  if (OnClosing) OnClosing(this);
  // The socket may be inside its own signal: let the event loop free it.
  TStreamSocket* socket = socket_.release();
  socket->Device().disconnect();
  if (errorCode_ || canceled_)
    socket->Abort();
  else
    socket->DisconnectFromHost();
  socket->Device().deleteLater();
  if (OnClosed) OnClosed(this);
}

void TagSocket::Cancel() {
  canceled_ = true;
  if (OnCancel) OnCancel(this);
  Close();
}

void TagSocket::Wait(const std::function<bool()>& done) {
  waiting_ = true;
  ++waitingSockets_;
  counter_.Start();
  while (socket_ && !done() && !canceled_ && !counter_.Expired() && errorCode_ == 0)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  counter_.Stop();
  --waitingSockets_;
  waiting_ = false;
  if (!socket_ || !done()) FailWait();
}

void TagSocket::FailWait() {
  if (canceled_) {
    Close();
    Fail<ECanceledError>(ErrorText(sCanceled));
  }
  if (counter_.Expired()) FailClosing<ETimedOutError>(ErrorText(sTimedOut));
  FailClosing<ESocketError>(ErrorText(errorCode_ ? errorCode_ : scConnAborted));
}

void TagSocket::RequireSocket() {
  if (socket_) return;
  if (canceled_) Fail<ECanceledError>(ErrorText(sCanceled));  // a handler canceled between two waits
  Fail<ESocketError>(ErrorText(sNotConnected));
}

void TagSocket::ConnectSocket() {
  RequireSocket();
  socket_->ConnectToHost(host_, port_);
  Wait([this] { return socket_->IsConnected(); });
}

void TagSocket::Write(const QByteArray& bytes) {
  RequireSocket();
  if (!socket_->IsConnected()) Fail<ESocketError>(ErrorText(sNotConnected));
  socket_->Device().write(bytes);
  Wait([this] { return socket_->Device().bytesToWrite() < kWriteBacklog; });
}

void TagSocket::SendLine(const QByteArray& text) {
  Write(text + "\r\n");
  Wait([this] { return socket_->Device().bytesToWrite() == 0; });
}

int TagSocket::ReadLine(QByteArray& line) {
  RequireSocket();
  Wait([this] { return socket_->Device().canReadLine() || socket_->Device().bytesAvailable() > kMaxLine; });
  if (!socket_->Device().canReadLine()) {
    errorCode_ = scConnAborted;
    FailWait();
  }
  line = StripLineEnd(socket_->Device().readLine());
  return GetReplyCode(line);
}

int TagSocket::ReadReply(QByteArray& line) {
  const int code = ReadLine(line);
  if (code <= 0 || line.size() < 4 || line[3] != '-') return code;
  // A server may send continuation lines forever, each in time.
  qint64 size = line.size();
  do {
    if (size > kMaxLine) FailClosing<ESocketError>(QStringLiteral("The server's reply is longer than %1").arg(SizeText(kMaxLine)));
    ReadLine(line);
    size += line.size();
  } while (!(GetReplyCode(line) == code && line.size() >= 4 && line[3] == ' '));
  return GetReplyCode(line);
}

void TagSocket::ReceiveDotTerminated(QByteArray& data, qint64 expectedSize, const TProgress& progress, qint64 limit) {
  qint64 received = 0;
  auto percent = [&] {
    return expectedSize > 0 ? static_cast<int>(std::min<qint64>(100, received * 100 / expectedSize)) : -1;
  };
  // Takes one line; true at the end line.
  auto take = [&](const QByteArray& line) {
    received += line.size() + 2;
    if (line == ".") return true;
    data += line.startsWith('.') ? line.mid(1) : line;
    data += "\r\n";
    if (data.size() > limit)
      FailClosing<ESocketError>(QStringLiteral("The server sent more than %1 without ending the text").arg(SizeText(limit)));
    return false;
  };
  for (;;) {
    QByteArray line;
    ReadLine(line);  // waits for at least one line
    bool end = take(line);
    while (!end && socket_->Device().canReadLine()) end = take(StripLineEnd(socket_->Device().readLine()));
    if (progress) progress(percent(), received);
    if (end) return;
  }
}

void TagSocket::SendStream(QIODevice& device, bool dotStuff, const TProgress& progress) {
  device.seek(0);
  const qint64 size = device.size();
  bool lineStart = true;
  while (!device.atEnd()) {
    const QByteArray block = device.read(kBlockSize);
    if (block.isEmpty()) break;
    QByteArray out;
    out.reserve(block.size() + 8);
    for (char c : block) {
      if (dotStuff && lineStart && c == '.') out += '.';
      out += c;
      lineStart = c == '\n';
    }
    Write(out);
    if (progress) progress(size > 0 ? static_cast<int>(device.pos() * 100 / size) : 100, device.pos());
  }
  Wait([this] { return socket_->Device().bytesToWrite() == 0; });
  if (progress) progress(0, 0);
}

}  // namespace kw::net
