/*
 * Takes one file through its life: compressed into an archive, copied, or extracted at its
 * destination, with registry records for the uninstall to go by. The setters meet in
 * ApplyFileSettings, which works out type, destination and overwrite mode together. Install
 * decides whether to replace the existing file, chooses archive and compressor, and hands over to
 * Extract, whose attached callbacks record the file before it is put in place. state_ tells those
 * callbacks and GetFullArchiveFile which job is running, so it must be set before the work and
 * cleared afterwards. The ID table and the shared compressor serve many files, so handlers must be
 * detached.
 */
#include "installer/cmp_TInstallFile.h"

#include "installer/FileDates.h"
#include "installer/cmp_TInstall.h"
#include "installer/cmp_TVersion.h"
#include "installer/exceptions_Brackwell.h"
#include "installer/routines_API.h"
#include "installer/routines_Registry.h"
#include "installer/routines_Strings.h"
#include "platform/core/Exception.h"
#include "platform/files/OwnFolders.h"

#include <algorithm>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <array>
#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kw::installer {
namespace {

// Which archive IDs are taken. `reset` notes that the first loaded file has already cleared the
// IDs handed out by constructors; see Loaded.
struct TUniqueIDTable {
  std::array<bool, kUniqueIDs> inUse{};
  bool reset = false;
};

TUniqueIDTable& UniqueIDs() {
  static TUniqueIDTable table;
  return table;
}

// Gives the last extension with its dot: "setup.tar.gz" yields ".GZ". A dot that belongs to a
// folder, as in "/app.d/readme", has a "/" after it and counts as no extension.
QString UpperExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 || name.indexOf(u'/', dot) >= 0 ? QString() : name.mid(dot).toUpper();
}

[[noreturn]] void BlankDestination(const QString& name) {
  throw IECustomInstallFile(
      QStringLiteral("Cannot compress,copy, or install the following file because it's destination directory is blank. File is :%1"),
      {name});
}

[[noreturn]] void BlankArchive(const QString& fileName) {
  throw IECustomInstallFile(
      QStringLiteral("Cannot either compress or decompress the following file because it's archive file property is blank. File is :%1"),
      {fileName});
}

// Compares the exact text, so two spellings of one path count as different archives.
bool SameArchive(const QString& a, const QString& b) { return a == b; }

// The first subkey of "<key>\<subkey>", "<key>\<subkey>1" ... that takes the entry gets
// "<prefix><n>" = text, each non-empty value of `beside` as "<its name><n>", and "Entries" = n.
void AppendUninstallEntry(const QString& key, const QString& subkey, const QString& prefix, const QString& text,
                          const std::vector<std::pair<QString, QString>>& beside = {}) {
  // Tries the plain subkey, then the suffixes 1 to 99. A subkey whose "Entries" is no number, or
  // that refuses a write, is passed over for the next one.
  for (int k = 0; k < 100; ++k) {
    const QString sub = key + u'\\' + subkey + (k == 0 ? QString() : QString::number(k));
    try {
      // A missing count reads as "0", so a new subkey starts with entry 1.
      const auto entries = TryStrToInt(ReadRegString(kOwnMachineRoot, sub, QStringLiteral("Entries"), QStringLiteral("0")));
      if (!entries) continue;
      const int n = *entries + 1;
      WriteRegString(kOwnMachineRoot, sub, prefix + QString::number(n), text);
      for (const auto& [name, value] : beside)
        if (!value.isEmpty()) WriteRegString(kOwnMachineRoot, sub, name + QString::number(n), value);
      // The count goes last. With "Entries" at 2 the values numbered 3 are written first and then
      // "Entries" becomes 3; a run cut off in between leaves a count of 2, and the next append
      // overwrites the half-written entry.
      WriteRegString(kOwnMachineRoot, sub, QStringLiteral("Entries"), QString::number(n));
      return;
    } catch (const EIRCannotWriteValue&) {
    }
  }
  throw EIRCannotWriteValue(QStringLiteral("Cannot install into registry. Key: %1 Ident: %2 Value %3").arg(key, subkey, text));
}

// Calls `visit` with the subkey and number of each record of `text`, in record order.
void ForEachRecordOf(const QString& key, const QString& subkey, const QString& prefix, const QString& text,
                     const std::function<void(const QString& sub, int n)>& visit) {
  for (int k = 0; k < 100; ++k) {
    const QString sub = key + u'\\' + subkey + (k == 0 ? QString() : QString::number(k));
    // The default here is empty, not "0" as when appending: a subkey without a count ends the
    // search instead of reading as an empty list.
    const auto entries = TryStrToInt(ReadRegString(kOwnMachineRoot, sub, QStringLiteral("Entries"), QString()));
    if (!entries) return;
    for (int n = 1; n <= *entries; ++n)
      if (ReadRegString(kOwnMachineRoot, sub, prefix + QString::number(n), {}) == text) visit(sub, n);
  }
}

bool UninstallEntryListed(const QString& key, const QString& subkey, const QString& prefix, const QString& text) {
  bool listed = false;
  ForEachRecordOf(key, subkey, prefix, text, [&](const QString&, int) { listed = true; });
  return listed;
}

}  // namespace

void RecordUninstallFile(const QString& key, const QString& path, bool writtenThisRun, const QString& subkey) {
  // A link is left out because its digest would be that of the file it points to, not of anything
  // written at this path.
  if (!writtenThisRun || QFileInfo(path).isSymLink()) return;
  RecordWrittenFile(key, path, ContentDigest(path), subkey);
}

