#include "platform/files/AtomicReplace.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <unistd.h>

#include "platform/files/OrdinaryFile.h"
#include "platform/files/TempFiles.h"

namespace kw::files {
namespace {

// Work files are named ".kw~" + process id + "-" + random + ".part": short, so a target whose name
// is as long as the file system allows can still be written (older versions put the target's
// name in front; the stale ones are removed all the same).
QString WorkPrefix() { return QStringLiteral(".kw~"); }
QString WorkSuffix() { return QStringLiteral(".part"); }

void Fail(const QString& path, int error) { throw EFileWriteError(path, WriteFailureReason(error)); }

// The file a write to `path` really replaces: a chain of links is followed to its end.
QString ResolvedTarget(const QString& path) {
  QString end = LinkChainEnd(path);
  if (end.isEmpty()) Fail(path, ELOOP);
  return end;
}

void SyncDescriptor(int fd, const QString& path) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) Fail(path, errno);
  }
}

// A folder, device, pipe or socket at the target is never replaced by an ordinary file: writing is
// refused.
void RefuseSpecialTarget(const QString& target) {
  struct stat info{};
  if (::stat(QFile::encodeName(target).constData(), &info) != 0) return;
  if (const QString reason = NotOrdinaryFileReason(info); !reason.isEmpty()) throw EFileWriteError(target, reason);
}

// Gives the open file the owner, group and access rights of `old` (the mode last, as a change of
// owner clears the set-id bits). Only root may give a file away: another user keeps the group when
// he is in it. False with errno when the mode cannot be set.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
  if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
    (void)::fchown(fd, uid_t(-1), old.st_gid);
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

void Rename(const QString& from, const QString& to) {
  RefuseSpecialTarget(to);
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) Fail(to, errno);
  SyncFolder(QFileInfo(to).absolutePath());
}

}  // namespace

EFileWriteError::EFileWriteError(const QString& path, const QString& reason)
    : EFileError(QStringLiteral("Cannot write \"%1\": %2."), path, reason) {}

QString WriteFailureReason(int error) {
  switch (error) {
    case ENOSPC:
      return QStringLiteral("the disk is full");
    case EDQUOT:
      return QStringLiteral("the disk quota is used up");
    case EFBIG:
      return QStringLiteral("the file is larger than allowed");
    case EIO:
      return QStringLiteral("the disk reported an error");
    case EROFS:
      return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM:
      return QStringLiteral("access is denied");
    case ENOENT:
      return QStringLiteral("the folder does not exist");
    default:
      return QString::fromLocal8Bit(std::strerror(error)).toLower();
  }
}

void WriteAll(int fd, QByteArrayView data, const QString& path) {
  const char* at = data.data();
  for (qsizetype left = data.size(); left > 0;) {
    const ssize_t n = ::write(fd, at, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing at all means there is no room left.
    if (n <= 0) Fail(path, n < 0 ? errno : ENOSPC);
    at += n;
    left -= n;
  }
}

TFileReplacement::TFileReplacement(const QString& target, mode_t newFileMode) : target_(ResolvedTarget(target)) {
  RefuseSpecialTarget(target_);
  const QFileInfo info(target_);
  const QString folder = info.absolutePath();
  RemoveStaleTempFilesOnce(folder, QStringLiteral("."), WorkSuffix());
  struct stat old{};
  const bool exists = ::stat(QFile::encodeName(target_).constData(), &old) == 0;
  try {
    const TNewTempFile made = OpenTempFile(WorkPrefix(), WorkSuffix(), folder, exists ? 0600 : newFileMode);
    workPath_ = made.path;
    fd_ = made.fd;
  } catch (const std::system_error& e) {
    Fail(target_, e.code().value());
  }
  if (exists && !TakeOwnerAndMode(fd_, old)) {
    const int error = errno;
    ::close(std::exchange(fd_, -1));
    ::unlink(QFile::encodeName(std::exchange(workPath_, QString())).constData());
    Fail(target_, error);
  }
}

TFileReplacement::~TFileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!workPath_.isEmpty()) ::unlink(QFile::encodeName(workPath_).constData());
}

void TFileReplacement::Write(QByteArrayView data) { WriteAll(fd_, data, target_); }

void TFileReplacement::Commit() {
  SyncDescriptor(fd_, target_);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) Fail(target_, errno);
  Rename(workPath_, target_);
  workPath_.clear();
}

void WriteFileAtomically(const QString& path, QByteArrayView data, mode_t newFileMode) {
  TFileReplacement file(path, newFileMode);
  file.Write(data);
  file.Commit();
}

void ReplaceFile(const QString& finished, const QString& target) {
  const int fd = ::open(QFile::encodeName(finished).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(finished, errno);
  try {
    SyncDescriptor(fd, target);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  Rename(finished, target);
}

void TakeOwnerAndMode(const QString& finished, const QString& replaced) {
  struct stat old{};
  if (::stat(QFile::encodeName(replaced).constData(), &old) != 0) return;
  const int fd = ::open(QFile::encodeName(finished).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(finished, errno);
  const bool taken = TakeOwnerAndMode(fd, old);
  const int error = errno;
  ::close(fd);
  if (!taken) Fail(finished, error);
}

void SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace kw::files
