// Extraction (UnZip): selection, output names, overwrite modes, passwords, decompression, CRC,
// dates and attributes. Each file gets its name only when its CRC matched, so a failed entry never
// harms an existing file: a new name is given at once, while a file that replaces an old one waits
// in a batch whose data is flushed to the disk before its renames, so a power cut leaves either the
// old file or the whole new one, at one flush per batch. One flush of each file system written to
// ends the run, so that nothing extracted is lost to a power cut once it reports done.
#include "zip/KwUnZip.h"
#include "zip/KwUnZipDecompress.h"
#include "zip/KwUnZipOutput.h"
#include "zip/kzMatch.h"

#include "platform/files/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::zip {

namespace {

// The stored path as a relative path that stays inside the destination: folder separators at the
// start, a drive ("C:"), "." and ".." components are dropped, control characters become "_".
QString SafeRelativePath(const QString& path) {
  QStringList safe;
  const QStringList parts = path.split('/', Qt::SkipEmptyParts);
  for (int i = 0; i < parts.size(); ++i) {
    QString part = parts[i];
    if (i == 0 && part.size() >= 2 && part[1] == ':') part = part.mid(2);
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) continue;
    safe.append(kw::files::ReplaceControlChars(part));
  }
  return safe.join('/');
}

// True when the file system can hold the name: no component over 255 bytes, the whole path under
// 4096 (limits.h).
bool NameFits(const QString& destDir, const QString& relative, const QString& leaf) {
  QString whole = destDir;
  QStringList parts = relative.split('/', Qt::SkipEmptyParts);
  parts << leaf;
  for (const QString& part : std::as_const(parts)) {
    if (QFile::encodeName(part).size() > NAME_MAX) return false;
    whole += '/' + part;
  }
  return QFile::encodeName(whole).size() < PATH_MAX;
}

