#include "platform/net/TagSocket.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <QCoreApplication>
#include <QIODevice>
#include <QLocale>
#include <QScopeGuard>
#include <QSysInfo>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/net/NetBackend.h"

namespace kw::net {

namespace {

constexpr qint64 kBlockSize = 2047;
// A server line longer than this is no line of the protocol.
constexpr qint64 kMaxLine = 1 << 20;
constexpr qint64 kWriteBacklog = 1 << 16;

bool IsAddress(const QString& host) {
  const QByteArray text = host.toLatin1();
  in6_addr buffer{};
  return ::inet_pton(AF_INET, text.constData(), &buffer) == 1 || ::inet_pton(AF_INET6, text.constData(), &buffer) == 1;
}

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

// A dot-terminated text gathered in blocks of about kGatherBlock, each line read from the socket's
// buffer straight into the last block: an array of its own for each line (millions in a large text)
// or one array grown by doubling would leave the text held one and a half to two times over.
class TDotText {
 public:
  // `expected`: the size the server announced, 0 when none; the first block takes that much, so a
  // text of the announced size needs no joining, and a small one takes no megabyte that is given
  // back at once (for each message, that moves the heap's end twice).
  explicit TDotText(qsizetype expected) : firstBlock_(expected > 0 ? expected : kGatherBlock) {}
  enum TLine { kKept, kEnd, kTooLong };
  // Reads the next line, whole in the device's buffer: kept with its line end made CR LF and a
  // doubled leading dot undone, the end line ".", or a line longer than kMaxLine (read and dropped).
  TLine ReadLine(QIODevice& device, qint64& received);
  // The text in one array: the first block grows to the whole's size, whose pages are touched only
  // as the other blocks are copied in, each freed at once, so the text is held about once.
  QByteArray TakeJoined();
  void Clear() { blocks_.clear(); }

