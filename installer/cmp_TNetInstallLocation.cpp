#include "installer/cmp_TNetInstallLocation.h"

#include "installer/InstallWork.h"
#include "installer/cmp_TTranslator.h"
#include "installer/routines_Registry.h"
#include "platform/core/MainThread.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace kw::installer {

bool NetDownloadAborted = false;
TPasswordQuery NetPasswordQuery;

namespace {

constexpr int kBlockSize = 8192;
// What a download holds of the server's data before it is written: the socket, read on this thread,
// takes no more, so a server that sends faster than the file is written waits in the kernel instead
// of filling memory, however the threads are scheduled.
constexpr qint64 kReadBufferSize = 16 * kBlockSize;
// An HTTP reply's status line and header lines: longer or more is no web server's.
constexpr int kMaxHeadLines = 200;
// A distribution that moved is followed this many times (HTTP and HTTPS only, never to less safety).
constexpr int kMaxRedirects = 5;
// A server that answers a missing file with a page of its own says so at the page's start.
constexpr int kNotFoundHead = 30;
constexpr int kErrTimeout = 12002;
constexpr int kErrNameNotResolved = 12007;
constexpr int kErrCannotConnect = 12029;
constexpr int kErrConnectionAborted = 12030;
constexpr int kErrHeaderNotFound = 12150;
// A server's reply line or reply longer than this is no FTP server's: the session ends there.
constexpr qint64 kMaxReplyLine = 8192;
constexpr int kMaxReplyLines = 1000;

std::vector<TCustomNetInstallLocation*>& Locations() {
  static std::vector<TCustomNetInstallLocation*> list;
  return list;
}

const TCustomNetInstallLocation* gCurrent = nullptr;

// Host and port of "host" or "host:port" ("[v6]:port" too).
std::pair<QString, int> SplitHost(const QString& hostname, int defaultPort) {
  const QUrl url(QStringLiteral("//") + hostname.trimmed());
  return {url.host(), url.port(defaultPort)};
}

void WriteBlock(QIODevice& out, const QByteArray& block, const QString& location, const QString& local) {
  if (out.write(block) != block.size())
    throw ENIL_WriteDestFile(TranslateEnglishText(QStringLiteral("%1 could not write to the local dest file %2")).arg(location, local));
}

// Once a transfer has run for its time-out, the server's data must keep coming at least this fast
// (bytes a second), as the mail client asks: less than a 28.8k modem carries.
constexpr qint64 kSlowestRate = 2 * 1024;

// The deadline of a whole transfer, from its connection to its last byte: the time-out at first,
// then each byte received buys 1/kSlowestRate second more, and no more than a time-out is saved
// up. A server silent for the time-out, or dripping its answer a byte at a time, is ended within
// about the time-out; a large file coming steadily goes on.
class TTransferPace {
 public:
  explicit TTransferPace(int timeoutMs) : timeoutMs_(std::max(timeoutMs, 1)), deadline_(timeoutMs_) {}
  void Arrived(qint64 bytes) {
    if (bytes <= 0) return;
    using Clock = std::chrono::steady_clock;
    const auto bought = deadline_.deadline<Clock>() + std::chrono::nanoseconds(bytes * 1'000'000'000 / kSlowestRate);
    const auto saved = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    deadline_ = QDeadlineTimer(std::min<Clock::time_point>(bought, saved));
  }
  bool Expired() const { return deadline_.hasExpired(); }
  // The time-out anew, after a wait that was not the transfer's.
  void Restart() { deadline_ = QDeadlineTimer(timeoutMs_); }

 private:
  int timeoutMs_;
  QDeadlineTimer deadline_;
};

// Waits until `done`, failing on `failed`, on the user's Cancel (NetDownloadAborted) or when the
// transfer's `pace` has run out (then sets `timedOut`). Pending events are handled between short
// socket waits, so the window and its Cancel button stay alive.
template <typename Done, typename Failed>
bool WaitOnSocket(QAbstractSocket& socket, const TTransferPace& pace, Done done, Failed failed, bool& timedOut) {
  while (!done()) {
    if (NetDownloadAborted || failed()) return false;
    if (pace.Expired()) {
      timedOut = true;
      return false;
    }
    socket.waitForReadyRead(20);
    core::ProcessMessages();
  }
  return true;
}

// The control connection of a passive-mode FTP session. Waits handle pending events between short
// socket waits, so the window and its Cancel button stay alive.
class TFtpSession {
 public:
  TFtpSession(int timeoutMs, QString& lastResponse) : pace_(timeoutMs), last_(lastResponse) {}