// True when a file (not a folder) stands at one of the folders of `relative` below `base`: an
// earlier entry, such as a symbolic link stored as a plain file, took the folder's name.
bool FileInTheWay(const QString& base, const QString& relative) {
  QString path = base;
  for (const QString& part : relative.split('/')) {
    path += '/' + part;
    const QFileInfo info(path);
    if (!info.exists()) return false;
    if (!info.isDir()) return true;
  }
  return false;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Permission bits for an extracted file: the stored Unix mode when the entry was made on Unix,
// else a new file's mode with the write bits taken away for the DOS read-only attribute.
mode_t ExtractedMode(const TZipHeaderInfo& entry, bool retain, mode_t umask) {
  const mode_t fresh = 0666 & ~umask;
  if (!retain) return fresh;
  const uint32_t unixMode = entry.ExternalAttr >> 16;
  if ((entry.VersionMadeBy >> 8) == HostUnix && (unixMode & 0777) != 0) {
    // A symbolic link is written as a plain file holding its target: a link's 0777 does not suit it.
    if ((unixMode & S_IFMT) == S_IFLNK) return fresh;
    return unixMode & 0777;
  }
  return (entry.ExternalAttr & 1) ? fresh & ~mode_t(0222) : fresh;
}

bool RenameFile(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// What stands at an output name: nothing, a folder, or something else (a file, a link), and the
// file system it is on.
struct TTarget {
  enum { Missing, Folder, File } kind = Missing;
  dev_t device = 0;
};

TTarget TargetAt(const TOutputFolder& folder, const QString& name) {
  struct stat info{};
  if (::fstatat(folder.Handle(), QFile::encodeName(name).constData(), &info, 0) != 0) return {};
  return {S_ISDIR(info.st_mode) ? TTarget::Folder : TTarget::File, info.st_dev};
}

// Finished files that wait to replace old ones. Commit flushes the file systems they were written
// to (when asked), then renames them over the old files in archive order; dropping removes what is left.
class TReplacements {
 public:
  struct TEntry {
    QString temp, target;
    int index;
    dev_t device;  // of the old file, and so of the temporary file beside it
  };
  static constexpr size_t MaxFiles = 512;
  static constexpr qint64 MaxBytes = 64 << 20;

  TReplacements() = default;
  TReplacements(const TReplacements&) = delete;
  TReplacements& operator=(const TReplacements&) = delete;
  ~TReplacements() {
    for (const TEntry& entry : entries_) QFile::remove(entry.temp);
  }

  void Add(TEntry entry, qint64 bytes) {
    targets_.insert(entry.target);
    entries_.push_back(std::move(entry));
    bytes_ += bytes;
  }
  bool Full() const { return entries_.size() >= MaxFiles || bytes_ >= MaxBytes; }
  bool Waiting(const QString& target) const { return targets_.count(target) != 0; }

  // Calls `done` for each file put in place. Throws EInOutError; the files not yet in place are
  // removed then and their old files kept.
  template <class Done>
  void Commit(bool flush, Done done) {
    std::vector<TEntry> entries = std::move(entries_);
    entries_.clear();
    targets_.clear();
    bytes_ = 0;
    struct Cleanup {
      std::vector<TEntry>& entries;
      size_t next = 0;
      ~Cleanup() {
        for (size_t i = next; i < entries.size(); ++i) QFile::remove(entries[i].temp);
      }
    } cleanup{entries};
    if (flush) Flush(entries);
    for (; cleanup.next < entries.size(); ++cleanup.next) {
      const TEntry& entry = entries[cleanup.next];
      if (!RenameFile(entry.temp, entry.target)) CannotWrite(entry.target, errno);
      done(entry);
    }
  }

 private:
  // One flush of each file system the batch was written to.
  static void Flush(const std::vector<TEntry>& entries) {
    std::set<dev_t> flushed;
    for (const TEntry& entry : entries) {
      if (!flushed.insert(entry.device).second) continue;
      const int fd = ::open(QFile::encodeName(entry.temp).constData(), O_RDONLY | O_CLOEXEC);
      const bool ok = fd >= 0 && ::syncfs(fd) == 0;
      const int error = errno;
      if (fd >= 0) ::close(fd);
      if (!ok) CannotWrite(entry.target, error);
    }
  }

  std::vector<TEntry> entries_;
  std::set<QString> targets_;
  qint64 bytes_ = 0;
};

// The file systems that extracted files and folders went to. One syncfs of each at the end makes
// the run durable before it reports done, at far less cost than a flush of every file.
class TWrittenFileSystems {
 public:
  TWrittenFileSystems() = default;
  TWrittenFileSystems(const TWrittenFileSystems&) = delete;
  TWrittenFileSystems& operator=(const TWrittenFileSystems&) = delete;
  ~TWrittenFileSystems() {
    for (const auto& [device, fd] : held_) ::close(fd);
  }

  // Notes the file system of the open folder `fd` (at `path`).
  void Note(int fd, const QString& path) {
    if (path == lastPath_) return;
    lastPath_ = path;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || held_.count(info.st_dev)) return;
    // The folder's handle may be a path handle, which syncfs refuses: the folder opened for reading.
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) CannotWrite(path, errno);
    held_.emplace(info.st_dev, copy);
    paths_[info.st_dev] = path;
  }
  void Note(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) CannotWrite(folder, errno);
    Note(fd, folder);
    ::close(fd);
  }
  // Throws EInOutError naming a folder whose file system could not be flushed.
  void Sync() {
    for (const auto& [device, fd] : held_)
      if (::syncfs(fd) != 0) CannotWrite(paths_[device], errno);
  }

 private:
  std::map<dev_t, int> held_;
  std::map<dev_t, QString> paths_;
  QString lastPath_;
};

}  // namespace

class TKwUnZip::TExtraction : public TUnzipSource, public TUnzipSink {
 public:
  explicit TExtraction(TKwUnZip& zip) : zip_(zip) {}

  int Run();

  int ReadPiece(uint8_t* buffer, int length) override;
  void WriteOutput(const uint8_t* data, int length) override;

 private:
  enum class TEntryResult { Done, Retry };

  TEntryResult ExtractEntry(int index);
  // The entry's folder below the destination, as a safe relative path ("" for the destination).
  QString RelativeFolder(const TZipHeaderInfo& entry) const;
  // The entry's output folder, made where missing; none when an earlier entry's file stands where
  // one of its folders belongs (the entry is skipped then).
  std::optional<QString> DestinationFolder(const QString& relative);
  bool CheckPassword(int index, const uint8_t* header);
  bool MayWrite(int index, QString& outputName, bool exists);
  // Puts the waiting files in place and tells of each.
  void CommitReplacements();
  // Commits the waiting files and flushes all that was written to the disk.
  void Finish();
  void Skip(TSkipReason reason, int index);
  bool IsSelected(const TZipHeaderInfo& entry) const;

