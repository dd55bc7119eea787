/*
 * Builds, copies, downloads and installs the files of an install script, container by container. A
 * run goes through RunActivity, which sets Activity; children then report through
 * DoInformationEventControl, which works out progress from DoneSize and TotalSize and passes the
 * event to the parent container. Compress redirects each child to its archive for the length of
 * one call and records digests of net archives in the root install, and DownloadArchive later
 * accepts only a file matching its digest. TotalSize must be set and DoneSize zeroed before
 * children run, since the percentages rest on both.
 */
#include "installer/cmp_TFileContainer.h"

#include "installer/BrkwFileHeaders.h"

#include "installer/cmp_TInstall.h"
#include "installer/cmp_TInstallFile.h"
#include "installer/cmp_TNetInstallLocation.h"
#include "installer/exceptions_Brackwell.h"
#include "installer/routines_API.h"
#include "installer/routines_Components.h"
#include "installer/routines_Registry.h"
#include "installer/routines_Strings.h"
#include "platform/core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace kw::installer {
namespace {

QString FolderOfPath(const QString& path) { return RemoveBackslash(QFileInfo(path).path()); }

// Replaces only the last extension: "a/b.tar.gz" with ".1" becomes "a/b.tar.1". A bare name gets
// no folder, because QFileInfo::path() would return "." for it.
QString WithExtension(const QString& path, const QString& extension) {
  const QFileInfo info(path);
  const QString folder = path.contains(u'/') ? AddBackslash(info.path()) : QString();
  return folder + info.completeBaseName() + extension;
}

// Rounds to the nearest whole number, so 1 of 3 gives 33 and 2 of 3 gives 67. An unknown or zero
// total gives 0 instead of a division by zero. The result is not capped at 100.
int PercentOf(qint64 done, qint64 total) {
  if (total <= 0) return 0;
  return int(std::lround(double(done) / double(total) * 100.0));
}

}  // namespace

bool IsArchiveSpecifier(const TCustomPathSpecifier* specifier) {
  return dynamic_cast<const TpsContainerArchiveFile*>(specifier) || dynamic_cast<const TpsMainArchiveFile*>(specifier);
}

// ---- TFileRelated ----

TFileRelated::TFileRelated(QObject* owner) : TInstallObject(owner) { InstallWithContainer = true; }

// An archive specifier already yields the whole archive path, so outside loading a file name
// beside it is dropped. While loading, the value is stored as it comes, because the specifier may
// not have been set yet.
void TFileRelated::SetArchiveFile(const QString& value) {
  if (!Loading() && IsArchiveSpecifier(archiveFileType_)) {
    archiveFile_.clear();
    return;
  }
  archiveFile_ = value;
}

void TFileRelated::SetArchiveFileType(TCustomPathSpecifier* value) {
  if (!Loading()) {
    // Validation comes before the assignment, so a specifier that throws here leaves the old one
    // in place.
    if (value) value->Validate(this);
    if (IsArchiveSpecifier(value)) archiveFile_.clear();
  }
  archiveFileType_ = value;
}

void TFileRelated::SetContainer(TInstallContainer* value) {
  TInstallObject::SetContainer(value);
  // While the script streams in, the archive settings it carries must survive the change of
  // container.
  if (Loading()) return;
  if (dynamic_cast<TFileRelated*>(value)) {
    // Inside another file container the object shares that container's archive by default. Moving
    // it elsewhere removes the specifier again, as there is then no container archive to refer to,
    // but leaves other specifiers alone.
    SetArchiveFileType(FindStandardSpecifier<TpsContainerArchiveFile>());
    archiveFile_.clear();
  } else if (dynamic_cast<TpsContainerArchiveFile*>(archiveFileType_)) {
    archiveFileType_ = nullptr;
  }
}

// Sets both fields without the checks and clearing of the ordinary setters, so CompressChild can
// redirect an object and later put back exactly what it had.
void TFileRelated::StoreArchiveSettings(TCustomPathSpecifier* type, const QString& archive) {
  archiveFileType_ = type;
  archiveFile_ = archive;
}

void TFileRelated::Loaded() {
  TInstallObject::Loaded();
  const QString local = LookupLocalArchive();
  if (!local.isEmpty()) LocalArchive = local;
}

// Both pointers refer to objects this class does not own, so they have to be cleared when those
// objects are destroyed.
void TFileRelated::Notification(TComponent* component) {
  TInstallObject::Notification(component);
  if (component == archiveFileType_) archiveFileType_ = nullptr;
  if (component == netLocation_) SetNetLocation(nullptr);
}

