#include "platform/files/FileLock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kw::files {

TFileLock::TFileLock(const QString& path, TWait wait)
    : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
  if (fd_ < 0) return;
  int result;
  do {
    result = ::flock(fd_, wait == TWait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  held_ = result == 0;
}

TFileLock::~TFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kw::files
