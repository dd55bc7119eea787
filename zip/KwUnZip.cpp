/*
 * Reads a zip archive's directory into a master list in file order and answers questions about its
 * entries through either that list or a separately sorted view of the same entries. OpenZip
 * decides what is read: it compares the identity of the file at the name with the one noted at the
 * last read and reads the directory again when they differ. ReadDirectory follows the central
 * directory where there is one and otherwise scans for local headers. Public operations set or
 * test the busy flag and then call inner versions without that test, so a running operation can
 * use the inner ones. Comments are loaded on demand from a single-part archive, but during the
 * directory read from a multi-part one.
 */
#include "zip/KwUnZip.h"

#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::zip {

namespace {

QDateTime ModificationDate(const QString& fileName) { return QFileInfo(fileName).lastModified(); }

// Loops because pread may deliver fewer bytes than asked. Reaching the end of the file early
// counts as failure, so a file that shrank after its size was taken gives false and not a
// half-filled buffer. A size of 0 succeeds without reading.
bool ReadAt(int fd, char* data, qint64 size, qint64 at) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, data, size_t(size), off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
    at += n;
  }
  return true;
}

// The digest of the bytes a reader takes the entries from: the block the end record is looked for
// in and the central directory of the last end record found there, both where its offset puts it and
// where its size puts it before the record (a self-extracting file's offsets may count from its
// stub). Read without moving the file's position; linear in the directory's size, never in the
// rest of the file.
std::optional<QByteArray> DirectoryDigest(int fd, qint64 size) {
  // The end record may be followed by a comment, so the block is long enough for both. A shorter
  // file lies wholly in the block: with 1000 bytes, block is 1000 and blockStart 0.
  const qint64 block = std::min<qint64>(size, EndCentralFixedSize + MaxCommentBytes);
  const qint64 blockStart = size - block;
  QByteArray tail(block, Qt::Uninitialized);
  if (!ReadAt(fd, tail.data(), block, blockStart)) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Hashes the part of a range that lies before the tail block; the tail is hashed whole at the
  // end, so those bytes are not taken twice. Offsets come from the file and may be nonsense: a
  // negative start becomes 0, an end past blockStart is cut, and an empty or reversed range adds
  // nothing and still succeeds.
  const auto addRange = [&](qint64 from, qint64 to) {
    from = std::max<qint64>(from, 0);
    to = std::min(to, blockStart);
    // At most 1 MiB is held at a time, whatever directory size the record claims. The lower bound
    // of 0 keeps a reversed range from asking for a negative length.
    QByteArray chunk(std::clamp<qint64>(to - from, 0, 1 << 20), Qt::Uninitialized);
    for (qint64 at = from; at < to;) {
      const qint64 n = std::min<qint64>(chunk.size(), to - at);
      if (!ReadAt(fd, chunk.data(), n, at)) return false;
      hash.addData(QByteArrayView(chunk.constData(), n));
      at += n;
    }
    return true;
  };
  const auto* b = reinterpret_cast<const uint8_t*>(tail.constData());
  // Runs backwards so that the last signature in the file wins, and stops at that one even when
  // its fields name no usable directory. A file shorter than an end record starts with a negative
  // i and skips the loop; its digest is then that of the tail alone.
  for (qint64 i = block - EndCentralFixedSize; i >= 0; --i) {
    if (GetU32(b + i) != EndCentralSignature) continue;
    const qint64 dirSize = GetU32(b + i + 12);
    const qint64 dirOffset = GetU32(b + i + 16);
    // 0xFFFFFFFF marks a size or offset kept elsewhere: no directory of ours lies there.
    if (GetU16(b + i + 4) == GetU16(b + i + 6) && dirSize != 0xFFFFFFFF && dirOffset != 0xFFFFFFFF) {
      // With a stub of 1000 bytes, a stored offset of 5000, a size of 200 and the record at 6200,
      // the first range is 5000 to 5200 and the second 6000 to 6200, where the directory really
      // lies. Without a stub both starts agree and the second range is left out.
      const qint64 recordAt = blockStart + i;
      if (!addRange(dirOffset, dirOffset + dirSize)) return std::nullopt;
      if (recordAt - dirSize != dirOffset && !addRange(recordAt - dirSize, recordAt)) return std::nullopt;
    }
    break;
  }
  hash.addData(tail);
  return hash.result();
}