  bool Connect(QTcpSocket& socket, const QString& host, int port) {
    socket.connectToHost(host, quint16(port));
    return Wait([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                [&] { return socket.state() == QAbstractSocket::UnconnectedState; }, socket);
  }
  bool Open(const QString& host, int port) {
    if (!Connect(control_, host, port)) return false;
    return Reply() / 100 == 2;
  }
  QHostAddress Peer() const { return control_.peerAddress(); }
  QAbstractSocket::SocketError Error() const { return control_.error(); }

  // Sends a command; answers the reply code (0 when the connection failed). A line break would end
  // the command and start another of the server's choosing, whoever changed the value last.
  int Command(const QString& line) {
    if (line.contains(u'\r') || line.contains(u'\n'))
      throw ENIL_OpenService(TranslateEnglishText(QStringLiteral("A command for the server holds a line break")));
    control_.write(line.toUtf8() + "\r\n");
    return Reply();
  }
  // Reads one reply, multi-line replies whole.
  int Reply() {
    QString first;
    for (int lines = 0; lines < kMaxReplyLines; ++lines) {
      const auto overlong = [&] { return !control_.canReadLine() && control_.bytesAvailable() > kMaxReplyLine; };
      if (!Wait([&] { return control_.canReadLine(); },
                [&] { return overlong() || (control_.state() != QAbstractSocket::ConnectedState && !control_.canReadLine()); },
                control_))
        return 0;
      const QByteArray raw = control_.readLine();
      pace_.Arrived(raw.size());
      const QString line = QString::fromUtf8(raw).trimmed();
      if (first.isEmpty()) first = line;
      last_ = line;
      const bool multi = first.size() > 3 && first[3] == u'-';
      if (line.size() >= 3 && line.left(3) == first.left(3) && (!multi || (line.size() == 3 || line[3] == u' ')))
        return line.left(3).toInt();
    }
    return 0;
  }
  // Collects the reply text of PASV: the port of the data connection (0 when unusable).
  int PassivePort(const QString& reply) const {
    static const QRegularExpression numbers(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
    const auto match = numbers.match(reply);
    if (!match.hasMatch()) return 0;
    const int high = match.captured(5).toInt(), low = match.captured(6).toInt();
    // A byte out of range would wrap to some other port.
    if (match.captured(5).size() > 3 || match.captured(6).size() > 3 || high > 255 || low > 255) return 0;
    return high * 256 + low;
  }
  template <typename Done, typename Failed>
  bool Wait(Done done, Failed failed, QTcpSocket& socket) {
    return WaitOnSocket(socket, pace_, done, failed, timedOut_);
  }
  bool TimedOut() const { return timedOut_; }
  QTcpSocket& Control() { return control_; }
  // The session's data connection shares its deadline.
  TTransferPace& Pace() { return pace_; }

 private:
  TTransferPace pace_;
  QString& last_;
  QTcpSocket control_;
  bool timedOut_ = false;
};

// One HTTP GET at a time on a socket of this thread, whose read buffer bounds what is held of the
// server's data. HTTP/1.0, so the body is the rest of the connection or Content-Length bytes.
class THttpGet {
 public:
  enum TOutcome { hgAnswered, hgHostNotFound, hgCannotConnect, hgTimedOut, hgBroken };

  explicit THttpGet(int timeoutMs) : pace_(timeoutMs) { socket_.setReadBufferSize(kReadBufferSize); }

  // Connects (with TLS for https), sends the request for `url` and reads the reply's head.
  TOutcome Open(const QUrl& url, const QByteArray& authorization) {
    socket_.abort();
    status_ = 0;
    reason_.clear();
    headers_.clear();
    const bool tls = url.scheme() == QLatin1String("https");
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls) socket_.connectToHostEncrypted(url.host(), port);
    else socket_.connectToHost(url.host(), port);
    if (!Wait([&] { return socket_.state() == QAbstractSocket::ConnectedState && (!tls || socket_.isEncrypted()); },
              [&] { return socket_.state() == QAbstractSocket::UnconnectedState; }))
      return timedOut_ ? hgTimedOut : socket_.error() == QAbstractSocket::HostNotFoundError ? hgHostNotFound : hgCannotConnect;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/')) target.prepend('/');
    QByteArray request = "GET " + target + " HTTP/1.0\r\nHost: " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePath |
                                                               QUrl::RemoveQuery | QUrl::RemoveFragment).mid(2) +
                         "\r\nAccept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n";
    if (!authorization.isEmpty()) request += "Authorization: " + authorization + "\r\n";
    socket_.write(request + "\r\n");
    return ReadHead();
  }
  int Status() const { return status_; }
  QString Reason() const { return reason_; }
  // Whether the reply has a header, and its value, by its lower-case name.
  bool Has(const QByteArray& name) const { return headers_.contains(name); }
  QByteArray Header(const QByteArray& name) const { return headers_.value(name); }
  // The next piece of the body, at most `size` bytes; empty at its end, on a time-out or an error.
  QByteArray Read(qint64 size) {
    if (!Wait([&] { return socket_.bytesAvailable() > 0; }, [&] { return socket_.state() != QAbstractSocket::ConnectedState; }))
      return {};
    QByteArray block = socket_.read(size);
    pace_.Arrived(block.size());
    return block;
  }
  bool TimedOut() const { return timedOut_; }
  // The connection ended with an error rather than closed by the server (a short socket wait that
  // passed is none).
  bool Broken() const {
    const auto error = socket_.error();
    return error != QAbstractSocket::UnknownSocketError && error != QAbstractSocket::RemoteHostClosedError &&
           error != QAbstractSocket::SocketTimeoutError;
  }

