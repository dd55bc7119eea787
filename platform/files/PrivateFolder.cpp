#include "platform/files/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::files {
namespace {

constexpr mode_t kFolderMode = 0700;

// Sets the mode of a folder or plain file of ours, never through a link; `name` is taken in the
// folder `at` (AT_FDCWD: the working folder).
void Tighten(int at, const char* name, mode_t type, mode_t mode) {
  const int fd = ::openat(at, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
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

// Gives the plain files directly in `folder` mode 0600. Read entry by entry: a mail folder may hold
// years of messages, and a listing of them all would stay in the heap long after it is freed.
void TightenFiles(const QString& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()), ::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    // Devices, pipes and links are not opened at all; a file system that does not tell is asked.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    } else if (entry->d_type != DT_REG) {
      continue;
    }
    Tighten(::dirfd(dir.get()), entry->d_name, S_IFREG, 0600);
  }
}

}  // namespace

bool KeepPrivate(const QString& folder, bool everyFile) {
  if (!QDir(folder).exists() && ::mkdir(QFile::encodeName(folder).constData(), kFolderMode) != 0 &&
      !QDir().mkpath(folder))
    return false;
  // The files are walked only while the folder is open to others: a folder holding years of mail
  // is not listed at every start. The folder is closed last, so a walk cut short is done again.
  if (!everyFile && IsPrivate(folder)) return true;
  TightenFiles(folder);
  Tighten(AT_FDCWD, QFile::encodeName(folder).constData(), S_IFDIR, kFolderMode);
  return true;
}

}  // namespace kw::files
