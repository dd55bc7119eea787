#pragma once
// Temporary files made safely: each is created with O_EXCL (never an existing file or link) with
// mode 0600 inside a private folder (0700) that the process makes once and removes at exit.
// Names carry the id of the process that made them, so that a later run can tell the leftovers of
// a process that was killed from the files of one still at work, and remove them.

#include <QString>
#include <sys/types.h>

class QFile;

namespace kw::files {

// The process's private temporary folder, ending without "/". Throws std::runtime_error when it
// cannot be made.
QString PrivateTempFolder();

// The user's own folder (0700) for work files read back by name: in his cache folder, never in a
// temporary folder whose names another user may control. Throws std::runtime_error when it cannot
// be made or another user controls it or a folder above it.
QString OwnWorkFolder();

// Creates a new empty file named prefix + random + suffix in `folder` (default: the private folder)
// with O_EXCL, and returns its path. Throws std::runtime_error on failure.
QString CreateTempFile(const QString& prefix = QStringLiteral("kw"), const QString& suffix = QStringLiteral(".tmp"),
                       const QString& folder = {});

// A new file named prefix + process id + "-" + random + suffix in `folder` (default: the private
// folder), created with O_EXCL and `mode`, left open for reading and writing: the caller closes `fd`. Throws
// std::system_error (with the errno) when it cannot be made.
struct TNewTempFile {
  QString path;
  int fd = -1;
};
TNewTempFile OpenTempFile(const QString& prefix, const QString& suffix, const QString& folder = {},
                          mode_t mode = 0600);

// An anonymous file in the open folder `folder`, open for writing with `mode` (the umask applies):
// it has no name until NameAnonymousFile gives it one, and is gone when closed without one, so a
// process that is killed leaves nothing behind. -1 with errno where the file system or the system
// refuses it (EOPNOTSUPP, EISDIR, EINVAL) and on the errors of openat.
int OpenAnonymousFile(int folder, mode_t mode);
// Gives the anonymous file `fd` the name `name` in the open folder `folder` (AT_FDCWD: `name` is a
// path); false with errno (EEXIST: the name is taken).
bool NameAnonymousFile(int fd, int folder, const QString& name);
// Gives it a work name in `folder` as OpenTempFile makes them, and returns it. Throws
// std::system_error (with the errno) when it cannot.
QString NameAnonymousTempFile(int fd, const QString& prefix, const QString& suffix, const QString& folder);

// Removes the files in `folder` named by OpenTempFile/CreateTempFile with this prefix and suffix
// (exactly so: prefix, process id, "-", the random part, suffix) whose process is gone (our own
// files only; links and folders are left alone). Returns how many.
int RemoveStaleTempFiles(const QString& folder, const QString& prefix, const QString& suffix);

// The same, only the first time this process asks for the folder, prefix and suffix: a folder of
// many files (a mail folder) is not listed again for every file written into it.
void RemoveStaleTempFilesOnce(const QString& folder, const QString& prefix, const QString& suffix);

// A new folder (0700) named prefix + process id + "-" + random in `parent`, locked (flock on the
// folder) for as long as the object lives: a process id says nothing of a process in another pid
// namespace sharing the folder, or of one that reused the id, but the lock goes only with its
// holder (on a file system that takes no locks the process id alone tells). The folder itself
// stays; its user removes it. Throws std::system_error (with the errno) when it cannot be made.
class TWorkFolder {
 public:
  TWorkFolder(const QString& parent, const QString& prefix);
  TWorkFolder(TWorkFolder&& other) noexcept;
  TWorkFolder& operator=(TWorkFolder&& other) noexcept;
  ~TWorkFolder();
  const QString& Path() const { return path_; }

 private:
  QString path_;
  int fd_ = -1;
};
inline TWorkFolder MakeWorkFolder(const QString& parent, const QString& prefix) { return TWorkFolder(parent, prefix); }
// Wipes (overwrites with zeros) and removes the folders in `parent` that MakeWorkFolder made with
// this prefix for processes of ours that are gone (killed while at work: they may hold decrypted
// text) and whose lock no one holds. Returns how many.
int RemoveStaleWorkFolders(const QString& parent, const QString& prefix);
// The same for the private temporary folders.
int RemoveStalePrivateFolders();

// A temporary file removed when the object goes, unless Release() was called.
class TempFile {
 public:
  explicit TempFile(const QString& prefix = QStringLiteral("kw"), const QString& suffix = QStringLiteral(".tmp"),
                    const QString& folder = {});
  // The same, with `output` opened for writing on the very file that was made.
  TempFile(QFile& output, const QString& prefix, const QString& suffix, const QString& folder);
  // The same, with the file's descriptor kept open for writing: Handle() until CloseHandle().
  struct KeepOpen {};
  TempFile(KeepOpen, const QString& prefix, const QString& suffix, const QString& folder);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const QString& Path() const { return path_; }
  QString Release();
  int Handle() const { return fd_; }
  // Closes the descriptor; false (errno set) when the close reports a failed write.
  bool CloseHandle();

 private:
  QString path_;
  int fd_ = -1;
};

}  // namespace kw::files
