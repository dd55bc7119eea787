/*
 * Sets up a world-writable sticky folder, a link in it owned by another user, and the kernel
 * setting that governs following such links. Changing the setting and taking another user's ids
 * need root's rights; without them the functions return false.
 */
#include "tests/support/SharedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kw::test {

namespace {
constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
}

bool ProtectedSymlinksOn(QString& why) {
  QFile setting(kSetting);
  if (!setting.open(QIODevice::ReadOnly)) {
    why = QStringLiteral("cannot read %1").arg(kSetting);
    return false;
  }
  // Any value but "0" counts as on.
  if (setting.readAll().trimmed() != "0") return true;
  setting.close();
  if (!setting.open(QIODevice::WriteOnly) || setting.write("1\n") != 2) {
    why = QStringLiteral("fs.protected_symlinks is off and cannot be turned on: %1").arg(setting.errorString());
    return false;
  }
  setting.close();
  // Read back through a fresh open, so success rests on what the kernel now reports and not on the
  // write alone.
  if (!setting.open(QIODevice::ReadOnly) || setting.readAll().trimmed() != "1") {
    why = QStringLiteral("fs.protected_symlinks stays off");
    return false;
  }
  return true;
}

bool MakeSharedStickyFolder(const QString& folder, const QString& top) {
  if (!QDir().mkpath(folder)) return false;
  // A separate chmod, because the umask would take bits away from the mode at creation.
  if (::chmod(QFile::encodeName(folder).constData(), 01777) != 0) return false;
  const QString stop = QFileInfo(top).absoluteFilePath();
  // With folder /t/a/b and top /t this opens /t/a and then /t, where it stops. Existing mode bits
  // stay; just the search bits for group and others are added.
  for (QString at = QFileInfo(folder).absolutePath(); at.startsWith(stop); at = QFileInfo(at).absolutePath()) {
    struct stat info{};
    if (::stat(QFile::encodeName(at).constData(), &info) != 0) return false;
    if (::chmod(QFile::encodeName(at).constData(), (info.st_mode & 07777) | 0011) != 0) return false;
    if (at == stop) break;
  }
  return true;
}

bool PlantLinkAs(uid_t uid, const QString& target, const QString& link) {
  const QByteArray from = QFile::encodeName(target);
  const QByteArray at = QFile::encodeName(link);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // The user id goes last: once it is given up, the process may no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(2);
    ::_exit(::symlink(from.constData(), at.constData()) == 0 ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kw::test
