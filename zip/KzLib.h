#pragma once
// File, date and path routines of the zip units, and the buffered file stream.

#include "zip/kzSStrm.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>
#include <QStringList>
#include <vector>
#include <cstdint>
#include <memory>

namespace kw::zip {

// A buffered file stream that owns its file.
class TLFNFileStream : public TS_BufferStream {
 public:
  // Opens `fileName` with `mode` (ReadOnly, or WriteOnly|Truncate to create); raises EFOpenError
  // "Cannot open file "name". reason" on failure.
  TLFNFileStream(const QString& fileName, QIODevice::OpenMode mode);
  ~TLFNFileStream() override;
  const QString& FileName() const { return fileName_; }
  // The file descriptor (to read or set the file's date).
  int FileHandle() const { return file_->handle(); }
  // Writes what waits in the buffer and raises EStreamError when the file took less.
  void Commit();

 private:
  QString fileName_;
  std::unique_ptr<QFile> file_;
};

void SlashesToForward(QString& text);
void SlashesToBack(QString& text);
inline QString RightStr(const QString& text, int n) { return text.right(n); }
inline QString LeftStr(const QString& text, int n) { return text.left(n); }
// True when the text holds any of * < > ? |
bool HasWildcards(const QString& text);
// min(part * 100 / full to the nearest integer (halves to even), 100); 0 when full is not above 0.
int CompressRate(int64_t full, int64_t part);
inline int PercentDone(int64_t done, int64_t total) { return CompressRate(total, done); }
// Clamps the fields of a DOS date and time (time low word, date high word) into range; a valid
// value comes back unchanged. The day is not checked against the month.
uint32_t RepairDosDateTime(uint32_t value);
// The DOS value as a date and time after the repair; invalid when it still does not convert.
QDateTime DosDateTimeToDateTime(uint32_t value);
// The file's modification time, after the DOS repair; now when it cannot be converted.
QDateTime FileDateTime(const QString& fileName);
// Creates the folder and its missing parents; false on failure.
bool ForceDirs(const QString& folder);
bool FileExists(const QString& name);
bool DirExists(const QString& name);
QString GetCurDir();
// Raises EInOutError when the folder cannot be made current.
void SetCurDir(const QString& folder);
// Copies in 2048-byte blocks; raises EInOutError on an input-output error.
void CopyFileBlocks(const QString& source, const QString& dest);
// A new empty file "KZT..." in the folder; raises EInOutError when it cannot be made.
QString TempFileNameIn(const QString& folder);
// Linux keeps no short (8.3) names: every component is its own short form.
inline QString ShortPathOf(const QString& path) { return path; }

// A file search whose folder may hold wildcards per level ("/data/a*/b?/"), optionally recursive
// below the last level (linked folders are not entered then). Depth first: a folder's files in
// name order, then its subfolders in name order; folders whose names begin with "." are skipped.
class TDirSearch {
 public:
  static constexpr int MaxLevels = 21;  // the start folder and 20 below it; deeper folders are not entered

  TDirSearch(const QString& folder, bool recurse, const QString& mask);
  // The full name of the next matching file; empty when the search is over.
  QString Next();
  // Called after every so many names looked at: a large tree takes long to walk.
  std::function<void()> OnStep;

 private:
  struct TSearchData {
    QString folder;  // ends in "/"
    QStringList entries;
    int index = 0;
  };
  void Enter(const QString& folder);

  std::vector<TSearchData> levels_;
  QString mask_;
  bool recurse_;
  QStringList folderPatterns_;
  int sinceStep_ = 0;
};

class EInOutError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

}  // namespace kw::zip