 private:
  template <typename Done, typename Failed>
  bool Wait(Done done, Failed failed) {
    return WaitOnSocket(socket_, pace_, done, failed, timedOut_);
  }
  TOutcome ReadHead() {
    for (int lines = 0; lines < kMaxHeadLines; ++lines) {
      // A line that fills the read buffer never ends.
      if (!Wait([&] { return socket_.canReadLine(); },
                [&] { return socket_.bytesAvailable() >= kReadBufferSize || socket_.state() != QAbstractSocket::ConnectedState; }))
        return timedOut_ ? hgTimedOut : hgBroken;
      QByteArray line = socket_.readLine();
      pace_.Arrived(line.size());
      line = line.trimmed();
      if (lines == 0) {
        static const QRegularExpression statusLine(QStringLiteral("^HTTP/\\d\\.\\d +(\\d{3})(?: +(.*))?$"));
        const auto match = statusLine.match(QString::fromLatin1(line));
        if (!match.hasMatch()) return hgBroken;
        status_ = match.captured(1).toInt();
        reason_ = match.captured(2);
        continue;
      }
      if (line.isEmpty()) return hgAnswered;
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) return hgBroken;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      // Two different lengths leave the end of the body unknown.
      if (headers_.contains(name) && name == "content-length" && headers_.value(name) != value) return hgBroken;
      headers_.insert(name, value);
    }
    return hgBroken;
  }

  TTransferPace pace_;
  QSslSocket socket_;
  int status_ = 0;
  QString reason_;
  QHash<QByteArray, QByteArray> headers_;
  bool timedOut_ = false;
};

}  // namespace

