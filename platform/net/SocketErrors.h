#pragma once
// The socket layer's exception family and its texts: the string table entries 57000 to 57021 and the
// socket error codes in the "[10054] Connection reset by peer" form.

#include "platform/core/Exception.h"

namespace kw::net {

enum SocketText : int {
  sTimedOut = 57000,
  sCanceled = 57001,
  sServerRequired = 57002,
  sInvalidWinsock = 57003,
  sResolveError = 57004,
  sServiceRequired = 57005,
  sNotConnected = 57008,
};

// Socket error codes the layer reports (the numbering of the original socket library).
enum SocketCode : int {
  scWouldBlock = 10035,
  scNetDown = 10050,
  scNetUnreachable = 10051,
  scConnAborted = 10053,
  scConnReset = 10054,
  scTimedOut = 10060,
  scConnRefused = 10061,
  scHostUnreachable = 10065,
  scHostNotFound = 11001,
};

// The text of a string table entry or of a socket error code; "Error #" and the number when the
// table holds none.
QString ErrorText(int id);
// What a user reads of a socket error code: the table's text without the number, from a small
// letter ("connection refused"), to follow "Cannot connect to host:port: ".
QString ReasonText(int code);

class ESocketError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

class ETimedOutError : public kw::Exception {
 public:
  explicit ETimedOutError(const QString& message = ErrorText(sTimedOut)) : kw::Exception(message) {}
};

// A line of a dot-terminated text was longer than the layer takes. The text was read to its end
// line and dropped, so the connection can go on with the next command.
class ELineTooLong : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

class ECanceledError : public kw::Exception {
 public:
  explicit ECanceledError(const QString& message = ErrorText(sCanceled)) : kw::Exception(message) {}
};

}  // namespace kw::net
