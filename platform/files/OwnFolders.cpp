#include "platform/files/OwnFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::files {
namespace {

// Writable by a user other than this one: by all, or by a group other than his own (a user's
// private group, as with a umask of 002, is his alone).
bool OthersMayWrite(const struct stat& info) {
  return (info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && info.st_gid != ::getegid());
}

// No other user can put anything in the place of `path` or of a folder above it: each is his or
// root's, and a folder writable by others is sticky (as /tmp). Links are taken as they are.
bool SafeChain(QString path) {
  for (;;) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
    if (!S_ISLNK(info.st_mode) && OthersMayWrite(info) && !(info.st_mode & S_ISVTX)) return false;
    const QString up = QFileInfo(path).path();
    if (up == path) return true;
    path = up;
  }
}

}  // namespace

bool ControlledByThisUser(const QString& path) {
  if (!QDir::isAbsolutePath(path)) return false;
  QString p = QDir::cleanPath(path);
  struct stat info {};
  while (::lstat(QFile::encodeName(p).constData(), &info) != 0) {
    const QString up = QFileInfo(p).path();
    if (up == p) return false;
    p = up;
  }
  // The names as given, and where their links lead.
  const QString real = QFileInfo(p).canonicalFilePath();
  if (real.isEmpty() || !SafeChain(p) || (real != p && !SafeChain(real))) return false;
  // A folder others may write to (as /tmp) is no one's own: what is missing below it may be theirs
  // by the time it is made.
  return ::stat(QFile::encodeName(real).constData(), &info) == 0 && info.st_uid == ::geteuid() && !OthersMayWrite(info);
}

QString OwnHomeFolder() {
  const QString home = qEnvironmentVariable("HOME");
  if (QDir::isAbsolutePath(home) && ControlledByThisUser(home)) return QDir::cleanPath(home);
  if (const passwd* account = ::getpwuid(::geteuid()); account && account->pw_dir && *account->pw_dir)
    return QDir::cleanPath(QFile::decodeName(account->pw_dir));
  return QDir::cleanPath(QDir::homePath());
}

QString OwnXdgFolder(const char* variable, const QString& underHome) {
  const QString value = qEnvironmentVariable(variable);
  if (QDir::isAbsolutePath(value) && ControlledByThisUser(value)) return QDir::cleanPath(value);
  return OwnHomeFolder() + underHome;
}

QString OwnConfigHome() { return OwnXdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")); }

QString OwnDataHome() { return OwnXdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")); }

mode_t NewFileMode(bool program) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return (program ? 0777 : 0666) & ~mask;
}

bool MakeFolders(const QString& folder, mode_t mode) {
  QStringList missing;
  for (QString f = QDir::cleanPath(folder); !QFileInfo::exists(f);) {
    missing.prepend(f);
    const QString up = QFileInfo(f).path();
    if (up == f) break;
    f = up;
  }
  for (const QString& f : missing) {
    const QByteArray name = QFile::encodeName(f);
    if (::mkdir(name.constData(), mode) != 0) {
      if (!QFileInfo(f).isDir()) return false;
      continue;  // made by another meanwhile: it keeps its mode
    }
    // mkdir takes the umask off; the folder is new and ours, so this sets what was asked.
    ::chmod(name.constData(), mode);
  }
  return QFileInfo(folder).isDir();
}

bool SettleFolderMode(const QString& folder, mode_t mode) {
  if (!ControlledByThisUser(folder)) return false;
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // The folder opened is the one looked at: its owner is checked on it, not on the name.
  const bool settled = ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() &&
                       ((info.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0);
  ::close(fd);
  return settled;
}

}  // namespace kw::files
