#pragma once
// Non-blocking TCP on the main thread for the mail clients. Every wait runs the event loop until
// its condition, a cancel or its time-out (counted in one-second ticks), so windows stay live and
// a Cancel button pressed inside a wait works. Errors are raised after the wait has returned,
// never from inside Qt's dispatch; each fires OnError first and closes the socket.

#include <QByteArray>
#include <QList>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "platform/net/SocketErrors.h"

class QIODevice;

namespace kw::net {

class TStreamSocket;

using TNotifyEvent = std::function<void(QObject* sender)>;
using TErrorEvent = std::function<void(QObject* sender, QString& message)>;
// Percentage (of an expected size; -1 when none is known) and bytes so far.
using TProgress = std::function<void(int percent, qint64 transferred)>;

// The time-out count of a socket: Start sets the count to the limit, each one-second tick lowers
// it, and at 0 the expired flag is set (cleared only by ClearExpired).
class TTimeCounter : public QObject {
 public:
  TTimeCounter();
  int Limit() const { return limit_; }
  void SetLimit(int seconds) { limit_ = seconds; }
  void Start();
  void Stop() { timer_.stop(); }
  bool Expired() const { return expired_; }
  void ClearExpired() { expired_ = false; }

 private:
  QTimer timer_;
  int limit_ = 60;
  int count_ = 0;
  bool expired_ = false;
};

class TagSocket : public QObject {
 public:
  TagSocket();
  ~TagSocket() override;

  // Host name or dotted address, optionally followed by ":" and a port.
  QString Server;
  quint16 DefaultPort = 0;
  int TimeOut() const { return counter_.Limit(); }
  void SetTimeOut(int seconds) { counter_.SetLimit(seconds); }

  TNotifyEvent OnOpen;
  TNotifyEvent OnClosing;
  TNotifyEvent OnClosed;
  TNotifyEvent OnCancel;
  TErrorEvent OnError;

  // Clears the cancel, time-out and error flags before a connection.
  virtual void ResetState();
  // The number in the first three characters of a line, or -1.
  virtual int GetReplyCode(const QByteArray& line) const;
  // Checks Server, finds the port and creates the socket; fires OnOpen.
  virtual void Open();
  // Fires OnClosing, closes the socket, fires OnClosed (nothing when no socket is open).
  virtual void Close();
  // Sets the cancel flag, fires OnCancel and closes; a running wait then raises ECanceledError.
  virtual void Cancel();

  bool Connected() const { return socket_ != nullptr; }
  // Whether the connection is up: a socket the server has closed is open but no longer linked.
  bool Linked() const;
  // Whether a wait of this socket is running (an event handler inside it must not start another).
  bool Waiting() const { return waiting_; }
  // Whether a wait of any socket of the program is running: a transfer is under way, and jobs
  // that start from timers keep off the network meanwhile. Sockets of any thread count.
  static bool AnyWaiting() { return waitingSockets_.load() > 0; }
  static QString LocalHostName();
  QString Host() const;
  // "host:port" once Open has found the port, else Server as given.
  QString Endpoint() const;
  // Whether `other` (spelled as Server is) names the server Server names: the same port, and hosts
  // that are equal but for capitals, or an address and a name that resolves to it (looked up within
  // the time-out). Two names are two servers, even where they share an address.
  bool SameServer(const QString& other) const;

