#pragma once
// File-related objects know the archive that holds their data and whether it lies on a network
// location; file containers (groups, directories, the engine installer and the root) hold install
// files and other containers, build their archive, install their children from it, and turn the
// progress of each file into file and total percentages.

#include "installer/cmp_TBrkwCompress.h"
#include "installer/cmp_TInstallContainer.h"
#include "installer/cmp_PathBases.h"

#include <QStringList>

namespace kw::installer {

class TCustomNetInstallLocation;

class IEFileRelated : public IException {
 public:
  using IException::IException;
};
class IEFileRel_NoNetLocation : public IEFileRelated {
 public:
  using IEFileRelated::IEFileRelated;
};
class IEFileContainer : public IException {
 public:
  using IException::IException;
};
class IEInstallGroup : public IException {
 public:
  using IException::IException;
};

class TFileStatusParameter : public TObject {
 public:
  int BytesDone = 0;
  int FilePercent = 0;
  QString FileName;
  TlzhFileStats CompressorStatus;
  int TotalBytesDone = 0;
  int TotalPercent = 0;
};

class TDiskParameter : public TObject {
 public:
  int DiskNumber = 0;
  QString Path;  // where the disk's archive is expected; handlers may change it
};

class TDownloadStatusParameter : public TObject {
 public:
  int Bytes = 0;
  QString FileName;
  int FileSize = 0;
  int TotalBytes = 0;
  int Percent = 0;
};

// `buffer` is the block just received by the object itself; null when a child's download is told.
using TDataReceivedEvent = std::function<void(TObject* sender, const QString& fileName, int bytes, int totalBytes,
                                              int fileSize, const QByteArray* buffer)>;
using TInstallFileStatusEvent =
    std::function<void(TCustomInstallFile* file, int filePercentDone, int totalPercentDone)>;
using TInstallFileNewDiskEvent = std::function<void(TCustomInstallFile* file, int newDisk, QString& path)>;
using TInstallFileNotifyEvent = std::function<void(TCustomInstallFile* file)>;

class TFileRelated : public TInstallObject {
 public:
  explicit TFileRelated(QObject* owner);

  QString LocalArchive;
  TlzhCommand AddToArchive = lzcOverwrite;
  bool InfoRead = false;
  TDataReceivedEvent OnDataReceived;

  const QString& ArchiveFile() const { return archiveFile_; }
  virtual void SetArchiveFile(const QString& value);
  TCustomPathSpecifier* ArchiveFileType() const { return archiveFileType_; }
  virtual void SetArchiveFileType(TCustomPathSpecifier* value);
  bool Net() const { return net_; }
  virtual void SetNet(bool value) { net_ = value; }
  TCustomNetInstallLocation* NetLocation() const { return netLocation_; }
  virtual void SetNetLocation(TCustomNetInstallLocation* value) { netLocation_ = value; }
  void SetContainer(TInstallContainer* value) override;
  void Loaded() override;
  // Stores both without the setters' checks (the compress swaps them for one child and back).
  void StoreArchiveSettings(TCustomPathSpecifier* type, const QString& archive);

  virtual void DoDataReceived(const QString& fileName, int bytes, int totalBytes, int fileSize, const QByteArray& buffer);
  // Downloads this object's network archive into LocalArchive (unless a local copy is known).
  virtual void DownloadArchive();
  virtual bool ArchiveDownloaded();
  virtual void SaveLocalFile(const QString& path);
  // The path of ArchiveFileType followed by ArchiveFile, without a trailing "/".
  virtual QString GetFullArchiveFile() const;

  // The object's own location, else its parent's or the root's.
  TCustomNetInstallLocation* EffectiveNetLocation() const;
  // Host and directory (made safe for a file name) of the network location, as the compress
  // lays out the network archives. Throws IEFileRel_NoNetLocation without a location.
  QString NetPath() const;
  // The archive recorded as downloaded under the run's bookkeeping key, when that file exists.
  QString LookupLocalArchive() const;

 protected:
  void Notification(TComponent* component) override;

 private:
  QString archiveFile_;
  TCustomPathSpecifier* archiveFileType_ = nullptr;
  bool net_ = true;
  TCustomNetInstallLocation* netLocation_ = nullptr;
};

// Compress options, tested as bits.
enum TCompressOption : uint8_t {
  coOnlyAddEverything = 1, coMirrorArchives = 2, coBuild = 4, coForceNetFilesLocal = 8, coForceFilesNet = 16,
  coIncludeAll = 32
};
using TCompressOptions = uint8_t;

class TpsFileContainer;

class TFileContainer : public TFileRelated {
 public:
  enum TActivity { acNone, acCompressing, acInstalling, acCopying };