// The identity of the open file `fd`; a file that is not an ordinary one has no directory.
std::optional<TFileIdentity> IdentityOfDescriptor(int fd) {
  struct stat info{};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  // Seconds and nanoseconds are joined into one number: 2 s and 5 ns become 2000000005. Two writes
  // within the same second can so still be told apart where the file system keeps the finer part.
  TFileIdentity identity{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                         qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, {}};
  if (!S_ISREG(info.st_mode)) return identity;
  const std::optional<QByteArray> digest = DirectoryDigest(fd, info.st_size);
  // Without a digest there is no identity at all, since one with an empty digest would look like
  // that of a file that is not ordinary.
  if (!digest) return std::nullopt;
  identity.directoryDigest = *digest;
  return identity;
}

// Describes the file the stream holds open, which after a rename may be another than the one now
// at the name; FileIdentityOf looks at the name.
std::optional<TFileIdentity> IdentityOfOpen(const TLFNFileStream& stream) { return IdentityOfDescriptor(stream.FileHandle()); }

// The same entry of an archive read twice: at the same place with the same name and data.
bool SameEntry(const TZipHeaderInfo& a, const TZipHeaderInfo& b) {
  // The place is not compared here: RemapPicks has already found `a` by the disk and offset of
  // `b`.
  return a.FullName() == b.FullName() && a.Crc32 == b.Crc32 && a.CompressedSize == b.CompressedSize &&
         a.UncompressedSize == b.UncompressedSize && a.DosDateTime == b.DosDateTime;
}

}  // namespace

std::optional<TFileIdentity> FileIdentityOf(const QString& path) {
  // O_NONBLOCK: a pipe put at the name does not hold the caller; it has no directory to read.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const std::optional<TFileIdentity> identity = IdentityOfDescriptor(fd);
  ::close(fd);
  return identity;
}

TKwUnZip::TKwUnZip(QObject* owner) : QObject(owner) {}

TKwUnZip::~TKwUnZip() = default;

// ---- properties ----

TKwUnZip::TBusy::TBusy(TKwUnZip& zip) : zip_(zip) {
  // The test has to come before the flag is set. When it throws, the constructor has not finished,
  // so no destructor runs and the flag of the running operation stays set.
  zip.RefuseWhileBusy();
  zip.busy_ = true;
}

void TKwUnZip::RefuseWhileBusy() const {
  if (busy_)
    throw EZipBusy(QStringLiteral("The archive is busy with another operation. Wait for it to end, or cancel it."));
}

void TKwUnZip::SetZipName(const QString& value) {
  // Tested before the busy flag, so giving the name already held is harmless even in the middle of
  // an operation.
  if (value == zipName_) return;
  // The open-file chooser lets events in.
  const TBusy busy(*this);
  ChangeZipName(value);
}

// Names compare with case: on Linux a.zip and A.zip are two archives.
void TKwUnZip::ChangeZipName(const QString& value) {
  if (value == zipName_) return;
  QString name = value;
  // "/home/a?" opens the chooser in /home/a when that folder exists, and in the root otherwise.
  if (value.endsWith('?')) {
    const QString folder = value.left(value.size() - 1);
    const QString start = !folder.isEmpty() && DirExists(folder) ? folder : QDir::rootPath();
    std::optional<QString> chosen;
    if (Prompts)
      chosen = Prompts->ChooseZipFile(QStringLiteral("Open a Zip File"),
                                      QStringLiteral("Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files "
                                                     "(*.JAR)|*.jar|All Files (*.*)|*.*"),
                                      start);
    // Thrown before zipName_ or the loaded directory is touched, so a cancelled choice leaves the
    // former archive in place.
    if (!chosen) throw EUserCanceled(QStringLiteral("User canceled setting zip file name."));
    name = *chosen;
  }
  zipName_ = name;
  ForgetDirectory();
}

// viewList_ is a plain pointer into one of the two owned lists, so it must be cleared together
// with them. Without a master list and identity the next OpenZip reads the directory from the
// start.
void TKwUnZip::ForgetDirectory() {
  separateView_.reset();
  masterList_.reset();
  viewList_ = nullptr;
  ZipFileDate = QDateTime();
  readIdentity_.reset();
  EndCentral.Clear();
  zipStream_.reset();
  Recovering = false;
}