  TKwUnZip& zip_;
  TUnzipDecoder decoder_;
  QString destDir_;
  int extracted_ = 0;
  bool checkCancel_ = true;
  bool decrypt_ = true;
  // The file being written, through a buffer of its own: one write for a small file.
  void FlushOutput();
  // Seconds since the epoch of a stored DOS date, none when it is not a date; reckoned once per
  // stamp, as the local time zone is looked up on every reckoning.
  std::optional<qint64> FileTime(uint32_t dosDateTime);

  int output_ = -1;
  std::vector<char> outBuffer_ = std::vector<char>(1 << 16);
  size_t outFill_ = 0;
  std::unordered_map<uint32_t, std::optional<qint64>> fileTimes_;
  QString outputName_;  // the name the file being written will have
  qint64 written_ = 0;
  const mode_t umask_ = CurrentUmask();
  QString lastFolder_;  // the folder the last entry went to, known to exist
  TOutputFolder folder_;  // the folder the last file went to
  bool anonymousFiles_ = true;  // until the file system refuses them
  TReplacements replacements_;
  TWrittenFileSystems fileSystems_;
  bool foldersMade_ = false;  // the destination or a folder below it was made
};

int TKwUnZip::UnZip() {
  const TBusy busy(*this);
  Canceled = false;
  OpenZip();
  struct Closer {
    TKwUnZip& zip;
    ~Closer() { zip.CloseZip(); }
  } closer{*this};
  CheckPicksStillThere();
  TExtraction extraction(*this);
  return extraction.Run();
}

// Picked entries are taken as they are; the lines of FilesList are masks, matched without letter
// case.
bool TKwUnZip::TExtraction::IsSelected(const TZipHeaderInfo& entry) const {
  if (!entry.HasFileName() && !zip_.RecreateDirs) return false;
  if (zip_.DoAll || zip_.IsPicked(entry)) return true;
  const QString name = entry.FullName();
  for (QString line : zip_.filesList_) {
    SlashesToForward(line);
    if (IsMaskMatch(line, name)) return true;
  }
  return false;
}

int TKwUnZip::TExtraction::Run() {
  // An empty destination is the current folder.
  destDir_ = zip_.destDir_.isEmpty() ? QStringLiteral(".") : zip_.destDir_;
  if (!DirExists(destDir_)) {
    if (!ForceDirs(destDir_)) throw EInOutError(QStringLiteral("Cannot create folder \"%1\"").arg(destDir_));
    foldersMade_ = true;
  }

  // Multi-part archives are extracted in part order.
  const TZipSortMode oldMode = zip_.sortMode_;
  const bool resort = zip_.EndCentral.ThisDisk != 0 && oldMode != TZipSortMode::ByNone;
  if (resort) zip_.SortView(TZipSortMode::ByNone);
  struct Restore {
    TKwUnZip& zip;
    bool resort;
    TZipSortMode mode;
    ~Restore() {
      if (resort) zip.SortView(mode);
    }
  } restore{zip_, resort, oldMode};

  zip_.TotalBytes = 0;
  zip_.TotalDone = 0;
  extracted_ = zip_.Count();
  for (int i = 0; i < zip_.Count(); ++i) {
    TZipHeaderInfo& entry = *zip_.Entry(i);
    entry.Selected = IsSelected(entry);
    if (entry.Selected)
      zip_.TotalBytes += entry.UncompressedSize;
    else
      --extracted_;
  }
  bool stopNow = false;
  if (zip_.OnStartUnZipInfo) zip_.OnStartUnZipInfo(&zip_, extracted_, zip_.TotalBytes, stopNow);
  if (extracted_ <= 0 || stopNow) return extracted_;
  try {
    for (int i = 0; i < zip_.Count(); ++i) {
      if (!zip_.DoAll && !zip_.Entry(i)->Selected) continue;
      // A cancel that came while the last entry's last piece was decoded stops here.
      zip_.CheckCancel();
      while (ExtractEntry(i) == TEntryResult::Retry) {
      }
    }
  } catch (...) {
    // Files finished before a cancel or a failure still go in place, as the ones before them did.
    try {
      Finish();
    } catch (const std::exception&) {
      // The first failure is the one to report; the old files stay.
    }
    throw;
  }
  Finish();
  return extracted_;
}

void TKwUnZip::TExtraction::CommitReplacements() {
  replacements_.Commit(zip_.SyncToDisk, [this](const TReplacements::TEntry& entry) {
    if (zip_.OnEndUnZip) zip_.OnEndUnZip(&zip_, entry.index, entry.target);
  });
}

