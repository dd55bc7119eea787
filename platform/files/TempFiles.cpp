#include "platform/files/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <unistd.h>

namespace kw::files {
namespace {

QString MakePrivateFolder() {
  QByteArray templ = (QDir::tempPath() + "/kwoffice-XXXXXX").toLocal8Bit();
  if (!mkdtemp(templ.data()))
    throw std::runtime_error("cannot create a private temporary folder: " + std::string(std::strerror(errno)));
  return QString::fromLocal8Bit(templ);
}

QString& FolderPath() {
  static QString path;
  return path;
}

void RemoveFolderAtExit() {
  if (!FolderPath().isEmpty()) QDir(FolderPath()).removeRecursively();
}

}  // namespace

QString PrivateTempFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    FolderPath() = MakePrivateFolder();
    std::atexit(RemoveFolderAtExit);
  });
  return FolderPath();
}

namespace {

// Creates the file and returns its path and its descriptor, open for writing.
std::pair<QString, int> OpenNewTempFile(const QString& prefix, const QString& suffix, const QString& folder) {
  const QString dir = folder.isEmpty() ? PrivateTempFolder() : folder;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = QDir(dir).filePath(
        prefix + QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36) + suffix);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return {path, fd};
    if (errno != EEXIST)
      throw std::runtime_error("cannot create a temporary file in " + dir.toStdString() + ": " + std::strerror(errno));
  }
  throw std::runtime_error("cannot create a temporary file in " + dir.toStdString());
}

}  // namespace

QString CreateTempFile(const QString& prefix, const QString& suffix, const QString& folder) {
  const auto [path, fd] = OpenNewTempFile(prefix, suffix, folder);
  ::close(fd);
  return path;
}

TempFile::TempFile(const QString& prefix, const QString& suffix, const QString& folder)
    : path_(CreateTempFile(prefix, suffix, folder)) {}

TempFile::TempFile(QFile& output, const QString& prefix, const QString& suffix, const QString& folder) {
  const auto [path, fd] = OpenNewTempFile(prefix, suffix, folder);
  path_ = path;
  output.setFileName(path_);
  if (!output.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    QFile::remove(path_);
    throw std::runtime_error("cannot open the temporary file " + path_.toStdString());
  }
}

TempFile::TempFile(KeepOpen, const QString& prefix, const QString& suffix, const QString& folder) {
  std::tie(path_, fd_) = OpenNewTempFile(prefix, suffix, folder);
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.isEmpty()) QFile::remove(path_);
}

bool TempFile::CloseHandle() {
  const int fd = std::exchange(fd_, -1);
  return fd < 0 || ::close(fd) == 0;
}

QString TempFile::Release() { return std::exchange(path_, QString()); }

}  // namespace kw::files