  explicit TFileContainer(QObject* owner);
  ~TFileContainer() override;

  int TotalSize = 0;
  int DoneSize = 0;
  QString Description;
  TInstallFileStatusEvent OnStatus;
  TInstallFileNewDiskEvent OnNewDisk;
  TInstallFileNotifyEvent OnReplacing;
  TActivity Activity = acNone;
  bool FireAfterInstallObjects = true;
  TAfterInstallObjectsEvent OnAfterInstallObjects;
  TInstallContainerNotifyEvent OnBeforeInstallObjects;
  TpsFileContainer* PathSpecifier() const { return pathSpecifier_; }
  // A specifier loaded with the script takes the place of the one made at creation.
  void AdoptPathSpecifier(TpsFileContainer* specifier);

  int RegisteredType() const override { return rtFileContainer; }
  virtual bool HasPathSpecifier() const { return true; }
  virtual void DoNewDisk(TCustomInstallFile* file, TDiskParameter& disk);
  virtual void DoReplacing(TCustomInstallFile* file);
  virtual void DoStatus(TCustomInstallFile* file, TFileStatusParameter& status);
  virtual int GetSize(bool includeAll, bool recursive) const;
  // 1 compress with no options, 2 Process, 3 CopyFiles.
  virtual void Execute(int action);
  virtual void CopyFiles();
  virtual void FreeFiles();
  virtual void Compress(TCompressOptions options);
  virtual int GetCompressedSize(bool includeAll) const;
  virtual QString GetDownloadedArchivePath();
  int GetOwnSize(bool includeAll) const { return GetSize(includeAll, false); }
  int GetTotalSize(bool includeAll) const { return GetSize(includeAll, true); }
  virtual void ReadArchiveInfo();
  virtual void ReadSourceInfo();
  virtual bool NeedsDownload() const;
  void DoInformationEventControl(TInstallContainer* sender, int code, TObject* po) override;
  void Install() override;

  int FileCount() const;
  TCustomInstallFile* Files(int index) const;

 protected:
  void CreatePathSpecifier();
  // For containers that answer HasPathSpecifier False (the constructor cannot ask it).
  void DropPathSpecifier();
  // The archive of this container with the extension ".1".
  QString ContainerArchive() const;

 private:
  void HandleStatus(int code, TObject* po);
  void HandleNewDisk(TObject* po);
  void HandleSkipped(TObject* po);
  void CompressChild(TFileRelated& child, TCompressOptions options, const QString& archiveFolder);
  // Runs Compress, Install or CopyFiles: Activity is `activity` meanwhile, and none with call -996
  // sent at the end, also when the body throws.
  void RunActivity(TActivity activity, const std::function<void()>& body);
  template <typename T>
  void ForEachChild(const std::function<void(T&)>& action);
  // Reports `code` with this container to the parent.
  void ReportUp(int code);

  TpsFileContainer* pathSpecifier_ = nullptr;
};

// The specifier of one file container: its path is the container's destination.
class TpsFileContainer : public TCustomPathSpecifier {
 public:
  explicit TpsFileContainer(QObject* owner) : TCustomPathSpecifier(owner) {}
  TFileContainer* FileContainer() const { return container_; }
  void SetFileContainer(TFileContainer* container);
  void Validate(TComponent* obj) const override;
  QString GetDescription() const override;
  QString GetShortName() const override;
  QString GetPath(TComponent* obj) const override;

 protected:
  void Notification(TComponent* component) override;

 private:
  TFileContainer* container_ = nullptr;
};

struct TInstallGroupDialogOptions {
  bool AllowChangeDir = true;
  bool AllowExcludeInclude = true;
  QStringList Description;
  bool DisplayDirectory = true;
  QString SmallIcon;  // path of the group's icon, empty for none
};

class TCustomInstallGroup : public TFileContainer {
 public:
  explicit TCustomInstallGroup(QObject* owner) : TFileContainer(owner) {}
  int RegisteredType() const override { return rtGroup; }
  // Only the root or another group may hold a group; null becomes the root.
  void SetContainer(TInstallContainer* value) override;
  TInstallGroupDialogOptions DialogOptions;
};

class TInstallGroup : public TCustomInstallGroup {
 public:
  explicit TInstallGroup(QObject* owner) : TCustomInstallGroup(owner) {}
};

class TInstallDirectory : public TFileContainer {
 public:
  explicit TInstallDirectory(QObject* owner) : TFileContainer(owner) {}
  // Frees each install file whose source file does not exist.
  virtual void RemoveMissingFiles();
};

// True when `specifier` yields a complete archive path by itself.
bool IsArchiveSpecifier(const TCustomPathSpecifier* specifier);

}  // namespace kw::installer
