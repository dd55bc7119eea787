#include "platform/files/AtomicReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <unistd.h>

#include "platform/files/OrdinaryFile.h"
#include "platform/files/TempFiles.h"

namespace kw::files {
namespace {

// Work files are named ".kw~" + process id + "-" + random + ".part": short, so a target whose name
// is as long as the file system allows can still be written.
QString WorkPrefix() { return QStringLiteral(".kw~"); }
QString WorkSuffix() { return QStringLiteral(".part"); }

void Fail(const QString& path, int error) { throw EFileWriteError(path, WriteFailureReason(error)); }

void SyncDescriptor(int fd, const QString& path) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) Fail(path, errno);
  }
}

// A folder, device, pipe or socket at the target is never replaced by an ordinary file: writing is
// refused.
void RefuseSpecialTarget(const QString& target) {
  struct stat info{};
  if (::stat(QFile::encodeName(target).constData(), &info) != 0) return;
  if (const QString reason = NotOrdinaryFileReason(info); !reason.isEmpty()) throw EFileWriteError(target, reason);
}

// Gives the open file the owner, group and access rights of `old` (the mode last, as a change of
// owner clears the set-id bits). Only root may give a file away: another user keeps the group when
// he is in it. False with errno when the mode cannot be set.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
  if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
    (void)::fchown(fd, uid_t(-1), old.st_gid);
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

void Rename(const QString& from, const QString& to) {
  RefuseSpecialTarget(to);
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) Fail(to, errno);
  SyncFolder(QFileInfo(to).absolutePath());
}

}  // namespace

// ---- TWriteTarget

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Where an open descriptor's file is, as the system found it: links and ".." already followed.
QString OpenedPath(int fd) {
  char buffer[PATH_MAX];
  const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
  const ssize_t n = ::readlink(proc.constData(), buffer, sizeof buffer);
  if (n <= 0 || size_t(n) >= sizeof buffer) return {};
  return QFile::decodeName(QByteArray(buffer, n));
}

// Why the system refused to follow the name: a link in a sticky folder that others may write
// to, made by neither the user nor the folder's owner, is not followed (fs.protected_symlinks).
QString RefusalReason(const QString& path, int error) {
  struct stat link{};
  struct stat folder{};
  const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
  if (error == EACCES && ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode) &&
      ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) == 0 &&
      (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) && link.st_uid != ::geteuid() &&
      link.st_uid != folder.st_uid)
    return QStringLiteral("it is a link that another user made in a shared folder, and the system does not "
                          "follow it");
  if (error == ELOOP) return QStringLiteral("it is a chain of links that does not end");
  return WriteFailureReason(error);
}

}  // namespace

TWriteTarget::TWriteTarget(const QString& path, mode_t newFileMode) : name_(path) {
  const QByteArray name = QFile::encodeName(path);
  // O_PATH opens nothing: a pipe does not block, a device is not touched.
  fd_ = ::open(name.constData(), O_PATH | O_CLOEXEC);
  if (fd_ < 0 && errno == ENOENT) {
    struct stat link{};
    if (::lstat(name.constData(), &link) != 0) {
      // A new name: the work file is renamed to it; nothing to check before.
      path_ = QFileInfo(path).absoluteFilePath();
      if (!QFileInfo(QFileInfo(path_).absolutePath()).isDir()) throw EFileWriteError(path, RefusalReason(path, ENOENT));
      return;
    }
    // A link to a missing file: the system makes it where the link leads, if it follows the link.
    fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, newFileMode);
    made_ = fd_ >= 0;
  }
  if (fd_ < 0) throw EFileWriteError(path, RefusalReason(path, errno));
  QString reason;
  if (::fstat(fd_, &info_) != 0)
    reason = WriteFailureReason(errno);
  else
    reason = NotOrdinaryFileReason(info_);
  if (reason.isEmpty()) path_ = OpenedPath(fd_);
  if (reason.isEmpty() && path_.isEmpty()) reason = WriteFailureReason(errno);
  if (!reason.isEmpty()) {
    Release();
    throw EFileWriteError(path, reason);
  }
  existed_ = !made_;
  found_ = true;
}

TWriteTarget::~TWriteTarget() { Release(); }

void TWriteTarget::Release() {
  if (made_ && !path_.isEmpty()) {
    struct stat now{};
    if (::lstat(QFile::encodeName(path_).constData(), &now) == 0 && SameFile(now, info_) && now.st_size == 0)
      ::unlink(QFile::encodeName(path_).constData());
  }
  made_ = false;
  Close();
}

