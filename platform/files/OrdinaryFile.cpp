/*
 * Opens and reads regular files, refuses other kinds, and stamps a file so that a later change
 * shows. OpenOrdinaryFile checks the type by name before opening and again on the descriptor,
 * which ReadOrdinaryFile then reads through a QFile. Failures to open or read are thrown as
 * EFileReadError, with a reason taken from the file type, errno or Qt.
 */
#include "platform/files/OrdinaryFile.h"

#include "platform/files/AtomicReplace.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kw::files {
namespace {

QString ReasonOf(int error) {
  return error == ENOENT ? QStringLiteral("the file does not exist") : WriteFailureReason(error);
}

}  // namespace

QString NotOrdinaryFileReason(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return {};
  if (S_ISDIR(info.st_mode)) return QStringLiteral("it is a folder");
  return QStringLiteral("it is not an ordinary file");
}

EFileReadError::EFileReadError(const QString& path, const QString& reason)
    : EFileError(QStringLiteral("Cannot open \"%1\": %2."), path, reason) {}

int OpenOrdinaryFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat info{};
  if (::stat(name.constData(), &info) != 0) throw EFileReadError(path, ReasonOf(errno));
  if (const QString reason = NotOrdinaryFileReason(info); !reason.isEmpty()) throw EFileReadError(path, reason);
  // Not blocking, and looked at again once open: the name may have been given to a pipe meanwhile.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw EFileReadError(path, ReasonOf(errno));
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // Saved first because close may overwrite errno. It is used only when the type gives no
    // reason, which is when fstat itself failed.
    const int error = errno;
    ::close(fd);
    const QString reason = NotOrdinaryFileReason(info);
    throw EFileReadError(path, reason.isEmpty() ? ReasonOf(error) : reason);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

QByteArray ReadOrdinaryFile(const QString& path, qint64 maxBytes, bool* longer) {
  const int fd = OpenOrdinaryFile(path);
  QFile file;
  // Once this succeeds the QFile owns the descriptor and closes it on return or throw; until then
  // it has to be closed by hand.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw EFileReadError(path, ReasonOf(EIO));
  }
  // One byte past the limit shows whether there is more: with maxBytes 10, a 25-byte file gives 11
  // bytes, cut back to 10, while a 10-byte file gives 10 and counts as complete.
  QByteArray data = maxBytes < 0 ? file.readAll() : file.read(maxBytes + 1);
  if (file.error() != QFileDevice::NoError) throw EFileReadError(path, file.errorString().toLower());
  const bool more = maxBytes >= 0 && data.size() > maxBytes;
  if (more) data.truncate(maxBytes);
  if (longer) *longer = more;
  return data;
}

bool TFileStamp::operator==(const TFileStamp& other) const {
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  return device == other.device && inode == other.inode && size == other.size && same(modified, other.modified) &&
         same(changed, other.changed);
}

std::optional<TFileStamp> FileStamp(const QString& path) {
  struct stat info{};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  // The change time is kept too, as it moves even when a program sets the modification time back
  // after writing.
  return TFileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

}  // namespace kw::files
