#pragma once
// Replacing a file whole: the new content goes to a new file beside the target, every write is
// checked, the file is flushed to disk and renamed over the target (and the folder flushed after),
// so readers see the old file or the new one, never a mix, even after a power cut. When anything
// fails the old file stays as it was and the error says what failed ("the disk is full").

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>
#include <sys/stat.h>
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

// The file a write to a name reaches. The system follows the links in the name, so its rules
// apply as for any program the user runs (a link another user planted in a shared sticky folder
// such as /tmp is not followed when fs.protected_symlinks is on); where it leads is then read
// from what was opened. The file stays open, so a replacement can make sure the name still leads
// to it. A name that leads nowhere yet (a new name, or a link to a missing file) names the file a
// write would make there.
class TWriteTarget {
 public:
  // Throws EFileWriteError naming `path` when the system refuses the name (a link it does not
  // follow, a loop, a missing folder) or when it leads to a folder, device, pipe or socket.
  explicit TWriteTarget(const QString& path, mode_t newFileMode = 0666);
  ~TWriteTarget();
  TWriteTarget(const TWriteTarget&) = delete;
  TWriteTarget& operator=(const TWriteTarget&) = delete;

  // The name as given, for messages.
  const QString& Name() const { return name_; }
  // Where the file is (or is to be), absolute and free of links.
  const QString& Path() const { return path_; }
  // False when there was no file at the name: a new file is made (at the end of a link to a
  // missing file, the system makes it empty at once; it is removed again unless Keep() is called).
  bool Existed() const { return existed_; }
  // The file's owner, group, mode and identity when it existed.
  const struct stat& Info() const { return info_; }
  // Throws EFileWriteError when Path() no longer names the file found as it was found (another
  // program put a file or a link there, or wrote the file in place, meanwhile), or names a file
  // where there was none.
  void CheckUnchanged() const;
  // The file at Path() is now the one written: an empty file made for a link stays.
  void Keep() { made_ = false; }
  // Lets go of the file found; CheckUnchanged still compares with it. A writer that holds many
  // targets until the end keeps no file open for each.
  void Close();

 private:
  // Closes the file; an empty file made for a link and not kept is removed.
  void Release();

  QString name_;
  QString path_;
  int fd_ = -1;
  struct stat info_{};
  bool existed_ = false;
  bool made_ = false;
  bool found_ = false;  // a file was found at the name (or made for a link): CheckUnchanged compares
};

// A file being written to replace `target` (or to become it when there is none yet). The content
// goes to a hidden work file beside the target (with a short name of its own), named so that a later replacement of the same
// target removes it when the process that made it is gone (see RemoveStaleTempFiles). Nothing
// changes at the target until Commit(); an object destroyed without a Commit() removes its work
// file. Links at the target are followed by the system (TWriteTarget): the file they lead to is
// replaced, and keeps its owner, group and access rights. A target the system refuses, or that is
// not an ordinary file (a folder, device, pipe or socket), is refused with EFileWriteError.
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
  // The work file is whole: flushes it to disk and closes it (and lets go of the target), so a
  // writer that puts many files in place at the end keeps none open meanwhile. Throws
  // EFileWriteError as Commit() does.
  void Close();
  // Flushes the work file to disk, renames it over the target and flushes the folder. Throws
  // EFileWriteError when the flush or the rename fails, or when the target's name no longer leads
  // to the file found at the start; the target is unchanged then.
  void Commit();
  // Commit(), keeping the file replaced (linked under a work name beside it, to be put back or
  // removed by the caller); returns that name, empty when there was none or it could not be kept.
  QString CommitKeepingReplaced();
  const TWriteTarget& Target() const { return target_; }
  // The work file's identity: the file a Commit() puts at the target.
  const struct stat& Written() const { return written_; }

 private:
  QString PutInPlace(bool keepReplaced);
  QString WorkName() const;
  void CloseWorkFile();
  void RemoveWorkFile();

  TWriteTarget target_;
  QString workPath_;
  int fd_ = -1;
  int folderFd_ = -1;  // the folder the work file was made in, until Close()
  struct stat written_{};
};

// Throws the EFileWriteError a TFileReplacement of `path` would meet at its start: the name is
// refused as TWriteTarget refuses it, or the folder takes no new file from this user. Nothing is
// left behind; a chooser asks this before it closes.
void CheckReplaceable(const QString& path);

// Puts `files` in place as one, in their order: the file each replaces is kept under a hidden
// work name until all are in, and when one fails (Commit's EFileWriteError, passed on) those
// already in are taken back and the kept files put back. A file that cannot be kept (a file system
// without hard links) is replaced as by Commit() alone.
void CommitAll(const std::vector<TFileReplacement*>& files);

// Writes `data` as the whole new content of `path` through a TFileReplacement.
void WriteFileAtomically(const QString& path, QByteArrayView data, mode_t newFileMode = 0666);

// Renames a finished file (in the same folder, written and closed by its writer) over `target`
// after flushing it to disk, then flushes the folder. A link at `target` is itself replaced (the
// installer's files are put in place by name); a caller that means the linked file writes through
// a TFileReplacement. Throws EFileWriteError on failure and for a target that is not an ordinary
// file; the target is unchanged then.
void ReplaceFile(const QString& finished, const QString& target);

// Flushes a folder's entries (names made, renamed or removed in it) to disk; errors are ignored,
// as the files themselves are whole either way.
void SyncFolder(const QString& folder);

}  // namespace kw::files
