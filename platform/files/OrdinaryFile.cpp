#include "platform/files/OrdinaryFile.h"

#include "platform/files/AtomicReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kw::files {
namespace {

// As many links as the kernel follows in one path before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

QString ReasonOf(int error) {
  return error == ENOENT ? QStringLiteral("the file does not exist") : WriteFailureReason(error);
}

// `folder` with every link in it resolved; as it stands when it cannot be (it is gone).
QString RealFolder(const QString& folder) {
  char real[PATH_MAX];
  return ::realpath(QFile::encodeName(folder).constData(), real) ? QFile::decodeName(real) : folder;
}

}  // namespace

QString LinkChainEnd(const QString& path) {
  QString at = QFileInfo(path).absoluteFilePath();
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    const QByteArray name = QFile::encodeName(at);
    struct stat info{};
    if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(name.constData(), buffer, sizeof buffer);
    if (n < 0 || size_t(n) >= sizeof buffer) return at;
    // A relative link is read from the link's own folder, where that folder really is: a ".." in
    // it leads up from there, not from the name of a link to the folder.
    const QString named = QFile::decodeName(QByteArray(buffer, n));
    at = QDir::cleanPath(QDir(RealFolder(QFileInfo(at).absolutePath())).absoluteFilePath(named));
  }
  return {};
}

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
    const int error = errno;
    ::close(fd);
    const QString reason = NotOrdinaryFileReason(info);
    throw EFileReadError(path, reason.isEmpty() ? ReasonOf(error) : reason);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

QByteArray ReadOrdinaryFile(const QString& path) {
  const int fd = OpenOrdinaryFile(path);
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw EFileReadError(path, ReasonOf(EIO));
  }
  QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) throw EFileReadError(path, file.errorString().toLower());
  return data;
}

}  // namespace kw::files
