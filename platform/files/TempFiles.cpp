#include "platform/files/TempFiles.h"

#include "platform/files/OwnFolders.h"
#include "platform/files/PrivateFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <unistd.h>

namespace kw::files {
namespace {

constexpr char kPrivateFolderPrefix[] = "kwoffice-";

QString ProcessTag() { return QString::number(::getpid()) + QLatin1Char('-'); }

// The random part of a name made here: MakeTempName's base 36 or mkdtemp's letters and digits.
constexpr int kMaxRandomLength = 8;

// The id of the process that made a file named exactly prefix + id + "-" + random + suffix, as
// MakeTempName and MakeWorkFolder make them, or 0 for any other name: a file of the user's whose
// name merely looks alike ("notes~12-1.part") is never taken for one of ours.
pid_t MakerOf(const QString& name, const QString& prefix, const QString& suffix) {
  if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() <= prefix.size() + suffix.size()) return 0;
  const QString middle = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
  const qsizetype dash = middle.indexOf(QLatin1Char('-'));
  if (dash <= 0 || middle.size() - dash - 1 < 1 || middle.size() - dash - 1 > kMaxRandomLength) return 0;
  for (qsizetype i = 0; i < middle.size(); ++i) {
    const char16_t c = middle[i].unicode();
    const bool digit = c >= u'0' && c <= u'9';
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (i < dash ? !digit : i > dash && !digit && !letter) return 0;
  }
  bool ok = false;
  const qint64 pid = middle.left(dash).toLongLong(&ok);
  return ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid_t(pid) : 0;
}

// A process that may still be at work on its files: any that exists, ours or not.
bool ProcessIsGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

bool IsOurs(const QString& path, mode_t type) {
  struct stat st{};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == type &&
         st.st_uid == ::geteuid();
}

// Overwrites a regular file's bytes with zeros and flushes them, so that removing it leaves no
// readable copy in the blocks it held.
void WipeFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    static const char zeros[65536] = {};
    for (off_t left = st.st_size; left > 0;) {
      const ssize_t n = ::write(fd, zeros, size_t(std::min<off_t>(left, sizeof zeros)));
      if (n <= 0 && errno != EINTR) break;
      if (n > 0) left -= n;
    }
    ::fsync(fd);
  }
  ::close(fd);
}

void WipeTree(const QString& folder) {
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink()) {
      QFile::remove(entry.filePath());
    } else if (entry.isDir()) {
      WipeTree(entry.filePath());
    } else {
      WipeFile(entry.filePath());
      QFile::remove(entry.filePath());
    }
  }
  QDir().rmdir(folder);
}

TWorkFolder MakePrivateFolder() {
  try {
    return MakeWorkFolder(QDir::tempPath(), QLatin1String(kPrivateFolderPrefix));
  } catch (const std::system_error& error) {
    throw std::runtime_error("cannot create a private temporary folder: " + error.code().message());
  }
}

struct TPrivateFolder {
  std::mutex mutex;
  QString path;
  pid_t owner = 0;
  std::optional<TWorkFolder> held;  // locked while the process lives
};

TPrivateFolder& Folder() {
  static TPrivateFolder folder;
  return folder;
}

void RemoveFolderAtExit() {
  TPrivateFolder& folder = Folder();
  if (folder.owner == ::getpid()) QDir(folder.path).removeRecursively();
}

}  // namespace

QString PrivateTempFolder() {
  TPrivateFolder& folder = Folder();
  const std::lock_guard lock(folder.mutex);
  // A forked child makes a folder of its own: the parent's goes when the parent ends.
  if (folder.owner != ::getpid()) {
    const bool first = folder.owner == 0;
    folder.held.emplace(MakePrivateFolder());
    folder.path = folder.held->Path();
    folder.owner = ::getpid();
    if (first) std::atexit(RemoveFolderAtExit);
  }
  return folder.path;
}

QString OwnWorkFolder() {
  const QString folder = OwnXdgFolder("XDG_CACHE_HOME", QStringLiteral("/.cache")) + QStringLiteral("/kwoffice");
  // The cache folder, or a link on the way to it, may lead into a folder another user controls:
  // looked at before anything is made there, and again once it is made.
  if (!ControlledByThisUser(folder))
    throw std::runtime_error("the folder " + folder.toStdString() + " is not this user's alone");
  if (!QDir().mkpath(QFileInfo(folder).path()) || !KeepPrivate(folder) || !ControlledByThisUser(folder))
    throw std::runtime_error("cannot create the folder " + folder.toStdString());
  return folder;
}

namespace {

// A name prefix + process id + "-" + random + suffix in `dir` that `make` took: it returns 0, or
// the errno of its failure (EEXIST: the name was taken, try another). Throws std::system_error.
template <class Make>
QString MakeTempName(const QString& dir, const QString& prefix, const QString& suffix, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = QDir(dir).filePath(
        prefix + ProcessTag() + QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36) +
        suffix);
    const int error = make(path);
    if (error == 0) return path;
    if (error != EEXIST)
      throw std::system_error(error, std::generic_category(), "cannot create a temporary file in " + dir.toStdString());
  }
  throw std::system_error(EEXIST, std::generic_category(), "cannot create a temporary file in " + dir.toStdString());
}

// The folder of the process's descriptors, by whose paths linkat names an anonymous file.
constexpr char kDescriptorFolder[] = "/proc/self/fd";

QByteArray DescriptorPath(int fd) { return QByteArray(kDescriptorFolder) + '/' + QByteArray::number(fd); }

}  // namespace

