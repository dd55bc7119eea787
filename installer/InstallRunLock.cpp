#include "installer/InstallRunLock.h"

#include "installer/cmp_TTranslator.h"
#include "installer/routines_Strings.h"
#include "platform/files/OwnFolders.h"
#include "platform/files/PrivateFolder.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::installer {

TInstallRunLock::~TInstallRunLock() {
  // Removed while held: whoever opened it meanwhile finds it gone once he holds it, and takes anew.
  ::unlink(QFile::encodeName(path_).constData());
  ::close(fd_);
}

QString TInstallRunLock::LockFile(const QString& productName) {
  return registry::OwnRootFolder(registry::RootKey::LocalMachine) + QStringLiteral("/kwinstall-") +
         MakeValidFileName(productName.trimmed().toLower()) + QStringLiteral(".lock");
}

std::unique_ptr<TInstallRunLock> TInstallRunLock::Acquire(const QString& productName) {
  const QString path = LockFile(productName);
  // The user's registry folder is his alone, as the registry keeps it.
  if (const QString folder = QFileInfo(path).path(); folder == registry::RegistryFolder())
    files::KeepPrivate(folder);
  else
    files::MakeFolders(folder, 0755);  // the system's, which every user reads
  const QByteArray name = QFile::encodeName(path);
  for (;;) {
    // Never inherited by the programs a run starts: the lock ends with this process. The holder's
    // alone: a user who could open the system's one could hold it and keep root's runs out.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
      throw IException(QStringLiteral("Cannot create the file %1: %2"), {path, QString::fromLocal8Bit(std::strerror(errno))});
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      throw IException(
          QStringLiteral("Setup of %1 is already running, or %1 is being removed. Wait until that has ended, then start again."),
          {productName.trimmed()});
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return std::unique_ptr<TInstallRunLock>(new TInstallRunLock(fd, path));
    ::close(fd);  // its last holder removed it after it was opened here
  }
}

}  // namespace kw::installer