void TKwUnZip::SetDestDir(const QString& value) {
  QString dir = value;
  if (value == QLatin1String("?")) {
    const QString start = !destDir_.isEmpty() && DirExists(destDir_) ? destDir_ : GetCurDir();
    std::optional<QString> chosen;
    if (Prompts) chosen = Prompts->ChooseDirectory(start);
    if (!chosen) throw EUserCanceled(QStringLiteral("User canceled Set Desination Directory"));
    dir = *chosen;
  }
  // The length test keeps "/" itself, which would otherwise become an empty name; "/tmp/" becomes
  // "/tmp".
  if (dir.size() > 1 && dir.endsWith('/')) dir.chop(1);
  destDir_ = dir;
}

void TKwUnZip::SetRootDir(const QString& value) {
  rootDir_ = value;
  // An empty value stays empty, as adding the slash would turn it into the file system's root.
  if (!rootDir_.isEmpty() && !rootDir_.endsWith('/')) rootDir_ += '/';
}

void TKwUnZip::SetSortMode(TZipSortMode mode) {
  // Without a loaded directory the mode is just noted; ReadDirectory hands it to SortView once
  // there are entries to order.
  if (masterList_)
    Sort(mode);
  else
    sortMode_ = mode;
}

// ---- entry questions ----

int TKwUnZip::Count() { return ViewList() ? ViewList()->Count() : 0; }

const TZipEntry& TKwUnZip::Entry(int index) {
  // Taken through ViewList, so while a TListsPointedAt lives the index counts in the writing
  // pass's list.
  TSortedZip* view = ViewList();
  if (!view || index < 0 || index >= view->Count())
    throw EListError(QStringLiteral("Index %1 is out of range").arg(index));
  return view->Get(index);
}

void TKwUnZip::SetPickedEntries(const QList<int>& indexes) {
  RefuseWhileBusy();
  picked_.clear();
  pickedSet_.clear();
  // A new choice ends the state in which CheckPicksStillThere raises.
  picksLost_ = false;
  for (int index : indexes) {
    picked_.push_back(Entry(index));
    // The set finds entries by address, which stays valid because picked_ shares their ownership.
    // The two must be changed together.
    pickedSet_.insert(picked_.back().get());
  }
}

QString TKwUnZip::EntryFileName(int index) { return Entry(index)->FileName(); }
QString TKwUnZip::EntryPath(int index) { return Entry(index)->Path(); }
QString TKwUnZip::EntryFullName(int index) { return Entry(index)->FullName(); }
QString TKwUnZip::EntryMethod(int index) { return MethodName(Entry(index)->Method); }

QDateTime TKwUnZip::EntryDateTime(int index) {
  const QDateTime date = Entry(index)->DateTime();
  return date.isValid() ? date : QDateTime::currentDateTime();
}

qint64 TKwUnZip::EntryCompressedSize(int index) { return Entry(index)->CompressedSize; }
qint64 TKwUnZip::EntryUncompressedSize(int index) { return Entry(index)->UncompressedSize; }
bool TKwUnZip::EntryEncrypted(int index) { return Entry(index)->Encrypted(); }
bool TKwUnZip::EntryHasComment(int index) { return Entry(index)->HasComment(); }
// DiskStart counts from 0, the answer from 1.
int TKwUnZip::EntryDisk(int index) { return Entry(index)->DiskStart + 1; }

void TKwUnZip::LoadEntryComment(TZipHeaderInfo& entry, TS_BufferStream& stream) {
  // ReadCentralRecords calls this between two records and reads on from the same stream, so the
  // position must be put back.
  const qint64 back = stream.Position();
  uint8_t record[CentralHeaderSize];
  QByteArray comment;
  stream.Seek(entry.CentralOffset, soFromBeginning);
  if (stream.ReadExact(record, CentralHeaderSize) && GetU32(record) == CentralSignature) {
    // The comment stands behind the name and the extra field, whose lengths are at 28 and 30 of
    // the fixed part. A name of 8 bytes and an extra field of 24 make it skip 32.
    stream.Seek(qint64(GetU16(record + 28)) + GetU16(record + 30), soFromCurrent);
    comment.resize(entry.CommentLength);
    comment.resize(static_cast<qsizetype>(stream.Read(comment.data(), comment.size())));
  }
  stream.Seek(back, soFromBeginning);
  // Loading is not a change: the entry keeps its length and EndCentral stays unmodified.
  const uint16_t length = entry.CommentLength;
  entry.SetCommentBytes(comment);
  entry.CommentLength = length;
}

