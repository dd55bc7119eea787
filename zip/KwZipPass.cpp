#include "zip/KwZipPass.h"

#include "platform/files/AtomicReplace.h"
#include "platform/files/DosDateTime.h"
#include "platform/files/OrdinaryFile.h"
#include "platform/files/TempFiles.h"

#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>

#include <sys/stat.h>

namespace kw::zip {

namespace {

constexpr qint64 MaxZipOffset = 0xFFFFFFFFLL;
constexpr uint32_t DataDescriptorSignature = 0x08074B50;
constexpr int CopyBlockSize = 65536;
constexpr uint16_t LevelFlagBits = 0x0006;

// The DOS attribute byte of a file: archive, plus read-only when the owner may not write it.
EFOpenError ChangedSize(const QFile& input) {
  return EFOpenError(QStringLiteral("\"%1\" changed size while it was being zipped").arg(input.fileName()));
}

uint32_t DosAttributes(const QFileInfo& info) {
  uint32_t attr = 0x20;
  if (!(info.permissions() & QFileDevice::WriteOwner)) attr |= 0x01;
  if (info.fileName().startsWith('.')) attr |= 0x02;
  return attr;
}

// What a Unix archiver stores: the file's mode above the DOS attribute byte.
uint32_t ExternalAttributes(const QFileInfo& info) {
  struct stat st {};
  mode_t mode = S_IFREG | 0644;
  if (::stat(QFile::encodeName(info.filePath()).constData(), &st) == 0) mode = S_IFREG | (st.st_mode & 0777);
  return uint32_t(mode) << 16 | DosAttributes(info);
}

// A file's modification time as a DOS value; times before 1980 become 1 January 1980.
uint32_t FileDosDateTime(const QFileInfo& info) {
  QDateTime time = info.lastModified();
  if (!time.isValid() || time.date().year() < 1980) time = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
  return RepairDosDateTime(kw::files::DateTimeToDos(time));
}

// The extra field without its blocks of `tag`.
QByteArray WithoutExtraBlock(const QByteArray& extra, uint16_t tag) {
  QByteArray kept;
  const auto* p = reinterpret_cast<const uint8_t*>(extra.constData());
  for (qsizetype at = 0; at + 4 <= extra.size();) {
    const qsizetype length = std::min<qsizetype>(GetU16(p + at + 2), extra.size() - at - 4);
    if (GetU16(p + at) != tag) kept.append(extra.mid(at, 4 + length));
    at += 4 + length;
  }
  return kept;
}

}  // namespace

void CopyStreamBytes(TS_BufferStream& from, TS_BufferStream& to, qint64 count, const std::function<void()>& afterBlock) {
  QByteArray block(int(std::min<qint64>(count, CopyBlockSize)), Qt::Uninitialized);
  while (count > 0) {
    const qint64 n = std::min<qint64>(count, block.size());
    if (!from.ReadExact(block.data(), n))
      throw EFatalUnzipError(QStringLiteral("Unexpected end of the archive while copying an entry"));
    to.WriteAll(block.constData(), n);
    count -= n;
    afterBlock();
  }
}


TKwZip::TPass::TPass(TKwZip& zip, bool removeMode, bool replaceArchive)
    : zip_(zip),
      removeMode_(removeMode),
      replaceArchive_(replaceArchive),
      startZipName_(zip.ZipName()),
      savedSortMode_(zip.SortMode()),
      savedKeepZipOpen_(zip.KeepZipOpen) {}

TKwZip::TPass::~TPass() = default;

int TKwZip::TPass::Run() {
  zip_.KeepZipOpen = true;
  // A cancel that came after the last check of an earlier operation must not stop this one.
  zip_.Canceled = false;
  try {
    zip_.SortView(TZipSortMode::ByNone);
    const bool exists = QFileInfo::exists(startZipName_);
    updating_ = exists && !replaceArchive_;
    // Delete and Freshen act on entries already there: an archive that was read and that another
    // program took away since is not made anew, empty.
    if (!exists && zip_.ReadIdentity() && (removeMode_ || zip_.ZipAction == TZipAction::zaFreshen))
      throw EZipChanged(QStringLiteral("%1 was moved or deleted by another program. Nothing was done.").arg(startZipName_));
    if (updating_) {
      // The archive is read here, once: the pass holds its entries to the end, so a change found
      // later stops the pass instead of reading it again.
      zip_.OpenZip();
      if (removeMode_) zip_.CheckPicksStillThere();
      RefuseMultiPartArchive();
    }
    // Only now: the part the reader has open is a single archive's.
    zip_.CurrentDisk = 0;
    if (!removeMode_ && !zip_.FilesList().isEmpty()) ExpandFilesList();
    // An existing archive is rebuilt as one file; parts are made only for a new archive.
    multiMode_ = updating_ ? TMultiMode::mmNone : zip_.multiZipInfo_.MultiMode;
    buffers_ = std::make_unique<TDeflateBuffers>();
    if (updating_) {
      zip_.OpenLoadedArchive();
      OpenOutput();
      CheckArchiveUnchanged();
      CopyStub();
      CarryOverEntries();
    } else {
      FirstRoom();
      OpenOutput();
    }
    if (!removeMode_ && !zip_.FilesList().isEmpty()) {
      bool stopNow = false;
      if (zip_.OnStartZipInfo)
        zip_.OnStartZipInfo(&zip_, int(zip_.FilesList().size()), zip_.TotalBytes, newEnd_, stopNow);
      if (stopNow) throw EUserCanceled(QStringLiteral("User canceled Zip operation."));
    }
    if (!removeMode_) {
      const QStringList names = zip_.FilesList();
      for (const QString& name : names)
        if (AddFile(name)) ++fileCount_;
    }
    // A new archive that took no file never takes the place of the file already there.
    if (replaceArchive_ && exists && fileCount_ == 0) {
      Fail();
      return 0;
    }
    WriteCentralDirectory();
    output_->Commit();
    Succeed(exists);
  } catch (...) {
    Fail();
    throw;
  }
  return fileCount_;
}

// Parts of a set cannot be rewritten one by one; copying entries out of them would fail late.
void TKwZip::TPass::RefuseMultiPartArchive() {
  if (zip_.EndCentral.ThisDisk != 0)
    throw EZipMultiPart(QStringLiteral("%1 is the last part of a multi-part archive, which cannot be changed. "
                                       "Make a new archive instead.")
                            .arg(startZipName_));
}

void TKwZip::TPass::OpenOutput() {
  outputName_ = multiMode_ == TMultiMode::mmBlocks ? BlockName(startZipName_, 0) : startZipName_;
  if (multiMode_ == TMultiMode::mmBlocks) ConfirmPartReplace(outputName_);
  OpenPart();
  newDirectory_ = std::make_unique<TSortedZip>(TDuplicates::dupError);
  newDirectory_->SortMode = TZipSortMode::ByNone;
  nameView_ = std::make_unique<TSortedZip>(TDuplicates::dupAccept);
  nameView_->SortMode = TZipSortMode::ByName;
  newEnd_.Clear();
  if (updating_) {
    // Taken after the directory was read, so the archive comment is kept.
    if (zip_.EndCentral.HasComment() && !zip_.EndCentral.Comment()) zip_.ReadZipComment();
    newEnd_.Assign(zip_.EndCentral);
    newEnd_.TotalEntries = 0;
    newEnd_.EntriesThisDisk = 0;
    newEnd_.Modified = false;
  }
}

void TKwZip::TPass::OpenPart() {
  try {
    outputFile_ = std::make_unique<kw::files::TFileReplacement>(outputName_);
  } catch (const kw::files::EFileWriteError& error) {
    throw EFOpenError(QString::fromStdString(error.what()));
  }
  output_ = std::make_unique<TLFNFileStream>(outputFile_->WorkPath(), QIODevice::WriteOnly | QIODevice::Truncate);
  // The work file is hidden: a full disk is told of the archive.
  output_->ShownName = outputName_;
}

void TKwZip::TPass::FinishPart() {
  output_->Commit();
  output_.reset();
  if (multiMode_ == TMultiMode::mmBlocks) {
    try {
      outputFile_->Close();
    } catch (const kw::files::EFileWriteError& error) {
      throw EInOutError(QString::fromStdString(error.what()));
    }
    heldParts_.push_back(std::move(outputFile_));
    return;
  }
  // The disk is changed after this part: it must be in place now.
  try {
    outputFile_->Commit();
  } catch (const kw::files::EFileWriteError& error) {
    throw EInOutError(QString::fromStdString(error.what()));
  }
  outputFile_.reset();
}

void TKwZip::TPass::CommitParts() {
  try {
    // Every name is checked before the first part goes in place, and a part that cannot be put in
    // place takes those before it back: all of them or none.
    for (const auto& part : heldParts_) part->Target().CheckUnchanged();
    if (outputFile_) {
      outputFile_->Close();
      outputFile_->Target().CheckUnchanged();
      writtenIdentity_ = FileIdentityOf(outputFile_->WorkPath());
    }
    std::vector<kw::files::TFileReplacement*> parts;
    for (const auto& part : heldParts_) parts.push_back(part.get());
    if (outputFile_) parts.push_back(outputFile_.get());
    kw::files::CommitAll(parts);
  } catch (const kw::files::EFileWriteError& error) {
    throw EInOutError(QString::fromStdString(error.what()));
  }
  heldParts_.clear();
  outputFile_.reset();
}

void TKwZip::TPass::CheckArchiveUnchanged() const {
  const std::optional<TFileIdentity>& read = zip_.ReadIdentity();
  const kw::files::TWriteTarget& target = outputFile_->Target();
  if (read && target.Existed() && read->dev == quint64(target.Info().st_dev) &&
      read->ino == quint64(target.Info().st_ino) && zip_.ArchiveUnchanged())
    return;
  throw EZipChanged(QStringLiteral("%1 was changed by another program while it was being rewritten. It was left "
                                   "as that program wrote it; nothing was written.")
                        .arg(startZipName_));
}

void TKwZip::TPass::CopyStub() {
  if (zip_.Recovering && zip_.Count() == 0) return;
  qint64 start = zip_.EndCentral.CentralStart;
  for (int i = 0; i < zip_.Count(); ++i) start = std::min<qint64>(start, zip_.Entry(i)->LocalOffset);
  if (start <= 0) return;
  // Entries found by scanning have offsets the directory never vouched for: a program joined in
  // front without adjusting them would be dropped, so the archive is not rewritten.
  if (zip_.Recovering)
    throw EFatalUnzipError(QStringLiteral("%1 has data in front of its entries that its directory does not account "
                                          "for (a self-extracting program joined without adjusting the offsets). It "
                                          "cannot be changed; nothing was written.")
                               .arg(startZipName_));
  zip_.ZipStream()->Seek(0, soFromBeginning);
  CopyStreamBytes(*zip_.ZipStream(), *output_, start, [this] { LetEventsIn(); });
}

void TKwZip::TPass::CarryOverEntries() {
  QStringList& files = zip_.FilesList();
  // Each name is looked up by the entry it stands for, not matched against every entry, so an
  // update costs entries + names. Names are struck off as they are used and dropped at the end.
  QHash<QString, QList<int>> byEntryName;
  QList<int> patterns;  // removing: names with wildcards, matched one by one (there are few)
  for (int n = 0; n < files.size(); ++n) {
    if (removeMode_ && HasWildcards(files[n]))
      patterns.append(n);
    else
      byEntryName[EntryNameOf(files[n])].append(n);
  }
  std::vector<bool> used(size_t(files.size()), false);
  // The first name in the list that stands for the entry decides; -1 when none does.
  auto firstName = [&](const TZipHeaderInfo& entry) {
    int first = -1;
    if (auto it = byEntryName.find(entry.FullName()); it != byEntryName.end()) {
      QList<int>& names = *it;
      while (!names.isEmpty() && used[size_t(names.front())]) names.removeFirst();
      if (!names.isEmpty()) first = names.front();
    }
    for (int n : std::as_const(patterns)) {
      if (first >= 0 && n > first) break;
      if (!used[size_t(n)] && NameMatchesEntry(files[n], entry)) return n;
    }
    return first;
  };

  for (int i = 0; i < zip_.Count(); ++i) {
    // Entries without data copy no blocks: Cancel is seen here too.
    LetEventsIn();
    const TZipEntry old = zip_.Entry(i);
    if (old->HasComment() && !old->Comment()) zip_.ReadEntryComment(i);
    bool keep = true;
    if (removeMode_ && zip_.IsPicked(*old) && DeletionAllowed(*old)) {
      keep = false;
      ++fileCount_;
    }
    const int n = keep ? firstName(*old) : -1;
    if (n >= 0) {
      const QString name = files[n];
      if (!removeMode_ && zip_.ZipAction != TZipAction::zaReplace &&
          !(zip_.EntryDateTime(i) < DosDateTimeToDateTime(FileDosDateTime(QFileInfo(name))))) {
        used[size_t(n)] = true;
      } else if (removeMode_) {
        const bool remove = DeletionAllowed(*old);
        if (remove) {
          keep = false;
          ++fileCount_;
        }
        if (!remove || !HasWildcards(name)) used[size_t(n)] = true;
      } else {
        // A newer file, or replace: it takes the entry's place. When it is skipped the old
        // entry stays, so nothing is lost.
        used[size_t(n)] = true;
        if (AddFile(name)) {
          keep = false;
          ++fileCount_;
        }
      }
    }
    if (!keep) continue;
    auto copy = std::make_shared<TZipHeaderInfo>(*old);
    CopyEntry(*copy);
    newDirectory_->Add(copy);
    nameView_->Add(copy);
    newEnd_.EntriesThisDisk++;
    newEnd_.TotalEntries++;
  }
  QStringList left;
  for (int n = 0; n < files.size(); ++n)
    if (!used[size_t(n)]) left.append(files[n]);
  files = left;
}

bool TKwZip::TPass::DeletionAllowed(const TZipHeaderInfo& entry) {
  bool skip = false;
  if (zip_.OnDeleteEntry) zip_.OnDeleteEntry(&zip_, entry.FullName(), skip);
  return !skip;
}

// Copies an entry by its local header's own lengths: local and central extra fields differ in
// archives from other programs. The data descriptor, when there is one, comes along.
void TKwZip::TPass::CopyEntry(TZipHeaderInfo& entry) {
  TS_BufferStream& source = *zip_.ZipStream();
  uint8_t local[LocalHeaderSize];
  source.Seek(entry.LocalOffset, soFromBeginning);
  if (!source.ReadExact(local, LocalHeaderSize) || GetU32(local) != LocalSignature)
    throw EFatalUnzipError(QStringLiteral("No local header for %1 at offset %2")
                               .arg(entry.FullName())
                               .arg(entry.LocalOffset));
  QByteArray oldName(GetU16(local + 26), Qt::Uninitialized);
  QByteArray extra(GetU16(local + 28), Qt::Uninitialized);
  if (!source.ReadExact(oldName.data(), oldName.size()) || !source.ReadExact(extra.data(), extra.size()))
    throw EFatalUnzipError(QStringLiteral("Unexpected end of the archive while copying an entry"));
  // A name stored anew (in UTF-8, once a comment beyond ASCII set flag bit 11) takes its own
  // Unicode path block, so that the local header names the entry as the central record does.
  if (oldName != entry.StoredName()) {
    extra = WithoutExtraBlock(extra, UnicodePathExtraTag);
    if (const QByteArray block = entry.UnicodePathExtra(); extra.size() + block.size() <= 0xFFFF) extra += block;
  }
  entry.ExtraLength = uint16_t(extra.size());
  entry.DiskStart = uint16_t(zip_.CurrentDisk);
  // A zip64 block holds the sizes only while the header's own fields say so.
  const bool zip64 = FindExtraBlock(extra, Zip64ExtraTag).has_value();
  CheckOffset(output_->Position());
  if (zip64) {
    TZipHeaderInfo local = entry;
    local.CompressedSize = local.UncompressedSize = 0xFFFFFFFF;
    local.SaveLocalToStream(*output_);
    entry.LocalOffset = local.LocalOffset;
  } else {
    entry.SaveLocalToStream(*output_);
  }
  output_->WriteAll(extra.constData(), extra.size());
  CopyStreamBytes(source, *output_, entry.CompressedSize, [this] { LetEventsIn(); });
  if (entry.HasDataDescriptor()) {
    // After a local header with a zip64 block the descriptor's two sizes are 8 bytes each.
    const int sizes = zip64 ? 16 : 8;
    uint8_t descriptor[24];
    if (!source.ReadExact(descriptor, 4))
      throw EFatalUnzipError(QStringLiteral("Data descriptor of %1 is missing").arg(entry.FullName()));
    const int rest = (GetU32(descriptor) == DataDescriptorSignature ? 4 : 0) + sizes;
    if (!source.ReadExact(descriptor + 4, rest))
      throw EFatalUnzipError(QStringLiteral("Data descriptor of %1 is missing").arg(entry.FullName()));
    output_->WriteAll(descriptor, 4 + rest);
  }
}

void TKwZip::TPass::CheckOffset(qint64 position) const {
  if (position > MaxZipOffset)
    throw EZipTooLarge(QStringLiteral("The archive %1 would grow past 4 GiB").arg(startZipName_));
}

bool TKwZip::TPass::AddFile(const QString& fileName) {
  fileBytesRead_ = 0;
  const QFileInfo info(fileName);
  if (IsArchiveItself(fileName)) return false;
  QFile input(fileName);
  // A file that vanished, is no regular file (a dangling link, a FIFO) or cannot be opened when
  // its turn comes is left out and the pass goes on; the count of files zipped shows what went in.
  if (!info.isFile() || !input.open(QIODevice::ReadOnly)) {
    zip_.TotalBytes -= info.size();
    return false;
  }
  inputSize_ = input.size();
  if (inputSize_ > MaxZipOffset)
    throw EZipTooLarge(QStringLiteral("%1 is 4 GiB or larger and cannot go into a zip archive").arg(fileName));
  if (newDirectory_->Count() >= MaxListSize)
    throw EZipTooLarge(QStringLiteral("A zip archive holds at most %1 entries").arg(MaxListSize));

  auto entry = std::make_shared<TZipHeaderInfo>();
  // Made on Unix: a "\" in the name is part of it, not a folder separator.
  entry->VersionMadeBy = uint16_t(HostUnix << 8 | 20);
  entry->ExternalAttr = ExternalAttributes(info);
  entry->DosDateTime = FileDosDateTime(info);
  entry->UncompressedSize = uint32_t(inputSize_);
  entry->SetFileName(info.fileName());
  entry->InternalAttr = 2;  // the compressor decides text or binary
  entry->DiskStart = uint16_t(zip_.CurrentDisk);
  if (zip_.StorePaths()) entry->SetPath(StoredPath(fileName));

  if (const int index = StoredIndexOf(*entry); index >= 0) {
    if (zip_.OnSkippingFile) {
      const TListsPointedAt lists(zip_, nameView_.get());
      zip_.OnSkippingFile(&zip_, TSkipReason::srNoOverwrite, index);
    }
    zip_.TotalBytes -= inputSize_;
    return false;
  }
  bool skip = false;
  if (zip_.OnStartZip) zip_.OnStartZip(&zip_, fileName, *entry, skip);
  if (skip) {
    zip_.TotalBytes -= inputSize_;
    return false;
  }

  const QByteArray extra = entry->UnicodePathExtra();
  entry->ExtraLength = uint16_t(extra.size());
  if (MultiPart()) {
    MakeRoom(entry->LocalSize(), false);
    entry->DiskStart = uint16_t(zip_.CurrentDisk);
    dataName_ = TempFileNameIn(zip_.TempPath.isEmpty() || !QFileInfo(zip_.TempPath).isDir()
                                   ? kw::files::PrivateTempFolder()
                                   : zip_.TempPath);
    dataStream_ = std::make_unique<TLFNFileStream>(dataName_, QIODevice::ReadWrite | QIODevice::Truncate);
  }
  struct TDataStreamCleanup {
    TPass& pass;
    ~TDataStreamCleanup() {
      pass.dataStream_.reset();
      if (!pass.dataName_.isEmpty()) QFile::remove(pass.dataName_);
      pass.dataName_.clear();
      pass.input_ = nullptr;
    }
  } cleanup{*this};

  CheckOffset(output_->Position());
  entry->SaveLocalToStream(*output_);
  output_->WriteAll(extra.constData(), extra.size());
  CompressFile(*entry, input);
  if (MultiPart()) CopyDataToParts();
  input.close();

  CountFile(entry, fileName);
  if (zip_.OnEndZip)
    zip_.OnEndZip(&zip_, fileName, entry->UncompressedSize, entry->CompressedSize, output_->Size());
  return true;
}

// The name view sorts without letter case; among the entries it puts together, the one stored
// under exactly this path and name.
int TKwZip::TPass::StoredIndexOf(const TZipHeaderInfo& entry) const {
  int index = 0;
  if (!nameView_->Find(entry, index)) return -1;
  for (; index < nameView_->Count() && nameView_->Compare(*nameView_->Get(index), entry) == 0; ++index)
    if (nameView_->Get(index)->FullName() == entry.FullName()) return index;
  return -1;
}

void TKwZip::TPass::CompressFile(TZipHeaderInfo& entry, QFile& input) {
  input_ = &input;
  const bool encrypt = !zip_.Password.isEmpty();
  uint32_t firstCrc = 0;
  if (encrypt) {
    // The encryption header carries the CRC, so the file is read once before.
    uint32_t crc = 0xFFFFFFFF;
    uint8_t block[2048];
    qint64 done = 0;
    for (qint64 n; (n = ReadInputFile(input, reinterpret_cast<char*>(block), sizeof block, done)) != 0; done += n)
      crc = kw::zip::UpdateCrc(crc, block, size_t(n));
    firstCrc = ~crc;
    if (!input.seek(0)) throw EFOpenError(QStringLiteral("Cannot read \"%1\". %2").arg(input.fileName(), input.errorString()));
    zip_.InitKeys(zip_.Password);
    WriteEncryptionHeader(firstCrc);
  }

  zip_.Crc = 0xFFFFFFFF;
  TStreams streams(*this);
  const TDeflateResult result = Compress(zip_.PackLevel, zip_.deflateTables_, *buffers_, streams);
  const uint32_t crc = ~zip_.Crc;
  if (encrypt && crc != firstCrc)
    throw EFOpenError(QStringLiteral("\"%1\" changed while it was being zipped").arg(input.fileName()));
  if (fileBytesRead_ != inputSize_) throw ChangedSize(input);

  const qint64 compressed = result.CompressedSize + (encrypt ? EncryptionHeaderSize : 0);
  if (compressed > MaxZipOffset)
    throw EZipTooLarge(QStringLiteral("%1 does not fit into a zip archive").arg(input.fileName()));
  entry.Method = result.Method;
  entry.InternalAttr = result.InternalAttr;
  entry.BitFlag = uint16_t((entry.BitFlag & ~LevelFlagBits) | result.LevelBits);
  if (encrypt) entry.BitFlag |= FlagEncrypted;
  entry.CompressedSize = uint32_t(compressed);
  entry.Crc32 = crc;

  // The local header again, now with the CRC and sizes; same length, so the data stays.
  const qint64 end = output_->Position();
  output_->Seek(entry.LocalOffset, soFromBeginning);
  entry.SaveLocalToStream(*output_);
  output_->Seek(end, soFromBeginning);
}

void TKwZip::TPass::WriteEncryptionHeader(uint32_t crc) {
  // Ten bytes from the system's secure source: predictable ones would weaken the cipher.
  uint8_t header[EncryptionHeaderSize];
  for (int i = 0; i < 10; ++i) header[i] = uint8_t(QRandomGenerator::system()->generate());
  header[10] = uint8_t(crc >> 16);
  header[11] = uint8_t(crc >> 24);
  zip_.Keys.EncryptBuffer(header, sizeof header);
  DataTarget().WriteAll(header, sizeof header);
}

void TKwZip::TPass::CountFile(const TZipEntry& entry, const QString& fileName) {
  newDirectory_->Add(entry);
  nameView_->Add(entry);
  newEnd_.TotalEntries++;
  newEnd_.EntriesThisDisk++;
  if (zip_.Dispose) disposeList_.append(fileName);
}

void TKwZip::TPass::WriteCentralDirectory() {
  CheckOffset(output_->Position());
  newEnd_.CentralStart = uint32_t(output_->Position());
  newEnd_.CentralDisk = uint16_t(zip_.CurrentDisk);
  qint64 size = 0;
  qint64 start = newEnd_.CentralStart;
  bool first = true;
  for (const TZipEntry& entry : *newDirectory_) {
    if (MultiPart() && RoomLeft() < entry->CentralSize()) {
      size += output_->Position() - start;
      MakeRoom(entry->CentralSize(), true);
      start = 0;
      if (first) {
        newEnd_.CentralStart = 0;
        newEnd_.CentralDisk = uint16_t(zip_.CurrentDisk);
      }
    }
    first = false;
    CheckOffset(output_->Position());
    entry->CentralOffset = uint32_t(output_->Position());
    entry->SaveCentralToStream(*output_);
  }
  size += output_->Position() - start;
  newEnd_.CentralSize = uint32_t(size);
  if (MultiPart()) MakeRoom(newEnd_.EndCentralSize(), true);
  CheckOffset(output_->Position());
  newEnd_.ThisDisk = uint16_t(zip_.CurrentDisk);
  newEnd_.SaveToStream(*output_);
  newEnd_.CommentOffset = uint32_t(output_->Position() - newEnd_.CommentLength);
}

void TKwZip::TPass::Succeed(bool existed) {
  // Never laid over what another program wrote meanwhile.
  if (updating_) CheckArchiveUnchanged();
  output_.reset();
  buffers_.reset();
  // The files go in place first: when that fails, the component still shows the old archive.
  const QString finalName = multiMode_ == TMultiMode::mmBlocks ? SettleBlockNames() : startZipName_;
  if (multiMode_ != TMultiMode::mmBlocks) CommitParts();
  if (!writtenIdentity_) writtenIdentity_ = FileIdentityOf(finalName);
  // The reader may hold the old file open.
  if (existed) zip_.ClearZip();
  zip_.ChangeZipName(finalName);
  // A new set of several parts replaces the file the archive's name leads to; a link there stays,
  // as it does when a single file is written through it.
  if (existed && finalName != startZipName_) {
    const QString replaced = QFileInfo(startZipName_).canonicalFilePath();
    if (!replaced.isEmpty()) QFile::remove(replaced);
  }
  for (const QString& name : std::as_const(disposeList_)) {
    bool skip = false;
    if (zip_.OnDisposeFile) zip_.OnDisposeFile(&zip_, name, skip);
    if (!skip) QFile::remove(name);
  }
  zip_.SetDirectory(std::move(newDirectory_));
  zip_.EndCentral.Assign(newEnd_);
  zip_.ZipFileDate = QFileInfo(finalName).lastModified();
  zip_.RememberIdentity(writtenIdentity_);
  zip_.KeepZipOpen = savedKeepZipOpen_;
  zip_.SortView(savedSortMode_);
  zip_.CloseZip();
}

// Only the part being written goes; an old archive stays as it was.
void TKwZip::TPass::Fail() {
  output_.reset();
  dataStream_.reset();
  buffers_.reset();
  // Their work files go; the files their names lead to stay as they were.
  outputFile_.reset();
  heldParts_.clear();
  zip_.KeepZipOpen = savedKeepZipOpen_;
  zip_.SortView(savedSortMode_);
  zip_.CloseZip();
}

qint64 TKwZip::TPass::ReadInputFile(QFile& input, char* buffer, qint64 count, qint64 done) const {
  // One byte past the size is enough to tell the file grew.
  const qint64 n = input.read(buffer, std::min(count, inputSize_ - done + 1));
  if (n < 0) throw EFOpenError(QStringLiteral("Cannot read \"%1\". %2").arg(input.fileName(), input.errorString()));
  if (done + n > inputSize_) throw ChangedSize(input);
  return n;
}

// A large archive's entries take long to copy: the window stays live and Cancel is seen.
void TKwZip::TPass::LetEventsIn() {
  if (zip_.DoProcessMessages) zip_.CheckCancel();
}

// ---- the compressor's streams

int TKwZip::TStreams::ReadInput(uint8_t* buffer, int count) {
  const qint64 n = pass_.ReadInputFile(*pass_.input_, reinterpret_cast<char*>(buffer), count, pass_.fileBytesRead_);
  if (n == 0) return 0;
  TKwZip& zip = pass_.zip_;
  pass_.fileBytesRead_ += n;
  if (zip.OnFilePercentDone) zip.OnFilePercentDone(&zip, PercentDone(pass_.fileBytesRead_, pass_.inputSize_));
  zip.TotalDone += n;
  if (zip.OnTotalPercentDone) zip.OnTotalPercentDone(&zip, PercentDone(zip.TotalDone, zip.TotalBytes));
  zip.UpdateCrc(buffer, int(n));
  return int(n);
}

void TKwZip::TStreams::WriteOutput(const uint8_t* buffer, int count) {
  TKwZip& zip = pass_.zip_;
  const uint8_t* bytes = buffer;
  if (!zip.Password.isEmpty()) {
    // The compressor's bytes may be its window: encrypt a copy.
    pass_.scratch_.assign(buffer, buffer + count);
    zip.Keys.EncryptBuffer(pass_.scratch_.data(), size_t(count));
    bytes = pass_.scratch_.data();
  }
  pass_.DataTarget().WriteAll(bytes, count);
  if (zip.DoProcessMessages) zip.CheckCancel();
}

}  // namespace kw::zip
