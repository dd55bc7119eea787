#include "platform/files/AtomicReplace.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <stdexcept>
#include <unistd.h>

namespace kw::files {

void WriteFileAtomically(const QString& path, const QByteArray& data) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

namespace {

std::string ReasonOf(int error) { return error == ENOSPC || error == EDQUOT ? "disk full" : std::strerror(error); }

}  // namespace

void WriteAll(int fd, const QByteArray& data) {
  for (qsizetype done = 0; done < data.size();) {
    const ssize_t written = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error(ReasonOf(written < 0 ? errno : ENOSPC));
    done += written;
  }
}

void WriteFileWhole(const QString& path, const QByteArray& data) {
  const QByteArray target = QFile::encodeName(path);
  QByteArray temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw std::runtime_error(ReasonOf(errno));
  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temp.constData());
    throw std::runtime_error(ReasonOf(error));
  };
  struct stat old {};
  if (::stat(target.constData(), &old) == 0) {
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  try {
    WriteAll(fd, data);
  } catch (const std::runtime_error&) {
    ::close(fd);
    ::unlink(temp.constData());
    throw;
  }
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.constData());
    throw std::runtime_error(ReasonOf(error));
  }
  if (std::rename(temp.constData(), target.constData()) != 0) {
    const int error = errno;
    ::unlink(temp.constData());
    throw std::runtime_error(ReasonOf(error));
  }
}

void ReplaceFile(const QString& finished, const QString& target) {
  const QByteArray from = QFile::encodeName(finished);
  const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  if (std::rename(from.constData(), QFile::encodeName(target).constData()) != 0)
    throw std::runtime_error("cannot replace " + target.toStdString() + ": " + std::strerror(errno));
}

}  // namespace kw::files