QString TKwUnZip::EntryComment(int index) {
  const TZipEntry& entry = Entry(index);
  // Reading it would move or close the stream the running operation reads.
  if (entry->HasComment() && !entry->Comment()) RefuseWhileBusy();
  return ReadEntryComment(index);
}

QString TKwUnZip::ReadEntryComment(int index) {
  const TZipEntry& entry = Entry(index);
  if (!entry->HasComment()) return {};
  if (!entry->Comment()) {
    // OpenZip would not do here: it may read the directory again and free the list that `entry`
    // refers into.
    OpenLoadedArchive();
    LoadEntryComment(*entry, *zipStream_);
    CloseZip();
  }
  return entry->CommentText();
}

void TKwUnZip::LoadZipComment(TS_BufferStream& stream) {
  const qint64 back = stream.Position();
  QByteArray comment(EndCentral.CommentLength, Qt::Uninitialized);
  stream.Seek(EndCentral.CommentOffset, soFromBeginning);
  // Cut to what was really read, so no uninitialized bytes reach the comment when the file ends
  // early.
  comment.resize(static_cast<qsizetype>(stream.Read(comment.data(), comment.size())));
  stream.Seek(back, soFromBeginning);
  const uint16_t length = EndCentral.CommentLength;
  EndCentral.SetCommentBytes(comment);
  EndCentral.CommentLength = length;
}

QString TKwUnZip::ZipComment() {
  // A comment already in memory can be asked for during an operation; one still on disk cannot, as
  // loading it uses the shared stream.
  if (EndCentral.HasComment() && !EndCentral.Comment()) RefuseWhileBusy();
  return ReadZipComment();
}

QString TKwUnZip::ReadZipComment() {
  if (!EndCentral.HasComment()) return {};
  if (!EndCentral.Comment()) {
    OpenLoadedArchive();
    LoadZipComment(*zipStream_);
    CloseZip();
  }
  return EndCentral.CommentText();
}

qint64 TKwUnZip::ZipSize() {
  if (zipName_.isEmpty()) return 0;
  RefuseWhileBusy();
  // The size of the archive as it was read: a question never reads the directory again.
  if (masterList_ && readIdentity_) return readIdentity_->size;
  // Reached when no directory with an identity is loaded; OpenZip may then read one as a side
  // effect.
  OpenZip();
  const qint64 size = zipStream_->Size();
  CloseZip();
  return size;
}

void TKwUnZip::SetEntryComment(int index, const QString& text) {
  RefuseWhileBusy();
  if (text == EntryComment(index)) return;
  Entry(index)->SetComment(text);
  // The flag for entry comments also lives in EndCentral. OpenZip looks at it to tell whether
  // edits are lost when the archive has to be read again.
  EndCentral.Modified = true;
}

void TKwUnZip::SetZipComment(const QString& text) {
  RefuseWhileBusy();
  if (text == ZipComment()) return;
  EndCentral.SetComment(text);
  EndCentral.Modified = true;
}

// ---- operations ----

void TKwUnZip::ReadZip() {
  const TBusy busy(*this);
  LoadDirectory();
}

void TKwUnZip::LoadDirectory() {
  // Clears a cancel request left from an earlier time, which would otherwise abort this read at
  // its first CheckCancel.
  Canceled = false;
  OpenZip();
  CloseZip();
}

