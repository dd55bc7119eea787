#include "utilities/SecureWipe.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kw::utilities {

namespace {

constexpr qint64 PieceSize = 64 * 1024;
// Progress and Cancel act per step, so that a cancelled pass stops within a kilobyte.
constexpr qint64 StepSize = 1024;

[[noreturn]] void Fail(const QString& path, const QString& what, int error) {
  throw ESecureWipe(QStringLiteral("%1: %2 (%3)").arg(path, what, QString::fromLocal8Bit(std::strerror(error))));
}

class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writes the whole buffer at `offset`.
void WriteAt(int fd, const QString& path, const unsigned char* bytes, qint64 count, qint64 offset) {
  qint64 done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd, bytes + done, size_t(count - done), off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(path, QStringLiteral("cannot overwrite the file"), n < 0 ? errno : EIO);
    done += n;
  }
}

// Fills the buffer from the system's random source in one call per piece: a generator call per byte
// made a wipe many times slower than the disk.
void FillRandom(const QString& path, unsigned char* buffer, qint64 count) {
  qint64 done = 0;
  while (done < count) {
    const ssize_t n = ::getrandom(buffer + done, size_t(count - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(path, QStringLiteral("cannot read the system's random source"), n < 0 ? errno : EIO);
    done += n;
  }
}

bool IsFile(int folder, const QByteArray& name, const struct stat& file) {
  struct stat now {};
  return ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == file.st_dev &&
         now.st_ino == file.st_ino;
}

// Renames within the folder opened at the start, so that a folder moved meanwhile changes nothing;
// the name must still hold the file opened, or another program's file would be wiped by name.
QByteArray MoveToHiddenName(int folder, const QString& path, const struct stat& file) {
  const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
  while (true) {
    const QByteArray hidden = QStringLiteral(".%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')).toLatin1();
    if (::renameat2(folder, name.constData(), folder, hidden.constData(), RENAME_NOREPLACE) == 0) {
      if (IsFile(folder, hidden, file)) return hidden;
      ::renameat2(folder, hidden.constData(), folder, name.constData(), RENAME_NOREPLACE);
      throw ESecureWipe(QStringLiteral("%1 changed while it was being opened; it was left alone.").arg(path));
    }
    if (errno != EEXIST) Fail(path, QStringLiteral("cannot rename the file; it was left alone"), errno);
  }
}

// A wipe that stops leaves the file under its own name.
void MoveBack(int folder, const QByteArray& hidden, const QString& path) {
  if (::renameat2(folder, hidden.constData(), folder, QFile::encodeName(QFileInfo(path).fileName()).constData(),
                  RENAME_NOREPLACE) != 0)
    Fail(path, QStringLiteral("the file was left as %1").arg(QFile::decodeName(hidden)), errno);
}

TWipeResult OverwriteFile(int fd, const QString& path, qint64 length, int passes, const TWipeProgress& progress) {
  std::vector<unsigned char> buffer(size_t(std::min(length, PieceSize)));
  for (int pass = 1; pass <= passes; ++pass) {
    for (qint64 written = 0; written < length;) {
      const qint64 count = std::min(PieceSize, length - written);
      FillRandom(path, buffer.data(), count);
      for (qint64 step = 0; step < count; step += StepSize) {
        const qint64 n = std::min(StepSize, count - step);
        WriteAt(fd, path, buffer.data() + step, n, written);
        written += n;
        // The bytes after the last whole kilobyte go without a report.
        if (n == StepSize && progress && !progress(pass, written)) {
          ::fdatasync(fd);
          return TWipeResult::Cancelled;
        }
      }
    }
    if (::fdatasync(fd) != 0) Fail(path, QStringLiteral("cannot write the file to the disk"), errno);
  }
  return TWipeResult::Deleted;
}

}  // namespace

TWipeResult WipeFile(const QString& path, int passes, const TWipeProgress& progress) {
  const QByteArray name = QFile::encodeName(path);
  struct stat before {};
  if (::lstat(name.constData(), &before) != 0) Fail(path, QStringLiteral("cannot find the file"), errno);
  if (S_ISLNK(before.st_mode))
    throw ESecureWipe(QStringLiteral("%1 is a symbolic link. Only regular files are wiped; the file it points to "
                                     "was left alone.").arg(path));
  if (S_ISDIR(before.st_mode)) throw ESecureWipe(QStringLiteral("%1 is a folder. Only regular files are wiped.").arg(path));
  if (!S_ISREG(before.st_mode)) throw ESecureWipe(QStringLiteral("%1 is not a regular file; it was left alone.").arg(path));

  // O_NOFOLLOW and the same inode: the name cannot be swapped for a link in between.
  TFd fd(::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Get() < 0) Fail(path, QStringLiteral("cannot open the file for writing"), errno);
  struct stat opened {};
  if (::fstat(fd.Get(), &opened) != 0) Fail(path, QStringLiteral("cannot read the file's size"), errno);
  if (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino || !S_ISREG(opened.st_mode))
    throw ESecureWipe(QStringLiteral("%1 changed while it was being opened; it was left alone.").arg(path));
  // Its other names would keep the overwritten bytes, and the wipe could not say it deleted the file.
  if (opened.st_nlink > 1)
    throw ESecureWipe(QStringLiteral("%1 has %2 other name(s) (hard links), which would keep the overwritten file; "
                                     "it was left alone.")
                          .arg(path, QString::number(opened.st_nlink - 1)));  // one pass: a name may hold "%2"

  const TFd folder(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) Fail(path, QStringLiteral("cannot open its folder"), errno);
  // Moved to a random name first, so that the old name does not stay in the folder's records and
  // a file that could not be removed afterwards is never overwritten.
  const QByteArray hidden = MoveToHiddenName(folder.Get(), path, opened);
  try {
    if (OverwriteFile(fd.Get(), path, opened.st_size, passes, progress) == TWipeResult::Cancelled) {
      MoveBack(folder.Get(), hidden, path);
      return TWipeResult::Cancelled;
    }
    if (::close(fd.Release()) != 0) Fail(path, QStringLiteral("cannot close the file"), errno);
  } catch (...) {
    MoveBack(folder.Get(), hidden, path);
    throw;
  }
  const QString hiddenPath = QFileInfo(path).absolutePath() + '/' + QFile::decodeName(hidden);
  if (!IsFile(folder.Get(), hidden, opened))
    throw ESecureWipe(QStringLiteral("%1 was replaced by another program while it was wiped; it was left alone.").arg(hiddenPath));
  if (::unlinkat(folder.Get(), hidden.constData(), 0) != 0) Fail(hiddenPath, QStringLiteral("cannot remove the file"), errno);
  return TWipeResult::Deleted;
}

}  // namespace kw::utilities