TNewTempFile OpenTempFile(const QString& prefix, const QString& suffix, const QString& folder, mode_t mode) {
  const QString dir = folder.isEmpty() ? PrivateTempFolder() : folder;
  int fd = -1;
  const QString path = MakeTempName(dir, prefix, suffix, [&](const QString& candidate) {
    fd = ::open(QFile::encodeName(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return fd >= 0 ? 0 : errno;
  });
  return {path, fd};
}

int OpenAnonymousFile(int folder, mode_t mode) {
  // Without /proc such a file could never be named.
  static const bool nameable = ::access(kDescriptorFolder, X_OK) == 0;
  if (!nameable) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

bool NameAnonymousFile(int fd, int folder, const QString& name) {
  return ::linkat(AT_FDCWD, DescriptorPath(fd).constData(), folder, QFile::encodeName(name).constData(),
                  AT_SYMLINK_FOLLOW) == 0;
}

QString NameAnonymousTempFile(int fd, const QString& prefix, const QString& suffix, const QString& folder) {
  return MakeTempName(folder, prefix, suffix,
                      [fd](const QString& candidate) { return NameAnonymousFile(fd, AT_FDCWD, candidate) ? 0 : errno; });
}

QString CreateTempFile(const QString& prefix, const QString& suffix, const QString& folder) {
  const TNewTempFile made = OpenTempFile(prefix, suffix, folder);
  ::close(made.fd);
  return made.path;
}

int RemoveStaleTempFiles(const QString& folder, const QString& prefix, const QString& suffix) {
  int removed = 0;
  // The names are told by MakerOf alone: a name filter would compile a pattern for every folder.
  for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System); it.hasNext();) {
    const QString path = it.next();
    const pid_t maker = MakerOf(it.fileName(), prefix, suffix);
    if (maker != 0 && ProcessIsGone(maker) && IsOurs(path, S_IFREG) && QFile::remove(path)) ++removed;
  }
  return removed;
}

void RemoveStaleTempFilesOnce(const QString& folder, const QString& prefix, const QString& suffix) {
  static std::mutex mutex;
  static QSet<QString> done;
  const QString key = QDir(folder).absolutePath() + QLatin1Char('/') + prefix + QLatin1Char('*') + suffix;
  {
    const std::lock_guard lock(mutex);
    if (done.contains(key)) return;
    done.insert(key);
  }
  RemoveStaleTempFiles(folder, prefix, suffix);
}

namespace {

// The folder open for its lock, or -1.
int OpenFolder(const QByteArray& path) { return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Unsupported: the file system takes no locks, where the process id alone tells.
enum class TLock { Taken, Held, Unsupported };

TLock TryLock(int fd) {
  int result;
  do result = ::flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result == 0) return TLock::Taken;
  return errno == EWOULDBLOCK ? TLock::Held : TLock::Unsupported;
}

// Still the folder at `path`: a sweep that took the lock first may have removed it.
bool StillNamed(int fd, const QByteArray& path) {
  struct stat held{}, named{};
  return ::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::lstat(path.constData(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

TWorkFolder::TWorkFolder(const QString& parent, const QString& prefix) {
  // Between mkdtemp and the lock a sweep elsewhere may take the folder for a dead process's.
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray templ = QFile::encodeName(parent + QLatin1Char('/') + prefix + ProcessTag() + QStringLiteral("XXXXXX"));
    if (!mkdtemp(templ.data())) throw std::system_error(errno, std::generic_category());
    const int fd = OpenFolder(templ);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      const int error = errno;
      ::rmdir(templ.constData());
      throw std::system_error(error, std::generic_category());
    }
    if (TryLock(fd) != TLock::Held && StillNamed(fd, templ)) {
      path_ = QFile::decodeName(templ);
      fd_ = fd;
      return;
    }
    ::close(fd);
  }
  throw std::system_error(EAGAIN, std::generic_category());
}

TWorkFolder::TWorkFolder(TWorkFolder&& other) noexcept
    : path_(std::exchange(other.path_, QString())), fd_(std::exchange(other.fd_, -1)) {}

TWorkFolder& TWorkFolder::operator=(TWorkFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::exchange(other.path_, QString());
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TWorkFolder::~TWorkFolder() {
  if (fd_ >= 0) ::close(fd_);
}

int RemoveStaleWorkFolders(const QString& parent, const QString& prefix) {
  int removed = 0;
  const QStringList names =
      QDir(parent).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QString& name : names) {
    const QString path = QDir(parent).filePath(name);
    const pid_t maker = MakerOf(name, prefix, {});
    if (maker == 0 || !ProcessIsGone(maker) || !IsOurs(path, S_IFDIR)) continue;
    // Held while wiped: the holder's lock says it is at work, whatever its process id says here.
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = OpenFolder(encoded);
    if (fd < 0) continue;
    if (TryLock(fd) != TLock::Held) {
      WipeTree(path);
      if (!QFileInfo::exists(path)) ++removed;
    }
    ::close(fd);
  }
  return removed;
}

int RemoveStalePrivateFolders() { return RemoveStaleWorkFolders(QDir::tempPath(), QLatin1String(kPrivateFolderPrefix)); }

TempFile::TempFile(const QString& prefix, const QString& suffix, const QString& folder)
    : path_(CreateTempFile(prefix, suffix, folder)) {}

TempFile::TempFile(QFile& output, const QString& prefix, const QString& suffix, const QString& folder) {
  const TNewTempFile made = OpenTempFile(prefix, suffix, folder);
  path_ = made.path;
  output.setFileName(path_);
  if (!output.open(made.fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(made.fd);
    QFile::remove(path_);
    throw std::runtime_error("cannot open the temporary file " + path_.toStdString());
  }
}

TempFile::TempFile(KeepOpen, const QString& prefix, const QString& suffix, const QString& folder) {
  const TNewTempFile made = OpenTempFile(prefix, suffix, folder);
  path_ = made.path;
  fd_ = made.fd;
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