void TKwUnZip::OpenZip() {
  // A stream kept open reads the old file after another program renamed a new one over the name.
  const bool changed = masterList_ && !ArchiveUnchanged();
  if (changed) zipStream_.reset();
  if (!zipStream_) zipStream_ = std::make_unique<TLFNFileStream>(zipName_, QIODevice::ReadOnly);
  if (masterList_ && !changed) return;
  // Noted before ReadDirectory, which works on the same EndCentral.
  const bool editsDropped = changed && EndCentral.Modified;
  try {
    ReadDirectory();
  } catch (...) {
    // Closes as a normal end would: the stream stays open only under KeepZipOpen.
    CloseZip();
    throw;
  }
  if (!changed) return;
  // Comes before the event, so that a handler asking IsPicked gets answers about the new entries.
  RemapPicks();
  if (OnArchiveChanged) OnArchiveChanged(this);
  if (editsDropped) {
    // The edits are gone with the old entries; left set, the flag would report them as lost again
    // at the next change.
    EndCentral.Modified = false;
    CloseZip();
    throw EZipChanged(QStringLiteral("%1 was changed by another program. The comments were not saved; the list "
                                     "shows the archive as it is now.")
                          .arg(zipName_));
  }
}

void TKwUnZip::OpenLoadedArchive() {
  if (!masterList_) return OpenZip();
  // Remembers whose stream it is: on failure one opened here is dropped, while one that was
  // already open is left to the operation using it.
  const bool opened = !zipStream_;
  if (opened) zipStream_ = std::make_unique<TLFNFileStream>(zipName_, QIODevice::ReadOnly);
  // A file renamed over the name leaves the open one as it was read; one written in place is not.
  if (IdentityOfOpen(*zipStream_) == readIdentity_) return;
  if (opened) zipStream_.reset();
  throw EZipChanged(QStringLiteral("%1 was changed by another program. Nothing was done; the list shows the "
                                   "archive as it is now.")
                        .arg(zipName_));
}

bool TKwUnZip::ArchiveUnchanged() const {
  // The has_value test matters because two missing identities compare equal: an unreadable file
  // would otherwise count as unchanged.
  return readIdentity_.has_value() && FileIdentityOf(zipName_) == readIdentity_;
}

void TKwUnZip::RemapPicks() {
  if (picked_.empty() || !masterList_) return;
  // Entries are found by disk and local header offset, not by name, since two may share a name. A
  // pick at disk 0, offset 5120 is kept if the new directory has an entry there that SameEntry
  // accepts, and is then replaced by the new object.
  QHash<QPair<int, qint64>, TZipEntry> byPlace;
  for (const TZipEntry& entry : *masterList_) byPlace.insert({entry->DiskStart, qint64(entry->LocalOffset)}, entry);
  std::vector<TZipEntry> kept;
  pickedSet_.clear();
  for (const TZipEntry& old : picked_) {
    const TZipEntry now = byPlace.value({old->DiskStart, qint64(old->LocalOffset)});
    if (!now || !SameEntry(*now, *old)) {
      // Stays set until SetPickedEntries is called, so the loss is still known when the operation
      // checks for it later.
      picksLost_ = true;
      continue;
    }
    kept.push_back(now);
    pickedSet_.insert(now.get());
  }
  picked_ = std::move(kept);
}

void TKwUnZip::CheckPicksStillThere() const {
  if (!picksLost_) return;
  throw EZipChanged(QStringLiteral("%1 was changed by another program, and entries you picked are no longer in "
                                   "it. Nothing was done; pick the entries again in the list as it is now.")
                        .arg(zipName_));
}

void TKwUnZip::CloseZip() {
  if (!KeepZipOpen) zipStream_.reset();
}

// Does what ForgetDirectory does and also resets the multi-part mode and the name, so no archive
// is set afterwards.
void TKwUnZip::ClearZip() {
  zipStream_.reset();
  separateView_.reset();
  masterList_.reset();
  viewList_ = nullptr;
  EndCentral.Clear();
  Recovering = false;
  ZipFileDate = QDateTime();
  readIdentity_.reset();
  SetMultiMode(TMultiMode::mmNone);
  zipName_.clear();
}

void TKwUnZip::SetDirectory(std::unique_ptr<TSortedZip> master) {
  // The old view goes as well, because it lists entries of the former directory. For the same
  // reason SetView has to be called after this, not before.
  separateView_.reset();
  masterList_ = std::move(master);
  viewList_ = masterList_.get();
  sortMode_ = TZipSortMode::ByNone;
}

void TKwUnZip::SetView(std::unique_ptr<TSortedZip> view) {
  separateView_ = std::move(view);
  viewList_ = separateView_.get();
  // Reads the mode from the view, so the view passed in must not be null.
  sortMode_ = separateView_->SortMode;
}

