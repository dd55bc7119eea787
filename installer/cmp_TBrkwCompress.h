#pragma once
// The installer's archive component: writes archives (one zlib stream per file), lists their
// headers, extracts files with an overwrite decision, splits an archive over disk files and copies
// plain files with the same decision. Long operations handle pending events after each block, so a
// Cancel button can set Abort.

#include "installer/BrkwFileHeaders.h"
#include "installer/types_Brackwell.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

namespace kw::installer {

enum TCompressionLevel { colNone, colFastest, colDefault, colMax };  // zlib levels 0, 1, -1, 9
enum TlzhCommand { lzcOverwrite, lzcOnlyAdd };

class TBrkwCompress;
using TNotifyEvent = std::function<void(TBrkwCompress& sender)>;
using TlzhFileStatsEvent = std::function<void(TBrkwCompress& sender, const TlzhFileStats& stats)>;
// The handler answers the folder in which disk `diskNumber` is now found (or is to be written).
using TlzhNewDiskEvent = std::function<void(TBrkwCompress& sender, int diskNumber, QString& path)>;

class TBrkwCompress {
 public:
  TBrkwCompress();
  virtual ~TBrkwCompress();
  TBrkwCompress(const TBrkwCompress&) = delete;
  TBrkwCompress& operator=(const TBrkwCompress&) = delete;

  // Adds every file of FilesToProcess to CompressedFile, anew or (append) behind its entries; `id`
  // becomes each new header's FileID. The count at the start names complete entries only, so an
  // archive left by a failure lists just the files written whole. Throws the EBrkwCompress family;
  // an abort ends quietly after OnAborted.
  void Compress(bool append, int id);
  // Extracts every stored name of FilesToProcess into ExtractDirectory.
  void Extract();
  // Copies CompressedFile (at Offset) as a split archive named `fileName` into `folder` and, through
  // OnNewDisk, the following disks.
  void SplitToDisks(const QString& folder, const QString& fileName);
  // Copies one plain file with the overwrite decision and status events.
  void CopyFile(const QString& source, const QString& dest);
  int FileCount();
  // Throws EBrkwCompress for an index outside the list.
  void GetFileStats(int index, TlzhFileStats& stats);
  // The header index carrying `id`, or -1 when the id lies outside 0 to 1999 or no header carries it.
  int IndexOfID(int id);
  // Calls OnFullDisk when assigned, else throws EbrcDiskFull.
  virtual void DiskFull();

  bool Abort = false;
  const QString& CompressedFile() const { return compressedFile_; }
  void SetCompressedFile(const QString& path);
  TCompressionLevel CompressionLevel = colMax;
  QString ExtractDirectory;
  const QStringList& FilesToProcess() const { return filesToProcess_; }
  void SetFilesToProcess(const QStringList& lines);
  qint64 Offset = 0;
  // SplitToDisks: the bytes a disk holds (0: as many as it takes), and those the first disk holds
  // already beside the archive.
  qint64 DiskCapacity = 0;
  qint64 FirstDiskUsed = 0;
  TOverwriteType Overwrite = owAlways;
  QString DestFileName;  // the name under which Extract writes the next file
  bool SkipFile = false; // a handler sets it to pass the current file over
  const TFileHeaders& Headers() const { return headers_; }

  TNotifyEvent OnAborted;
  TlzhFileStatsEvent OnAfterAdding;
  TlzhFileStatsEvent OnBeforeAdding;
  TlzhFileStatsEvent OnAfterExtracting;
  TlzhFileStatsEvent OnBeforeExtracting;
  TNotifyEvent OnFullDisk;
  TlzhNewDiskEvent OnNewDisk;
  TlzhFileStatsEvent OnReplace;
  TlzhFileStatsEvent OnStatus;
  // Just before a finished file is moved over `target` (extraction and copy), with `written` holding
  // it as it will stand there: a handler that records it here leaves no moment at which the file
  // stands in place unrecorded.
  std::function<void(TBrkwCompress& sender, const QString& written, const QString& target)> OnBeforePutInPlace;

 private:
  enum TOperation { opNone, opCompress, opExtract };

  void LoadHeaders();
  void EnsureHeaders();
  void AddStatus(qint64 sourcePosition, qint64 written);
  void CompressOne(TFileHeader& header, QFile& archive);
  void ExtractOne(const QString& line);
  void Inflate(QFile& target, const TFileHeader& header);
  void OpenDiskFile(int disk);
  QString RequestDiskFolder(int disk, const QString& folder);
  void CheckAbort();
  void StatsFromHeader(const TFileHeader& header);
  void Status();
  // Runs an operation with the component's exception rules: an abort calls OnAborted and ends
  // quietly; a handler's EAbort ends quietly; any other error sets Abort and passes on. `cleanup` runs on every path.
  void Guarded(const std::function<void()>& body, const std::function<void()>& cleanup);

  TOperation operation_ = opNone;
  int currentDisk_ = 0;
  TlzhFileStats stats_;
  bool headersLoaded_ = false;
  std::unique_ptr<QFile> sourceStream_;  // the archive or disk file being read
  QFile* destStream_ = nullptr;          // the file being written while compressing
  std::array<int, kIndexedIDs> idTable_{};
  QString compressedFile_;
  QStringList filesToProcess_;
  TFileHeaders headers_;
};

// The module's shared instance, used by the install files and the build.
TBrkwCompress& SharedCompressor();

// Removes the unfinished files (".kwx*.part") an extraction cut off left in `folder`; those an
// extraction still writes are held and stay.
void RemoveUnfinishedFiles(const QString& folder);

}  // namespace kw::installer
