#include "platform/files/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::files {
namespace {

constexpr mode_t kFolderMode = 0700;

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

// A folder of ours that no one else may enter: nothing in it can be reached by other users.
bool IsPrivate(const QString& folder) {
  struct stat st{};
  return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 07777) == kFolderMode;
}

}  // namespace

bool KeepPrivate(const QString& folder, bool everyFile) {
  if (!QDir(folder).exists() && ::mkdir(QFile::encodeName(folder).constData(), kFolderMode) != 0 &&
      !QDir().mkpath(folder))
    return false;
  // The files are walked only while the folder is open to others: a folder holding years of mail
  // is not listed at every start. The folder is closed last, so a walk cut short is done again.
  if (!everyFile && IsPrivate(folder)) return true;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted))
    Tighten(dir.filePath(name), S_IFREG, 0600);
  Tighten(folder, S_IFDIR, kFolderMode);
  return true;
}

}  // namespace kw::files
