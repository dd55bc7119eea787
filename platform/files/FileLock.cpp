/*
 * Takes a flock on a file opened or created by path, and starts again until the locked descriptor
 * and the path lead to the same inode. When Open refuses the file, fd_ is back at -1 and the
 * constructor ends without a lock. The destructor closes the descriptor that is left, which drops
 * the lock.
 */
#include "platform/files/FileLock.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::files {

namespace {

// A lock taken on a file that was removed (and perhaps made anew) while this waited guards nothing.
bool StillAtPath(int fd, const QString& path) {
  struct stat held{}, now{};
  return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(path).constData(), &now) == 0 && held.st_dev == now.st_dev &&
         held.st_ino == now.st_ino;
}

}  // namespace

bool TFileLock::Open(const QString& path) {
  fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    problem_ = errno == ELOOP ? QStringLiteral("it is a link") : QString::fromLocal8Bit(std::strerror(errno)).toLower();
    return false;
  }
  struct stat st{};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem_ = QStringLiteral("it is not a plain file");
  } else if (st.st_uid != ::geteuid()) {
    problem_ = QStringLiteral("it belongs to another user");
  }
  if (problem_.isEmpty()) return true;
  ::close(fd_);
  fd_ = -1;
  return false;
}

TFileLock::TFileLock(const QString& path, TWait wait) {
  while (Open(path)) {
    int result;
    do {
      // With LOCK_NB a lock held elsewhere fails at once and leaves problem_ empty; a signal only
      // repeats the call.
      result = ::flock(fd_, wait == TWait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    held_ = result == 0;
    // Others would lock the new file at the path, so a lock on a replaced one is given up and the
    // path opened again.
    if (!held_ || StillAtPath(fd_, path)) return;
    ::close(fd_);
    fd_ = -1;
    held_ = false;
  }
}

TFileLock::~TFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kw::files
