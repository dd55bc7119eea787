#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fax/FaxComponents.h"

namespace kw::fax {

namespace {

QByteArray TimeText(const QDateTime& now) {
  return (QLocale::system().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') + FaxTimeText(now.time())).toUtf8();
}

// Text made safe for a line of the log: control characters become "?", letters of any language stay.
QByteArray LogText(const QString& text) {
  QString safe = text;
  for (QChar& c : safe)
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u'?';
  return safe.toUtf8();
}

}  // namespace

QByteArray FaxLogEntry(const TFxAbstractFax& fax, TFaxLogCode code, const QDateTime& now) {
  const QByteArray time = TimeText(now);
  const QByteArray error = fax.LastError() == 0 ? QByteArray("OK") : ErrorMsg(fax.LastError()).toUtf8();
  const QByteArray hangup = QByteArray::number(fax.HangupCode());
  // The remote's identifier arrives as Latin-1 bytes.
  const QByteArray remote = LogText(fax.RemoteID());
  const QByteArray file = LogText(fax.FaxFile());
  const auto* sender = dynamic_cast<const TFxSendFax*>(&fax);
  switch (code) {
    case flcTransmitStart:
      return "Transmit " + file + " to " + LogText(sender ? sender->PhoneNumber : QString()) +
             " started at " + time + "\r\n";
    case flcTransmitOK: return "Transmit to " + remote + " finished OK at " + time + " " + hangup + "\r\n\r\n";
    case flcTransmitFail: return "Transmit failed at " + time + "\r\n  (" + error + ") " + hangup + "\r\n\r\n";
    case flcReceiveStart: return "Receive " + file + " from " + remote + " started at " + time + "\r\n";
    case flcReceiveOK: return "Receive finished OK at " + time + "\r\n\r\n";
    case flcReceiveSkip: return "Receive skipped at " + time + "\r\n\r\n";
    case flcReceiveFail: return "Receive failed at " + time + "\r\n  (" + error + ")\r\n\r\n";
    default: return {};
  }
}

void TFxFaxLog::UpdateLog(TFaxLogCode code) {
  if (FaxHistoryName.isEmpty()) return;
  // Each fax tells of a log it cannot write. Every entry but a start is a fax's last: one refused
  // or failed before its file has no start, and the next fax tells again all the same.
  const bool starts = code == flcTransmitStart || code == flcReceiveStart;
  if (starts) failedName_.clear();
  const auto faxEnds = qScopeGuard([&] {
    if (!starts) failedName_.clear();
  });
  try {
    AppendEntry(code);
  } catch (const EInOutError&) {
    if (failedName_ == FaxHistoryName) return;
    failedName_ = FaxHistoryName;
    throw;
  }
  failedName_.clear();
}

void TFxFaxLog::AppendEntry(TFaxLogCode code) {
  // Opened without waiting: a FIFO or a device in the log's place would hold the window. Only a
  // plain file takes the entries.
  const QByteArray path = QFile::encodeName(FaxHistoryName);
  const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool missingFolder = fd < 0 && errno == ENOENT;
    if (fd >= 0) ::close(fd);
    throw EInOutError(missingFolder ? ecPathNotFound : ecAccessDenied, FaxHistoryName);
  }
  QFile file;
  if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw EInOutError(ecAccessDenied, FaxHistoryName);
  }
  const bool sender = dynamic_cast<TFxSendFax*>(Fax) != nullptr;
  const bool receiver = dynamic_cast<TFxReceiveFax*>(Fax) != nullptr;
  const bool sendCode = code >= flcTransmitStart && code <= flcTransmitFail;
  const bool receiveCode = code >= flcReceiveStart && code <= flcReceiveFail;
  if ((sender && sendCode) || (receiver && receiveCode)) {
    const QByteArray entry = FaxLogEntry(*Fax, code, Fax->EventTime());
    if (file.write(entry) != entry.size()) throw EInOutError(ecDiskFull, FaxHistoryName);
  }
  if (!file.flush()) throw EInOutError(ecDiskFull, FaxHistoryName);
}

}  // namespace kw::fax
