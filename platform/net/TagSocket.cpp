#include "platform/net/TagSocket.h"

#include <netdb.h>

#include <QCoreApplication>
#include <QIODevice>
#include <QLocale>
#include <QScopeGuard>
#include <QSysInfo>
#include <utility>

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

// The next line of a device that has one, at its own size: readLine() without a size first sizes
// its result to a whole buffer chunk, for every line.
QByteArray TakeLine(QIODevice& device) {
  char start[512];
  qint64 n = device.readLine(start, sizeof start);
  QByteArray line(start, std::max<qint64>(n, 0));
  while (n == qint64(sizeof start) - 1 && !line.endsWith('\n')) {
    const qsizetype had = line.size();
    line.resize(had + qsizetype(sizeof start));
    n = device.readLine(line.data() + had, sizeof start);
    line.resize(had + std::max<qint64>(n, 0));
  }
  return line;
}

// The last whole line of what a server sent.
QByteArray LastLine(const QByteArray& buffered) {
  QByteArray last;
  const QList<QByteArray> lines = buffered.split('\n');
  for (qsizetype i = 0; i + 1 < lines.size(); ++i)
    if (const QByteArray text = StripLineEnd(lines[i]); !text.isEmpty()) last = text;
  return last;
}

// Text arrives in blocks of about this size: one array grown line by line would be copied at each
// doubling, so near the limit it would be held one and a half times over. A block (with the
// array's header) takes whole pages of its own.
constexpr qsizetype kGatherBlock = (1 << 20) - 64;