 private:
  // A block (with the array's header) takes whole pages of its own.
  static constexpr qsizetype kGatherBlock = (1 << 20) - 64;
  static constexpr qsizetype kSpareRoom = 4096;
  // The last block, started anew when it has no room left; the last `lineSoFar` bytes of the old one
  // (the part of a line already read) move to the new one.
  QByteArray& BlockWithRoom(qsizetype lineSoFar);
  qsizetype firstBlock_;
  QByteArrayList blocks_;
};

// Whether a line as sent (with its line end) is the end line ".".
bool IsEndLine(const char* line, qint64 size) {
  return size >= 1 && line[0] == '.' && std::all_of(line + 1, line + size, [](char c) { return c == '\r' || c == '\n'; });
}

// Reads a line, whole in the device's buffer, from where the device stands and drops it; true when
// what it read is the end line ".".
bool SkipLine(QIODevice& device, qint64& received) {
  char part[4096];
  for (bool first = true;; first = false) {
    const qint64 n = device.readLine(part, sizeof part);
    if (n <= 0) return false;
    received += n;
    if (part[n - 1] == '\n') return first && IsEndLine(part, n);
  }
}

QByteArray& TDotText::BlockWithRoom(qsizetype lineSoFar) {
  // A read needs room for two bytes and its terminating zero.
  if (!blocks_.isEmpty() && blocks_.last().capacity() - blocks_.last().size() > 2) return blocks_.last();
  QByteArray block;
  block.reserve(std::max(blocks_.isEmpty() ? firstBlock_ : kGatherBlock, 2 * lineSoFar));
  if (lineSoFar > 0) {
    QByteArray& last = blocks_.last();
    block.append(last.constData() + last.size() - lineSoFar, lineSoFar);
    last.truncate(last.size() - lineSoFar);
    if (last.isEmpty()) blocks_.removeLast();
  }
  blocks_.append(std::move(block));
  return blocks_.last();
}

TDotText::TLine TDotText::ReadLine(QIODevice& device, qint64& received) {
  QByteArray* block = &BlockWithRoom(0);
  qsizetype start = block->size();
  qsizetype end = start;
  while (end == start || block->at(end - 1) != '\n') {
    if (end - start > kMaxLine + 2) {
      block->truncate(start);
      SkipLine(device, received);
      return kTooLong;
    }
    if (block->capacity() - end <= 2) {
      block = &BlockWithRoom(end - start);
      end = block->size();
      start = 0;
    }
    // Resizing within the capacity only sets the size; the read writes a terminating zero.
    block->resize(block->capacity());
    const qint64 n = device.readLine(block->data() + end, block->size() - end);
    block->resize(end + std::max<qint64>(n, 0));
    if (n <= 0) break;
    received += n;
    end += n;
  }
  while (end > start && (block->at(end - 1) == '\n' || block->at(end - 1) == '\r')) --end;
  block->truncate(end);
  if (end - start > kMaxLine) {
    block->truncate(start);
    return kTooLong;
  }
  if (IsEndLine(block->constData() + start, end - start)) {
    block->truncate(start);
    return kEnd;
  }
  // Moved by hand: removing at the array's start would leave room before the data, which no
  // longer counts as room at the end.
  if (end > start && block->at(start) == '.') {
    std::memmove(block->data() + start, block->constData() + start + 1, size_t(end - start - 1));
    block->truncate(--end);
  }
  block->append("\r\n");
  return kKept;
}

QByteArray TDotText::TakeJoined() {
  if (blocks_.isEmpty()) return {};
  qsizetype total = 0;
  for (const QByteArray& block : blocks_) total += block.size();
  QByteArray whole = std::exchange(blocks_.first(), {});
  whole.reserve(total);
  for (qsizetype i = 1; i < blocks_.size(); ++i) whole += std::exchange(blocks_[i], {});
  blocks_.clear();
  // Room the text does not use is given back (a short text in a first block, a server that announced
  // more than it sent); a little is kept, as giving it back may copy the text.
  if (whole.capacity() - whole.size() > kSpareRoom + whole.size() / 8) whole.squeeze();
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

QString TagSocket::Host() const { return HostAndPort(Server).first; }

std::pair<QString, quint16> TagSocket::HostAndPort(const QString& server) const {
  const qsizetype colon = server.lastIndexOf(':');
  const QString host = (colon < 0 ? server : server.left(colon)).trimmed();
  bool ok = false;
  const quint16 port = colon < 0 ? 0 : server.mid(colon + 1).toUShort(&ok);
  if (ok && port != 0) return {host, port};
  if (ServiceName.isEmpty()) return {host, 0};
  // The reentrant lookup: the timed mail check opens sockets on a thread of its own.
  servent entry{};
  servent* service = nullptr;
  char buffer[1024];
  ::getservbyname_r(ServiceName.toLatin1().constData(), "tcp", &entry, buffer, sizeof buffer, &service);
  return {host, service ? ntohs(static_cast<uint16_t>(service->s_port)) : DefaultPort};
}

bool TagSocket::SameServer(const QString& other) const {
  const auto [host, port] = HostAndPort(Server);
  const auto [otherHost, otherPort] = HostAndPort(other);
  if (port != otherPort || host.isEmpty() || otherHost.isEmpty()) return false;
  if (host.compare(otherHost, Qt::CaseInsensitive) == 0) return true;
  const bool literal = IsAddress(host);
  if (literal == IsAddress(otherHost)) return false;
  const QString address = literal ? host : otherHost;
  const QString name = literal ? otherHost : host;
  const QStringList addresses = NetBackend().AddressesOf(address, 1000);
  return !addresses.isEmpty() && NetBackend().AddressesOf(name, TimeOut() * 1000).contains(addresses.first());
}

void TagSocket::Open() {
  if (Server.trimmed().isEmpty()) Fail<ESocketError>(ErrorText(sServerRequired));
  std::tie(host_, port_) = HostAndPort(Server);
  if (port_ == 0) Fail<ESocketError>(ErrorText(sServiceRequired));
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
         !(deadline && deadline->timer.hasExpired()) && !(pace_ && pace_->timer.hasExpired()))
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
  const bool late = deadline && deadline->timer.hasExpired();
  if (late && deadline->rate == 0)
    FailClosing<ETimedOutError>(
        Failure(QStringLiteral("the %1 did not arrive within %2").arg(QLatin1String(deadline->what), seconds(deadline->seconds))));
  if (counter_.Expired()) FailClosing<ETimedOutError>(Failure(QStringLiteral("no answer within ") + seconds(TimeOut())));
  const TDeadline* slow = late ? deadline : pace_ && pace_->timer.hasExpired() ? &*pace_ : nullptr;
  if (slow)
    FailClosing<ETimedOutError>(
        Failure(QStringLiteral("the %1 came slower than %2 a second").arg(QLatin1String(slow->what), SizeText(slow->rate))));
  FailClosing<ESocketError>(Failure(BrokenReason()));
}

void TagSocket::StartPace(qint64 rate, const char* what) {
  const int window = std::max(TimeOut(), 1);
  pace_ = TDeadline{QDeadlineTimer(window * qint64(1000)), window, what, rate};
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

void TagSocket::SendLine(const QByteArray& text) { SendLines({text}); }

void TagSocket::SendLines(const QList<QByteArray>& lines) {
  QByteArray out;
  for (const QByteArray& line : lines) {
    // The rest of a line broken in two would reach the server as a command of its own.
    if (line.contains('\r') || line.contains('\n'))
      Fail<ESocketError>(Failure(QStringLiteral("a command cannot hold a line break; nothing was sent")));
    out += line + "\r\n";
  }
  Write(out);
  Drain();
}

int TagSocket::ReadLine(QByteArray& line) { return ReadLine(line, nullptr); }

int TagSocket::ReadLine(QByteArray& line, const TDeadline* deadline) {
  RequireSocket();
  Wait([this] { return socket_->Device().canReadLine() || socket_->Device().bytesAvailable() > kMaxLine; }, deadline);
  if (!socket_->Device().canReadLine())
    FailClosing<ESocketError>(Failure(QStringLiteral("the server sent a line longer than %1").arg(SizeText(kMaxLine))));
  line = StripLineEnd(TakeLine(socket_->Device()));
  if (pace_) pace_->Arrived(line.size() + 2);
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

void TagSocket::TDeadline::Arrived(qint64 bytes) {
  if (rate <= 0 || bytes <= 0) return;
  using Clock = std::chrono::steady_clock;
  const auto bought = timer.deadline<Clock>() + std::chrono::nanoseconds(bytes * 1'000'000'000 / rate);
  const auto saved = Clock::now() + std::chrono::seconds(seconds);
  timer = QDeadlineTimer(std::min<Clock::time_point>(bought, saved));
}

void TagSocket::ReceiveDotTerminated(QByteArray& data, qint64 expectedSize, const TProgress& progress, qint64 limit,
                                     qint64 slowestRate) {
  RequireSocket();
  // A time-out of 0 ends a wait at the counter's first tick: a second.
  const int window = std::max(TimeOut(), 1);
  TDeadline deadline{slowestRate > 0 ? QDeadlineTimer(window * qint64(1000)) : QDeadlineTimer(QDeadlineTimer::Forever), window,
                     "text", slowestRate};
  qint64 received = 0;
  // Sizes announced run a little short or long of the text; a lying server gets no more than the limit.
  const qint64 announced = std::clamp<qint64>(expectedSize, 0, limit);
  TDotText text(std::min(announced + announced / 32, limit));
  bool longLine = false;    // a line of the text was too long: the text is read to its end and dropped
  bool inLongLine = false;  // the rest of such a line is still coming
  auto percent = [&] {
    return expectedSize > 0 ? static_cast<int>(std::min<qint64>(100, received * 100 / expectedSize)) : -1;
  };
  auto lineReady = [this] { return socket_->Device().canReadLine() || socket_->Device().bytesAvailable() > kMaxLine; };
  for (bool end = false; !end;) {
    Wait(lineReady, &deadline);
    const qint64 before = received;
    QIODevice& device = socket_->Device();
    while (!end && lineReady()) {
      if (!device.canReadLine()) {
        received += device.skip(device.bytesAvailable());
        longLine = inLongLine = true;
      } else if (inLongLine) {
        SkipLine(device, received);
        inLongLine = false;
      } else if (longLine) {
        end = SkipLine(device, received);
      } else {
        const TDotText::TLine line = text.ReadLine(device, received);
        end = line == TDotText::kEnd;
        longLine = line == TDotText::kTooLong;
      }
      if (longLine) text.Clear();
      if (received > limit) {
        text.Clear();  // dropped, not copied whole once more
        FailClosing<ESocketError>(
            Failure(QStringLiteral("the server sent more than %1 without ending the text").arg(SizeText(limit))));
      }
    }
    deadline.Arrived(received - before);
    if (pace_) pace_->Arrived(received - before);
    if (progress) progress(percent(), received);
  }
  if (!longLine) {
    data += text.TakeJoined();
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
