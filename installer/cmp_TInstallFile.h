#pragma once
// One file of the distribution: at build time it reads the source's size, date and version and
// compresses it into its container's archive; at install time it reads them back from the archive,
// decides with the overwrite rule whether the destination is replaced, extracts the file (to a
// temporary sibling that is renamed over the old one), registers it as help or a shared library,
// and records itself for the uninstaller.

#include "installer/cmp_TFileContainer.h"

namespace kw::installer {

class IECustomInstallFile : public IException {
 public:
  using IException::IException;
};
class IEfcDuplicateFile : public IEFileContainer {
 public:
  using IEFileContainer::IEFileContainer;
};

enum TInstallFileType { iftNormal, iftJustADLL, iftApplicationSpecificDLL, iftVendorSharedDLL, iftSystemWideDLL };
enum TInstallFileState { ifsNone, ifsCompress, ifsInstall, ifsCopying };

inline constexpr int kUniqueIDs = 2000;

class TCustomInstallFile : public TFileRelated {
 public:
  explicit TCustomInstallFile(QObject* owner);
  ~TCustomInstallFile() override;
  // IncludeFromDir and FileName from `path`.
  static TCustomInstallFile* CreateFromFile(QObject* owner, const QString& path);
  static TCustomInstallFile* CreateInContainer(QObject* owner, TFileContainer* container, const QString& path);

  bool DestExisted = false;
  bool InUseDeferred = false;
  bool WillReplace = false;
  // This run's install wrote the file (it was neither kept by the overwrite decision nor skipped).
  bool Written = false;
  int CompressedSize = 0;
  uint8_t Compressed = 0;
  bool NetArchived = false;
  QString CompressedFileName;
  double FileDate = 0;
  int Size = 0;
  QString FileVersion;
  bool RegisterAsHelp = false;
  bool RunAfterInstall = false;
  bool UpdateDLLCounter = false;
  // A program: installed with the execute permission (the archive keeps no permissions).
  bool Executable = false;
  TOverwriteType OverwriteMode = owAlways;
  int UniqueID = 0;
  // 1 once a container's new-disk handler has served the current disk request.
  int Tag = 0;

  TInstallFileNotifyEvent OnAfterCompress, OnAfterCopy, OnAfterInstall, OnBeforeCompress, OnBeforeCopy,
      OnBeforeInstall, OnReplacing;
  TInstallFileStatusEvent OnStatus;
  TInstallFileNewDiskEvent OnNewDisk;

  int RegisteredType() const override { return rtInstallFile; }
  bool ActiveX() const { return activeX_; }
  virtual void SetActiveX(bool value);
  const QString& DestName() const { return destName_; }
  virtual void SetDestName(const QString& value);
  const QString& FileName() const { return fileName_; }
  virtual void SetFileName(const QString& value);
  TInstallFileType FileType() const { return fileType_; }
  virtual void SetFileType(TInstallFileType value);
  const QString& IncludeFromDir() const { return includeFromDir_; }
  virtual void SetIncludeFromDir(const QString& value);
  void SetDestDir(const QString& value) override;
  void SetDestDirType(TCustomPathSpecifier* value) override;
  void SetContainer(TInstallContainer* value) override;
  TInstallFileState State() const { return state_; }
  // Runs the state's work (compress, process, copy) and returns to ifsNone.
  void SetState(TInstallFileState value);
  // Reads the stored UniqueID of a streamed script over the constructor's choice.
  void SetUniqueID(int id);

  [[noreturn]] virtual void DoAborted();
  virtual void RegisterLibrary();
  virtual void RegisterExe();
  virtual void PrepareReplace();
  virtual void Compress();
  virtual void Copy();
  virtual void ReadInfoFromArchive();
  virtual void ReadInfoFromSource();
  virtual bool HasOLESelfRegister() const;
  virtual bool IncrementSharedDLLCount();
  void Install() override;
  void CompleteAfterReboot() override;
  void WriteUninstallInfo(const QString& key) override;
  QString GetFullArchiveFile() const override;
  void Loaded() override;

  // The uninstall record the file is listed under.
  virtual QString UninstallRecord() const;
  // This run's install recorded the file as it put it in place.
  bool FileRecorded() const { return fileRecorded_; }