// With DoProcessMessages off this returns at once and a cancel request has no effect here.
// Otherwise events run inside the call and may call back into this object; the busy flag is what
// holds off a second operation.
void TKwUnZip::CheckCancel() {
  if (!DoProcessMessages) return;
  if (QCoreApplication::instance()) kw::core::ProcessMessages();
  if (Canceled) {
    // Reset before the throw, so that the request ends this operation and not the next one too.
    Canceled = false;
    throw EUserCanceled(QStringLiteral("User Aborted Operation"));
  }
}

void TKwUnZip::ReadDirectory() {
  ZipFileDate = ModificationDate(zipName_);
  // Taken before the directory is read: a write that happens during the reading then shows as a
  // difference at the next check.
  readIdentity_ = IdentityOfOpen(*zipStream_);
  separateView_.reset();
  masterList_.reset();
  viewList_ = nullptr;
  Recovering = false;

  if (EndCentral.FindEndCentral(*zipStream_)) {
    CurrentDisk = EndCentral.ThisDisk;
    // Linux has no removable drive letters: parts are always numbered files.
    SetMultiMode(EndCentral.ThisDisk != 0 ? TMultiMode::mmBlocks : TMultiMode::mmNone);
    // Disks count from 0 in the record and from 1 in LoadDisk, so CentralDisk 1 asks for part 2.
    if (EndCentral.CentralDisk != CurrentDisk) LoadDisk(EndCentral.CentralDisk + 1);
    zipStream_->Seek(EndCentral.CentralStart, soFromBeginning);
    uint8_t signature[4];
    // Looks at four bytes before trusting the stored start. When no central record is there, the
    // local headers are scanned instead.
    if (zipStream_->ReadExact(signature, 4) && GetU32(signature) == CentralSignature) {
      // Steps back so that the first record is read with its signature.
      zipStream_->Seek(-4, soFromCurrent);
      masterList_ = std::make_unique<TSortedZip>(TDuplicates::dupError);
      viewList_ = masterList_.get();
    } else if (!RecoveryScan()) {
      // No local header was found either. SortView then leaves the view null, and the archive
      // counts as having no entries without an error.
      SortView(sortMode_);
      return;
    }
  } else {
    // Nothing a writer may replace either.
    if (zipStream_->Size() > 0 && !HoldsZipSignature())
      throw EFatalUnzipError(QStringLiteral("%1 is not a zip archive.").arg(zipName_));
    // The handler gets the mode by reference and may change it, which decides whether the next
    // line gives up or the scan goes on.
    if (OnInCompleteZip) OnInCompleteZip(this, IncompleteZipMode);
    if (IncompleteZipMode == TIncompleteZipMode::izAssumeMulti) throw EIncompleteZip(QStringLiteral("Incomplete Zip File"));
    if (!RecoveryScan()) {
      SortView(sortMode_);
      return;
    }
  }

  ReadCentralRecords();
  if (EndCentral.ThisDisk != 0 && EndCentral.HasComment()) {
    // The archive comment follows the end record in the last part, which may not be the part open
    // after the directory was read.
    if (CurrentDisk != EndCentral.ThisDisk) LoadDisk(EndCentral.ThisDisk + 1);
    LoadZipComment(*zipStream_);
  }
  SortView(sortMode_);
}

void TKwUnZip::ReadCentralRecords() {
  TNextPartHandler nextPart;
  // Stays empty for a single file and after a scan. In a set whose ThisDisk is 2 it can go on from
  // disks 0 and 1, but returns null on disk 2.
  if (!Recovering && GetMultiMode() != TMultiMode::mmNone) nextPart = [this]() -> TS_BufferStream* {
    if (CurrentDisk + 1 > EndCentral.ThisDisk) return nullptr;
    return NextPartHandler();
  };
  TS_BufferStream* stream = zipStream_.get();
  std::vector<TZipEntry> read;
  for (int i = 0; i < EndCentral.TotalEntries; ++i) {
    auto entry = std::make_shared<TZipHeaderInfo>();
    // A record that cannot be read ends the directory: the next attempt would read the same bytes.
    if (!entry->ReadCentralFromStream(stream, nextPart)) break;
    // In a multi-part set the comment is read now, while the part that holds the record is at
    // hand.
    if (EndCentral.ThisDisk != 0 && entry->HasComment()) LoadEntryComment(*entry, *stream);
    if (!Recovering) {
      read.push_back(std::move(entry));
      continue;
    }
    // After a scan the list already holds the entries found by their local headers. Central
    // records only complete those; one without a match is passed over.
    const int found = masterList_->IndexOf(entry.get());
    if (found < 0) continue;
    TZipHeaderInfo& local = *masterList_->Get(found);
    // Assign overwrites the whole entry, so the offset already held from the scan is saved and put
    // back.
    const uint32_t offset = local.LocalOffset;
    local.Assign(*entry);
    local.LocalOffset = offset;
  }
  // The directory may come in any order: sorted once into file order.
  if (!Recovering) masterList_->Load(std::move(read));
}