// Reads the path that SaveLocalFile recorded under the install record key and this object's name.
// It counts only while the file still exists; an unnamed object, a missing key or a vanished file
// gives an empty string.
QString TFileRelated::LookupLocalArchive() const {
  if (Name().trimmed().isEmpty() || InstallRecordKey().isEmpty()) return {};
  const QString local = ReadRegString(kOwnMachineRoot, InstallRecordKey() + u'\\' + Name(), QStringLiteral("LocalFile"), {});
  return !local.trimmed().isEmpty() && QFileInfo::exists(local) ? local : QString();
}

bool TFileRelated::ArchiveDownloaded() { return !LocalArchive.trimmed().isEmpty() || !LookupLocalArchive().isEmpty(); }

void TFileRelated::SaveLocalFile(const QString& path) {
  if (Name().trimmed().isEmpty() || path.trimmed().isEmpty() || InstallRecordKey().isEmpty()) return;
  try {
    // Failing to record the path is tolerated: the archive just downloaded is still usable through
    // LocalArchive, and only a later lookup will not find it.
    WriteRegString(kOwnMachineRoot, InstallRecordKey() + u'\\' + Name(), QStringLiteral("LocalFile"), path);
  } catch (const EIRCannotWriteValue&) {
  }
}

// The object's own location wins. An install file in a container then tries that container and
// after it the root install, looking no further up the nesting; if its container is not a
// TFileContainer, the result is null. Everything else goes straight to the root install.
TCustomNetInstallLocation* TFileRelated::EffectiveNetLocation() const {
  if (netLocation_) return netLocation_;
  TCustomNetInstallLocation* rootLocation = RootInstall() ? RootInstall()->NetLocation() : nullptr;
  if (dynamic_cast<const TCustomInstallFile*>(this) && Container()) {
    const auto* parent = dynamic_cast<const TFileContainer*>(Container());
    if (!parent) return nullptr;
    return parent->NetLocation() ? parent->NetLocation() : rootLocation;
  }
  return rootLocation;
}

// Gives the relative folder for a net archive: host H with directory D becomes "H/D", and a blank
// directory is replaced by a fixed name chosen by protocol. The exception type matters, because
// Compress catches exactly this one.
QString TFileRelated::NetPath() const {
  const TCustomNetInstallLocation* location = EffectiveNetLocation();
  if (!location) throw IEFileRel_NoNetLocation(QStringLiteral("Could not find a net install location for %1"), {Name()});
  const TLoginInformation& login = location->LoginInformation;
  const QString host = MakeValidFileName(login.Hostname);
  if (!login.Directory.trimmed().isEmpty()) return host + u'/' + MakeValidFileName(login.Directory);
  return host + u'/' + (login.Protocol == ipFTP ? QStringLiteral("FTP Root directory") : QStringLiteral("HTTP Root directory"));
}

// The largest archive the script's files can fill: every file once, its header and its zlib stream
// at the worst, plus a margin. A server that sends more is sending something else.
namespace {

qint64 LargestArchiveSize() {
  qint64 total = kCountSize + kDownloadMargin;
  for (const TCustomInstallFile* file : InstallFiles()) {
    const qint64 size = std::max(file->Size, 0);
    // A file of 1048576 bytes adds 256 + 64 + 0 + 13 = 333 bytes on top of its size and header.
    // Negative sizes count as 0, and the 64-bit total keeps many large files from overflowing.
    total += kHeaderSize + size + (size >> 12) + (size >> 14) + (size >> 25) + 13;  // zlib's compressBound
  }
  return total;
}

}  // namespace

