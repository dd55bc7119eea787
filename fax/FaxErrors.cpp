/*
 * Translates fax engine codes into message texts and exceptions, and exceptions back into codes.
 * CheckFaxError throws for a negative code with the text found by ErrorMsg, and CodeOfException
 * reverses this where a caller must answer a code again. The two have to agree on signs:
 * EInOutError stores its code positive, while the other classes keep theirs as given. So -2 is
 * thrown as an EInOutError holding 2 and comes back as -2.
 */
#include "fax/FaxErrors.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <utility>

namespace kw::fax {

QString ErrorMsg(int code) {
  static const std::pair<int, const char*> kTexts[] = {
      {-2, "File not found"},
      {-3, "Path not found"},
      {-4, "Too many open files"},
      {-5, "File access denied"},
      {-8, "Insufficient memory"},
      {-100, "Attempt to read beyond end of file"},
      {-101, "Disk is full"},
      {-160, "Device write error"},
      {-161, "Device read error"},
      {-162, "Hardware failure"},
      {-1002, "Bad argument passed to function"},
      {-1003, "Got quit message"},
      {-5001, "No more trigger slots"},
      {-6005, "Cancel requested"},
      {-6006, "Fatal time out"},
      {-6010, "No filename specified in protocol receive"},
      {-6011, "File was rejected"},
      {-8001, "File is not an KFX file"},
      {-8002, "Unsupported graphics file format"},
      {-8003, "User aborted fax conversion"},
      {-8005, "CreateBitmapIndirect API failure"},
      {-8050, "no image loaded into viewer"},
      {-8051, "no block of image marked"},
      {-8070, "Fax incompatible with remote fax"},
      {-8071, "Bad response from modem"},
      {-8072, "Modems failed to train"},
      {-8073, "Error while initializing modem"},
      {-8074, "Called fax number was busy"},
      {-8075, "Called fax number answered with voice"},
      {-8076, "Incoming data call"},
      {-8077, "No dial tone"},
      {-8078, "Failed to connect to remote fax"},
      {-8079, "Fax failed in mid-session"},
      {-8080, "Fax failed at page end"},
      {-8082, "Multiple resolutions per session not supported"},
      {-8083, "Remote fax hung up"},
      {-8084, "Received page too long"},
      {-8085, "No free name for the received fax"},
      {-8086, "No modem answers"},
      {-8087, "File name too long"},
      {-8088, "The fax modem is gone (unplugged or switched off)"},
      {-1005, "Port not assigned"},
      {-1006, "Internal error"},
      {-1009, "Cannot use with Winsock"},
      {-3006, "Output buffer too small"},
  };
  for (const auto& [c, text] : kTexts)
    if (c == code) return QString::fromLatin1(text);
  // The empty string marks a code without a text; TextOrDefault tests for it to put in the general
  // message.
  return {};
}

int IoErrorCode(int errnoValue, bool writing) {
  switch (errnoValue) {
    case ENOENT: return ecFileNotFound;
    case ENOTDIR: return ecPathNotFound;
    case ENAMETOOLONG: return ecNameTooLong;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ecAccessDenied;
    case EMFILE:
    case ENFILE: return -4;
    case ENOMEM: return ecOutOfMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ecDiskFull;
    // An errno value without a case of its own tells only the direction of the failed transfer.
    default: return writing ? ecDeviceWriteError : ecDeviceReadError;
  }
}

namespace {
QString TextOrDefault(int code) {
  const QString text = ErrorMsg(code);
  return text.isEmpty() ? QStringLiteral("Fax library exception") : text;
}
}  // namespace

EFxException::EFxException(int code) : kw::Exception(TextOrDefault(code)), code_(code) {}
EFxException::EFxException(int code, const QString& message) : kw::Exception(message), code_(code) {}

// Accepts the code with either sign: the text table is keyed by negative codes, while the stored
// code is positive.
EInOutError::EInOutError(int code) : EFxException(std::abs(code), TextOrDefault(-std::abs(code))) {}
EInOutError::EInOutError(int code, const QString& path)
    : EFxException(std::abs(code), TextOrDefault(-std::abs(code)) + QStringLiteral("\r\n\" ") + path + QStringLiteral(" \"")) {}

void CheckFaxError(int code) {
  if (code >= 0) return;
  // These codes are matched before the range test below, because -8 lies between -162 and -2 and
  // would otherwise leave as an EInOutError.
  switch (code) {
    case ecOutOfMemory: throw EOutOfMemory();
    case ecBadArgument: throw EBadArgument();
    case ecGotQuitMsg: throw EGotQuitMsg();
    case ecFaxBadFormat: throw EFaxBadFormat();
    case ecBadGraphicsFormat: throw EBadGraphicsFormat();
    case ecConvertAbort: throw EConvertAbort();
    case ecCantMakeBitmap: throw ECantMakeBitmap();
    default: break;
  }
  if (code <= -2 && code >= -162) throw EInOutError(code);
  // Reached by -1 and by codes below -162 that have no class above, such as -8077 with the text
  // "No dial tone".
  throw EFxException(code);
}

// Rethrows the exception to sort it by type, so `error` must hold one. EInOutError has to be
// caught ahead of its base class, or its positive code would come back looking like success.
int CodeOfException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const EInOutError& e) {
    return -e.ErrorCode();
  } catch (const EFxException& e) {
    return e.ErrorCode();
  } catch (const std::bad_alloc&) {
    return ecOutOfMemory;
  } catch (...) {
    return ecOtherException;
  }
}

}  // namespace kw::fax
