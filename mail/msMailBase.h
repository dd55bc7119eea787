#pragma once
// The socket with a login and a logout that the POP3 and SMTP clients stand on.

#include <functional>

#include "mail/msErrors.h"
#include "platform/net/TagSocket.h"

namespace kw::mail {

using net::TErrorEvent;
using net::TNotifyEvent;
using TmsProgressEvent = std::function<void(QObject* sender, int perc, int transferred)>;
using TmsNumNotifyEvent = std::function<void(QObject* sender, int num)>;

class TmsMailBase : public net::TagSocket {
 public:
  // Opens and logs in unless a connection is up (one the server has ended is closed first); any
  // failure on the way closes the connection, so the next Connect starts afresh.
  void Connect();
  // Logs out and closes when a socket is open; a failing logout passes on, but the socket is
  // closed all the same. Inside a wait of this client (a Cancel button pressed during a transfer)
  // it cancels instead: the waiting step then ends with ECanceledError.
  void Disconnect();

 protected:
  virtual void Login() = 0;
  virtual void Logout() = 0;
  // Connects, runs `session` and disconnects; when the session fails, the connection is closed too
  // and the session's error is the one raised.
  void InSession(const std::function<void()>& session);
  // Fires OnError and throws EServerError with the reply line after what failed where.
  [[noreturn]] void ServerError(const QByteArray& reply) { Fail<EServerError>(Failure(QString::fromUtf8(reply))); }
};

}  // namespace kw::mail