// Leaves LocalArchive pointing at a usable archive or throws. An archive recorded earlier that
// still exists is taken without contacting the server; otherwise the file is fetched to a
// temporary path, compared with its digest and only then recorded.
void TFileRelated::DownloadArchive() {
  const QString local = LookupLocalArchive();
  if (!local.isEmpty()) {
    LocalArchive = local;
    return;
  }
  TCustomNetInstallLocation* location = EffectiveNetLocation();
  if (!location) throw kw::Exception(QStringLiteral("Could not find a net install location for %1").arg(Name()));
  if (!IsLoginFilled(location->LoginInformation)) {
    if (NetLocation())
      throw IEFileRelated(QStringLiteral("%1 could not install itself because the TNetLocation component's properties, in the NetLocation property, have not been filled in"),
                          {Name()});
    throw IEFileRelated(QStringLiteral("%1 could not install itself because the LoginInformation property of the TInstall component has not been properly filled in"),
                        {Name()});
  }
  // The remote name is also the key into ArchiveDigests, which CompressChild fills using the
  // archive's file name, so both sides must keep the form name plus ".1".
  const QString remote = Name() + QStringLiteral(".1");
  LocalArchive = WithExtension(GetTempFile(false), QStringLiteral(".1"));
  // Removes the partial or rejected file as well as the path, since ArchiveDownloaded takes any
  // non-blank LocalArchive as a finished download.
  const auto discard = [this] {
    QFile::remove(LocalArchive);
    LocalArchive.clear();
  };
  // The callback captures this object, while the location may serve other objects too, so it is
  // detached on both the normal and the failing path. Note that the size and the running total
  // change places in the forwarded call.
  location->Receiver = [this](const QString& file, const QByteArray& buffer, int block, int fileSize, int soFar) {
    DoDataReceived(file, block, soFar, fileSize, buffer);
  };
  try {
    location->Download(remote, LocalArchive, LargestArchiveSize());
  } catch (...) {
    location->Receiver = nullptr;
    discard();
    // After a user abort, whatever error the broken transfer raised is reported as an abort
    // instead.
    if (NetDownloadAborted) throw EAIUserAbort();
    throw;
  }
  location->Receiver = nullptr;
  // Download may also return normally after an abort, so the flag is tested here as well, before
  // an incomplete file reaches the digest check.
  if (NetDownloadAborted) {
    discard();
    throw EAIUserAbort();
  }
  // A download is used only when it is the archive the build made.
  const QString expected = RootInstall() ? RootInstall()->ArchiveDigests.value(remote) : QString();
  // A missing digest is treated as a refusal, not as permission to skip the comparison. Without a
  // root install the digest is empty too.
  if (expected.isEmpty()) {
    discard();
    throw ENIL_DigestMismatch(TranslateEnglishText(QStringLiteral("No digest is recorded for the file %1")).arg(remote));
  }
  if (FileDigest(LocalArchive).compare(expected, Qt::CaseInsensitive) != 0) {
    discard();
    throw ENIL_DigestMismatch(
        TranslateEnglishText(QStringLiteral("The file %1 from the server is not the one this installation was built with"))
            .arg(remote));
  }
  // Recorded last, so a later LookupLocalArchive finds only a path whose file passed the
  // comparison.
  SaveLocalFile(LocalArchive);
}

// Reports one received block to this object's own handler, then to the component call, then to the
// container. With 50 of 200 bytes received, Percent is 25. The status object lives on the stack,
// so receivers must not keep its address.
void TFileRelated::DoDataReceived(const QString& fileName, int bytes, int totalBytes, int fileSize, const QByteArray& buffer) {
  TDownloadStatusParameter status;
  status.Bytes = bytes;
  status.FileName = fileName;
  status.FileSize = fileSize;
  status.TotalBytes = totalBytes;
  status.Percent = PercentOf(totalBytes, fileSize);
  if (OnDataReceived) OnDataReceived(this, fileName, bytes, totalBytes, fileSize, &buffer);
  SendComponentCall(this, ccDownloadStatus, &status);
  if (Container()) Container()->DoInformationEventControl(this, ieDownloadStatus, &status);
}

QString TFileRelated::GetFullArchiveFile() const {
  auto* self = const_cast<TFileRelated*>(this);
  // No separator is put between the specifier's path and archiveFile_, so a name joined to a
  // folder has to bring its own leading one. With an archive specifier the name is normally empty
  // and the path stands alone. The cast is needed because GetPath takes a non-const object.
  const QString path = archiveFileType_ ? RemoveBackslash(archiveFileType_->GetPath(self)) + archiveFile_ : archiveFile_;
  return RemoveBackslash(path);
}

// ---- TFileContainer ----

TFileContainer::TFileContainer(QObject* owner) : TFileRelated(owner) { CreatePathSpecifier(); }

TFileContainer::~TFileContainer() {
  FreeFiles();
  // The path specifier belongs to the script's owner as a QObject child and may already be in its
  // own destructor; deleting it then would destroy it twice.
  if (pathSpecifier_ && !pathSpecifier_->Destroying()) delete pathSpecifier_;
  Release();
}

