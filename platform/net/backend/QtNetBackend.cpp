// The network backend on Qt Network: built into the module kwoffice-net.so (and linked into test
// programs directly). It uses nothing of the program's own libraries, so the module holds no second
// copy of their state.

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include "platform/core/EventWait.h"
#include "platform/net/NetBackend.h"
#include "platform/net/SocketErrors.h"

namespace kw::net {

namespace {

// Maps Qt's socket errors to the program's own codes. An error without a case of its own becomes
// scConnAborted, so the handler is given a code whatever went wrong.
int CodeOf(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return scConnRefused;
    case QAbstractSocket::RemoteHostClosedError: return scConnReset;
    case QAbstractSocket::HostNotFoundError: return sResolveError;
    case QAbstractSocket::SocketTimeoutError: return scTimedOut;
    case QAbstractSocket::NetworkError: return scNetUnreachable;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    default: return scConnAborted;
  }
}

// The socket is its own device, so a caller inside one of its signals can leave it to deleteLater.
class TTcpStreamSocket : public QTcpSocket, public TStreamSocket {
 public:
  // OnError is looked up when the error occurs, not here, so the owner may set or replace it after
  // construction; with none set the error is dropped.
  TTcpStreamSocket() {
    connect(this, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
      if (OnError) OnError(CodeOf(error));
    });
  }
  QIODevice& Device() override { return *this; }
  void ConnectToHost(const QString& host, quint16 port) override { connectToHost(host, port); }
  bool IsConnected() const override { return state() == QAbstractSocket::ConnectedState; }
  void DisconnectFromHost() override { disconnectFromHost(); }
  void Abort() override { abort(); }
};

// One spelling per address: an IPv4 address mapped into IPv6 as plain IPv4.
QString AddressText(const QHostAddress& address) {
  // Looked-up addresses and literals both pass through here, so the lists AddressesOf returns can
  // be compared as plain strings.
  bool v4 = false;
  const quint32 ip = address.toIPv4Address(&v4);
  return v4 ? QHostAddress(ip).toString() : address.toString();
}

// Qt hands over the status and the reason separately, so the line is put together again: code 404
// with "Not Found" gives "HTTP/1.1 404 Not Found". Without a reason phrase it ends in a blank.
QString StatusLine(const QNetworkReply& reply, int code) {
  const QString version = reply.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool() ? QStringLiteral("HTTP/2")
                                                                                             : QStringLiteral("HTTP/1.1");
  return version + QLatin1Char(' ') + QString::number(code) + QLatin1Char(' ') +
         reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
}

// The errors Qt derives from an HTTP status (4xx, 5xx) leave the answer whole.
bool AnswerComplete(QNetworkReply::NetworkError error, int status) {
  if (error == QNetworkReply::NoError) return true;
  // A 404 arrives as ContentNotFoundError, inside the first range, and its body counts as whole.
  // ContentReSendError lies in that range too but reports a request that could not be sent again,
  // so it is taken out.
  const bool fromStatus = (error >= QNetworkReply::ContentAccessDenied && error < QNetworkReply::ProtocolUnknownError &&
                           error != QNetworkReply::ContentReSendError) ||
                          (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
  return fromStatus && status > 0;
}

// Runs one request at a time. Get blocks in an event loop of its own, and Cancel and Busy reach
// the running request through reply_ meanwhile. Get must not be entered again from one of its
// events: the inner call would overwrite reply_ and leave it null, and Cancel could no longer
// reach the outer request.
class TQtHttpSession : public THttpSession {
 public:
  TQtHttpSession() {
    // Get holds each reply in a unique_ptr; a manager deleting it as well would free it twice.
    manager_.setAutoDeleteReplies(false);
    // Following a redirect from https to plain http would hand a secure address's file to anyone on the way.
    manager_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }

  THttpAnswer Get(const QUrl& url, QIODevice& body, const THttpEvents& events, int timeOut, qint64 maxSize) override {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    const std::unique_ptr<QNetworkReply> reply(manager_.get(request));
    reply_ = reply.get();
    cancelled_ = false;
    // Declared after `reply`, so it is destroyed first: reply_ is null before the reply is
    // deleted, also when an exception leaves Get.
    struct Clear {
      QNetworkReply*& reply;
      ~Clear() { reply = nullptr; }
    } clear{reply_};

    THttpAnswer answer;
    QEventLoop loop;
    QTimer quiet;
    // Measures silence, not total time: sending the request and each arriving block start it
    // again. With a timeOut of 60 a download may take ten minutes, as long as no gap reaches 60
    // seconds.
    quiet.setSingleShot(true);
    quiet.setInterval(timeOut * 1000);
    bool timedOut = false;
    bool tooLarge = false;
    QString writeError;
    qint64 received = 0;
    // `loop` is the context of these connections, so they end with it, before the reply is
    // destroyed, and no handler can touch locals that are gone.
    QObject::connect(reply.get(), &QNetworkReply::socketStartedConnecting, &loop, [&events] {
      if (events.opening) events.opening();
    });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop, [&events, &quiet] {
      quiet.start();
      if (events.sending) events.sending();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
      quiet.start();
      const QByteArray block = reply->readAll();
      if (!writeError.isEmpty() || tooLarge) return;
      // Checked before writing, so `body` never receives more than maxSize. With a limit of 1000
      // and 900 received, a block of 200 is dropped whole and the request ends; a block of 100
      // still fits.
      if (received + block.size() > maxSize) {
        tooLarge = true;
        reply->abort();
        return;
      }
      // A short write counts as a failure too.
      if (body.write(block) != block.size()) {
        writeError = body.errorString();
        reply->abort();
        return;
      }
      received += block.size();
      // A missing length reads as 0 and gives -1 for the percentage; 512 of 2048 bytes gives 25.
      const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
      if (events.progress) events.progress(total > 0 ? int(received * 100 / total) : -1, received);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&quiet, &QTimer::timeout, &loop, [&] {
      timedOut = true;
      reply->abort();
    });
    quiet.start();
    // An abort also finishes the reply, so cancel, time-out, size limit and write error all leave
    // the wait here.
    kw::core::RunLoopUntil(loop, [&] { return reply->isFinished(); });

    answer.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answer.statusCode > 0) {
      answer.header << StatusLine(*reply, answer.statusCode);
      for (const auto& [name, value] : reply->rawHeaderPairs())
        answer.header << QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value);
    }
    // The order matters: abort leaves an error on the reply as well, so the reasons noted here are
    // tested before reply->error(), or each of them would be reported as Broken.
    if (cancelled_) {
      answer.end = THttpAnswer::Canceled;
    } else if (!writeError.isEmpty()) {
      answer.end = THttpAnswer::WriteFailed;
      answer.errorText = writeError;
    } else if (timedOut) {
      answer.end = THttpAnswer::TimedOut;
    } else if (tooLarge) {
      answer.end = THttpAnswer::TooLarge;
    } else if (!AnswerComplete(reply->error(), answer.statusCode)) {
      // A broken connection or protocol fails even after a status came, so a cut-off body is never taken whole.
      answer.end = THttpAnswer::Broken;
      answer.errorText = reply->errorString();
    }
    return answer;
  }

  // Does nothing when no request runs. Otherwise it only marks and aborts; Get then returns with
  // the end Canceled.
  void Cancel() override {
    if (!reply_) return;
    cancelled_ = true;
    reply_->abort();
  }

  bool Busy() const override { return reply_ != nullptr; }

 private:
  QNetworkAccessManager manager_;
  QNetworkReply* reply_ = nullptr;  // the running request, owned by the Get that made it
  bool cancelled_ = false;
};