QString InternetErrorName(int code) {
  static const std::map<int, const char*> names = {
      {6, "ERROR_INVALID_HANDLE"},
      {12001, "ERROR_INTERNET_OUT_OF_HANDLES"},
      {12002, "ERROR_INTERNET_TIMEOUT"},
      {12003, "ERROR_INTERNET_EXTENDED_ERROR"},
      {12004, "ERROR_INTERNET_INTERNAL_ERROR"},
      {12005, "ERROR_INTERNET_INVALID_URL"},
      {12006, "ERROR_INTERNET_UNRECOGNIZED_SCHEME"},
      {12007, "ERROR_INTERNET_NAME_NOT_RESOLVED"},
      {12008, "ERROR_INTERNET_PROTOCOL_NOT_FOUND"},
      {12009, "ERROR_INTERNET_INVALID_OPTION"},
      {12010, "ERROR_INTERNET_BAD_OPTION_LENGTH"},
      {12011, "ERROR_INTERNET_OPTION_NOT_SETTABLE"},
      {12012, "ERROR_INTERNET_SHUTDOWN"},
      {12013, "ERROR_INTERNET_INCORRECT_USER_NAME"},
      {12014, "ERROR_INTERNET_INCORRECT_PASSWORD"},
      {12015, "ERROR_INTERNET_LOGIN_FAILURE"},
      {12016, "ERROR_INTERNET_INVALID_OPERATION"},
      {12017, "ERROR_INTERNET_OPERATION_CANCELLED"},
      {12018, "ERROR_INTERNET_INCORRECT_HANDLE_TYPE"},
      {12019, "ERROR_INTERNET_INCORRECT_HANDLE_STATE"},
      {12020, "ERROR_INTERNET_NOT_PROXY_REQUEST"},
      {12021, "ERROR_INTERNET_REGISTRY_VALUE_NOT_FOUND"},
      {12022, "ERROR_INTERNET_BAD_REGISTRY_PARAMETER"},
      {12023, "ERROR_INTERNET_NO_DIRECT_ACCESS"},
      {12024, "ERROR_INTERNET_NO_CONTEXT"},
      {12025, "ERROR_INTERNET_NO_CALLBACK"},
      {12026, "ERROR_INTERNET_REQUEST_PENDING"},
      {12027, "ERROR_INTERNET_INCORRECT_FORMAT"},
      {12028, "ERROR_INTERNET_ITEM_NOT_FOUND"},
      {12029, "ERROR_INTERNET_CANNOT_CONNECT"},
      {12030, "ERROR_INTERNET_CONNECTION_ABORTED"},
      {12031, "ERROR_INTERNET_CONNECTION_RESET"},
      {12032, "ERROR_INTERNET_FORCE_RETRY"},
      {12036, "ERROR_INTERNET_HANDLE_EXISTS"},
      {12041, "ERROR_INTERNET_MIXED_SECURITY"},
      {12110, "ERROR_FTP_TRANSFER_IN_PROGRESS"},
      {12111, "ERROR_FTP_DROPPED"},
      {12130, "ERROR_GOPHER_PROTOCOL_ERROR"},
      {12131, "ERROR_GOPHER_NOT_FILE"},
      {12132, "ERROR_GOPHER_DATA_ERROR"},
      {12133, "ERROR_GOPHER_END_OF_DATA"},
      {12134, "ERROR_GOPHER_INVALID_LOCATOR"},
      {12135, "ERROR_GOPHER_INCORRECT_LOCATOR_TYPE"},
      {12136, "ERROR_GOPHER_NOT_GOPHER_PLUS"},
      {12137, "ERROR_GOPHER_ATTRIBUTE_NOT_FOUND"},
      {12138, "ERROR_GOPHER_UNKNOWN_LOCATOR"},
      {12150, "ERROR_HTTP_HEADER_NOT_FOUND"},
      {12151, "ERROR_HTTP_DOWNLEVEL_SERVER"},
      {12152, "ERROR_HTTP_INVALID_SERVER_RESPONSE"},
      {12153, "ERROR_HTTP_INVALID_HEADER"},
      {12154, "ERROR_HTTP_INVALID_QUERY_REQUEST"},
      {12155, "ERROR_HTTP_HEADER_ALREADY_EXISTS"},
  };
  const auto it = names.find(code);
  return it == names.end() ? QStringLiteral("Unregistered error code") : QString::fromLatin1(it->second);
}

bool IsLoginFilled(const TLoginInformation& login) {
  if (login.Anonymous) return !login.Hostname.trimmed().isEmpty();
  return !login.Hostname.trimmed().isEmpty() || !login.Password.trimmed().isEmpty() ||
         !login.Username.trimmed().isEmpty();
}

QString ServerPath(const QString& directory) {
  if (directory.trimmed().isEmpty()) return QStringLiteral("/");
  QString path = directory;
  return path.replace(u'\\', u'/');
}

QString FileDigest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

TCustomNetInstallLocation::TCustomNetInstallLocation(QObject* owner) : TComponent(owner) { Locations().push_back(this); }

TCustomNetInstallLocation::~TCustomNetInstallLocation() {
  if (gCurrent == this) gCurrent = nullptr;
  Locations().erase(std::remove(Locations().begin(), Locations().end(), this), Locations().end());
  NotifyDestroying();
}

