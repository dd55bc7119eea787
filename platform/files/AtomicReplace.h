#pragma once
// Replacing a file whole: the new content goes to a new file beside the target, every write is
// checked, the file is flushed to disk and renamed over the target (and the folder flushed after),
// so readers see the old file or the new one, never a mix, even after a power cut. When anything
// fails the old file stays as it was and the error says what failed ("the disk is full").

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <sys/types.h>

#include "platform/files/FileError.h"

namespace kw::files {

// A file could not be written whole. what() is a sentence naming the file and the cause, e.g.
// `Cannot write "/home/a/letter.kwd": the disk is full.`; Reason() is the cause alone.
class EFileWriteError : public EFileError {
 public:
  EFileWriteError(const QString& path, const QString& reason);
};

// What a failed write or flush with this errno means to the user ("the disk is full").
QString WriteFailureReason(int error);

// Writes all of `data` to the open descriptor `fd` of the file `path`, going on after short
// writes. Throws EFileWriteError naming `path` when a write fails or stops short.
void WriteAll(int fd, QByteArrayView data, const QString& path);

// A file being written to replace `target` (or to become it when there is none yet). The content
// goes to a hidden work file beside the target (with a short name of its own), named so that a later replacement of the same
// target removes it when the process that made it is gone (see RemoveStaleTempFiles). Nothing
// changes at the target until Commit(); an object destroyed without a Commit() removes its work
// file. A chain of symbolic links at the target is followed: the file at its end is replaced, and
// keeps its owner, group and access rights. A target that is not an ordinary file (a folder,
// device, pipe or socket) is refused with EFileWriteError.
class TFileReplacement {
 public:
  // `newFileMode` is the mode a new target gets (the umask applies); an existing target keeps its
  // own. Throws EFileWriteError when the work file cannot be made.
  explicit TFileReplacement(const QString& target, mode_t newFileMode = 0666);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // Appends all of `data`, going on after short writes. Throws EFileWriteError naming the target.
  void Write(QByteArrayView data);
  // For writers that fill the work file by name: its path. Call Commit() when they are done.
  const QString& WorkPath() const { return workPath_; }
  // Flushes the work file to disk, renames it over the target and flushes the folder. Throws
  // EFileWriteError when the flush or the rename fails; the target is unchanged then.
  void Commit();

 private:
  QString target_;
  QString workPath_;
  int fd_ = -1;
};

// Writes `data` as the whole new content of `path` through a TFileReplacement.
void WriteFileAtomically(const QString& path, QByteArrayView data, mode_t newFileMode = 0666);

// Renames a finished file (in the same folder, written and closed by its writer) over `target`
// after flushing it to disk, then flushes the folder. A link at `target` is itself replaced (the
// installer's files are put in place by name); a caller that means the linked file passes
// LinkChainEnd(target). Throws EFileWriteError on failure and for a target that is not an ordinary
// file; the target is unchanged then.
void ReplaceFile(const QString& finished, const QString& target);

// Gives the finished file (written by a caller, not yet in place) the owner, group and access rights
// of the file it is to replace, when there is one (as far as the user may: only root gives a file
// away). Throws EFileWriteError when the access rights cannot be set.
void TakeOwnerAndMode(const QString& finished, const QString& replaced);

// Flushes a folder's entries (names made, renamed or removed in it) to disk; errors are ignored,
// as the files themselves are whole either way.
void SyncFolder(const QString& folder);

}  // namespace kw::files