void TFileContainer::CreatePathSpecifier() {
  // The unique_ptr holds the specifier until naming and linking have succeeded, so an exception in
  // between does not leave a stray object under the owner.
  auto specifier = std::make_unique<TpsFileContainer>(Owner());
  SetUniqueName(*specifier, QStringLiteral("psFileContainer"));
  specifier->SetFileContainer(this);
  pathSpecifier_ = specifier.release();
}

void TFileContainer::DropPathSpecifier() {
  delete pathSpecifier_;
  pathSpecifier_ = nullptr;
}

void TFileContainer::AdoptPathSpecifier(TpsFileContainer* specifier) {
  // Without this test, adopting the current specifier again would delete the one in use. Below,
  // the new one is stored before the old is deleted, so nothing that runs during the deletion sees
  // the dying pointer here.
  if (specifier == pathSpecifier_) return;
  TpsFileContainer* old = pathSpecifier_;
  pathSpecifier_ = specifier;
  if (specifier) specifier->SetFileContainer(this);
  delete old;
}

int TFileContainer::FileCount() const { return CompCount<TCustomInstallFile>(); }

TCustomInstallFile* TFileContainer::Files(int index) const { return Comp<TCustomInstallFile>(index); }

void TFileContainer::FreeFiles() { FreeComps<TCustomInstallFile>(); }

QString TFileContainer::ContainerArchive() const { return WithExtension(GetFullArchiveFile(), QStringLiteral(".1")); }

void TFileContainer::DoNewDisk(TCustomInstallFile* file, TDiskParameter& disk) {
  if (OnNewDisk) {
    OnNewDisk(file, disk.DiskNumber, disk.Path);
    // Tag becomes 1 only when a handler was attached and returned without throwing.
    file->Tag = 1;
  }
}

void TFileContainer::DoReplacing(TCustomInstallFile* file) {
  if (OnReplacing) OnReplacing(file);
  SendComponentCall(this, ccReplacing, file);
}

void TFileContainer::DoStatus(TCustomInstallFile* file, TFileStatusParameter& status) {
  if (OnStatus) OnStatus(file, status.FilePercent, status.TotalPercent);
  SendComponentCall(this, ccFileStatus, &status);
}

namespace {

// Guarantees callers a list of at least two items, so they can read Items[0] and Items[1]
// directly. The items themselves may still be null or of another class, which the callers check
// with their own casts.
TObjectList* RequireList(TObject* po, const QString& name) {
  if (!po) throw IEFileContainer(QStringLiteral("%1 got a nil PO parameter"), {name});
  auto* list = dynamic_cast<TObjectList*>(po);
  if (!list) throw IEFileContainer(QStringLiteral("DoInformationEventControl--PO is not a TList object"));
  if (list->Items.size() < 2)
    throw IEFileContainer(QStringLiteral("DoInformationEventControl--Not engouh parameters for status event"));
  return list;
}

// `wrongClass` is the message for a parameter that is no install file.
TCustomInstallFile* RequireFile(TObject* po, const QString& name, const QString& wrongClass) {
  if (!po) throw IEFileContainer(QStringLiteral("%1 got a nil PO parameter"), {name});
  auto* file = dynamic_cast<TCustomInstallFile*>(po);
  if (!file) throw IEFileContainer(wrongClass);
  return file;
}

}  // namespace

// Completes a file's progress with this container's totals: DoneSize 300, BytesDone 50 and
// TotalSize 1000 give 35 percent. The shared status object is overwritten, so when the event
// climbs, each parent container recomputes the totals from its own figures.
void TFileContainer::HandleStatus(int, TObject* po) {
  TObjectList* list = RequireList(po, Name());
  auto* file = dynamic_cast<TCustomInstallFile*>(list->Items[0]);
  if (!file) throw IEFileContainer(QStringLiteral("DoInformationEventControl says bad first parameter"));
  auto* status = dynamic_cast<TFileStatusParameter*>(list->Items[1]);
  if (!status) throw IEFileContainer(QStringLiteral("DoInformationEventControl says bad second parameter"));
  status->TotalBytesDone = DoneSize + status->BytesDone;
  status->TotalPercent = PercentOf(status->TotalBytesDone, TotalSize);
  DoStatus(file, *status);
  // Added only after the report, because BytesDone already covers this file and would otherwise be
  // counted twice. Activity is tested again since a handler may have changed it.
  if (status->CompressorStatus.Finished && Activity != acNone) DoneSize += status->CompressorStatus.FileSize;
}

