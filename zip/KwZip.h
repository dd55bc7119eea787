#pragma once
// TKwZip: writes zip archives. Every operation is one pass that rebuilds the whole archive:
// entries that stay are copied byte for byte, new files are deflated (or stored) and, with a
// password, encrypted with the traditional zip encryption. An existing archive is rebuilt in a
// temporary file beside it and renamed over it only when the pass succeeded. A new archive can
// be split into numbered blocks or spanned over several disks.

#include "zip/KwDeflate.h"
#include "zip/KwUnZip.h"

#include <QFile>
#include <QStringList>
#include <functional>
#include <memory>

namespace kw::zip {

// The archive would break a limit of the zip format (4 GiB, 65535 entries).
class EZipTooLarge : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// Parts of a multi-part archive cannot be changed.
class EZipMultiPart : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

enum class TZipAction { zaUpdate, zaReplace, zaFreshen };

// The multi-part settings.
class TMultiZipInfo {
 public:
  int BlockSize = 1457600;       // limit of every block after the first (mmBlocks)
  int FirstBlockSize = 1457600;  // limit of the first block
  TMultiMode MultiMode = TMultiMode::mmNone;
  bool CheckDiskLabels = true;
  bool WriteDiskLabels = true;

  void Assign(const TMultiZipInfo& source) { *this = source; }
};

class TKwZip : public TKwUnZip {
 public:
  explicit TKwZip(QObject* owner = nullptr);
  ~TKwZip() override;

  // ---- published properties ----
  int PackLevel = 6;  // deflate level 1 to 9
  bool Recurse = false;
  bool Dispose = false;  // delete each zipped source file after a successful pass
  bool StorePaths() const { return storePaths_; }
  void SetStorePaths(bool value);  // False also clears RelativePaths and StoreVolumes
  bool RelativePaths() const { return relativePaths_; }
  void SetRelativePaths(bool value);  // True also sets StorePaths and Recurse
  bool StoreVolumes() const { return storeVolumes_; }
  void SetStoreVolumes(bool value);  // True also sets StorePaths
  TZipAction ZipAction = TZipAction::zaUpdate;
  TMultiZipInfo& MultiZipInfo() { return multiZipInfo_; }
  void SetMultiZipInfo(const TMultiZipInfo& value) { multiZipInfo_.Assign(value); }
  bool Store83Names = false;
  QString TempPath;  // folder for the data streams of multi-part output
  // Linux files have no archive attribute: every file counts as having it set.
  bool SkipIfArchiveBitNotSet = false;
  bool ResetArchiveBitOnZip = false;

  // ---- events ----
  std::function<void(QObject* sender, const QString& fName, TZipHeaderInfo& zipHeader, bool& skip)>
      OnStartZip;
  std::function<void(QObject* sender, int numFiles, qint64 totalBytes, TEndCentral& endCentralRecord,
                     bool& stopNow)>
      OnStartZipInfo;
  std::function<void(QObject* sender, const QString& fName, qint64 uncompressedSize,
                     qint64 compressedSize, qint64 currentZipSize)>
      OnEndZip;
  std::function<void(QObject* sender, const QString& fName, bool& skip)> OnDisposeFile;
  std::function<void(QObject* sender, const QString& fName, bool& skip)> OnDeleteEntry;
  std::function<void(QObject* sender, const QString& fName)> OnNoSuchFile;

  // The free bytes on the disk holding `path` (room of a spanned part); -1 when unknown.
  // Replaceable so that a folder can stand in for a small disk.
  std::function<qint64(const QString& path)> DiskFreeSpace;

  // ---- operations ----
  // After loading from a window description: hands the multi-part settings to the reader.
  void Loaded();
  // Puts the files of FilesList into the archive ZipName (creating or updating it); returns the
  // number of files taken in. A file that cannot be opened when its turn comes is left out; a
  // read error inside a file raises, and the old archive then stays.
  int Zip();
  // As Zip, but makes a new archive: a file named ZipName is replaced once the new archive is
  // whole, and stays as it was when the pass fails or is cancelled.
  int ZipNew();
  // Removes the entries FilesList names (full names as stored, compared with case, or wildcard
  // patterns); returns how many.
  int RemoveEntries();
  // Writes changed comments, when there are any.
  void SaveModifiedArchive();
  void SetZipName(const QString& value) override;

  bool GetCheckDiskLabels() const override { return multiZipInfo_.CheckDiskLabels; }
  void SetCheckDiskLabels(bool value) override;
  TMultiMode GetMultiMode() const override { return multiZipInfo_.MultiMode; }
  void SetMultiMode(TMultiMode value) override;

 private:
  class TPass;
  class TStreams;
  friend class TPass;
  friend class TStreams;

  int RunPass(bool removeMode, bool replaceArchive = false);
  void WritePendingComments();

  TMultiZipInfo multiZipInfo_;
  bool storePaths_ = false;
  bool relativePaths_ = false;
  bool storeVolumes_ = false;
  TDeflateTables deflateTables_;  // built on first use, kept for the component's life
};

}  // namespace kw::zip