void TWriteTarget::Close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

void TWriteTarget::CheckUnchanged() const {
  struct stat now{};
  const bool there = ::lstat(QFile::encodeName(path_).constData(), &now) == 0;
  // A name that was free at the start: what another program made there meanwhile is its own.
  if (!found_ && there)
    throw EFileWriteError(name_, QStringLiteral("another program made a file there meanwhile; nothing was written"));
  if (!found_) return;
  if (!there || !SameFile(now, info_))
    throw EFileWriteError(name_, QStringLiteral("another program put a different file there meanwhile; nothing was "
                                                "written"));
  // The same file, written in place meanwhile.
  if (now.st_size != info_.st_size || !SameTime(now.st_mtim, info_.st_mtim) || !SameTime(now.st_ctim, info_.st_ctim))
    throw EFileWriteError(name_, QStringLiteral("another program changed it meanwhile; nothing was written"));
}

EFileWriteError::EFileWriteError(const QString& path, const QString& reason)
    : EFileError(QStringLiteral("Cannot write \"%1\": %2."), path, reason) {}

QString WriteFailureReason(int error) {
  switch (error) {
    case ENOSPC:
      return QStringLiteral("the disk is full");
    case EDQUOT:
      return QStringLiteral("the disk quota is used up");
    case EFBIG:
      return QStringLiteral("the file is larger than allowed");
    case EIO:
      return QStringLiteral("the disk reported an error");
    case EROFS:
      return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM:
      return QStringLiteral("access is denied");
    case ENOENT:
      return QStringLiteral("the folder does not exist");
    default:
      return QString::fromLocal8Bit(std::strerror(error)).toLower();
  }
}

void WriteAll(int fd, QByteArrayView data, const QString& path) {
  const char* at = data.data();
  for (qsizetype left = data.size(); left > 0;) {
    const ssize_t n = ::write(fd, at, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing at all means there is no room left.
    if (n <= 0) Fail(path, n < 0 ? errno : ENOSPC);
    at += n;
    left -= n;
  }
}

void CheckReplaceable(const QString& path) {
  const TWriteTarget target(path);
  const QString folder = QFileInfo(target.Path()).absolutePath();
  if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) throw EFileWriteError(path, WriteFailureReason(errno));
}

TFileReplacement::TFileReplacement(const QString& target, mode_t newFileMode) : target_(target, newFileMode) {
  const QString folder = QFileInfo(target_.Path()).absolutePath();
  RemoveStaleTempFilesOnce(folder, WorkPrefix(), WorkSuffix());
  const bool exists = target_.Existed();
  // The work file is removed in the folder it was made in, even when that folder has been moved
  // and its name now leads elsewhere.
  folderFd_ = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) Fail(target_.Path(), errno);
  try {
    const TNewTempFile made = OpenTempFile(WorkPrefix(), WorkSuffix(), folder, exists ? 0600 : newFileMode);
    workPath_ = made.path;
    fd_ = made.fd;
  } catch (const std::system_error& e) {
    Fail(target_.Path(), e.code().value());
  }
  struct stat inFolder{};
  if (::fstat(fd_, &written_) != 0 ||
      ::fstatat(folderFd_, QFile::encodeName(WorkName()).constData(), &inFolder, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(written_, inFolder)) {
    // The folder was swapped before the work file was made: it went where the name leads now.
    ::close(std::exchange(fd_, -1));
    ::unlink(QFile::encodeName(std::exchange(workPath_, QString())).constData());
    throw EFileWriteError(target_.Name(), QStringLiteral("another program moved its folder meanwhile; nothing was written"));
  }
  if (exists && !TakeOwnerAndMode(fd_, target_.Info())) {
    const int error = errno;
    ::close(std::exchange(fd_, -1));
    RemoveWorkFile();
    Fail(target_.Path(), error);
  }
}

TFileReplacement::~TFileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  RemoveWorkFile();
  if (folderFd_ >= 0) ::close(folderFd_);
}

QString TFileReplacement::WorkName() const { return QFileInfo(workPath_).fileName(); }

void TFileReplacement::RemoveWorkFile() {
  if (workPath_.isEmpty()) return;
  if (folderFd_ >= 0)
    ::unlinkat(folderFd_, QFile::encodeName(WorkName()).constData(), 0);
  else
    ::unlink(QFile::encodeName(workPath_).constData());
  workPath_.clear();
}

