/*
 * Turns error numbers into text in two forms: ErrorText looks the number up in a fixed table, and
 * ReasonText reshapes that result to follow a colon in a longer message.
 */
#include "platform/net/SocketErrors.h"

#include <QHash>

namespace kw::net {

QString ErrorText(int id) {
  // Built once, on the first call, and only read afterwards.
  static const QHash<int, const char*> texts = {
      {sTimedOut, "Operation timed out"},
      {sCanceled, "Operation has been canceled"},
      {sServerRequired, "Server property is required"},
      {sInvalidWinsock, "Invalid Winsock version"},
      {sResolveError, "Error resolving remote host"},
      {sServiceRequired, "Service name is required"},
      {sNotConnected, "You have to connect to the server first"},
      {10004, "[10004] Interrupted system call"},
      {10009, "[10009] Bad file number"},
      {10013, "[10013] Permission denied"},
      {10014, "[10014] Bad address"},
      {10022, "[10022] Invalid argument"},
      {10024, "[10024] Too many open files"},
      {10036, "[10036] Operation now in progress"},
      {10037, "[10037] Operation already in progress"},
      {10038, "[10038] Socket operation on non-socket"},
      {10040, "[10040] Message too long"},
      {10048, "[10048] Address already in use"},
      {10049, "[10049] Can't assign requested address"},
      {scNetDown, "[10050] Network is down"},
      {scNetUnreachable, "[10051] Network is unreachable"},
      {10052, "[10052] Net dropped connection or reset"},
      {scConnAborted, "[10053] Software caused connection abort"},
      {scConnReset, "[10054] Connection reset by peer"},
      {10055, "[10055] No buffer space available"},
      {10056, "[10056] Socket is already connected"},
      {10057, "[10057] Socket is not connected"},
      {10058, "[10058] Can't send after socket shutdown"},
      {scTimedOut, "[10060] Connection timed out"},
      {scConnRefused, "[10061] Connection refused"},
      {10064, "[10064] Host is down"},
      {scHostUnreachable, "[10065] No route to host"},
      {scHostNotFound, "[11001] Host not found"},
      {11002, "[11002] Non-authoritative host not found"},
      {11004, "[11004] Valid name, no data record of requested type"},
  };
  const auto found = texts.constFind(id);
  // scWouldBlock has no entry, for example, so 10035 gives "Error #10035".
  if (found == texts.constEnd()) return QStringLiteral("Error #%1").arg(id);
  return QString::fromLatin1(found.value());
}

QString ReasonText(int code) {
  // Answered before the lookup, as the table's sentence would not read well as a reason.
  if (code == sResolveError) return QStringLiteral("host not found");
  QString text = ErrorText(code);
  // For 10061, "[10061] Connection refused" loses everything up to the bracket and the space after
  // it, and the last step makes it "connection refused". Texts without a number, such as that of
  // sTimedOut, skip this step.
  if (text.startsWith(QLatin1Char('['))) text = text.mid(text.indexOf(QLatin1Char(']')) + 1).trimmed();
  // Recognises ErrorText's fallback by its opening words, so the two must be changed together.
  if (text.startsWith(QLatin1String("Error #"))) return QStringLiteral("network error %1").arg(code);
  if (!text.isEmpty()) text[0] = text[0].toLower();
  return text;
}

}  // namespace kw::net