  QString FullDestPath() const;
  QString SourcePath() const;
  void RegisterSelf();
  bool HasOwnArchive() const;

 private:
  // The properties whose setters all go through ApplyFileSettings.
  struct TFileSettings {
    TInstallContainer* container;
    QString includeFromDir;
    bool activeX;
    TInstallFileType fileType;
    TCustomPathSpecifier* destDirType;
    QString destName;
    QString destDir;
    QString fileName;
  };
  TFileSettings CurrentSettings() const;
  template <typename T>
  void ChangeSetting(T TFileSettings::*field, const T& value);
  void ApplyFileSettings(const TFileSettings& settings);
  void Extract(TBrkwCompress& compressor);
  // Runs a compress or copy step on the shared compressor: EAbort ends it quietly; the callbacks
  // are taken back, State returns to ifsNone and call -996 is sent on every path.
  void RunShared(TInstallFileState state, const std::function<void(TBrkwCompress&)>& body);
  void AfterInstallSteps();
  void ReadInfoFrom(const QString& archive);
  // The compressor's callbacks, set for one operation.
  void Attach(TBrkwCompress& compressor);
  void Detach(TBrkwCompress& compressor);
  // Asks for the disk unless a handler on the way up did; Cancel sets the asking compressor's Abort.
  void NewDiskHandler(TBrkwCompress& compressor, int diskNumber, QString& path);
  void StatusHandler(const TlzhFileStats& stats);
  // Records the file about to be put at `target` with the digest of `written`, its content.
  void RecordBeforePutInPlace(const QString& written, const QString& target);
  void Report(int code, TObject* po);

  bool activeX_ = false;
  QString destName_;
  QString fileName_;
  TInstallFileType fileType_ = iftNormal;
  QString includeFromDir_;
  TInstallFileState state_ = ifsNone;
  // This run's install raised the file's shared-library count.
  bool countRaised_ = false;
  bool fileRecorded_ = false;
};

class TInstallFile : public TCustomInstallFile {
 public:
  explicit TInstallFile(QObject* owner) : TCustomInstallFile(owner) {}
};

// Asks the user to confirm (OK) or cancel; the dialogs set it. Without it the answer is Cancel.
using TInstallConfirmation = std::function<bool(const QString& message)>;
extern TInstallConfirmation InstallConfirm;

// The uninstall records below an installation's key (local machine, own layer, strings):
// "Files" (then "Files1", ...) hold "File<n>" = a file or link this run wrote and "Digest<n>" = the
// SHA-256 of what it wrote; "Uninstaller" holds the uninstaller program alike; "Uses" holds
// "File<n>" = a shared file whose use count the product raised, once per product. The uninstaller
// deletes a file only while its content still has the recorded digest.
inline const QString kFilesRecord = QStringLiteral("Files");
inline const QString kUninstallerRecord = QStringLiteral("Uninstaller");
inline const QString kUsesRecord = QStringLiteral("Uses");
// Every file and link record goes through here: `path` is recorded under `subkey` with the digest
// of its content only when this run wrote it and it is a file now; else nothing is recorded.
void RecordUninstallFile(const QString& key, const QString& path, bool writtenThisRun, const QString& subkey = kFilesRecord);
// Records `path` under `subkey` with `digest`, the digest of what is (or is about to be) there.
void RecordWrittenFile(const QString& key, const QString& path, const QString& digest, const QString& subkey);
// The product holds one use of the shared file `path`: recorded unless it is already.
void RecordSharedUse(const QString& key, const QString& path);
bool HoldsSharedUse(const QString& key, const QString& path);
// The installation of `key` recorded `path` under "Files" and the file is still what it wrote there.
bool RecordedAsWritten(const QString& key, const QString& path);
// The SHA-256 (hex) of a file's content; empty when it is no readable file.
QString ContentDigest(const QString& path);
// The same for a folder the installation created, under "Folders".
void AppendUninstallFolder(const QString& key, const QString& path);
// Creates `folder` with its missing parents; each folder made is recorded for the uninstaller of the
// running installation. Throws IException when it cannot be made.
// The folders of `folder`'s path that do not exist yet, outermost first.
QStringList MissingFolders(const QString& folder);
void ForceDirectoriesRecorded(const QString& folder);

}  // namespace kw::installer