class TLocalInstanceServer : public TInstanceServer {
 public:
  TLocalInstanceServer(const QString& name, std::function<void()> show) {
    // On Unix a crashed process leaves its socket file behind, and listen would fail on it.
    // Removing it also takes the name from an instance still running, so the name must be known to
    // be free.
    QLocalServer::removeServer(name);
    server_.listen(name);
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this, show = std::move(show)] {
      // One signal may stand for several waiting connections, so the queue is emptied. Connecting
      // is itself the request: what the peer writes is not read.
      while (QLocalSocket* peer = server_.nextPendingConnection()) {
        peer->deleteLater();
        show();
      }
    });
  }

 private:
  QLocalServer server_;
};

class TQtNetBackend : public TNetBackend {
 public:
  std::unique_ptr<TStreamSocket> CreateStreamSocket() override { return std::make_unique<TTcpStreamSocket>(); }
  std::unique_ptr<THttpSession> CreateHttpSession() override { return std::make_unique<TQtHttpSession>(); }
  std::unique_ptr<TInstanceServer> ListenForInstances(const QString& name, std::function<void()> show) override {
    return std::make_unique<TLocalInstanceServer>(name, std::move(show));
  }
  bool AskInstanceToShow(const QString& name) override {
    QLocalSocket socket;
    socket.connectToServer(name);
    // False means that no instance accepted within a second. Once connected the answer is true,
    // whatever becomes of the write.
    if (!socket.waitForConnected(1000)) return false;
    socket.write("show\n");
    socket.waitForBytesWritten(1000);
    return true;
  }
  QStringList AddressesOf(const QString& host, int timeOutMs) override {
    if (QHostAddress literal; literal.setAddress(host)) return {AddressText(literal)};
    QEventLoop loop;
    QStringList found;
    bool answered = false;
    // The answer is dropped with `loop` when it comes too late.
    const int lookup = QHostInfo::lookupHost(host, &loop, [&](const QHostInfo& info) {
      // A failed lookup carries no addresses, so it returns the same empty list as a late one.
      for (const QHostAddress& address : info.addresses()) found.append(AddressText(address));
      answered = true;
      loop.quit();
    });
    bool late = false;
    QTimer::singleShot(timeOutMs, &loop, [&] {
      late = true;
      loop.quit();
    });
    kw::core::RunLoopUntil(loop, [&] { return answered || late; });
    // Only a lookup still under way is aborted.
    if (!answered) QHostInfo::abortHostLookup(lookup);
    return found;
  }
};

}  // namespace

}  // namespace kw::net

// C linkage and default visibility keep the name plain and exported, so it can be found in the
// loaded module. The backend is created on the first call and shared by all later ones; callers
// must not delete it.
extern "C" __attribute__((visibility("default"))) kw::net::TNetBackend& KwNetBackend() {
  static kw::net::TQtNetBackend backend;
  return backend;
}
