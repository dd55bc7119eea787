#pragma once
// The file an entry is extracted to. For a name that is free it starts, where the file system
// allows, as an anonymous file in the target's folder that gets its name only once it is whole:
// no work name to rename, and an extraction that is killed leaves nothing behind. Elsewhere, and
// for a name that is taken, it is a work file beside the target that the caller renames over it.

#include <QString>
#include <sys/types.h>

namespace kw::zip {

// Throws EInOutError "Cannot write "name". reason".
[[noreturn]] void CannotWrite(const QString& name, int error);

// A folder files are extracted to, held open so that the files in it are made, looked at and
// named without walking its path again for each.
class TOutputFolder {
 public:
  TOutputFolder() = default;
  explicit TOutputFolder(const QString& path) { Open(path); }
  ~TOutputFolder();
  TOutputFolder(const TOutputFolder&) = delete;
  TOutputFolder& operator=(const TOutputFolder&) = delete;

  // Holds `path` (ending with "/"), unless it holds it already. Throws EInOutError naming the
  // folder when it cannot be opened.
  void Open(const QString& path);
  int Handle() const { return fd_; }
  const QString& Path() const { return path_; }

 private:
  QString path_;
  int fd_ = -1;
};

class TOutputFile {
 public:
  // Opens the file for `name` in `folder` (`target` is its path) with permission bits `mode`,
  // whatever the umask `umask`. `anonymous`: whether the name is free and an anonymous file may
  // serve; it becomes false when the file system refuses one, so that later files do not ask
  // again. Throws EInOutError naming the target when no file can be made.
  TOutputFile(const TOutputFolder& folder, const QString& name, const QString& target, mode_t mode, mode_t umask,
              bool& anonymous);
  // Closes the file; a work file not handed on is removed.
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Removes the work files that killed extractions left in `folder`, the first time this process
  // asks about it.
  static void RemoveLeftovers(const QString& folder);

  int Handle() const { return fd_; }
  bool Anonymous() const { return workName_.isEmpty(); }
  // Gives an anonymous file its name and closes it. False when the name was taken in the meantime
  // (the file stays open for WorkFile). Throws EInOutError naming the target when it cannot be
  // named, or when the close reports a failed write (the name is taken back then).
  bool Link();
  // Closes the file and hands on its work name (an anonymous file gets one now): the caller
  // renames or removes it. Throws EInOutError naming the target when the close reports a failed
  // write or no name can be given.
  QString WorkFile();

 private:
  const TOutputFolder& folder_;
  QString name_;
  QString target_;
  QString workName_;
  int fd_ = -1;
};

}  // namespace kw::zip