void TFileContainer::HandleNewDisk(TObject* po) {
  TObjectList* list = RequireList(po, Name());
  auto* file = dynamic_cast<TCustomInstallFile*>(list->Items[0]);
  if (!file) throw IEFileContainer(QStringLiteral("DoInformationEventControl says bad %1 parameter"), {QStringLiteral("1")});
  auto* disk = dynamic_cast<TDiskParameter*>(list->Items[1]);
  if (!disk) throw IEFileContainer(QStringLiteral("DoInformationEventControl says bad %1 parameter"), {QStringLiteral("2")});
  DoNewDisk(file, *disk);
  SendComponentCall(this, ccNewDisk, list);
}

// A skipped file counts as fully done, so the total can still reach the end: DoneSize 400 and a
// file of 100 out of 1000 report 50 percent. The event keeps carrying the file itself, so a parent
// container builds its own status from it.
void TFileContainer::HandleSkipped(TObject* po) {
  TCustomInstallFile* file = RequireFile(po, Name(), QStringLiteral("DoInformationEventControl says bad first parameter"));
  TFileStatusParameter status;
  status.BytesDone = file->Size;
  status.FilePercent = 100;
  status.FileName = file->FileName();
  status.TotalBytesDone = DoneSize + file->Size;
  status.TotalPercent = PercentOf(status.TotalBytesDone, TotalSize);
  DoStatus(file, status);
  DoneSize += file->Size;
}

void TFileContainer::DoInformationEventControl(TInstallContainer* sender, int code, TObject* po) {
  Q_UNUSED(sender);
  // Outside an activity the totals mean nothing, so the event is dropped here and does not reach
  // the parents either.
  if (Activity == acNone) return;
  switch (code) {
    case ieReplacing:
      DoReplacing(RequireFile(po, Name(), QStringLiteral("DoInformationEventControl parameter is not TInstallFile")));
      break;
    case ieInstallStatus:
    case ieCompressStatus:
    case ieCopyStatus: HandleStatus(code, po); break;
    case ieNewDisk: HandleNewDisk(po); break;
    case ieDownloadStatus: {
      if (!po) throw IEFileContainer(QStringLiteral("%1 got a nil PO parameter"), {Name()});
      auto* status = dynamic_cast<TDownloadStatusParameter*>(po);
      if (!status)
        throw IEFileContainer(QStringLiteral("The PO object passed to %1 is not a TDownloadStatusParameter object"), {Name()});
      // The status carries no data bytes, so handlers at container level get a null buffer and
      // must allow for it.
      if (OnDataReceived) OnDataReceived(this, status->FileName, status->Bytes, status->TotalBytes, status->FileSize, nullptr);
      SendComponentCall(this, ccDownloadStatus, po);
      break;
    }
    case ieInstallSkipped:
    case ieNotReplaced: HandleSkipped(po); break;
    default: break;
  }
  // Codes not handled above climb too, with this container as the sender. A throw from the switch
  // stops the climb.
  if (Container()) Container()->DoInformationEventControl(this, code, po);
}

// Brackets a piece of work so that Activity returns to acNone and ccDone is sent whether the body
// finishes, returns early or throws. Activity is reset first, so receivers of ccDone already see
// an idle container.
void TFileContainer::RunActivity(TActivity activity, const std::function<void()>& body) {
  Activity = activity;
  try {
    body();
  } catch (...) {
    Activity = acNone;
    SendComponentCall(this, ccDone, nullptr);
    throw;
  }
  Activity = acNone;
  SendComponentCall(this, ccDone, nullptr);
}

template <typename T>
void TFileContainer::ForEachChild(const std::function<void(T&)>& action) {
  // Walks a copy of the list, so an action that adds or removes children does not invalidate the
  // iteration. Children of other classes are passed over.
  for (TInstallObject* child : std::vector<TInstallObject*>(objects_))
    if (auto* typed = dynamic_cast<T*>(child)) action(*typed);
}

void TFileContainer::ReportUp(int code) {
  if (Container()) Container()->DoInformationEventControl(this, code, this);
}