// An empty digest means the content could not be read. No record is made then, as nothing could
// later show that the file is still the one written.
void RecordWrittenFile(const QString& key, const QString& path, const QString& digest, const QString& subkey) {
  if (!digest.isEmpty()) AppendUninstallEntry(key, subkey, QStringLiteral("File"), path, {{QStringLiteral("Digest"), digest}});
}

bool HoldsSharedUse(const QString& key, const QString& path) {
  return UninstallEntryListed(key, kUsesRecord, QStringLiteral("File"), path);
}

// Keeps at most one use per product key and path, so it can be called both when the count is
// raised and again from WriteUninstallInfo.
void RecordSharedUse(const QString& key, const QString& path) {
  if (!HoldsSharedUse(key, path)) AppendUninstallEntry(key, kUsesRecord, QStringLiteral("File"), path);
}

// True when the path still holds exactly what the installation last recorded for it; a file edited
// or replaced since then gives another digest and answers false.
bool RecordedAsWritten(const QString& key, const QString& path) {
  // The latest record of the path gives its digest, as for the uninstall.
  QString digest;
  // Records are visited in order, so the last one with a digest wins; a record without one leaves
  // the earlier digest standing.
  ForEachRecordOf(key, kFilesRecord, QStringLiteral("File"), path, [&](const QString& sub, int n) {
    if (const QString d = ReadRegString(kOwnMachineRoot, sub, QStringLiteral("Digest") + QString::number(n), {}); !d.isEmpty())
      digest = d;
  });
  return !digest.isEmpty() && !QFileInfo(path).isSymLink() && ContentDigest(path) == digest;
}

