#pragma once
// An advisory lock on a file, held while the object lives. The system drops it when the process
// ends, however it ends, so a lock is never left behind.

#include <QString>

namespace kw::files {

class TFileLock {
 public:
  enum class TWait { No, Yes };
  // Creates the file when missing (readable by its owner only). With TWait::No, Held() tells
  // whether the lock was free. A path that is a link, not a plain file or not the user's own is
  // never locked: Problem() then says why, as no lock on it could be trusted.
  TFileLock(const QString& path, TWait wait);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  bool Held() const { return held_; }
  // Empty when the file could be locked or is locked by another; else why it was refused.
  const QString& Problem() const { return problem_; }

 private:
  // Opens the path as a plain file of the user's; false (Problem() set) when it may not be locked.
  bool Open(const QString& path);

  int fd_ = -1;
  bool held_ = false;
  QString problem_;
};

}  // namespace kw::files