  // Connects to the host and port found by Open and waits for the connection.
  void ConnectSocket();
  // Sends the text and CR LF; a text holding CR or LF fails with ESocketError, nothing sent.
  void SendLine(const QByteArray& text);
  // Sends the lines at once, each as SendLine would; none is sent when one holds a line break.
  void SendLines(const QList<QByteArray>& lines);
  // Waits for a whole line, strips its CR LF and returns its reply code.
  int ReadLine(QByteArray& line);
  // Reads a line; a positive code with "-" as fourth character continues until a line with the
  // same code and a blank there. `line` is the last line read. A reply longer than a line may be
  // fails with ESocketError and closes; a whole reply must arrive within the time-out (a server
  // trickling continuation lines is stuck too), else ETimedOutError and the socket is closed.
  int ReadReply(QByteArray& line);
  // Reads a dot-terminated block: the end line "." is dropped and a doubled leading dot undone.
  // Lines end with CR LF in `data`. `expectedSize` (the size announced, -1 when none) sets the
  // percentages and the room taken up front, at most `limit`. `progress` runs after each block received. A block that grows
  // beyond `limit` bytes fails with ESocketError and closes, the rest unread and `data` unchanged.
  // With a `slowestRate` (bytes a second) the block must keep coming at least that fast once the
  // time-out has passed: each byte buys 1/rate second more, and no more than a time-out ahead is
  // saved up, so a server trickling lines (or sending a burst and then trickling) is ended within
  // about the time-out, while a large text coming steadily goes on; else ETimedOutError, and the
  // socket is closed. A block holding a line longer than a line may be is read to its end and
  // dropped: ELineTooLong, the connection stays usable.
  void ReceiveDotTerminated(QByteArray& data, qint64 expectedSize, const TProgress& progress, qint64 limit,
                            qint64 slowestRate = 0);
  // Sends a device from its start in blocks of 2047 bytes; with `dotStuff` every line that begins
  // with "." gets a second one. `progress` runs after each block and once more with 0, 0.
  void SendStream(QIODevice& device, bool dotStuff, const TProgress& progress);

 protected:
  // Fires OnError with the text (which the handler may change) and throws E with it.
  template <class E>
  [[noreturn]] void Fail(QString message) {
    if (OnError) OnError(this, message);
    throw E(message);
  }
  QString ServiceName;
  // While a pace runs, every wait also ends once what arrived since StartPace has come slower than
  // `rate` bytes a second after the time-out has passed (ETimedOutError, the socket closed): a
  // session of many short answers, each in time, that a server drags out ends within about twice
  // the time-out. `what` names it in the error text.
  void StartPace(qint64 rate, const char* what);
  void EndPace() { pace_.reset(); }
  // What the client is doing now, for its error texts: "Cannot " + action + " " + endpoint + ": "
  // + the reason ("log in to", "retrieve message 3 from").
  void SetAction(const QString& action) { action_ = action; }
  QString Failure(const QString& reason) const;

 private:
  struct TDeadline {
    QDeadlineTimer timer;
    int seconds = 0;
    const char* what = "text";  // what did not arrive in time, for the error text
    qint64 rate = 0;            // bytes a second that move the deadline on; 0: it stays
    // Moves the deadline on by what `bytes` buy at the rate, at most `seconds` from now.
    void Arrived(qint64 bytes);
  };
  // OnError, then the socket is closed, then E is thrown.
  template <class E>
  [[noreturn]] void FailClosing(QString message) {
    if (OnError) OnError(this, message);
    Close();
    throw E(message);
  }

  void Wait(const std::function<bool()>& done, const TDeadline* deadline = nullptr);
  int ReadLine(QByteArray& line, const TDeadline* deadline);
  [[noreturn]] void FailWait(const TDeadline* deadline = nullptr);
  // Why the connection broke: while sending, the server's last words when it left a line unread
  // (a refusal in the middle of a transfer), else the socket error's reason.
  QString BrokenReason();
  void Write(const QByteArray& bytes);
  // Waits until everything written has gone out.
  void Drain();
  void RequireSocket();
  void RecordError(int code);
  // The host and port `server` names; the service's port when it gives none.
  std::pair<QString, quint16> HostAndPort(const QString& server) const;

  std::unique_ptr<TStreamSocket> socket_;
  std::optional<TDeadline> pace_;
  TTimeCounter counter_;
  QString host_;
  quint16 port_ = 0;
  QString action_;
  bool waiting_ = false;
  static inline std::atomic<int> waitingSockets_{0};
  bool canceled_ = false;
  int errorCode_ = 0;
  bool sending_ = false;
  QByteArray lastWords_;  // the last line the server sent before the connection broke
};

}  // namespace kw::net
