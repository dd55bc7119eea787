#include "platform/files/AtomicReplace.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace kw::files {

void WriteFileAtomically(const QString& path, const QByteArray& data) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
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
