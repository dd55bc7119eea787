#pragma once
// The HTTP client component: one GET at a time on Qt Network. Get blocks its caller
// while running the event loop, so the window stays live and a Cancel button pressed meanwhile
// works. Its events report the stages; errors are raised after the wait has returned, never from
// inside Qt's dispatch, each after OnError (or OnCancel) has been told.

#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/core/Exception.h"

namespace kw::net {

class THttpSession;

class EHttpError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

class TagHTTP : public QObject {
 public:
  TagHTTP();
  ~TagHTTP() override;

  // http:// or https:// address; a host without a port gets DefaultPort (for http).
  QString URL;
  quint16 DefaultPort = 80;
  // Seconds without any answer after which the request ends as timed out.
  int TimeOut = 60;
  // A body growing beyond this many bytes ends the request: a server may send one forever.
  qint64 MaxSize = qint64(16) << 20;
  // The response's header lines of the last Get: the status line ("HTTP/1.1 200 OK") first, then
  // each "Name: value" in the order received.
  QStringList Header;
  // The status code of the last Get (0 when no answer came).
  int StatusCode() const { return statusCode_; }

  std::function<void(QObject* sender)> OnOpen, OnSending, OnClosed, OnCancel;
  // Percentage of the announced length (-1 when none) and the bytes received so far.
  std::function<void(QObject* sender, int percent, qint64 transferred)> OnProgress;
  std::function<void(QObject* sender, QString& message)> OnError;

  // GETs URL and writes the response body, whatever its status, to `body`. Throws EHttpError
  // when the address is not http or https, the connection fails, the answer stops for TimeOut
  // seconds or passes MaxSize, writing `body` fails, or Cancel was called; Header holds what
  // arrived by then.
  void Get(QIODevice& body);
  // Ends a running Get with "Operation canceled"; nothing when none runs.
  void Cancel();
  bool Busy() const;

 private:
  [[noreturn]] void Fail(QString message);

  // Made on the first Get: it loads the network library.
  std::unique_ptr<THttpSession> session_;
  int statusCode_ = 0;
};

}  // namespace kw::net