void TFileReplacement::Write(QByteArrayView data) { WriteAll(fd_, data, target_.Path()); }

void TFileReplacement::Close() {
  CloseWorkFile();
  // A writer that holds many replacements keeps no descriptor for each: the work file is then
  // removed by its name, should the replacement not be committed.
  if (folderFd_ >= 0) ::close(std::exchange(folderFd_, -1));
}

void TFileReplacement::CloseWorkFile() {
  target_.Close();
  if (fd_ < 0) return;
  SyncDescriptor(fd_, target_.Path());
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) Fail(target_.Path(), errno);
}

namespace {

// One file of a set put in place: the file it replaced, kept under a work name (empty when there
// was none or it could not be kept), and the file put there.
struct TPlacedFile {
  QString path;
  QString kept;
  struct stat replaced{};
  struct stat placed{};
};

// Whether `path` still names the very file `info` was taken of, not one another program put there.
bool StillThere(const QString& path, const struct stat& info) {
  struct stat now{};
  return ::lstat(QFile::encodeName(path).constData(), &now) == 0 && SameFile(now, info);
}

// Links the file found at the target under a work name beside it; empty when it cannot.
QString KeepReplaced(const TWriteTarget& target) {
  if (!target.Existed()) return {};
  const int fd = ::open(QFile::encodeName(target.Path()).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  QString kept;
  struct stat info{};
  if (::fstat(fd, &info) == 0 && SameFile(info, target.Info())) {
    try {
      kept = NameAnonymousTempFile(fd, WorkPrefix(), WorkSuffix(), QFileInfo(target.Path()).absolutePath());
    } catch (const std::system_error&) {
    }
  }
  ::close(fd);
  return kept;
}

// The files put in place go, last first, each only while it is still the one put there: a
// replaced one comes back while its work name still holds it, a new one is removed. What another
// program put at either name meanwhile is left as it is.
void TakeBack(const std::vector<TPlacedFile>& placed) {
  for (auto file = placed.rbegin(); file != placed.rend(); ++file) {
    const QByteArray path = QFile::encodeName(file->path);
    if (file->kept.isEmpty()) {
      if (StillThere(file->path, file->placed)) ::unlink(path.constData());
    } else if (StillThere(file->kept, file->replaced)) {
      // Never over a file another program put there; a name it freed takes the file back.
      struct stat now{};
      if (StillThere(file->path, file->placed) || (::lstat(path.constData(), &now) != 0 && errno == ENOENT))
        std::rename(QFile::encodeName(file->kept).constData(), path.constData());
    }
    SyncFolder(QFileInfo(file->path).absolutePath());
  }
}

}  // namespace

void TFileReplacement::Commit() { PutInPlace(false); }

QString TFileReplacement::CommitKeepingReplaced() { return PutInPlace(true); }

QString TFileReplacement::PutInPlace(bool keepReplaced) {
  CloseWorkFile();
  target_.CheckUnchanged();
  // After the check: the link changes the replaced file's change time.
  const QString kept = keepReplaced ? KeepReplaced(target_) : QString();
  try {
    Rename(workPath_, target_.Path());
  } catch (...) {
    if (!kept.isEmpty()) ::unlink(QFile::encodeName(kept).constData());
    throw;
  }
  workPath_.clear();
  target_.Keep();
  return kept;
}

void CommitAll(const std::vector<TFileReplacement*>& files) {
  const bool keep = files.size() > 1;  // one file alone has nothing to be put in place with
  std::vector<TPlacedFile> placed;
  try {
    for (TFileReplacement* file : files) {
      // Identities taken before, never of what is found there after.
      TPlacedFile next{file->Target().Path(), {}, file->Target().Info(), file->Written()};
      if (keep)
        next.kept = file->CommitKeepingReplaced();
      else
        file->Commit();
      placed.push_back(std::move(next));
    }
  } catch (...) {
    TakeBack(placed);
    throw;
  }
  for (const TPlacedFile& file : placed)
    if (!file.kept.isEmpty() && StillThere(file.kept, file.replaced)) ::unlink(QFile::encodeName(file.kept).constData());
}

void WriteFileAtomically(const QString& path, QByteArrayView data, mode_t newFileMode) {
  TFileReplacement file(path, newFileMode);
  file.Write(data);
  file.Commit();
}

void ReplaceFile(const QString& finished, const QString& target) {
  const int fd = ::open(QFile::encodeName(finished).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(finished, errno);
  try {
    SyncDescriptor(fd, target);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  Rename(finished, target);
}

void SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace kw::files