// Installs the children with progress reporting. Archive info is read before the total is taken,
// and DoneSize is zeroed before the first child reports.
void TFileContainer::Install() {
  AppendInstallOrder(QStringLiteral("FILECONTAINER: %1").arg(Description));
  bool aborted = false;
  RunActivity(acInstalling, [&] {
    const TBusyCursor busy;
    const QString local = LookupLocalArchive();
    if (!local.isEmpty()) LocalArchive = local;
    ReadArchiveInfo();
    SendComponentCall(this, ccContainerInstall, nullptr);
    ReportUp(ieContainerStart);
    TotalSize = GetTotalSize(false);
    DoneSize = 0;
    if (OnBeforeInstallObjects) OnBeforeInstallObjects(*this);
    InstallChildren();
    ReportUp(ieContainerEnd);
    aborted = SharedCompressor().Abort;
  });
  // Fired after RunActivity, so the handler finds the container idle. An exception from the
  // installation skips it, while an abort that raised none arrives as the aborted flag.
  if (FireAfterInstallObjects && OnAfterInstallObjects) OnAfterInstallObjects(*this, aborted);
}

// Sums in 64 bits and caps the result: three files of 1073741824 bytes make 3221225472, returned
// as 2147483647. Unless includeAll is set, a child that will not install is left out, and for a
// container that means its whole contents.
int TFileContainer::GetSize(bool includeAll, bool recursive) const {
  qint64 size = 0;
  for (TInstallObject* child : objects_) {
    if (!includeAll && !child->WillInstall()) continue;
    if (auto* file = dynamic_cast<TCustomInstallFile*>(child))
      size += file->Size;
    else if (auto* container = dynamic_cast<TFileContainer*>(child); container && recursive)
      size += container->GetTotalSize(includeAll);
  }
  return int(std::min<qint64>(size, INT32_MAX));
}

// Follows the same selection and cap as GetSize, but goes into nested containers unconditionally.
int TFileContainer::GetCompressedSize(bool includeAll) const {
  qint64 size = 0;
  for (TInstallObject* child : objects_) {
    if (!includeAll && !child->WillInstall()) continue;
    if (auto* file = dynamic_cast<TCustomInstallFile*>(child))
      size += file->CompressedSize;
    else if (auto* container = dynamic_cast<TFileContainer*>(child))
      size += container->GetCompressedSize(includeAll);
  }
  return int(std::min<qint64>(size, INT32_MAX));
}

void TFileContainer::ReadSourceInfo() {
  const TBusyCursor busy;
  ForEachChild<TCustomInstallFile>([](TCustomInstallFile& file) { file.ReadInfoFromSource(); });
  ForEachChild<TFileContainer>([](TFileContainer& container) { container.ReadSourceInfo(); });
}

void TFileContainer::ReadArchiveInfo() {
  ForEachChild<TCustomInstallFile>([](TCustomInstallFile& file) { file.ReadInfoFromArchive(); });
  ForEachChild<TFileContainer>([](TFileContainer& container) { container.ReadArchiveInfo(); });
  // Set only once the files and nested containers have been read, so an exception on the way
  // leaves it unchanged.
  InfoRead = true;
}

// Tells whether this container's own net archive is needed. A file with its own NetLocation does
// not count, because CompressChild gives it a separate archive, and nested containers are not
// looked into.
bool TFileContainer::NeedsDownload() const {
  if (GetDistributeType() == dtTraditional) return false;
  for (TInstallObject* child : objects_)
    if (auto* file = dynamic_cast<TCustomInstallFile*>(child); file && file->Net() && file->Include && !file->NetLocation())
      return true;
  return false;
}

// The recorded path takes precedence over LocalArchive, which helps when recording failed. Both
// must name an existing file.
QString TFileContainer::GetDownloadedArchivePath() {
  const QString local = LookupLocalArchive();
  if (!local.isEmpty()) return local;
  if (!LocalArchive.trimmed().isEmpty() && QFileInfo::exists(LocalArchive)) return LocalArchive;
  throw IEFileContainer(
      QStringLiteral("%1 has not yet downloaded the archive file and therefore cannot retrieve the path of the archive file"),
      {Name()});
}

void TFileContainer::Execute(int action) {
  try {
    switch (action) {
      case 1: Compress(0); break;
      case 2: Process(); break;
      case 3: CopyFiles(); break;
      default: break;
    }
  } catch (...) {
    Activity = acNone;
    throw;
  }
  Activity = acNone;
}