QString TCustomNetInstallLocation::Detailed(const QString& message, int errorCode) const {
  const QString host = gCurrent ? gCurrent->LoginInformation.Hostname : QString();
  const QString response = lastResponse_.isEmpty() ? QStringLiteral("No server response") : lastResponse_;
  return TranslateEnglishText(QStringLiteral("%1. Error message %2. Server %3. Response from server %4"))
      .arg(message, InternetErrorName(errorCode), host, response);
}

QString TCustomNetInstallLocation::LoginPassword() {
  if (LoginInformation.Anonymous || !LoginInformation.Password.isEmpty()) return LoginInformation.Password;
  QString password = ReadRegString(2, QString::fromLatin1(kNetPasswordKey), LoginInformation.Hostname.trimmed(), {});
  if (password.isEmpty() && NetPasswordQuery)
    NetPasswordQuery(LoginInformation.Hostname.trimmed(), LoginInformation.Username, password);
  return password;
}

qint64 TCustomNetInstallLocation::DownloadLimit(qint64 announced, qint64 sizeLimit) const {
  qint64 limit = MaxFileSize;
  if (announced > 0) limit = std::min(limit, announced);
  if (sizeLimit > 0) limit = std::min(limit, sizeLimit);
  return limit;
}

QString TCustomNetInstallLocation::TooMuchData(const QString& remoteName, qint64 limit) const {
  return Detailed(TranslateEnglishText(QStringLiteral("Could not read from file %1 on the server")).arg(remoteName) +
                      QStringLiteral(": ") +
                      TranslateEnglishText(QStringLiteral("the server sent more than %1 bytes")).arg(limit),
                  kErrConnectionAborted);
}

bool TCustomNetInstallLocation::TakeBlock(const QString& remoteName, const QByteArray& block, int fileSize, qint64& soFar,
                                          qint64 limit, QIODevice& out) {
  soFar += block.size();
  // More than announced, or than the file can need, is a server that never stops: nothing of it is written.
  if (soFar > limit) throw ENIL_ReadFile(TooMuchData(remoteName, limit));
  if (DataReceived) DataReceived(remoteName, block, int(block.size()), fileSize, int(soFar));
  if (Receiver) Receiver(remoteName, block, int(block.size()), fileSize, int(soFar));
  core::ProcessMessages();
  if (NetDownloadAborted) return false;
  WriteBlock(out, block, Name(), static_cast<QFile&>(out).fileName());
  return true;
}

void TCustomNetInstallLocation::Download(const QString& remoteName, const QString& localFileName, qint64 sizeLimit) {
  const TInstallWork work;
  gCurrent = this;
  lastResponse_.clear();
  if (BeforeDownload) BeforeDownload(*this);
  QFile out(localFileName);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw ENIL_WriteDestFile(TranslateEnglishText(QStringLiteral("%1 could not write to the local dest file %2")).arg(Name(), localFileName));
  try {
    if (LoginInformation.Protocol == ipFTP)
      DownloadFtp(remoteName, out, sizeLimit);
    else
      DownloadHttp(remoteName, out, sizeLimit);
  } catch (const kw::Exception&) {
    // A wait the user cancelled ends as a cancel, whatever the transfer made of it.
    if (!NetDownloadAborted) throw;
  }
  if (AfterDownload) AfterDownload(*this, NetDownloadAborted);
}

