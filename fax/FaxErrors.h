#pragma once
// Error codes of the fax engines and the exception family their components raise for them.
// Engines answer integer codes (0 success, negative failure); components turn a code into the
// exception class of that code with the code's text as message.

#include <QString>

#include "platform/core/Exception.h"

namespace kw::fax {

// Codes shared by the converter and the engine (negated run-time I/O codes among them).
enum : int {
  ecOK = 0,
  ecFileNotFound = -2,
  ecPathNotFound = -3,
  ecAccessDenied = -5,
  ecOutOfMemory = -8,
  ecReadBeyondEof = -100,
  ecDiskFull = -101,
  ecDeviceWriteError = -160,
  ecDeviceReadError = -161,
  ecBadArgument = -1002,
  ecGotQuitMsg = -1003,
  ecFaxBadFormat = -8001,
  ecBadGraphicsFormat = -8002,
  ecConvertAbort = -8003,
  ecCantMakeBitmap = -8005,
  ecNoImageLoaded = -8050,
  ecNoImageBlockMarked = -8051,
  ecFontFileNotFound = -8052,
  ecNameTooLong = -8087,
  ecOtherException = -9999,
};

// The text the error-message lookup gives for a code; empty for a code without one.
QString ErrorMsg(int code);

// An errno value of a failed file operation as a negated run-time I/O code.
int IoErrorCode(int errnoValue, bool writing);

// The family root: an error code with its text ("Fax library exception" where the code has none).
class EFxException : public kw::Exception {
 public:
  explicit EFxException(int code);
  int ErrorCode() const { return code_; }

 protected:
  EFxException(int code, const QString& message);

 private:
  int code_;
};

class EOutOfMemory : public EFxException {
 public:
  EOutOfMemory() : EFxException(ecOutOfMemory) {}
};

// A run-time I/O error; ErrorCode() is the run-time code without its sign (2 "File not found").
class EInOutError : public EFxException {
 public:
  explicit EInOutError(int code);
  // The error of a named file: the user learns which.
  EInOutError(int code, const QString& path);
};

#define KW_FAX_EXCEPTION(Name, Code)                 \
  class Name : public EFxException {                 \
   public:                                           \
    Name() : EFxException(Code) {}                   \
  };
KW_FAX_EXCEPTION(EBadArgument, ecBadArgument)
KW_FAX_EXCEPTION(EGotQuitMsg, ecGotQuitMsg)
KW_FAX_EXCEPTION(EFaxBadFormat, ecFaxBadFormat)
KW_FAX_EXCEPTION(EBadGraphicsFormat, ecBadGraphicsFormat)
KW_FAX_EXCEPTION(EConvertAbort, ecConvertAbort)
KW_FAX_EXCEPTION(ECantMakeBitmap, ecCantMakeBitmap)
#undef KW_FAX_EXCEPTION

// Raises the exception class of a negative code; does nothing for 0 or a positive code.
void CheckFaxError(int code);

// The code an exception escaping a caller's handler stands for: its own code for the family, the
// negated run-time code for an I/O error, -8 for memory, -9999 for anything else.
int CodeOfException(const std::exception_ptr& error);

}  // namespace kw::fax