bool TKwUnZip::RecoveryScan() {
  Recovering = true;
  separateView_.reset();
  masterList_.reset();
  viewList_ = nullptr;
  TS_BufferStream& stream = *zipStream_;
  stream.Seek(zipName_.endsWith(QLatin1String(".EXE")) ? 14000 : 0, soFromBeginning);

  static constexpr char Signature[4] = {'P', 'K', 3, 4};
  int matched = 0;
  int counted = 0;
  char c = 0;
  while (matched < 4) {
    // The file ended without a local header: the master list stays null, which callers see as a
    // result of false.
    if (stream.Read(&c, 1) != 1) return false;
    if (c == Signature[matched]) {
      ++matched;
      continue;
    }
    // A mismatching byte may itself begin the signature. In P P K 3 4 the second P fails as K but
    // sets matched to 1, and the rest completes it. P occurs nowhere else in the signature, so no
    // longer overlap is possible.
    matched = c == 'P' ? 1 : 0;
    if (c != 'P' && ++counted % 10240 == 0) CheckCancel();
  }
  stream.Seek(-4, soFromCurrent);
  masterList_ = std::make_unique<TSortedZip>(TDuplicates::dupError);
  viewList_ = masterList_.get();
  while (true) {
    auto entry = std::make_shared<TZipHeaderInfo>();
    if (!entry->ReadLocalFromStream(stream)) break;
    masterList_->Add(entry);
    // Moves to where the next local header should stand: 1000 compressed bytes and 28 of extra
    // field without a descriptor skip 1028. Anything else found there ends the loop.
    stream.Seek(qint64(entry->CompressedSize) + entry->ExtraLength + (entry->HasDataDescriptor() ? 16 : 0), soFromCurrent);
  }
  // The end record is made to fit what was found: one part, the directory starting where the scan
  // stopped, and as many entries as the list holds, which is the limit ReadCentralRecords counts
  // to.
  EndCentral.ThisDisk = 0;
  EndCentral.CentralStart = static_cast<uint32_t>(stream.Position());
  EndCentral.TotalEntries = static_cast<uint16_t>(masterList_->Count());
  CurrentDisk = 0;
  return true;
}

bool TKwUnZip::HoldsZipSignature() {
  TS_BufferStream& stream = *zipStream_;
  stream.Seek(0, soFromBeginning);
  // "PK" and the record's kind: 1 2 central, 3 4 local, 5 6 end, 7 8 data descriptor or split mark.
  const auto isSignature = [](const char* p) {
    return p[0] == 'P' && p[1] == 'K' && (p[2] == 1 || p[2] == 3 || p[2] == 5 || p[2] == 7) && p[3] == p[2] + 1;
  };
  constexpr qint64 kChunk = 65536;
  QByteArray window;
  while (true) {
    const qint64 kept = window.size();
    window.resize(kept + kChunk);
    const qint64 got = stream.Read(window.data() + kept, kChunk);
    // Cut back to the bytes that arrived; a failed read counts as none and ends the search below.
    window.resize(kept + std::max<qint64>(got, 0));
    for (qsizetype i = 0; i + 4 <= window.size(); ++i)
      if (isSignature(window.constData() + i)) return true;
    if (got <= 0) return false;
    // Three bytes are too few to match alone, but P K at the end of one chunk and 3 4 at the start
    // of the next are now seen together.
    window = window.right(3);  // a signature across two chunks
    CheckCancel();
  }
}