void TCustomNetInstallLocation::DownloadHttp(const QString& remoteName, QIODevice& out, qint64 sizeLimit) {
  const auto [host, port] = SplitHost(LoginInformation.Hostname, 80);
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(host);
  url.setPort(port);
  QString directory = ServerPath(LoginInformation.Directory);
  if (!directory.endsWith(u'/')) directory += u'/';
  if (!directory.startsWith(u'/')) directory.prepend(u'/');
  url.setPath(directory + remoteName);
  const auto serverOf = [](const QUrl& address) {
    return address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
  };
  const QUrl server = serverOf(url);
  // The login goes to the server logged in to, never to one a redirect names.
  QByteArray authorization;
  if (!LoginInformation.Anonymous)
    authorization = "Basic " + (LoginInformation.Username + u':' + LoginPassword()).toUtf8().toBase64();
  const auto detailed = [&](const char* format, const QString& arg, int code) {
    return Detailed(TranslateEnglishText(QString::fromLatin1(format)).arg(arg), code);
  };
  const auto cannotRead = [&](int code) { return ENIL_ReadFile(detailed("Could not read from file %1 on the server", remoteName, code)); };
  if (BeforeConnect) BeforeConnect(*this);
  THttpGet get(TimeoutMs);
  for (int redirects = 0;; ++redirects) {
    const THttpGet::TOutcome opened = get.Open(url, serverOf(url) == server ? authorization : QByteArray());
    if (opened == THttpGet::hgHostNotFound || opened == THttpGet::hgCannotConnect)
      throw ENIL_OpenService(detailed("Cannot connect to host %1", LoginInformation.Hostname,
                                      opened == THttpGet::hgHostNotFound ? kErrNameNotResolved : kErrCannotConnect));
    if (redirects == 0 && AfterConnect) AfterConnect(*this);
    if (opened == THttpGet::hgTimedOut) throw cannotRead(kErrTimeout);
    if (opened == THttpGet::hgBroken) throw cannotRead(kErrConnectionAborted);
    lastResponse_ = get.Reason();
    const int code = get.Status();
    if (code / 100 != 3 || !get.Has("location")) break;
    // A distribution that moved is followed a few times, and only to the web, never to less safety.
    const QUrl next = url.resolved(QUrl::fromEncoded(get.Header("location")));
    const bool allowed = next.scheme() == QLatin1String("https") ||
                         (next.scheme() == QLatin1String("http") && url.scheme() == QLatin1String("http"));
    if (redirects == kMaxRedirects || !allowed || next.host().isEmpty())
      throw ENIL_HTTPOpenFile(detailed("Cannot open file %1 on server", remoteName, 0));
    url = next;
  }
  const int code = get.Status();
  if (code == 404 || code == 410) throw ENIL_FileNotFound(detailed("Could not find the file %1 on the server", remoteName, 0));
  if (code / 100 != 2) throw ENIL_HTTPOpenFile(detailed("Cannot open file %1 on server", remoteName, 0));
  // An HTTP/1.0 reply has no chunks; one that claims them cannot be read.
  if (get.Has("transfer-encoding")) throw cannotRead(kErrConnectionAborted);
  bool announced = false;  // an unreadable length is none
  const qint64 length = get.Header("content-length").toLongLong(&announced);
  if (announced && length < 0) throw cannotRead(kErrConnectionAborted);
  const int fileSize = announced ? int(std::min<qint64>(length, INT32_MAX)) : 0;
  const qint64 limit = DownloadLimit(announced ? length : 0, sizeLimit);
  QByteArray head;  // the answer's first bytes, however the network cuts them
  qint64 soFar = 0;
  while (!announced || soFar < length) {
    const QByteArray block = get.Read(announced ? std::min<qint64>(kBlockSize, length - soFar) : kBlockSize);
    if (block.isEmpty()) break;
    if (head.size() < kNotFoundHead) {
      head += block.left(kNotFoundHead - head.size());
      if (head.contains("404")) throw ENIL_FileNotFound(detailed("Could not find the file %1 on the server", remoteName, 0));
    }
    if (!TakeBlock(remoteName, block, fileSize, soFar, limit, out)) return;
  }
  if (get.TimedOut()) throw cannotRead(kErrTimeout);
  // A transfer cut short is never taken for the whole file.
  if (announced ? soFar != length : get.Broken()) throw cannotRead(kErrConnectionAborted);
  if (soFar == 0)
    throw ENIL_FileNotFound(detailed("Could not find the file %1 on the server", remoteName, announced ? 0 : kErrHeaderNotFound));
}

