#include "platform/files/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::files {
namespace {

// Sets the mode of a folder or plain file of ours, never through a link.
void Tighten(const QString& path, mode_t type, mode_t mode) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == type && st.st_uid == ::geteuid() &&
      (st.st_mode & 07777) != mode)
    ::fchmod(fd, mode);
  ::close(fd);
}

}  // namespace

bool KeepPrivate(const QString& folder) {
  if (!QDir(folder).exists() && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && !QDir().mkpath(folder))
    return false;
  Tighten(folder, S_IFDIR, 0700);
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
    Tighten(QDir(folder).filePath(name), S_IFREG, 0600);
  return true;
}

}  // namespace kw::files