// The SHA-256 of the content as 64 hex digits, or an empty string for whatever is not a readable
// regular file. isFile is asked before opening because opening a pipe could block.
QString ContentDigest(const QString& path) {
  QFile file(path);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

void AppendUninstallFolder(const QString& key, const QString& path) {
  AppendUninstallEntry(key, QStringLiteral("Folders"), QStringLiteral("Folder"), path);
}

// Walks upward until a folder exists and puts each missing one in front, so parents precede their
// children: with only "/opt" present, "/opt/a/b" gives "/opt/a", "/opt/a/b".
QStringList MissingFolders(const QString& folder) {
  QStringList missing;
  for (QString f = QDir::cleanPath(folder); !f.isEmpty() && !QFileInfo::exists(f);) {
    missing.prepend(f);
    const QString up = QFileInfo(f).path();
    // At the top the parent is the folder itself, and the walk would not end without this check.
    if (up == f) break;
    f = up;
  }
  return missing;
}

namespace {

// A run by root gives the folders an earlier run of the installation made (the recorded ones from
// `folder` up) the mode new ones get: made under a stricter umask they keep every other user out.
void SettleRecordedFolders(TCustomInstall& root, const QString& key, const QString& folder) {
  // Another user's run leaves the modes as they are.
  if (::geteuid() != 0) return;
  for (QString f = folder; !root.SettledFolders.contains(f);) {
    // Noted before the record check, so a folder is looked up once per run whether or not it turns
    // out to be recorded.
    root.SettledFolders.insert(f);
    // The walk ends at the first folder without a record: that one was not made by the
    // installation, so its mode and those above it are left alone.
    if (!UninstallEntryListed(key, QStringLiteral("Folders"), QStringLiteral("Folder"), f)) return;
    files::SettleFolderMode(f, 0755);
    const QString up = QFileInfo(f).path();
    if (up == f) return;
    f = up;
  }
}

}  // namespace

void ForceDirectoriesRecorded(const QString& folder) {
  const QString clean = QDir::cleanPath(folder);
  // Has to be asked before mkpath, after which nothing is missing any more.
  const QStringList made = MissingFolders(clean);
  if (!QDir().mkpath(clean))
    throw IException(QStringLiteral("Cannot create the directory %1"), {clean});
  TCustomInstall* root = RootInstall();
  // Outside a run the folders are made but not recorded, as no installation is there to undo them.
  if (!root || !root->InstallRunning) return;
  const QString key = UninstallKey(root->Information.ProductName);
  // Comes before the new folders are recorded, so the walk meets only records that existed before
  // this call.
  SettleRecordedFolders(*root, key, clean);
  for (const QString& f : made) AppendUninstallFolder(key, f);
}

// Asks the user a question and returns the answer. While it is empty NewDiskHandler takes the
// answer as no and aborts.
TInstallConfirmation InstallConfirm;

// ---- TCustomInstallFile ----

TCustomInstallFile::TCustomInstallFile(QObject* owner) : TFileRelated(owner) {
  InstallWithContainer = true;
  SetNet(false);
  InstallFiles().push_back(this);
  TUniqueIDTable& table = UniqueIDs();
  // Takes the lowest free ID. When all are in use UniqueID keeps its initial value, and the file
  // shares that ID with another.
  for (int id = 0; id < kUniqueIDs; ++id)
    if (!table.inUse[size_t(id)]) {
      table.inUse[size_t(id)] = true;
      UniqueID = id;
      return;
    }
}

namespace {

// An ID is free again once no file but `leaving` holds it (files may share one).
void ReleaseUniqueID(int id, const TCustomInstallFile* leaving) {
  // IDs outside the table are never marked as used, so there is nothing to free.
  if (id < 0 || id >= kUniqueIDs) return;
  const auto holds = [&](const TCustomInstallFile* file) { return file != leaving && file->UniqueID == id; };
  if (std::none_of(InstallFiles().begin(), InstallFiles().end(), holds)) UniqueIDs().inUse[size_t(id)] = false;
}

}  // namespace

// The file is still in InstallFiles when its ID is released, which is why ReleaseUniqueID is told
// to leave it out. Taking it off the deferred list keeps the later retry from reaching a freed
// file.
TCustomInstallFile::~TCustomInstallFile() {
  ReleaseUniqueID(UniqueID, this);
  std::erase(InstallFiles(), this);
  std::erase(DeferredRegistrations(), this);
  Release();
}

// Splits the path between the two source properties: "/src/app/main.dll" becomes the folder
// "/src/app" and the name "main.dll". Outside loading, setting the name also makes "main.dll" the
// destination name.
TCustomInstallFile* TCustomInstallFile::CreateFromFile(QObject* owner, const QString& path) {
  auto* file = new TInstallFile(owner);
  const QFileInfo info(path);
  file->SetIncludeFromDir(RemoveBackslash(info.path()));
  file->SetFileName(info.fileName());
  return file;
}

TCustomInstallFile* TCustomInstallFile::CreateInContainer(QObject* owner, TFileContainer* container, const QString& path) {
  TCustomInstallFile* file = CreateFromFile(owner, path);
  // Attached last, so the duplicate check in ApplyFileSettings compares the finished source path
  // and not an empty one.
  file->SetContainer(container);
  return file;
}

// The new ID is stored before the old one is released. Setting the ID the file already has frees
// it for a moment, and the last line marks it again.
void TCustomInstallFile::SetUniqueID(int id) {
  const int old = UniqueID;
  UniqueID = id;
  ReleaseUniqueID(old, this);
  if (id >= 0 && id < kUniqueIDs) UniqueIDs().inUse[size_t(id)] = true;
}

void TCustomInstallFile::Loaded() {
  TFileRelated::Loaded();
  TUniqueIDTable& table = UniqueIDs();
  // Constructors hand out provisional IDs before the script's own values are read. If three files
  // took 0, 1, 2 and the script gives them 5, 7, 9, the first Loaded clears the table and the
  // three calls leave just 5, 7, 9 marked. Later loads add to the table without clearing it.
  if (!table.reset) {
    table.inUse.fill(false);
    table.reset = true;
  }
  if (UniqueID >= 0 && UniqueID < kUniqueIDs) table.inUse[size_t(UniqueID)] = true;
}

// The values are matched by position, here and in the structured binding of ApplyFileSettings, so
// the order must follow the fields of TFileSettings.
TCustomInstallFile::TFileSettings TCustomInstallFile::CurrentSettings() const {
  return {Container(), includeFromDir_, activeX_, fileType_, DestDirType(), destName_, DestDir(), fileName_};
}

// Puts one changed value into a snapshot of all the settings and applies the whole, so rules that
// link several properties run whichever setter was called. During loading the values are stored as
// they come, because rules run on a half-read file would overwrite what the script says. The calls
// qualified with TFileRelated avoid this class's overrides, which would lead straight back here.
template <typename T>
void TCustomInstallFile::ChangeSetting(T TFileSettings::*field, const T& value) {
  TFileSettings settings = CurrentSettings();
  settings.*field = value;
  if (!Loading()) return ApplyFileSettings(settings);
  // A streamed script only stores.
  TFileRelated::SetContainer(settings.container);
  TFileRelated::SetDestDirType(settings.destDirType);
  TFileRelated::SetDestDir(settings.destDir);
  includeFromDir_ = settings.includeFromDir;
  activeX_ = settings.activeX;
  fileType_ = settings.fileType;
  destName_ = settings.destName;
  fileName_ = settings.fileName;
}

void TCustomInstallFile::SetActiveX(bool value) { ChangeSetting(&TFileSettings::activeX, value); }
void TCustomInstallFile::SetDestName(const QString& value) { ChangeSetting(&TFileSettings::destName, value); }
void TCustomInstallFile::SetFileName(const QString& value) { ChangeSetting(&TFileSettings::fileName, value); }
void TCustomInstallFile::SetFileType(TInstallFileType value) { ChangeSetting(&TFileSettings::fileType, value); }
void TCustomInstallFile::SetIncludeFromDir(const QString& value) { ChangeSetting(&TFileSettings::includeFromDir, value); }
void TCustomInstallFile::SetDestDir(const QString& value) { ChangeSetting(&TFileSettings::destDir, value); }
void TCustomInstallFile::SetDestDirType(TCustomPathSpecifier* value) { ChangeSetting(&TFileSettings::destDirType, value); }
void TCustomInstallFile::SetContainer(TInstallContainer* value) { ChangeSetting(&TFileSettings::container, value); }

// Works out the linked settings in local variables first and stores them at the end. Both checks
// at the top throw before anything of this file has changed.
void TCustomInstallFile::ApplyFileSettings(const TFileSettings& settings) {
  const auto& [container, includeFromDir, activeX, fileType, destDirType, destName, destDir, fileName] = settings;
  if (container && !dynamic_cast<TFileContainer*>(container))
    throw IECustomInstallFile(
        QStringLiteral("The following TInstallFile component %1 requires the Container property to be a component descended from the TFileContainer component"),
        {Name()});
  const bool sourceChanges = fileName != fileName_ || includeFromDir != includeFromDir_;
  // Siblings need to be checked only when the file joins another container or its own source path
  // changes. The same source twice in one container is refused, since entries are also found by
  // source name.
  if (container && (container != Container() || sourceChanges)) {
    const QString path = AddBackslash(includeFromDir) + fileName;
    const auto* parent = static_cast<const TFileContainer*>(container);
    for (int i = 0; i < parent->FileCount(); ++i) {
      const TCustomInstallFile* other = parent->Files(i);
      if (other != this && AddBackslash(other->includeFromDir_) + other->fileName_ == path)
        throw IEfcDuplicateFile(QStringLiteral("There is already a file with the name :%1"), {path});
    }
  }
  QString newDestName = destName;
  bool newActiveX = activeX;
  TInstallFileType newFileType = fileType;
  // A new source name replaces the destination name too, even one set by hand; a blank source name
  // leaves it alone.
  if (fileName != fileName_ && !fileName.trimmed().isEmpty()) newDestName = fileName;
  const QString extension = UpperExtension(fileName);
  // Both flags follow the extension again on each change of source, so going from "guide.hlp" to
  // "guide.txt" clears RegisterAsHelp.
  if (sourceChanges) {
    RegisterAsHelp = extension == u".HLP" || extension == u".CNT";
    newActiveX = extension == u".OCX" || HasOLESelfRegister();
  }
  // Acts on the switch from off to on only, so a type chosen later for a file already marked
  // stays. Naming an ordinary file "ctl.ocx" turns the flag on, makes it iftSystemWideDLL, sets
  // owVersionDate, turns on the DLL counter and sends it to the TpsSystem folder with an empty
  // DestDir.
  if (newActiveX && !activeX_) newFileType = iftSystemWideDLL;
  // A new destination for a program or library carries consequences: two of the specifiers demand
  // the version and date comparison, and TpsSystem makes the file system-wide.
  if (destDirType != DestDirType() && extension.size() == 4 &&
      QStringLiteral(".DLL,.OCX,.BLL,.EXE").split(u',').contains(extension)) {
    if (dynamic_cast<TpsWindow*>(destDirType) || dynamic_cast<TpsBDEDLL*>(destDirType)) OverwriteMode = owVersionDate;
    if (dynamic_cast<TpsSystem*>(destDirType)) newFileType = iftSystemWideDLL;
  }
  QString newDestDir = destDir;
  TCustomPathSpecifier* newDestDirType = destDirType;
  // Runs on a change of type only, so an overwrite mode set afterwards is not undone here by the
  // next unrelated setter.
  if (newFileType != fileType_) {
    if (newFileType == iftJustADLL || newFileType == iftApplicationSpecificDLL) OverwriteMode = owVersionDate;
    if (newFileType == iftVendorSharedDLL || newFileType == iftSystemWideDLL) {
      UpdateDLLCounter = true;
      OverwriteMode = owVersionDate;
    }
  }
  TFileRelated::SetDestDirType(newDestDirType);
  if (container != Container()) TFileRelated::SetContainer(container);
  // These three types dictate the destination each time settings are applied, not just when the
  // type changes. Setting DestDir to "/x" on an iftSystemWideDLL file therefore still ends with an
  // empty DestDir.
  switch (newFileType) {
    case iftApplicationSpecificDLL:
      newDestDir = QStringLiteral("/System");
      TFileRelated::SetDestDirType(FindStandardSpecifier<TpsMainInstall>());
      break;
    case iftVendorSharedDLL:
      newDestDir = QStringLiteral("/System");
      TFileRelated::SetDestDirType(FindStandardSpecifier<TpsCommonFiles>());
      break;
    case iftSystemWideDLL:
      newDestDir.clear();
      TFileRelated::SetDestDirType(FindStandardSpecifier<TpsSystem>());
      break;
    default: break;
  }
  includeFromDir_ = includeFromDir;
  fileName_ = fileName;
  // Stored after the container and the specifier, so the folder worked out here is the one that
  // remains.
  TFileRelated::SetDestDir(newDestDir);
  destName_ = newDestName;
  fileType_ = newFileType;
  activeX_ = newActiveX;
}

QString TCustomInstallFile::FullDestPath() const { return GetFullDestDir() + u'/' + destName_; }

QString TCustomInstallFile::SourcePath() const { return AddBackslash(includeFromDir_) + fileName_; }

// A file that comes over the net, or whose overwrite mode compares version or date, has an archive
// to itself. Install then downloads that archive instead of the container's.
bool TCustomInstallFile::HasOwnArchive() const {
  return NetLocation() || OverwriteMode == owVersion || OverwriteMode == owDate || OverwriteMode == owVersionDate;
}

void TCustomInstallFile::RegisterSelf() {
  if (UpperExtension(fileName_) == u".EXE")
    RegisterExe();
  else
    RegisterLibrary();
}

// Our version records carry no self-registration entry.
bool TCustomInstallFile::HasOLESelfRegister() const { return false; }

void TCustomInstallFile::DoAborted() { throw EAIUserAbort(); }

// Information events go to the direct container; for a file without one they are dropped.
void TCustomInstallFile::Report(int code, TObject* po) {
  if (Container()) Container()->DoInformationEventControl(this, code, po);
}

// Assigning a state starts the matching job and returns when it is done, so the property reads
// ifsNone again afterwards.
void TCustomInstallFile::SetState(TInstallFileState value) {
  switch (value) {
    case ifsCompress: Compress(); break;
    case ifsInstall: Process(); break;
    case ifsCopying: Copy(); break;
    case ifsNone: break;
  }
  state_ = ifsNone;
}

// The handlers capture this file, while the shared compressor goes on to serve others. Detach has
// to follow on each way out, or a later job would report to the wrong file or to a freed one.
void TCustomInstallFile::Attach(TBrkwCompress& compressor) {
  compressor.OnAborted = [this](TBrkwCompress&) { DoAborted(); };
  compressor.OnNewDisk = [this](TBrkwCompress& sender, int disk, QString& path) { NewDiskHandler(sender, disk, path); };
  compressor.OnStatus = [this](TBrkwCompress&, const TlzhFileStats& stats) { StatusHandler(stats); };
  compressor.OnAfterExtracting = [this](TBrkwCompress&, const TlzhFileStats&) { Written = true; };
  compressor.OnBeforePutInPlace = [this](TBrkwCompress&, const QString& written, const QString& target) {
    RecordBeforePutInPlace(written, target);
  };
}

// The digest is taken from the new content at `written`, but the record names `target`, where it
// is about to go. Recording first means that a run cut off just after the replacement still leaves
// an entry. Copies and files with Uninstall off are not recorded, and fileRecorded_ keeps
// WriteUninstallInfo from adding a second entry.
void TCustomInstallFile::RecordBeforePutInPlace(const QString& written, const QString& target) {
  const TCustomInstall* root = RootInstall();
  if (state_ != ifsInstall || !root || !root->InstallRunning || !Uninstall) return;
  RecordWrittenFile(UninstallKey(root->Information.ProductName), target, ContentDigest(written), UninstallRecord());
  fileRecorded_ = true;
}

QString TCustomInstallFile::UninstallRecord() const { return kFilesRecord; }

void TCustomInstallFile::Detach(TBrkwCompress& compressor) {
  compressor.OnAborted = nullptr;
  compressor.OnNewDisk = nullptr;
  compressor.OnStatus = nullptr;
  compressor.OnAfterExtracting = nullptr;
  compressor.OnBeforePutInPlace = nullptr;
}

void TCustomInstallFile::NewDiskHandler(TBrkwCompress& compressor, int diskNumber, QString& path) {
  // Tag is how receivers answer: one that has dealt with the disk sets it to something other than
  // 0, and it is cleared again at the end.
  Tag = 0;
  TDiskParameter disk;
  disk.DiskNumber = diskNumber;
  // The archive's present folder is the suggestion; the handler and the receivers may put another
  // path in its place.
  disk.Path = RemoveBackslash(QFileInfo(GetFullArchiveFile()).path());
  if (OnNewDisk) OnNewDisk(this, diskNumber, disk.Path);
  TObjectList list{this, &disk};
  SendComponentCall(this, ccNewDisk, &list);
  Report(ieNewDisk, &list);
  // The user is asked only if there is no OnNewDisk handler and no receiver has set Tag. Without
  // InstallConfirm, or on a refusal, the compressor is told to abort.
  if (!OnNewDisk && Tag == 0) {
    // The table holds the wording with %d: translate first, then put the number in.
    const QString message =
        TranslateEnglishText(QStringLiteral("Please insert disk #%d")).replace(QStringLiteral("%d"), QString::number(diskNumber));
    compressor.Abort = !(InstallConfirm && InstallConfirm(message));
  }
  path = RemoveBackslash(disk.Path);
  // Points later archive lookups at the new disk's folder as well. If there is no such specifier,
  // the answer in `path` is still enough for the compressor.
  try {
    FindStandardSpecifier<TpsMainArchiveFile>()->CurrentFolder = path;
  } catch (const IEPathSpecifier&) {
  }
  Tag = 0;
}

// Passes one progress report on in three ways: to the file's own handler, to its children and up
// to the container. The status object and the list live on this stack frame, so receivers must not
// keep the pointers. state_ selects the event code, with installing as the fallback.
void TCustomInstallFile::StatusHandler(const TlzhFileStats& stats) {
  TFileStatusParameter status;
  status.BytesDone = stats.BytesDone;
  status.FilePercent = stats.FilePercentDone;
  status.TotalBytesDone = stats.TotalBytesDone;
  status.TotalPercent = stats.TotalPercentDone;
  status.FileName = fileName_;
  status.CompressorStatus = stats;
  if (OnStatus) OnStatus(this, status.FilePercent, status.TotalPercent);
  SendComponentCall(this, ccFileStatus, &status);
  TObjectList list{this, &status};
  const int code = state_ == ifsCompress ? ieCompressStatus : (state_ == ifsCopying ? ieCopyStatus : ieInstallStatus);
  Report(code, &list);
}

// ---- compress, copy ----

void TCustomInstallFile::RunShared(TInstallFileState state, const std::function<void(TBrkwCompress&)>& body) {
  // Common frame of Compress and Copy. An EAbort is swallowed, so a skipped file looks like a
  // normal return; other exceptions are passed on. In all three cases the handlers are detached,
  // state_ is cleared and the children receive ccDone.
  state_ = state;
  TBrkwCompress& compressor = SharedCompressor();
  const auto finish = [&] {
    Detach(compressor);
    state_ = ifsNone;
    SendComponentCall(this, ccDone, nullptr);
  };
  try {
    body(compressor);
  } catch (const kw::EAbort&) {
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TCustomInstallFile::Compress() {
  RunShared(ifsCompress, [this](TBrkwCompress& compressor) {
    if (OnBeforeCompress) OnBeforeCompress(this);
    Report(ieBeforeCompress, this);
    const QString archive = GetFullArchiveFile().trimmed();
    if (archive.isEmpty()) BlankArchive(fileName_);
    // Checked after the before events, so a handler can leave the file out by clearing Include.
    // RunShared swallows this exception, and no after event follows.
    if (!Include) throw kw::EAbort();
    QDir().mkpath(QFileInfo(archive).path());
    compressor.SetCompressedFile(archive);
    Attach(compressor);
    compressor.SetFilesToProcess({SourcePath()});
    // The entry is stored under UniqueID, which ReadInfoFrom uses to find it again.
    compressor.Compress(AddToArchive == lzcOnlyAdd, UniqueID);
    AppendCompressOrder(QStringLiteral("CompName: %1, File: %2").arg(Name(), fileName_));
    Compressed = 2;
    CompressedFileName = compressor.CompressedFile();
    if (OnAfterCompress) OnAfterCompress(this);
    Report(ieCompressed, this);
  });
}

void TCustomInstallFile::Copy() {
  RunShared(ifsCopying, [this](TBrkwCompress& compressor) {
    if (OnBeforeCopy) OnBeforeCopy(this);
    Report(ieBeforeCopy, this);
    if (!Include) throw kw::EAbort();
    // Checked before any folder is made, so an unset destination is reported by name instead of
    // ending up as a file in the root folder.
    if (GetFullDestDir().trimmed().isEmpty()) BlankDestination(Name());
    ForceDirectoriesRecorded(GetFullDestDir());
    Attach(compressor);
    compressor.Overwrite = OverwriteMode;
    compressor.CopyFile(SourcePath(), FullDestPath());
    if (OnAfterCopy) OnAfterCopy(this);
    Report(ieCopied, this);
  });
}

// ---- information ----

void TCustomInstallFile::ReadInfoFromSource() {
  QFile source(SourcePath());
  const auto date = FileDateOf(SourcePath());
  if (!source.open(QIODevice::ReadOnly) || !date)
    throw IECustomInstallFile(
        QStringLiteral("Could not open or find the following file when trying to read the Size, Date, and Version :%1"),
        {SourcePath()});
  FileDate = *date;
  // Size is an int, so larger files are capped: 3221225472 bytes are stored as 2147483647.
  Size = int(std::min<qint64>(source.size(), INT32_MAX));
  source.close();
  FileVersion = FileVersionOf(SourcePath()).left(kMaxFileVersionLength);
}

void TCustomInstallFile::ReadInfoFromArchive() {
  // During a run the information is read once; outside a run each call reads the archive again, as
  // it may have been rebuilt.
  if (IsInstalling() && InfoRead) return;
  const TDistributeType type = GetDistributeType();
  // Without net delivery the archive is at hand and is read directly. Otherwise the file's own
  // downloaded archive comes first, then the container's. If the container's has not been
  // downloaded yet, the method returns with InfoRead unchanged, so a later call can try again.
  if (type == dtTraditional || (type == dtTraditionalNet && !Net())) return ReadInfoFrom(GetFullArchiveFile());
  if (HasOwnArchive() && ArchiveDownloaded()) {
    if (LocalArchive.isEmpty()) LocalArchive = LookupLocalArchive();
    return ReadInfoFrom(LocalArchive);
  }
  if (auto* parent = dynamic_cast<TFileContainer*>(Container())) {
    if (parent->ArchiveDownloaded()) ReadInfoFrom(parent->GetDownloadedArchivePath());
    return;
  }
  throw IECustomInstallFile(
      QStringLiteral("%1 cannot perform ReadInfoFromArchive because either no container is assigned or the container is not TFileContainer"),
      {Name()});
}

void TCustomInstallFile::ReadInfoFrom(const QString& archive) {
  if (archive.trimmed().isEmpty()) BlankArchive(fileName_);
  const TCustomInstall* root = RootInstall();
  // The main archive is read through the shared compressor, which may already have it loaded;
  // other archives get a compressor of their own, so the shared one keeps its archive.
  const bool shared = root && SameArchive(archive, root->GetFullArchiveFile());
  TBrkwCompress own;
  TBrkwCompress& compressor = shared ? SharedCompressor() : own;
  if (compressor.CompressedFile() != archive) compressor.SetCompressedFile(archive);
  // If "a.txt" and "b.txt" both carry ID 0, looking up "b.txt" by ID can hit the entry of "a.txt".
  // The stored name differs, so the search by name then supplies the right index.
  int index = compressor.IndexOfID(UniqueID);
  // Beyond the indexed IDs files share ID 0: the name stored with the entry tells them apart.
  if (index < 0 || compressor.Headers().GetFileHeaders(index).FileName != SourcePath())
    if (const int named = compressor.Headers().IndexOfName(SourcePath()); named >= 0) index = named;
  TlzhFileStats stats;
  compressor.GetFileStats(index, stats);
  CompressedSize = stats.Header.CompressedSize;
  FileDate = stats.Header.FileDate;
  Size = stats.Header.FileSize;
  FileVersion = stats.Header.FileVersion.left(kMaxFileVersionLength);
  InfoRead = true;
}

// Downloaded archives count only while state_ is ifsInstall, which Extract sets before it asks. At
// other times the answer is the configured path, even if a download is there.
QString TCustomInstallFile::GetFullArchiveFile() const {
  const TDistributeType type = GetDistributeType();
  if (state_ == ifsInstall && (type == dtWeb || (type == dtTraditionalNet && Net()))) {
    auto* self = const_cast<TCustomInstallFile*>(this);
    if (HasOwnArchive() && self->ArchiveDownloaded())
      return LocalArchive.isEmpty() ? LookupLocalArchive() : LocalArchive;
    if (auto* parent = dynamic_cast<TFileContainer*>(Container()); parent && parent->ArchiveDownloaded())
      return parent->GetDownloadedArchivePath();
  }
  return TFileRelated::GetFullArchiveFile();
}

// ---- install ----

void TCustomInstallFile::Install() {
  // A cancelled run stops here, before any event of this file is sent. The flags below describe
  // one installation, so they are cleared in case the same object is installed again.
  EndRunIfCancelled();
  InUseDeferred = false;
  Written = false;
  countRaised_ = false;
  fileRecorded_ = false;
  try {
    Report(ieBeforeInstall, this);
    if (OnBeforeInstall) OnBeforeInstall(this);
  } catch (const kw::EAbort&) {
    // Returning normally lets ProcessSteps carry on, but with Written still false
    // WriteUninstallInfo records no file for it.
    Report(ieInstallSkipped, this);
    return;
  }
  if (GetFullDestDir().trimmed().isEmpty()) BlankDestination(Name());
  DestExisted = QFileInfo::exists(FullDestPath());
  // A missing destination is always installed; the decision compares with an existing file.
  const TFileDecision decision =
      DestExisted ? TVersionResource::IsFileNewer(FileVersion, FullDestPath(), OverwriteMode, FileDate) : fdNewer;
  // A comparison that failed counts as a reason to install, not as a reason to keep the old file.
  WillReplace = decision == fdFailed || decision == fdNewer;
  // Asked for a missing destination too, since that also counts as fdNewer. An EAbort from a
  // handler means the file is to be left as it is.
  if (WillReplace) {
    try {
      PrepareReplace();
    } catch (const kw::EAbort&) {
      WillReplace = false;
    }
  }
  // A file that is kept still goes through the after steps: permissions, help entry, DLL count and
  // registration apply to the copy already there, and its children are installed.
  if (!WillReplace) {
    Report(ieNotReplaced, this);
    AfterInstallSteps();
    if (OnAfterInstall) OnAfterInstall(this);
    Report(ieInstalled, this);
    InstallChildren();
    return;
  }
  const QString local = LookupLocalArchive();
  if (!local.isEmpty()) LocalArchive = local;
  const TDistributeType type = GetDistributeType();
  const TCustomInstall* root = RootInstall();
  bool useShared = false;
  // With net delivery the archive is fetched first: the file's own, or the container's unless an
  // earlier file has already fetched it. Extraction then uses a separate compressor.
  if (type != dtTraditional && (Net() || type == dtWeb)) {
    if (HasOwnArchive())
      DownloadArchive();
    else if (auto* parent = dynamic_cast<TFileContainer*>(Container()); parent && !parent->ArchiveDownloaded())
      parent->DownloadArchive();
  } else {
    // Files from the main archive share one compressor, so the archive need not be loaded anew for
    // each of them.
    useShared = root && SameArchive(GetFullArchiveFile(), root->GetFullArchiveFile());
  }
  if (useShared) return Extract(SharedCompressor());
  TBrkwCompress own;
  Extract(own);
}

void TCustomInstallFile::Extract(TBrkwCompress& compressor) {
  AppendInstallOrder(QStringLiteral("CompName: %1, File: %2").arg(Name(), fileName_));
  // Must be set before GetFullArchiveFile is asked, which otherwise ignores downloaded archives,
  // and before extraction, as RecordBeforePutInPlace does nothing in another state.
  state_ = ifsInstall;
  const auto detach = [&] {
    Detach(compressor);
    // A separate compressor ends with Install, so its abort is copied to the shared one, where it
    // outlasts this file.
    if (compressor.Abort) SharedCompressor().Abort = true;
  };
  try {
    // Makes the folder and records it before the file arrives, so the uninstall knows of a new
    // folder even if the extraction fails.
    ForceDirectoriesRecorded(GetFullDestDir());
    RemoveUnfinishedFiles(GetFullDestDir());
    const QString archive = GetFullArchiveFile().trimmed();
    if (archive.isEmpty()) BlankArchive(fileName_);
    if (compressor.CompressedFile() != archive) compressor.SetCompressedFile(archive);
    compressor.ExtractDirectory = GetFullDestDir();
    compressor.DestFileName = destName_;
    compressor.Overwrite = OverwriteMode;
    Attach(compressor);
    compressor.SetFilesToProcess({SourcePath()});
    compressor.Extract();
    // An abort may be signalled by the flag alone, without an exception. Raising it here keeps the
    // after steps and the installed event from running on an unfinished file.
    if (compressor.Abort) DoAborted();
    AfterInstallSteps();
    if (OnAfterInstall) OnAfterInstall(this);
    Report(ieInstalled, this);
    InstallChildren();
  } catch (...) {
    detach();
    state_ = ifsNone;
    throw;
  }
  detach();
  // Sent once the handlers are off, so a child that uses the shared compressor in reply does not
  // report through this file.
  try {
    SendComponentCall(this, ccDone, nullptr);
  } catch (...) {
    compressor.Abort = true;
    state_ = ifsNone;
    throw;
  }
  state_ = ifsNone;
}

// Runs for replaced and kept files alike, so each step has to cope with a file this run did not
// write.
void TCustomInstallFile::AfterInstallSteps() {
  if (Executable && QFileInfo::exists(FullDestPath()))
    QFile::setPermissions(FullDestPath(), QFile::permissions(FullDestPath()) | QFile::ExeOwner | QFile::ExeUser |
                                              QFile::ExeGroup | QFile::ExeOther);
  if (RegisterAsHelp)
    WriteRegString(kOwnMachineRoot, QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\Help"), destName_.toUpper(),
                   GetFullDestDir());
  if (UpdateDLLCounter && !IncrementSharedDLLCount())
    throw IECustomInstallFile(QStringLiteral("Cannot update the DLL count for the following file :%1:"), {fileName_});
  // A file still waiting to be put in place is listed as unfinished and not registered now;
  // CompleteAfterReboot does that later.
  if (InUseDeferred && RootInstall()) {
    RootInstall()->AddUnfinished(Name(), 0);
    return;
  }
  if (!activeX_) return;
  try {
    RegisterSelf();
  } catch (const kw::Exception&) {
    // The failure may come from a library that is installed later in the run, so the file can be
    // queued for another try instead of stopping here.
    if (RaiseRegistrationErrorsAtOnce) throw;
    DeferredRegistrations().push_back(this);
  }
}

// Answers false only if the new count cannot be written; a key that cannot be opened throws. A
// value of 2 becomes 3, and a missing or unreadable one becomes 1.
bool TCustomInstallFile::IncrementSharedDLLCount() {
  TbrkwRegistry reg(kOwnMachineRoot);
  if (!reg.OpenKey(kSharedDLLsKey, true))
    throw IECustomInstallFile(
        QStringLiteral("Could not open the key SharedDLLs key in the registry. File component %1. GetLastError return: %2"),
        {Name(), QString::number(errno)});
  const QString path = FullDestPath();
  // A reinstall of the same product is not a further user: its uninstall releases one use only.
  const TCustomInstall* root = RootInstall();
  // Both conditions matter: a recorded use whose count has vanished from the registry is counted
  // afresh.
  if (root && reg.ValueExists(path) && HoldsSharedUse(UninstallKey(root->Information.ProductName), path)) return true;
  int count = 0;
  try {
    if (reg.ValueExists(path)) count = reg.ReadInteger(path);
  } catch (const std::runtime_error&) {
    count = 0;
  }
  try {
    reg.WriteInteger(path, count + 1);
  } catch (const std::runtime_error&) {
    return false;
  }
  // Tells WriteUninstallInfo that this run added a use which the uninstall has to give back.
  countRaised_ = true;
  // Recorded at once, as the file was: a run cut off before its records still gives the use back.
  if (root && root->InstallRunning && Uninstall) RecordSharedUse(UninstallKey(root->Information.ProductName), path);
  return true;
}

// Linux replaces a file in use by renaming the new one over it; the old stays open where it is used.
void TCustomInstallFile::PrepareReplace() {
  // Each of the three calls may throw EAbort to keep the old file; Install catches it.
  if (OnReplacing) OnReplacing(this);
  SendComponentCall(this, ccReplacing, this);
  Report(ieReplacing, this);
  // Set after the handlers, so clearing WillReplace in one of them has no effect; throwing EAbort
  // does.
  WillReplace = true;
}

void TCustomInstallFile::RegisterLibrary() {
  const QString path = FullDestPath();
  if (destName_.isEmpty() || !QFileInfo::exists(path)) BlankDestination(Name());
  // RTLD_NOW resolves all symbols here, so a missing dependency fails as a load error and not in
  // the middle of the registration. RTLD_LOCAL keeps the library's symbols from serving libraries
  // loaded later.
  void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!library)
    throw IECustomInstallFile(
        QStringLiteral("Could not register the ActiveX component, %1, because the LoadLibrary(%2) procedure returned a value of 0. The file component is %3. The following value is the value of the GetLastError function: %4"),
        {path, path, Name(), QString::fromLocal8Bit(dlerror())});
  // Closes the library on the throwing paths below as well as after success.
  const std::unique_ptr<void, int (*)(void*)> guard(library, dlclose);
  using RegisterServer = long (*)();
  auto* entry = reinterpret_cast<RegisterServer>(dlsym(library, "DllRegisterServer"));
  if (!entry)
    throw IECustomInstallFile(
        QStringLiteral("Could not register the ActiveX component, %1, because the DllRegisterServer function could not be found. The file component is %2. The following value is the value of the GetLastError function: %3"),
        {path, Name(), QString::fromLocal8Bit(dlerror())});
  // The function's own verdict: any value other than 0 is reported as a failed registration.
  if (const long result = entry(); result != 0)
    throw IECustomInstallFile(
        QStringLiteral("Could not register the ActiveX component, %1, because the DllRegisterServer function returned a value of %2. The file component is %3"),
        {path, QString::number(result), Name()});
}

void TCustomInstallFile::RegisterExe() {
  const QString path = FullDestPath();
  if (destName_.isEmpty() || !QFileInfo::exists(path)) BlankDestination(Name());
  // The program is started without waiting for it, so only a failure to start is noticed; how its
  // registration ends is not known here.
  if (!QProcess::startDetached(path, {QStringLiteral("/REGSERVER")}, GetFullDestDir()))
    throw IECustomInstallFile(
        QStringLiteral("Could not register the ActiveX component, %1, because the WinExec(%2,SW_HIDE) function returned a value < 32. The file component is %3. The following value is the value of the GetLastError function: %4"),
        {path, path, Name(), QString::number(errno)});
}

// Makes up for the registration AfterInstallSteps left out when the file was still waiting to be
// put in place.
void TCustomInstallFile::CompleteAfterReboot() {
  if (activeX_) RegisterSelf();
}

void TCustomInstallFile::WriteUninstallInfo(const QString& key) {
  // A use counted here is given back once; the file itself is ours only when this run wrote it (a
  // file kept as newer, or skipped by a handler, belongs to whoever put it there).
  if (countRaised_) RecordSharedUse(key, FullDestPath());
  // Covers a written file that RecordBeforePutInPlace did not record; without the second condition
  // the path would be listed twice.
  RecordUninstallFile(key, FullDestPath(), Written && !fileRecorded_);
  // The registration is undone only for a file this run wrote, under the same rule of ownership as
  // the file itself.
  if (!activeX_ || !Written) return;
  // The digit after the ";" tells how to unregister: 1 for a program, 0 for a library, as in
  // "/opt/app/ctl.ocx;0".
  const QString kind = UpperExtension(fileName_) == u".EXE" ? QStringLiteral("1") : QStringLiteral("0");
  AppendUninstallEntry(key, QStringLiteral("ActiveX"), QStringLiteral("File"), FullDestPath() + u';' + kind);
}

}  // namespace kw::installer