TS_BufferStream* TKwUnZip::LoadDisk(int nextDisk) {
  // Destroys the stream before the handler runs, so pointers to the former one must not be used
  // after this call, even if it throws.
  zipStream_.reset();
  if (!OnGetNextDisk)
    throw EFatalUnzipError(QStringLiteral("Part %1 of the multi-part archive is needed").arg(nextDisk));
  QString name = zipName_;
  QString missing;
  while (true) {
    OnGetNextDisk(this, nextDisk, name);
    // Volume labels of spanned disks do not exist here, so every part passes the label check.
    if (name.isEmpty()) throw EUserCanceled(QStringLiteral("User canceled loading new disk."));
    if (FileExists(name)) break;
    // The handler is asked again after a missing file, but the same missing name twice in a row
    // ends the loop; a handler that keeps giving one answer would otherwise run forever.
    if (name == missing) throw EFatalUnzipError(QStringLiteral("Part %1 of the archive is missing: %2").arg(nextDisk).arg(name));
    missing = name;
  }
  zipStream_ = std::make_unique<TLFNFileStream>(name, QIODevice::ReadOnly);
  CurrentDisk = nextDisk - 1;
  ZipFileDate = ModificationDate(name);
  // Identity and name move to the new part together, since ArchiveUnchanged compares the one with
  // the file at the other.
  readIdentity_ = IdentityOfOpen(*zipStream_);
  zipName_ = name;
  return zipStream_.get();
}

uint8_t TKwUnZip::DecryptHeader(const QString& password, const uint8_t* header) {
  InitKeys(password);
  uint8_t plain[EncryptionHeaderSize];
  // Decryption works in place, so a copy is used; the caller's header stays encrypted and can be
  // tried with another password.
  std::copy(header, header + EncryptionHeaderSize, plain);
  DecryptBuffer(plain, EncryptionHeaderSize);
  return plain[EncryptionHeaderSize - 1];
}

void TKwUnZip::Sort(TZipSortMode mode) {
  const TBusy busy(*this);
  SortView(mode);
}

void TKwUnZip::SortView(TZipSortMode mode) {
  separateView_.reset();
  sortMode_ = mode;
  if (!masterList_) {
    viewList_ = nullptr;
    return;
  }
  // The master list is in file order already and serves as the view itself, so no second list is
  // built.
  if (mode == TZipSortMode::ByNone) {
    viewList_ = masterList_.get();
    return;
  }
  // Entries may be equal under a sort key, such as two of the same size, so duplicates must be
  // accepted.
  separateView_ = std::make_unique<TSortedZip>(TDuplicates::dupAccept);
  separateView_->SortMode = mode;
  // Copies the shared pointers, not the entries: a comment changed through the view is changed in
  // the master list too.
  separateView_->Load(std::vector<TZipEntry>(masterList_->begin(), masterList_->end()));
  viewList_ = separateView_.get();
}

void TKwUnZip::ListEntries(QStringList& lines) {
  lines.clear();
  // The C locale keeps dates and times alike whatever language the user has set.
  const QLocale c = QLocale::c();
  for (int i = 0; i < Count(); ++i) {
    const TZipEntry& e = Entry(i);
    const QDateTime date = EntryDateTime(i);
    QString line = e->FileName();
    // '#' after the name marks an encrypted entry and '@' one with a comment; both can appear.
    if (e->Encrypted()) line += '#';
    if (e->HasComment()) line += '@';
    line += '\t' + QStringLiteral("%1").arg(c.toString(date, QStringLiteral("MM/dd/yy")), 8);
    // A time of 13:05 gives "01:05pm" once the line is lowered, which fills the width of 7.
    line += '\t' + QStringLiteral("%1").arg(c.toString(date, QStringLiteral("hh:mmap")), 7);
    line += '\t' + QStringLiteral("%1").arg(e->UncompressedSize, 8);
    line += '\t' + QStringLiteral("%1").arg(e->CompressedSize, 8);
    line += '\t' + QStringLiteral("%1%").arg(CompressRate(e->UncompressedSize, e->CompressedSize), 3);
    line += '\t' + MethodName(e->Method);
    line += '\t' + e->Path();
    // The whole line is lowered, names and paths included, so a name taken from it may not match
    // the entry's own.
    lines.append(line.toLower());
  }
}

}  // namespace kw::zip