void TKwUnZip::TExtraction::Finish() {
  CommitReplacements();
  if (!zip_.SyncToDisk) return;
  if (foldersMade_) fileSystems_.Note(destDir_);
  fileSystems_.Sync();
}

QString TKwUnZip::TExtraction::RelativeFolder(const TZipHeaderInfo& entry) const {
  if (!zip_.RecreateDirs || entry.Path().isEmpty()) return {};
  QString path = entry.Path();
  if (!zip_.rootDir_.isEmpty() && path.startsWith(zip_.rootDir_)) path.remove(0, zip_.rootDir_.size());
  return SafeRelativePath(path);
}

std::optional<QString> TKwUnZip::TExtraction::DestinationFolder(const QString& relative) {
  if (relative.isEmpty()) return destDir_ + '/';
  const QString folder = destDir_ + '/' + relative + '/';
  if (folder == lastFolder_ || DirExists(folder)) return folder;
  if (ForceDirs(folder)) {
    foldersMade_ = true;
    return folder;
  }
  if (FileInTheWay(destDir_, relative)) return std::nullopt;
  throw EInOutError(QStringLiteral("Cannot create folder \"%1\"").arg(folder));
}

void TKwUnZip::TExtraction::Skip(TSkipReason reason, int index) {
  if (zip_.OnSkippingFile) zip_.OnSkippingFile(&zip_, reason, index);
  --extracted_;
}

bool TKwUnZip::TExtraction::CheckPassword(int index, const uint8_t* header) {
  const uint8_t check = zip_.CurrentHeader.CheckByte();
  while (true) {
    if (zip_.DecryptHeader(zip_.Password, header) == check) return true;
    if (!zip_.OnBadPassword) return false;
    QString newPassword = zip_.Password;
    zip_.OnBadPassword(&zip_, index, newPassword);
    if (newPassword == zip_.Password) return false;
    zip_.Password = newPassword;
  }
}

bool TKwUnZip::TExtraction::MayWrite(int index, QString& outputName, bool exists) {
  if (zip_.OverwriteMode == TUZOverwriteMode::Always || !exists) return true;
  if (zip_.OverwriteMode == TUZOverwriteMode::Never) return false;
  bool overwrite = false;
  if (zip_.OnPromptForOverwrite)
    zip_.OnPromptForOverwrite(&zip_, overwrite, index, outputName);
  else if (zip_.Prompts)
    overwrite = zip_.Prompts->AskYesNo(QStringLiteral("Replace existing file %1?").arg(zip_.CurrentHeader.FileName()),
                                       QStringLiteral("File Exists Alert"));
  return overwrite;
}