// The blocks in one array, each freed once copied, so the text is held only once.
QByteArray TakeJoined(QByteArrayList& blocks) {
  qsizetype total = 0;
  for (const QByteArray& block : blocks) total += block.size();
  QByteArray whole;
  whole.reserve(total);
  for (QByteArray& block : blocks) whole += std::exchange(block, {});
  blocks.clear();
  return whole;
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
  lastWords_.clear();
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
  if (errorCode_ != 0) return;
  errorCode_ = code;
  // A failed write drops what was received; a server that refused in the middle of a transfer
  // said why in it.
  if (socket_) lastWords_ = LastLine(socket_->Device().peek(socket_->Device().bytesAvailable()));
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

QString TagSocket::Endpoint() const { return port_ ? QStringLiteral("%1:%2").arg(host_).arg(port_) : Server.trimmed(); }

bool TagSocket::Linked() const { return socket_ && socket_->IsConnected(); }

QString TagSocket::Failure(const QString& reason) const {
  const QString action = action_.isEmpty() ? QStringLiteral("exchange data with") : action_;
  return QStringLiteral("Cannot %1 %2: %3").arg(action, Endpoint(), reason);
}

void TagSocket::Wait(const std::function<bool()>& done, const TDeadline* deadline) {
  waiting_ = true;
  ++waitingSockets_;
  counter_.Start();
  // The counter ticks every second, so a passed deadline is seen within one.
  while (socket_ && !done() && !canceled_ && !counter_.Expired() && errorCode_ == 0 &&
         !(deadline && deadline->timer.hasExpired()))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  counter_.Stop();
  --waitingSockets_;
  waiting_ = false;
  if (!socket_ || !done()) FailWait(deadline);
}

QString TagSocket::BrokenReason() {
  if (sending_ && lastWords_.isEmpty() && socket_)
    lastWords_ = LastLine(socket_->Device().peek(socket_->Device().bytesAvailable()));
  if (sending_ && !lastWords_.isEmpty()) return QString::fromUtf8(lastWords_);
  return ReasonText(errorCode_ ? errorCode_ : scConnAborted);
}

void TagSocket::FailWait(const TDeadline* deadline) {
  if (canceled_) {
    Close();
    Fail<ECanceledError>(ErrorText(sCanceled));
  }
  auto seconds = [](int n) { return n == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(n); };
  if (deadline && deadline->timer.hasExpired())
    FailClosing<ETimedOutError>(
        Failure(QStringLiteral("the %1 did not arrive within %2").arg(QLatin1String(deadline->what), seconds(deadline->seconds))));
  if (counter_.Expired()) FailClosing<ETimedOutError>(Failure(QStringLiteral("no answer within ") + seconds(TimeOut())));
  FailClosing<ESocketError>(Failure(BrokenReason()));
}

void TagSocket::RequireSocket() {
  if (socket_) return;
  if (canceled_) Fail<ECanceledError>(ErrorText(sCanceled));  // a handler canceled between two waits
  Fail<ESocketError>(ErrorText(sNotConnected));
}

void TagSocket::ConnectSocket() {
  RequireSocket();
  const QString action = action_;
  action_ = QStringLiteral("connect to");
  socket_->ConnectToHost(host_, port_);
  Wait([this] { return socket_->IsConnected(); });
  action_ = action;
}

void TagSocket::Write(const QByteArray& bytes) {
  RequireSocket();
  sending_ = true;
  const auto sent = qScopeGuard([this] { sending_ = false; });
  // The server has ended the connection, mostly with a reply that says why.
  if (!socket_->IsConnected()) FailClosing<ESocketError>(Failure(BrokenReason()));
  socket_->Device().write(bytes);
  Wait([this] { return socket_->Device().bytesToWrite() < kWriteBacklog; });
}

void TagSocket::Drain() {
  sending_ = true;
  const auto sent = qScopeGuard([this] { sending_ = false; });
  Wait([this] { return socket_->Device().bytesToWrite() == 0; });
}

void TagSocket::SendLine(const QByteArray& text) {
  Write(text + "\r\n");
  Drain();
}

int TagSocket::ReadLine(QByteArray& line) { return ReadLine(line, nullptr); }

int TagSocket::ReadLine(QByteArray& line, const TDeadline* deadline) {
  RequireSocket();
  Wait([this] { return socket_->Device().canReadLine() || socket_->Device().bytesAvailable() > kMaxLine; }, deadline);
  if (!socket_->Device().canReadLine())
    FailClosing<ESocketError>(Failure(QStringLiteral("the server sent a line longer than %1").arg(SizeText(kMaxLine))));
  line = StripLineEnd(TakeLine(socket_->Device()));
  return GetReplyCode(line);
}

int TagSocket::ReadReply(QByteArray& line) {
  // A server may send continuation lines forever, each in time: the whole reply has one deadline.
  const TDeadline deadline{QDeadlineTimer(TimeOut() * qint64(1000)), TimeOut(), "reply"};
  const int code = ReadLine(line);
  if (code <= 0 || line.size() < 4 || line[3] != '-') return code;
  qint64 size = line.size();
  do {
    if (size > kMaxLine)
      FailClosing<ESocketError>(Failure(QStringLiteral("the server's reply is longer than %1").arg(SizeText(kMaxLine))));
    ReadLine(line, &deadline);
    size += line.size();
  } while (!(GetReplyCode(line) == code && line.size() >= 4 && line[3] == ' '));
  return GetReplyCode(line);
}

void TagSocket::ReceiveDotTerminated(QByteArray& data, qint64 expectedSize, const TProgress& progress, qint64 limit,
                                     int deadlineSeconds) {
  RequireSocket();
  TDeadline deadline{deadlineSeconds > 0 ? QDeadlineTimer(deadlineSeconds * qint64(1000)) : QDeadlineTimer(QDeadlineTimer::Forever),
                     deadlineSeconds};
  qint64 received = 0;
  QByteArrayList blocks;
  // A text announced small starts in a block of its size: a megabyte taken and given back for each
  // message moves the heap's end twice.
  const qsizetype firstBlock = expectedSize > 0 ? qsizetype(std::min<qint64>(kGatherBlock, expectedSize)) : kGatherBlock;
  auto keep = [&blocks, firstBlock](const QByteArray& line) {
    if (blocks.isEmpty() || blocks.last().size() + line.size() + 2 > blocks.last().capacity()) {
      blocks.append(QByteArray());
      blocks.last().reserve(std::max(blocks.size() == 1 ? firstBlock : kGatherBlock, line.size() + 2));
    }
    blocks.last() += line;
    blocks.last() += "\r\n";
  };
  bool longLine = false;    // a line of the text was too long: the text is read to its end and dropped
  bool inLongLine = false;  // the rest of such a line is still coming
  auto percent = [&] {
    return expectedSize > 0 ? static_cast<int>(std::min<qint64>(100, received * 100 / expectedSize)) : -1;
  };
  auto lineReady = [this] { return socket_->Device().canReadLine() || socket_->Device().bytesAvailable() > kMaxLine; };
  for (bool end = false; !end;) {
    Wait(lineReady, &deadline);
    QIODevice& device = socket_->Device();
    while (!end && lineReady()) {
      if (!device.canReadLine()) {
        received += device.skip(device.bytesAvailable());
        longLine = inLongLine = true;
      } else {
        const QByteArray raw = TakeLine(device);
        received += raw.size();
        if (inLongLine) {
          inLongLine = false;
          continue;
        }
        const QByteArray line = StripLineEnd(raw);
        if (line.size() > kMaxLine) longLine = true;
        if (line == ".") end = true;
        else if (!longLine) keep(line.startsWith('.') ? line.mid(1) : line);
      }
      if (received > limit) {
        blocks.clear();  // dropped, not copied whole once more
        FailClosing<ESocketError>(
            Failure(QStringLiteral("the server sent more than %1 without ending the text").arg(SizeText(limit))));
      }
    }
    if (progress) progress(percent(), received);
  }
  if (!longLine) {
    data += TakeJoined(blocks);
    return;
  }
  data.clear();
  throw ELineTooLong(Failure(QStringLiteral("a line is longer than %1").arg(SizeText(kMaxLine))));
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
  Drain();
  if (progress) progress(0, 0);
}

}  // namespace kw::net
