#include "installer/InstallRunLock.h"

#include "installer/cmp_TTranslator.h"
#include "installer/routines_Strings.h"
#include "platform/files/PrivateFolder.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kw::installer {

TInstallRunLock::~TInstallRunLock() { ::close(fd_); }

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
    QDir().mkpath(folder);
  // Never inherited by the programs a run starts: the lock ends with this process.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    throw IException(QStringLiteral("Cannot create the file %1: %2"), {path, QString::fromLocal8Bit(std::strerror(errno))});
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    throw IException(
        QStringLiteral("Setup of %1 is already running, or %1 is being removed. Wait until that has ended, then start again."),
        {productName.trimmed()});
  }
  return std::unique_ptr<TInstallRunLock>(new TInstallRunLock(fd));
}

}  // namespace kw::installer