TKwUnZip::TExtraction::TEntryResult TKwUnZip::TExtraction::ExtractEntry(int index) {
  TZipHeaderInfo& header = zip_.CurrentHeader;
  header.Assign(*zip_.Entry(index));
  const bool hasName = header.HasFileName() && header.FileName() != QLatin1String(".") && header.FileName() != QLatin1String("..");

  bool dataFound = false;
  // A part number beyond the last part is damage: the entry has no data then.
  if (hasName && header.DiskStart <= zip_.EndCentral.ThisDisk) {
    if (zip_.EndCentral.ThisDisk != 0 && header.DiskStart != zip_.CurrentDisk) zip_.LoadDisk(header.DiskStart + 1);
    TS_BufferStream& stream = *zip_.zipStream_;
    stream.Seek(header.LocalOffset, soFromBeginning);
    if (!stream.ReadExact(zip_.LocalBuffer, LocalHeaderSize))
      throw EFatalUnzipError(QStringLiteral("Premature end of file reached"));
    // A missing local header leaves the entry without data; its CRC check reports it.
    dataFound = GetU32(zip_.LocalBuffer) == LocalSignature;
    if (dataFound) stream.Seek(qint64(GetU16(zip_.LocalBuffer + 26)) + GetU16(zip_.LocalBuffer + 28), soFromCurrent);
  }

  // A name this file system cannot hold loses only its own entry.
  const QString relative = RelativeFolder(header);
  const QString leaf = hasName ? kw::files::ReplaceControlChars(header.FileName()) : QString();
  if (!NameFits(destDir_, relative, leaf)) {
    Skip(TSkipReason::srNameTooLong, index);
    return TEntryResult::Done;
  }
  const std::optional<QString> destination = DestinationFolder(relative);
  if (!destination) {
    Skip(TSkipReason::srNoOverwrite, index);
    return TEntryResult::Done;
  }
  const QString& folder = *destination;
  if (folder != lastFolder_) TOutputFile::RemoveLeftovers(folder);
  lastFolder_ = folder;
  if (!hasName) {
    if (zip_.RecreateDirs && zip_.OnStartUnZip) {
      bool ignored = false;
      zip_.OnStartUnZip(&zip_, index, folder, ignored);
    }
    return TEntryResult::Done;
  }
  QString outputName = folder + leaf;

  // An entry of a method this reader lacks (AES, LZMA...) cannot be decoded whatever the
  // password: its password is not asked for, and its CRC check reports it.
  const bool decodable = TUnzipDecoder::Supports(header.Method);
  if (header.Encrypted() && dataFound && decodable) {
    uint8_t encryption[EncryptionHeaderSize] = {};
    if (header.CompressedSize < EncryptionHeaderSize) {
      Skip(TSkipReason::srBadPassword, index);
      return TEntryResult::Done;
    }
    checkCancel_ = false;
    decrypt_ = false;
    const int got = ReadPiece(encryption, EncryptionHeaderSize);
    decrypt_ = true;
    checkCancel_ = true;
    if (got != EncryptionHeaderSize) throw EFatalUnzipError(QStringLiteral("Premature end of file reached"));
    if (!CheckPassword(index, encryption)) {
      Skip(TSkipReason::srBadPassword, index);
      return TEntryResult::Done;
    }
  }
  // A folder made by an earlier entry is never replaced by a file. An earlier entry's file that
  // still waits to replace an old one counts as there.
  folder_.Open(folder);
  TTarget target = TargetAt(folder_, leaf);
  const bool exists = target.kind != TTarget::Missing || replacements_.Waiting(outputName);
  const QString askedName = outputName;
  if (target.kind == TTarget::Folder || !MayWrite(index, outputName, exists)) {
    Skip(TSkipReason::srNoOverwrite, index);
    return TEntryResult::Done;
  }
  // The name the user gave instead may lie in another folder.
  std::optional<TOutputFolder> otherFolder;
  const TOutputFolder* place = &folder_;
  QString name = leaf;
  if (outputName != askedName) {
    const QFileInfo given(outputName);
    place = &otherFolder.emplace(given.absolutePath() + '/');
    name = given.fileName();
    target = TargetAt(*place, name);
  }

  bool fresh = target.kind == TTarget::Missing && !replacements_.Waiting(outputName);
  bool anonymous = fresh && anonymousFiles_;
  TOutputFile file(*place, name, outputName, ExtractedMode(header, zip_.RetainAttributes, umask_), umask_, anonymous);
  if (fresh) anonymousFiles_ = anonymous;
  output_ = file.Handle();
  outFill_ = 0;
  outputName_ = outputName;
  written_ = 0;
  zip_.Crc = 0xFFFFFFFF;
  const int64_t compressed = header.CompressedSize;
  decoder_.Reset(*this, *this, compressed, header.UncompressedSize, header.BitFlag);

  bool skip = false;
  if (zip_.OnStartUnZip) zip_.OnStartUnZip(&zip_, index, outputName, skip);
  if (skip) return TEntryResult::Done;

  if (!dataFound) {
    // Nothing to decompress: the CRC check below reports the entry.
  } else if (decodable) {
    // Every method stops at its next piece when the user cancels, stored data too.
    try {
      decoder_.Run(header.Method);
    } catch (const EBiggerThanUncompressed&) {
      // The CRC check decides.
    }
  } else if (zip_.Prompts) {
    zip_.Prompts->ShowMessage(QStringLiteral("Unknown Compression Method"), QStringLiteral("Zip Error"));
  }
  FlushOutput();
  output_ = -1;
  if (const std::optional<qint64> time = FileTime(header.DosDateTime)) {
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*time), 0}};
    ::futimens(file.Handle(), times);
  }

  const uint32_t crc = ~zip_.Crc;
  // The size counts too: an entry of an unknown method, or one whose data is missing, writes
  // nothing, and an AES entry stores the CRC of nothing (0) whatever it holds.
  if (crc == header.Crc32 && written_ == header.UncompressedSize) {
    if (file.Anonymous()) {
      if (file.Link()) {
        fileSystems_.Note(place->Handle(), place->Path());
        if (zip_.OnEndUnZip) zip_.OnEndUnZip(&zip_, index, outputName);
        return TEntryResult::Done;
      }
      // Another program took the name meanwhile: the file replaces what it put there.
      target = TargetAt(*place, name);
      fresh = false;
    }
    const QString work = file.WorkFile();
    if (fresh) {
      // Nothing to lose at a new name: the file goes in place at once.
      if (!RenameFile(work, outputName)) {
        const int error = errno;
        QFile::remove(work);
        CannotWrite(outputName, error);
      }
      fileSystems_.Note(place->Handle(), place->Path());
      if (zip_.OnEndUnZip) zip_.OnEndUnZip(&zip_, index, outputName);
      return TEntryResult::Done;
    }
    fileSystems_.Note(place->Handle(), place->Path());
    replacements_.Add({work, outputName, index, target.device}, written_);
    if (replacements_.Full()) CommitReplacements();
    return TEntryResult::Done;
  }
  if (header.Encrypted() && decodable) {
    if (zip_.OnBadPassword) {
      QString newPassword = zip_.Password;
      zip_.OnBadPassword(&zip_, index, newPassword);
      if (newPassword != zip_.Password) {
        zip_.Password = newPassword;
        return TEntryResult::Retry;
      }
    }
    if (zip_.OnSkippingFile) zip_.OnSkippingFile(&zip_, TSkipReason::srBadPassword, index);
  } else if (zip_.OnBadCRC) {
    zip_.OnBadCRC(&zip_, static_cast<int>(crc), static_cast<int>(header.Crc32), index);
  }
  --extracted_;
  return TEntryResult::Done;
}