void TFileContainer::CopyFiles() {
  RunActivity(acCopying, [this] {
    // Runs before Include is tested, so the handler can still switch the container on or off. The
    // early return leaves only the body; RunActivity still sends ccDone.
    if (OnBeforeProcess) OnBeforeProcess(*this);
    if (!Include) return;
    ReportUp(ieContainerStart);
    ReadSourceInfo();
    TotalSize = GetTotalSize(false);
    DoneSize = 0;
    ForEachChild<TCustomInstallFile>([](TCustomInstallFile& file) { file.Copy(); });
    ForEachChild<TFileContainer>([](TFileContainer& container) { container.CopyFiles(); });
    if (OnAfterProcess) OnAfterProcess(*this);
    ReportUp(ieContainerEnd);
  });
}

void TFileContainer::Compress(TCompressOptions options) {
  AppendCompressOrder(QStringLiteral("FILECONTAINER: %1").arg(Description));
  // Checked before the activity starts, so contradictory options neither change Activity nor send
  // ccDone.
  if ((options & coForceNetFilesLocal) && (options & coForceFilesNet))
    throw IEFileContainer(QStringLiteral("Cannot pass both coForceNetFilesLocal and coForceFilesNet to Compress"));
  RunActivity(acCompressing, [&] {
    if (OnBeforeProcess) OnBeforeProcess(*this);
    if (!Include) return;
    ReportUp(ieContainerStart);
    ReadSourceInfo();
    TotalSize = GetTotalSize(options & coIncludeAll);
    DoneSize = 0;
    const QString archiveFolder = FolderOfPath(GetFullArchiveFile());
    try {
      LocalArchive = archiveFolder + u'/' + NetPath() + u'/' + Name() + QStringLiteral(".1");
    } catch (const IEFileRel_NoNetLocation&) {
      // A missing net location is acceptable only with coForceNetFilesLocal, since CompressChild
      // then treats no file as a net file and does not need LocalArchive.
      if (!(options & coForceNetFilesLocal)) throw;
    }
    const QString own = ContainerArchive();
    // Children sharing the container's archive are added with lzcOnlyAdd, so an old archive has to
    // go first or its entries would remain among the new ones.
    if (AddToArchive == lzcOverwrite && QFileInfo::exists(own) && !QFile::remove(own))
      throw IEFileContainer(QStringLiteral("%1 cannot delete the archive file %2"), {Name(), own});
    bool anyNet = false;
    ForEachChild<TCustomInstallFile>([&](TCustomInstallFile& file) { anyNet = anyNet || file.Net() || (options & coForceFilesNet); });
    // The shared net archive is also filled by adding, so it too must start empty. It is removed
    // only if at least one direct file will go to the net.
    if (anyNet && !LocalArchive.isEmpty() && QFileInfo::exists(LocalArchive) && !QFile::remove(LocalArchive))
      throw IEFileContainer(QStringLiteral("%1 cannot delete the archive file %2"), {Name(), LocalArchive});
    ForEachChild<TFileRelated>([&](TFileRelated& child) { CompressChild(child, options, archiveFolder); });
    if (OnAfterProcess) OnAfterProcess(*this);
    ReportUp(ieContainerEnd);
  });
}

