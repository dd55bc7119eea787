#include "zip/KwUnZipOutput.h"

#include "platform/files/AtomicReplace.h"
#include "platform/files/TempFiles.h"
#include "zip/KzLib.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::zip {

namespace {

const QString kWorkPrefix = QStringLiteral(".kwunzip-");
const QString kWorkSuffix = QStringLiteral(".part");

// File systems that have no anonymous files say so in one of these ways.
bool AnonymousFilesRefused(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace

void CannotWrite(const QString& name, int error) {
  // Worded as every other writer of the suite words it ("the disk is full").
  throw EInOutError(QStringLiteral("Cannot write \"%1\": %2.").arg(name, kw::files::WriteFailureReason(error)));
}

TOutputFolder::~TOutputFolder() {
  if (fd_ >= 0) ::close(fd_);
}

void TOutputFolder::Open(const QString& path) {
  if (fd_ >= 0 && path == path_) return;
  // A handle to walk from, no more: it needs no right to read the folder.
  const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) CannotWrite(path, errno);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = path;
}

TOutputFile::TOutputFile(const TOutputFolder& folder, const QString& name, const QString& target, mode_t mode,
                         mode_t umask, bool& anonymous)
    : folder_(folder), name_(name), target_(target) {
  if (anonymous) {
    fd_ = kw::files::OpenAnonymousFile(folder.Handle(), mode);
    if (fd_ < 0 && AnonymousFilesRefused(errno)) anonymous = false;
  }
  if (fd_ < 0) {
    try {
      const kw::files::TNewTempFile made = kw::files::OpenTempFile(kWorkPrefix, kWorkSuffix, folder.Path(), mode);
      workName_ = made.path;
      fd_ = made.fd;
    } catch (const std::system_error& error) {
      CannotWrite(target, error.code().value());
    }
  }
  // The mode is the entry's own, not the one the umask left.
  if ((mode & umask) != 0) ::fchmod(fd_, mode);
}

void TOutputFile::RemoveLeftovers(const QString& folder) {
  kw::files::RemoveStaleTempFilesOnce(folder, kWorkPrefix, kWorkSuffix);
}

TOutputFile::~TOutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!workName_.isEmpty()) QFile::remove(workName_);
}

bool TOutputFile::Link() {
  if (!kw::files::NameAnonymousFile(fd_, folder_.Handle(), name_)) {
    if (errno == EEXIST) return false;
    CannotWrite(target_, errno);
  }
  // A write the close reports as failed must not leave a damaged file under the name.
  if (::close(std::exchange(fd_, -1)) != 0) {
    const int error = errno;
    QFile::remove(target_);
    CannotWrite(target_, error);
  }
  return true;
}

QString TOutputFile::WorkFile() {
  if (workName_.isEmpty()) {
    try {
      workName_ = kw::files::NameAnonymousTempFile(fd_, kWorkPrefix, kWorkSuffix, folder_.Path());
    } catch (const std::system_error& error) {
      CannotWrite(target_, error.code().value());
    }
  }
  if (::close(std::exchange(fd_, -1)) != 0) CannotWrite(target_, errno);
  return std::exchange(workName_, QString());
}

}  // namespace kw::zip