int TKwUnZip::TExtraction::ReadPiece(uint8_t* buffer, int length) {
  TZipHeaderInfo& header = zip_.CurrentHeader;
  if (header.CompressedSize == 0) return 0;
  if (checkCancel_) zip_.CheckCancel();
  const int piece = static_cast<int>(std::min<uint32_t>(header.CompressedSize, static_cast<uint32_t>(length)));
  header.CompressedSize -= static_cast<uint32_t>(piece);
  qint64 got = zip_.zipStream_->Read(buffer, piece);
  while (got < piece) {
    if (zip_.EndCentral.ThisDisk == 0 || !zip_.OnGetNextDisk || zip_.CurrentDisk + 1 > zip_.EndCentral.ThisDisk)
      throw EFatalUnzipError(QStringLiteral("Premature end of file reached"));
    zip_.LoadDisk(zip_.CurrentDisk + 2);
    got += zip_.zipStream_->Read(buffer + got, piece - got);
  }
  if (header.Encrypted() && decrypt_) zip_.DecryptBuffer(buffer, piece);
  return piece;
}

void TKwUnZip::TExtraction::FlushOutput() {
  for (size_t done = 0; done < outFill_;) {
    const ssize_t n = ::write(output_, outBuffer_.data() + done, outFill_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) CannotWrite(outputName_, n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  outFill_ = 0;
}

std::optional<qint64> TKwUnZip::TExtraction::FileTime(uint32_t dosDateTime) {
  const auto [at, added] = fileTimes_.try_emplace(dosDateTime);
  if (added) {
    const QDateTime date = DosDateTimeToDateTime(dosDateTime);
    if (date.isValid()) at->second = date.toSecsSinceEpoch();
  }
  return at->second;
}

void TKwUnZip::TExtraction::WriteOutput(const uint8_t* data, int length) {
  for (int done = 0; done < length;) {
    if (outFill_ == outBuffer_.size()) FlushOutput();
    const size_t n = std::min(outBuffer_.size() - outFill_, static_cast<size_t>(length - done));
    std::memcpy(outBuffer_.data() + outFill_, data + done, n);
    outFill_ += n;
    done += static_cast<int>(n);
  }
  zip_.UpdateCrc(data, length);
  written_ += length;
  if (zip_.OnFilePercentDone) zip_.OnFilePercentDone(&zip_, PercentDone(written_, zip_.CurrentHeader.UncompressedSize));
  zip_.TotalDone += length;
  if (zip_.OnTotalPercentDone) zip_.OnTotalPercentDone(&zip_, PercentDone(zip_.TotalDone, zip_.TotalBytes));
}

}  // namespace kw::zip
