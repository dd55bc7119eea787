#pragma once
// What the socket, HTTP and instance components need of Qt's network library. It lives in the
// module kwoffice-net.so, loaded on the first connection, so the program starts without it.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;
class QUrl;

namespace kw::net {

// A TCP connection: its data is Device(), which is also the object to deleteLater when the socket
// must outlive the call that drops it; errors arrive as socket codes (SocketErrors.h).
class TStreamSocket {
 public:
  virtual ~TStreamSocket() = default;
  virtual QIODevice& Device() = 0;
  virtual void ConnectToHost(const QString& host, quint16 port) = 0;
  virtual bool IsConnected() const = 0;
  virtual void DisconnectFromHost() = 0;
  virtual void Abort() = 0;
  std::function<void(int code)> OnError;
};

struct THttpEvents {
  std::function<void()> opening, sending;
  std::function<void(int percent, qint64 transferred)> progress;
};

struct THttpAnswer {
  enum TEnd { Complete, Canceled, WriteFailed, TimedOut, TooLarge, Broken };
  TEnd end = Complete;
  int statusCode = 0;             // 0 when no answer came
  QStringList header;             // the status line, then "Name: value" lines as received
  QString errorText;              // Broken: the connection's error; WriteFailed: the device's
};

// One GET at a time, run in a local event loop so the windows stay live.
class THttpSession {
 public:
  virtual ~THttpSession() = default;
  // Writes the body to `body`; the request ends after `timeOut` seconds without data or beyond `maxSize` bytes.
  virtual THttpAnswer Get(const QUrl& url, QIODevice& body, const THttpEvents& events, int timeOut, qint64 maxSize) = 0;
  // Ends a running Get as Canceled.
  virtual void Cancel() = 0;
  virtual bool Busy() const = 0;
};

// The running program's listening end: a later start asks it to show itself.
class TInstanceServer {
 public:
  virtual ~TInstanceServer() = default;
};

class TNetBackend {
 public:
  virtual ~TNetBackend() = default;
  virtual std::unique_ptr<TStreamSocket> CreateStreamSocket() = 0;
  virtual std::unique_ptr<THttpSession> CreateHttpSession() = 0;
  // Listens under `name`, replacing a socket left by an ended instance; `show` runs per request.
  virtual std::unique_ptr<TInstanceServer> ListenForInstances(const QString& name, std::function<void()> show) = 0;
  // Asks the instance listening under `name` to show itself; false when none answers in time.
  virtual bool AskInstanceToShow(const QString& name) = 0;
  // The addresses `host` (a name or an address) stands for, found within `timeOutMs` with the
  // event loop running; none when it cannot be resolved in time.
  virtual QStringList AddressesOf(const QString& /*host*/, int /*timeOutMs*/) { return {}; }
};

TNetBackend& NetBackend();

}  // namespace kw::net