void TCustomNetInstallLocation::DownloadFtp(const QString& remoteName, QIODevice& out, qint64 sizeLimit) {
  const auto [host, port] = SplitHost(LoginInformation.Hostname, 21);
  const auto detailed = [&](const char* format, const QString& arg, int code) {
    return Detailed(TranslateEnglishText(QString::fromLatin1(format)).arg(arg), code);
  };
  // A line break would end the command and start another of the server's choosing.
  const auto refuseLineBreaks = [](const QString& value, const char* what) {
    if (value.contains(u'\r') || value.contains(u'\n'))
      throw ENIL_OpenService(TranslateEnglishText(QString::fromLatin1(what)));
  };
  refuseLineBreaks(LoginInformation.Anonymous ? QString() : LoginInformation.Username, "The user name for the server holds a line break");
  refuseLineBreaks(ServerPath(LoginInformation.Directory), "The directory on the server holds a line break");
  refuseLineBreaks(remoteName, "The file name on the server holds a line break");
  if (BeforeConnect) BeforeConnect(*this);
  // The time-out runs from here: what the handler took is not the transfer's.
  TFtpSession session(TimeoutMs, lastResponse_);
  if (!session.Open(host, port))
    throw ENIL_OpenService(detailed("Cannot connect to host %1", LoginInformation.Hostname,
                                    session.TimedOut() ? kErrTimeout
                                    : session.Error() == QAbstractSocket::HostNotFoundError ? kErrNameNotResolved
                                                                                            : kErrCannotConnect));
  const QString user = LoginInformation.Anonymous ? QStringLiteral("anonymous") : LoginInformation.Username;
  int code = session.Command(QStringLiteral("USER ") + user);
  if (code == 331) {
    const QString password = LoginInformation.Anonymous ? QStringLiteral("guest@") : LoginPassword();
    // However long the user took to answer, the server has the time-out for the rest.
    session.Pace().Restart();
    refuseLineBreaks(password, "The password for the server holds a line break");
    code = session.Command(QStringLiteral("PASS ") + password);
  }
  if (code / 100 != 2) throw ENIL_OpenService(detailed("Cannot connect to host %1", LoginInformation.Hostname, 12015));
  if (AfterConnect) AfterConnect(*this);
  const QString directory = ServerPath(LoginInformation.Directory);
  if (session.Command(QStringLiteral("CWD ") + directory) / 100 != 2)
    throw ENIL_FTPSetDir(detailed("Cannot set directory on server to %1", directory, 12003));
  if (session.Command(QStringLiteral("TYPE I")) / 100 != 2)
    throw ENIL_FTPOpenFile(detailed("Cannot open file %1 on server", remoteName, 12003));
  int fileSize = 0;
  if (session.Command(QStringLiteral("SIZE ") + remoteName) == 213)
    fileSize = int(std::clamp<qint64>(lastResponse_.mid(4).trimmed().toLongLong(), 0, INT32_MAX));
  if (session.Command(QStringLiteral("PASV")) != 227)
    throw ENIL_FTPOpenFile(detailed("Cannot open file %1 on server", remoteName, 12003));
  // The data connection goes to the server we logged in to, whatever address the reply names.
  const int dataPort = session.PassivePort(lastResponse_);
  QTcpSocket data;
  data.setReadBufferSize(kReadBufferSize);
  if (dataPort <= 0 || !session.Connect(data, session.Peer().toString(), dataPort))
    throw ENIL_FTPOpenFile(detailed("Cannot open file %1 on server", remoteName, kErrCannotConnect));
  const int opened = session.Command(QStringLiteral("RETR ") + remoteName);
  if (opened != 150 && opened != 125) {
    throw ENIL_FTPOpenFile(detailed("Cannot open file %1 on server", remoteName, 12003));
  }
  const qint64 limit = DownloadLimit(fileSize, sizeLimit);
  qint64 soFar = 0;
  for (;;) {
    if (NetDownloadAborted) return;
    if (session.Pace().Expired())
      throw ENIL_ReadFile(detailed("Could not read from file %1 on the server", remoteName, kErrTimeout));
    if (data.bytesAvailable() == 0 && !data.waitForReadyRead(20)) {
      if (data.state() != QAbstractSocket::ConnectedState && data.bytesAvailable() == 0) break;
      core::ProcessMessages();
      continue;
    }
    const QByteArray block = data.read(kBlockSize);
    session.Pace().Arrived(block.size());
    if (!TakeBlock(remoteName, block, fileSize, soFar, limit, out)) return;
  }
  const int closed = session.Reply();
  if (closed / 100 != 2 || (fileSize > 0 && soFar != fileSize))
    throw ENIL_ReadFile(detailed("Could not read from file %1 on the server", remoteName, kErrConnectionAborted));
  session.Command(QStringLiteral("QUIT"));
  if (soFar == 0) throw ENIL_FileNotFound(detailed("Could not find the file %1 on the server", remoteName, 0));
}

}  // namespace kw::installer