// Points one child at the archive the options call for, compresses it and puts its settings back,
// even after an exception. The branches are ordered: net files first, then coOnlyAddEverything,
// then the child's own specifier, then mirroring. If none applies, the child keeps its own
// settings.
void TFileContainer::CompressChild(TFileRelated& child, TCompressOptions options, const QString& archiveFolder) {
  auto* file = dynamic_cast<TCustomInstallFile*>(&child);
  const bool netFile = file && !(options & coForceNetFilesLocal) && (file->Net() || (options & coForceFilesNet));
  const TlzhCommand oldAdd = child.AddToArchive;
  const QString oldArchive = child.ArchiveFile();
  TCustomPathSpecifier* const oldType = child.ArchiveFileType();
  const bool oldInclude = child.Include;
  const auto set = [&child](TlzhCommand add, TCustomPathSpecifier* type, const QString& archive) {
    child.AddToArchive = add;
    child.StoreArchiveSettings(type, archive);
  };
  // Covers Include, AddToArchive, the specifier and the archive name. NetArchived is not among
  // them and stays set after the call.
  const auto restore = [&] {
    child.Include = oldInclude;
    set(oldAdd, oldType, oldArchive);
  };
  try {
    if (!child.Include && (options & coIncludeAll)) child.Include = true;
    // A lambda rather than a value, because NetPath throws without a net location and most
    // branches do not need the path.
    const auto ownNetArchive = [&] { return archiveFolder + u'/' + child.NetPath() + u'/' + child.Name() + QStringLiteral(".1"); };
    if (netFile && child.NetLocation()) {
      set(lzcOverwrite, nullptr, ownNetArchive());
      file->NetArchived = true;
    } else if (netFile) {
      set(lzcOnlyAdd, nullptr, file->HasOwnArchive() ? ownNetArchive() : LocalArchive);
      file->NetArchived = true;
    } else if (options & coOnlyAddEverything) {
      set(lzcOnlyAdd, nullptr, QString());
    } else if (dynamic_cast<TpsContainerArchiveFile*>(child.ArchiveFileType())) {
      // The specifier already leads to the container's archive; only the mode changes, so that
      // siblings do not overwrite each other's entries.
      child.AddToArchive = lzcOnlyAdd;
    } else if (dynamic_cast<TpsInstallSource*>(child.ArchiveFileType())) {
      // The archive goes beside the main install's archive, or beside this container's when there
      // is no root install.
      const QString base = RootInstall() ? RootInstall()->GetFullArchiveFile() : GetFullArchiveFile();
      set(lzcOverwrite, nullptr, FolderOfPath(base) + child.ArchiveFile());
    } else if (options & coMirrorArchives) {
      // Rebuilds the child's own archive path beneath archiveFolder, so archives keep their
      // relative layout.
      QString full = child.GetFullArchiveFile();
      AfterColon(full, full);
      set(lzcOverwrite, nullptr, archiveFolder + full);
    }
    if (auto* container = dynamic_cast<TFileContainer*>(&child))
      container->Compress(options);
    else if (file)
      file->Compress();
    // The installation uses a downloaded archive only when it is this one.
    if (netFile && RootInstall()) {
      // Must be read before restore puts the old path back. Files sharing one net archive insert
      // under the same name, so each digest replaces the previous one and the last covers the
      // archive with all of them in it.
      const QString archive = child.GetFullArchiveFile();
      RootInstall()->ArchiveDigests.insert(QFileInfo(archive).fileName(), FileDigest(archive));
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// ---- TpsFileContainer ----

void TpsFileContainer::SetFileContainer(TFileContainer* container) { container_ = container; }

void TpsFileContainer::Notification(TComponent* component) {
  // The specifier does not own its container; once this is null, the descriptions fall back to a
  // fixed text and GetPath to an empty string.
  if (component == container_) container_ = nullptr;
}

// Keeps containers, groups and files from taking their location from a container's path. A null
// object passes, since the casts yield null.
void TpsFileContainer::Validate(TComponent* obj) const {
  if (dynamic_cast<TFileContainer*>(obj) || dynamic_cast<TCustomInstallGroup*>(obj) || dynamic_cast<TCustomInstallFile*>(obj))
    throw IEPathSpecifier(QStringLiteral("A file container cannot reference another file container or group"));
}

QString TpsFileContainer::GetDescription() const {
  if (!container_) return QStringLiteral("Path specifier for unknown file container");
  return QStringLiteral("Path into which ") + container_->Description + QStringLiteral(" will be installed");
}

QString TpsFileContainer::GetShortName() const {
  if (!container_) return QStringLiteral("Path specifier for unknown file container");
  return u'<' + container_->Description + u'>';
}

QString TpsFileContainer::GetPath(TComponent* obj) const {
  // Checked again at each use, so a disallowed object gets an exception instead of a path.
  Validate(obj);
  return container_ ? container_->GetFullDestDir() : QString();
}

// ---- groups and directories ----

void TCustomInstallGroup::SetContainer(TInstallContainer* value) {
  if (value && !dynamic_cast<TCustomInstall*>(value) && !dynamic_cast<TCustomInstallGroup*>(value))
    throw IEInstallGroup(
        QStringLiteral("A TInstallGroup component can only be contained by a TInstall, or another TInstallGroup component"));
  // Null is let through the check above and stands for the root install, so a group taken out of
  // its container lands there.
  if (!value) value = RootInstall();
  TFileContainer::SetContainer(value);
}

void TInstallDirectory::RemoveMissingFiles() {
  // Counts down so that a deleted file leaving the list does not shift the indexes still to be
  // visited.
  for (int i = FileCount() - 1; i >= 0; --i) {
    TCustomInstallFile* file = Files(i);
    if (!QFileInfo::exists(file->SourcePath())) delete file;
  }
}

}  // namespace kw::installer
