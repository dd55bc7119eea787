#pragma once
// The mail family of exceptions and the texts of the message and client layer (57100 to 57118).
// The socket layer's exceptions (ESocketError, ETimedOutError, ECanceledError) come from platform/net.

#include "platform/core/Exception.h"
#include "platform/net/SocketErrors.h"

namespace kw::mail {

using net::ECanceledError;
using net::ESocketError;
using net::ETimedOutError;

enum MessageText : int {
  sSenderRequired = 57100,
  sRecipientRequired = 57101,
  sMailMessageRequired = 57102,
  sUserNameRequired = 57103,
  sPasswordRequired = 57104,
  sMultipartPreamble = 57106,
  sUnableToRetrieveHeaders = 57107,
  sMissingContentType = 57108,
  sNoClosingBoundary = 57109,
  sNoBoundary = 57110,
  sAttachmentDecodeError = 57111,
  sNewsgroupRequired = 57115,
  sSubjectRequired = 57116,
};

// The text of a string table entry of the mail units (57000 and up); "Error #" and the number when
// the table holds none.
QString MailText(int id);

class EMessageError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

class EMessageParserError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// A negative or unexpected server reply; the text is the reply line.
class EServerError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// A text that should be a number is not one (the scrambler's hex pairs).
using kw::EConvertError;

}  // namespace kw::mail
