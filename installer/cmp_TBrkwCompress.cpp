/*
 * Runs the installer's archive work: each long operation is a body with a cleanup step handed to
 * Guarded, which applies one set of exception rules to them. The headers in headers_ are a cache
 * that LoadHeaders fills on demand and that Compress and SplitToDisks discard when they end.
 * Progress gathers in stats_, which goes out with the events while pending events are let in, so a
 * handler can set Abort and a later CheckAbort ends the run. Extraction and copying both write
 * through TargetWriter and finish in PutInPlace. The list of files must be set anew before each
 * Compress or Extract, because both clear it.
 */
#include "installer/cmp_TBrkwCompress.h"

#include "installer/Adler32.h"
#include "installer/InstallWork.h"
#include "installer/FileDates.h"
#include "installer/cmp_TVersion.h"
#include "installer/exceptions_Brackwell.h"
#include "installer/routines_Strings.h"
#include "platform/core/MainThread.h"
#include "platform/files/AtomicReplace.h"
#include "platform/files/TempFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace kw::installer {
namespace {

constexpr int kCompressBlock = 65536;
constexpr int kInflateInput = 65536;
constexpr int kInflateOutput = 4096;  // progress and Cancel per block; a stored file is copied so too
constexpr int kCopyBlock = 8192;
constexpr int kDiskAttempts = 4;
// Headers keep their disk numbers as uint8_t, so 255 is the highest number that survives the cast;
// SplitToDisks checks this before it asks for another disk.
constexpr int kMaxDisk = 255;

// A null `arg` skips the substitution and the text is used as it stands. An empty string that is
// not null still replaces the %1.
EBrkwCompress Error(const char* text, const QString& arg = {}) {
  QString message = QString::fromLatin1(text);
  return EBrkwCompress(arg.isNull() ? message : message.arg(arg));
}

// Even level 0 yields a zlib stream, of stored blocks, so extraction needs no separate path for
// uncompressed entries. The last return covers a value outside the enumeration.
int ZlibLevel(TCompressionLevel level) {
  switch (level) {
    case colNone: return 0;
    case colFastest: return 1;
    case colDefault: return Z_DEFAULT_COMPRESSION;
    case colMax: return 9;
  }
  return 9;
}

// `path` with the extension of its file name replaced by `extension` (added when it has none).
QString ChangeFileExt(const QString& path, const QString& extension) {
  // Without a separator both searches give -1, so the name starts at 0.
  const qsizetype name = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1;
  // A dot counts only inside the file name: in "/a.b/data" the name starts at 5 and the dot is at
  // 2, so ".1" is appended, giving "/a.b/data.1".
  const qsizetype dot = path.lastIndexOf(u'.');
  return (dot >= name ? path.left(dot) : path) + extension;
}

QString DiskExtension(int disk) { return u'.' + QString::number(disk); }

QString FolderOf(const QString& path) { return QFileInfo(path).path(); }

// Ties deflateEnd to the scope, so that an exception from a write or an event cannot leak zlib's
// buffers. Copying is barred because two objects would free the same internal state.
class DeflateStream {
 public:
  explicit DeflateStream(int level) {
    if (deflateInit(&z, level) != Z_OK) throw kw::Exception(QStringLiteral("error"));
  }
  ~DeflateStream() { deflateEnd(&z); }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  z_stream z{};
};

// Inflation whose closing check is made here: zlib reads past the sum at the stream's end, and
// the Adler-32 of what came out, quicker than zlib's, is compared with the four bytes it read last.
class InflateStream {
 public:
  InflateStream() {
    if (inflateInit(&z) != Z_OK) throw kw::Exception(QStringLiteral("error"));
    // With zlib's own check off, a wrong sum no longer makes inflate fail, so the caller has to
    // ask SumMatches once the stream has ended.
    inflateValidate(&z, 0);
  }
  ~InflateStream() { inflateEnd(&z); }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // The pointers are noted first because inflate advances them; the differences are the bytes
  // consumed and produced by this call. The tail is updated on every call, since the four bytes of
  // the sum may be spread over two inputs or even two disks.
  int Inflate() {
    const Bytef* const read = z.next_in;
    Bytef* const written = z.next_out;
    const int result = inflate(&z, Z_NO_FLUSH);
    KeepLastRead(read, size_t(z.next_in - read));
    sum_ = Adler32(sum_, written, size_t(z.next_out - written));
    return result;
  }
  // Whether the ended stream's sum is that of its data.
  bool SumMatches() const { return qFromBigEndian<uint32_t>(lastRead_) == sum_; }

  z_stream z{};

 private:
  // Keeps a sliding window of the last four consumed bytes. If it holds a b c d and one byte e is
  // read, `kept` is 3: b c d move to the front and e goes last. Four or more new bytes replace the
  // whole window.
  void KeepLastRead(const Bytef* read, size_t size) {
    if (size == 0) return;
    const size_t kept = sizeof lastRead_ - std::min(size, sizeof lastRead_);
    std::memmove(lastRead_, lastRead_ + sizeof lastRead_ - kept, kept);
    std::memcpy(lastRead_ + kept, read + size - (sizeof lastRead_ - kept), sizeof lastRead_ - kept);
  }

  // Adler-32 starts at 1, not 0, so an empty file also matches its stored sum.
  uint32_t sum_ = 1;
  unsigned char lastRead_[4] = {};
};

// A new file is written beside its target and renamed over it only when complete, so a failure
// never leaves a damaged file where a good one stood. It gets the target's permissions, or those a
// newly created file gets. A run by root gives it those of a new file always: what it writes over
// may have been made under a stricter umask, and every user must read it.
class TargetWriter {
 public:
  // The prefix and suffix given to the temporary file must fit the pattern in
  // RemoveUnfinishedFiles, or leftovers would not be found. The result of mkpath is not looked at;
  // a folder that is missing shows when the temporary file cannot be created.
  explicit TargetWriter(const QString& target) : target_(target) {
    QDir().mkpath(FolderOf(target));
    try {
      temp_ = std::make_unique<files::TempFile>(QStringLiteral(".kwx"), QStringLiteral(".part"), FolderOf(target));
    } catch (const std::runtime_error&) {
      throw Error("Cannot create the file %1", target);
    }
    file_.setFileName(temp_->Path());
    // Unbuffered, so a full disk shows in the return value of the write itself and size() counts
    // what really reached the file. Both users compare that size before they commit.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) throw Error("Cannot create the file %1", target);
    // Held while it is written: one nobody holds was left by a cut-off installation.
    ::flock(file_.handle(), LOCK_EX | LOCK_NB);
  }
  QFile& File() { return file_; }
  const QString& Target() const { return target_; }
  // Moves the finished file over the target.
  void Commit() {
    file_.close();
    struct stat existing {};
    mode_t mode = 0;
    // A target that does not exist makes stat fail and so takes the mode of a new file. The mask
    // drops the file type from st_mode and keeps the bits chmod accepts. The mode is set before
    // the rename, so the target does not appear with the temporary file's permissions.
    if (::geteuid() != 0 && ::stat(QFile::encodeName(target_).constData(), &existing) == 0) {
      mode = existing.st_mode & 07777;
    } else {
      mode = files::NewFileMode(false);
    }
    ::chmod(QFile::encodeName(temp_->Path()).constData(), mode);
    try {
      files::ReplaceFile(temp_->Path(), target_);
    } catch (const std::runtime_error&) {
      throw Error("Cannot create the file %1", target_);
    }
    // Released only after the replacement succeeded; until then the temporary file still belongs
    // to temp_.
    temp_->Release();
  }

 private:
  QString target_;
  std::unique_ptr<files::TempFile> temp_;
  QFile file_;
};

// The handler runs while the finished file still has its temporary name. If it throws, Commit is
// not reached and the target stays as it was.
void PutInPlace(TBrkwCompress& compressor, TargetWriter& writer) {
  if (compressor.OnBeforePutInPlace) compressor.OnBeforePutInPlace(compressor, writer.File().fileName(), writer.Target());
  writer.Commit();
}

}  // namespace

// The array's own initializer gives zeros, and 0 is a valid header index, so every slot needs -1
// to mean "no such id".
TBrkwCompress::TBrkwCompress() { idTable_.fill(-1); }

TBrkwCompress::~TBrkwCompress() = default;

// Both paths are compared with the extension of disk 1: "a/data.1" and "a/data.2" both become
// "a/data.1", so moving between the disks of a set keeps the loaded headers.
void TBrkwCompress::SetCompressedFile(const QString& path) {
  // Disk files of one set share their headers.
  if (path != compressedFile_ && ChangeFileExt(path, DiskExtension(1)) != ChangeFileExt(compressedFile_, DiskExtension(1)))
    headersLoaded_ = false;
  compressedFile_ = path;
}

void TBrkwCompress::SetFilesToProcess(const QStringList& lines) {
  filesToProcess_.clear();
  for (const QString& line : lines)
    if (!line.trimmed().isEmpty()) filesToProcess_.append(line);
}

void TBrkwCompress::LoadHeaders() {
  QFile file(compressedFile_);
  if (!file.open(QIODevice::ReadOnly)) throw Error("Cannot open the compressed file %1", compressedFile_);
  idTable_.fill(-1);
  // Stays false until the reading is complete, so that after an exception the next EnsureHeaders
  // starts over instead of using half a list.
  headersLoaded_ = false;
  headers_.ReadFromStream(file, Offset);
  for (int i = 0; i < headers_.Count(); ++i) {
    const int id = headers_.GetFileHeaders(i).FileID;
    // When several headers carry the same id the last one wins. That is usual after Compress,
    // which gives one id to every file it adds in a run.
    if (id >= 0 && id < kIndexedIDs) idTable_[size_t(id)] = i;
  }
  headersLoaded_ = true;
}

void TBrkwCompress::EnsureHeaders() {
  if (!headersLoaded_) LoadHeaders();
}

int TBrkwCompress::FileCount() {
  EnsureHeaders();
  return headers_.Count();
}

int TBrkwCompress::IndexOfID(int id) {
  EnsureHeaders();
  return id >= 0 && id < kIndexedIDs ? idTable_[size_t(id)] : -1;
}

// Fills only the caller's record and leaves stats_, which belongs to the running operation, alone.
void TBrkwCompress::GetFileStats(int index, TlzhFileStats& stats) {
  EnsureHeaders();
  if (index < 0 || index >= headers_.Count())
    throw EBrkwCompress(QStringLiteral("Tried to access the %1th file. This file is not defined").arg(index));
  const TFileHeader& h = headers_.GetFileHeaders(index);
  stats = {};
  headers_.InitTotals(stats);
  stats.FileName = h.FileName;
  stats.FileSize = h.FileSize;
  stats.CompressedSize = h.CompressedSize;
  stats.CompressionRatio = Percent(h.CompressedSize, h.FileSize);
  stats.Header = h;
}

// A handler that returns lets the caller go on. Compression throws all the same, while extraction
// and copying continue and then fail their size check, so lost bytes do not reach a target either
// way.
void TBrkwCompress::DiskFull() {
  if (!OnFullDisk) throw EbrcDiskFull(QStringLiteral("The disk is full"));
  OnFullDisk(*this);
}

void TBrkwCompress::CheckAbort() {
  if (Abort) throw EbrcAborted(QStringLiteral("Operation aborted by user"));
}

void TBrkwCompress::Status() {
  if (OnStatus) OnStatus(*this, stats_);
}

// Resets the figures of the current file only. The totals are left alone because they run on
// across all files of the operation.
void TBrkwCompress::StatsFromHeader(const TFileHeader& header) {
  stats_.FileName = header.FileName;
  stats_.FileSize = header.FileSize;
  stats_.CompressedSize = header.CompressedSize;
  stats_.CompressionRatio = Percent(header.CompressedSize, header.FileSize);
  stats_.FilePercentDone = 0;
  stats_.BytesDone = 0;
  stats_.Finished = false;
  stats_.Header = header;
}

void TBrkwCompress::Guarded(const std::function<void()>& body, const std::function<void()>& cleanup) {
  // Every operation lets events in for its Cancel: no other input may start a second one meanwhile.
  const TInstallWork work;
  try {
    body();
  } catch (const EbrcAborted&) {
    // Cleanup comes before OnAborted, so the handler finds the files closed and may start from a
    // settled state.
    cleanup();
    operation_ = opNone;
    if (OnAborted) OnAborted(*this);
    return;
  } catch (const kw::EAbort&) {
    // A handler's silent abort ends the operation quietly, the archive untouched by it.
    cleanup();
    operation_ = opNone;
    return;
  } catch (...) {
    cleanup();
    operation_ = opNone;
    // The flag stays set after the exception has passed on, until the next operation clears it at
    // its start.
    Abort = true;
    throw;
  }
  cleanup();
  operation_ = opNone;
}

// ---- Compress ----

void TBrkwCompress::Compress(bool append, int id) {
  // The archive begins with the count, followed by each entry's header and directly behind it that
  // entry's data. Entries are added one at a time, and each is made valid before the next begins.
  Abort = false;
  operation_ = opCompress;
  headers_.HeadersFirst = false;
  Offset = 0;
  QFile archive(compressedFile_);
  // Tells the cleanup whether it may cut the file. Before that point completeEnd may still be its
  // starting value, and a refused split archive would be shortened to its bare count.
  bool prepared = false;
  qint64 completeEnd = kCountSize;  // the end of the last entry written whole
  int complete = 0;
  Guarded(
      [&] {
        QDir().mkpath(FolderOf(compressedFile_));
        const bool appending = append && QFileInfo::exists(compressedFile_);
        // Appending to an archive that does not exist falls back to creating it, since there are
        // no entries to keep.
        const auto mode = appending ? QIODevice::ReadWrite : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!archive.open(mode | QIODevice::Unbuffered)) throw Error("Cannot create the file %1", compressedFile_);
        if (appending) {
          headers_.ReadFromStream(archive, 0);
          if (headers_.HeadersFirst) throw Error("Cannot add files to the split archive %1", compressedFile_);
          complete = headers_.Count();
          if (complete > 0) completeEnd = headers_.GetFileHeaders(complete - 1).NextHeader;
          // The position comes from the file, so it is checked before resize uses it: a value too
          // small would cut into the count, one too large would stretch the file.
          if (completeEnd < kCountSize || completeEnd > archive.size()) throw EBrkwCompress(QString::fromLatin1(kCorruptHeaders));
        }
        headers_.AddFiles(filesToProcess_, appending);
        // Whatever an earlier failed run left behind the last whole entry goes.
        if (!archive.resize(completeEnd)) throw Error("Cannot create the file %1", compressedFile_);
        prepared = true;
        headers_.WriteToStream(archive, complete);
        // CompressOne takes the current position as the place of its header, so the position must
        // be back at the end of the last entry after the count was written.
        archive.seek(completeEnd);
        headers_.InitTotals(stats_);
        // Starts from zero because CompressOne adds the size of each entry as it is finished;
        // entries already in the archive are not included.
        stats_.TotalCompressedSize = 0;
        destStream_ = &archive;
        for (int i = 0; i < headers_.Count(); ++i) {
          TFileHeader& header = headers_.GetFileHeaders(i);
          if (header.FromArchive) continue;
          CompressOne(header, archive);
          header.FileID = id;
          if (id >= 0 && id < kIndexedIDs) idTable_[size_t(id)] = i;
          // The header is written a second time, over its placeholder, now that sizes and
          // positions are known. Only then does the count go up. With three entries present, a
          // failure before the count becomes 4 leaves an archive that still lists three.
          if (!archive.seek(header.DataStart - kHeaderSize) ||
              archive.write(header.Encode()) != kHeaderSize)
            throw Error("Cannot create the file %1", compressedFile_);
          completeEnd = header.NextHeader;
          headers_.WriteToStream(archive, ++complete);
          archive.seek(completeEnd);
          if (OnAfterAdding) OnAfterAdding(*this, stats_);
        }
      },
      [&] {
        destStream_ = nullptr;
        // Cuts off an entry that was begun but not finished; after a full success the size is
        // already right and nothing changes.
        if (prepared) archive.resize(completeEnd);
        archive.close();
        filesToProcess_.clear();
        // After a failure headers_ may name files that never reached the archive, so the next
        // query must read the file again.
        headersLoaded_ = false;
      });
}

// Writes a placeholder header and the compressed data at the current position, then fills `header`
// with the true sizes and positions. Putting the final header into the file is left to Compress,
// so an exception here leaves the entry uncounted.
void TBrkwCompress::CompressOne(TFileHeader& header, QFile& archive) {
  QFile source(header.FileName);
  if (!source.open(QIODevice::ReadOnly)) throw Error("Cannot open the file %1", header.FileName);
  const qint64 headerAt = archive.pos();
  header.DataStart = int32_t(headerAt + kHeaderSize);
  auto writeBlock = [&](const char* data, qint64 size) {
    if (archive.write(data, size) == size) return;
    DiskFull();
    // An entry that lost bytes cannot be completed, whatever the handler decided.
    throw EbrcDiskFull(QStringLiteral("The disk is full"));
  };
  // The compressed size is unknown until the data are written, so this only reserves the header's
  // room.
  const QByteArray placeholder = header.Encode();
  writeBlock(placeholder.constData(), kHeaderSize);
  StatsFromHeader(header);
  if (OnBeforeAdding) OnBeforeAdding(*this, stats_);

  DeflateStream deflater(ZlibLevel(CompressionLevel));
  z_stream& z = deflater.z;
  QByteArray input(kCompressBlock, '\0');
  QByteArray output(kCompressBlock, '\0');
  qint64 written = 0;
  bool sourceDone = false;
  z.next_out = reinterpret_cast<Bytef*>(output.data());
  z.avail_out = kCompressBlock;
  for (;;) {
    // New input is read only when zlib has used up the old. A read of 0 bytes marks the end and
    // switches deflate to Z_FINISH; an empty file gets there on the first round and still yields a
    // valid stream.
    if (z.avail_in == 0 && !sourceDone) {
      const qint64 n = source.read(input.data(), kCompressBlock);
      if (n < 0) throw Error("Cannot open the file %1", header.FileName);
      sourceDone = n == 0;
      z.next_in = reinterpret_cast<Bytef*>(input.data());
      z.avail_in = uInt(n);
    }
    const int result = deflate(&z, sourceDone ? Z_FINISH : Z_NO_FLUSH);
    // Z_BUF_ERROR is not treated as a failure, as it only says that this call could make no
    // progress.
    if (result == Z_STREAM_ERROR) throw kw::Exception(QStringLiteral("error"));
    const qint64 produced = kCompressBlock - z.avail_out;
    // A full buffer must be emptied before deflate can go on, even while finishing, so Z_FINISH
    // may be called several times before Z_STREAM_END. The last, partly filled block is reported
    // after the loop.
    if (z.avail_out == 0 || (result == Z_STREAM_END && produced > 0)) {
      writeBlock(output.constData(), produced);
      written += produced;
      z.next_out = reinterpret_cast<Bytef*>(output.data());
      z.avail_out = kCompressBlock;
      if (produced == kCompressBlock) AddStatus(source.pos(), written);
    }
    if (result == Z_STREAM_END) break;
  }
  // A file that changed since its header was made is stored with the size actually read, so the
  // header always describes its data.
  if (source.pos() > INT32_MAX) throw Error("The file %1 is too large for the archive", header.FileName);
  header.FileSize = stats_.FileSize = int32_t(source.pos());
  stats_.CompressedSize = int32_t(written);
  stats_.CompressionRatio = Percent(written, header.FileSize);
  stats_.Finished = true;
  // Finished is set for this one event only. The call also checks Abort, so a cancel seen here
  // still drops the entry, whose final header is not yet written.
  AddStatus(source.pos(), written);
  stats_.Finished = false;

  const qint64 end = archive.pos();
  // Positions are stored as int32_t, so the whole archive must end at or below 2147483647; this is
  // checked before the casts that follow.
  if (end > INT32_MAX) throw Error("The archive %1 is too large", compressedFile_);
  // DataEnd is the last byte itself, not the one behind it. With DataStart 100 and `end` 150,
  // DataEnd is 149, NextHeader 150 and CompressedSize 50.
  header.DataEnd = int32_t(end - 1);
  header.NextHeader = int32_t(end);
  header.CompressedSize = int32_t(end - header.DataStart);
  stats_.TotalCompressedSize += header.CompressedSize;
}

// Takes absolute positions and derives the step for the total: with BytesDone at 65536 and a
// position of 196608, the total grows by 131072. Abort is checked before events are handled, so a
// Cancel handled here takes effect at the next check.
void TBrkwCompress::AddStatus(qint64 sourcePosition, qint64 written) {
  CheckAbort();
  core::ProcessMessages();
  if (!destStream_) throw EBrkwCompress(QStringLiteral("AddStatus has Nil DestFile"));
  const qint64 step = sourcePosition - stats_.BytesDone;
  stats_.BytesDone = int32_t(sourcePosition);
  stats_.TotalBytesDone += int32_t(step);
  stats_.CompressedSize = int32_t(written);
  stats_.FilePercentDone = Percent(stats_.BytesDone, stats_.FileSize);
  stats_.TotalPercentDone = Percent(stats_.TotalBytesDone, stats_.TotalSize);
  Status();
}

// ---- Extract ----

void TBrkwCompress::Extract() {
  Abort = false;
  operation_ = opExtract;
  Guarded(
      [&] {
        EnsureHeaders();
        currentDisk_ = 0;
        stats_ = {};
        headers_.InitTotals(stats_);
        // Walks a copy, because a handler may set a new list during the loop.
        const QStringList lines = filesToProcess_;
        for (const QString& line : lines) ExtractOne(line);
      },
      [&] {
        sourceStream_.reset();
        filesToProcess_.clear();
        // A name left by a file that failed would otherwise be taken for the first file of the
        // next run.
        DestFileName.clear();
      });
}

void TBrkwCompress::ExtractOne(const QString& line) {
  SkipFile = false;
  const int index = headers_.IndexOfName(line);
  if (index < 0)
    throw EBrkwCompress(QStringLiteral("The file <%1> was not found in the archive <%2>").arg(line, compressedFile_));
  // Taken by value, so it stays valid if a handler causes headers_ to be read again.
  const TFileHeader header = headers_.GetFileHeaders(index);
  StatsFromHeader(header);
  if (DestFileName.trimmed().isEmpty()) DestFileName = FileNamePart(header.FileName);
  if (OnBeforeExtracting) OnBeforeExtracting(*this, stats_);
  // Only the name part of a stored path is used, so an archive cannot write outside the folder.
  auto targetPath = [this] {
    const QString name = FileNamePart(DestFileName);
    if (name.isEmpty() || name == u"." || name == u"..") throw Error("Cannot create the file %1", DestFileName);
    return AddBackslash(ExtractDirectory.isEmpty() ? QStringLiteral(".") : ExtractDirectory) + name;
  };
  // Worked out only after OnBeforeExtracting, and once more after OnReplace, since both handlers
  // may change DestFileName or ExtractDirectory.
  QString target = targetPath();
  bool keep = false;
  if (QFileInfo::exists(target)) {
    switch (TVersionResource::IsFileNewer(header.FileVersion, target, Overwrite, header.FileDate)) {
      case fdFailed: throw EBrkwCompress(QStringLiteral("Error comparing file versions in TBrkwCompress"));
      case fdNewer:
        if (OnReplace) OnReplace(*this, stats_);
        target = targetPath();
        break;
      default: keep = true;
    }
  }
  // A file passed over still gets a Finished status, but nothing is written and OnAfterExtracting
  // is not called.
  if (keep || SkipFile) {
    stats_.Finished = true;
    Status();
    DestFileName.clear();
    return;
  }
  // Checked before a temporary file is made. A first disk above the last would leave Inflate
  // without a piece to read.
  if (header.FileSize < 0 || header.DataStart < 0 || header.FirstDisk > header.LastDisk)
    throw EBrkwCompress(QString::fromLatin1(kCorruptHeaders));
  OpenDiskFile(header.FirstDisk == 0 ? 1 : header.FirstDisk);
  // Keeps the header's own number, even 0, because Inflate compares it with LastDisk.
  currentDisk_ = header.FirstDisk;
  TargetWriter writer(target);
  if (!sourceStream_->seek(Offset + header.DataStart)) throw EBrkwCompress(QString::fromLatin1(kCorruptHeaders));
  Inflate(writer.File(), header);
  stats_.Finished = true;
  Status();
  // Also catches bytes lost to a full disk whose handler chose to go on.
  if (writer.File().size() != header.FileSize) throw Error(
      "The decompressed file's size does not match with the actual size of the file.  The file is %1", header.FileName);
  // The date is set after the last write, which would change it, and before the file is moved, so
  // it arrives at the target with its date.
  if (!SetFileDate(writer.File().fileName(), header.FileDate))
    throw EBrkwCompress(QStringLiteral("Cannot set the date of the file just extracted."));
  PutInPlace(*this, writer);
  sourceStream_.reset();
  if (OnAfterExtracting) OnAfterExtracting(*this, stats_);
  DestFileName.clear();
}

// Inflates one entry into `target` in rounds of at most one output block. The zlib state lives on
// while disk files change, so a stream may break at any byte between two disks.
void TBrkwCompress::Inflate(QFile& target, const TFileHeader& header) {
  InflateStream inflater;
  z_stream& z = inflater.z;
  QByteArray input(kInflateInput, '\0');
  QByteArray output(kInflateOutput, '\0');
  // Counts the disks the entry covers: from disk 2 to disk 4 makes 3. A round without output uses
  // up one, so a stream that never ends stops the loop after its last disk.
  int pieces = header.LastDisk - currentDisk_ + 1;
  bool ended = false;
  // Reads the next input, never past the file's last byte on its last disk.
  auto readInput = [&]() -> qint64 {
    qint64 want = kInflateInput;
    // DataEnd is a position on the last disk, so it limits reading only there; earlier disks are
    // read to their end. With Offset 0, position 100 and DataEnd 149, 50 bytes remain. A failed
    // read counts as no data.
    if (currentDisk_ == header.LastDisk)
      want = std::clamp<qint64>(Offset + qint64(header.DataEnd) + 1 - sourceStream_->pos(), 0, kInflateInput);
    if (want == 0) return 0;
    return std::max<qint64>(sourceStream_->read(input.data(), want), 0);
  };
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(output.data());
    z.avail_out = kInflateOutput;
    while (z.avail_out > 0 && !ended) {
      if (z.avail_in == 0) {
        const qint64 n = readInput();
        if (n == 0) break;
        z.next_in = reinterpret_cast<Bytef*>(input.data());
        z.avail_in = uInt(n);
      }
      // Called only with both input and room for output, so any negative result is an error.
      // Z_NEED_DICT is positive and needs its own test; Compress sets no dictionary.
      const int result = inflater.Inflate();
      if (result == Z_STREAM_END) ended = true;
      else if (result < 0 || result == Z_NEED_DICT) throw kw::Exception(QStringLiteral("error"));
    }
    const qint64 produced = kInflateOutput - z.avail_out;
    CheckAbort();
    core::ProcessMessages();
    // More data than the header declares is never written out.
    if (stats_.BytesDone + produced > header.FileSize) throw Error(
        "The decompressed file's size does not match with the actual size of the file.  The file is %1", header.FileName);
    const qint64 written = std::max<qint64>(target.write(output.constData(), produced), 0);
    if (written < produced) DiskFull();
    stats_.BytesDone += int32_t(written);
    stats_.TotalBytesDone += int32_t(written);
    stats_.FilePercentDone = Percent(stats_.BytesDone, stats_.FileSize);
    stats_.TotalPercentDone = Percent(stats_.TotalBytesDone, stats_.TotalSize);
    Status();
    // Only a round that produced nothing shows that this disk is used up or the stream is over.
    // Output still pending in zlib is therefore written before the disk changes.
    if (produced > 0) continue;
    if (ended) break;
    if (currentDisk_ < header.LastDisk) {
      ++currentDisk_;
      OpenDiskFile(currentDisk_);
    }
    if (--pieces <= 0) break;
  }
  if (!ended) throw Error("The compressed data of %1 end before their stream does", header.FileName);
  if (!inflater.SumMatches()) throw kw::Exception(QStringLiteral("error"));
}

// Opens the file of `disk`, asking for its folder when it is absent. With "/mnt/a/data.1" and disk
// 3 it looks for "/mnt/a/data.3"; the answer "/mnt/b" leads to "/mnt/b/data.3". An unsplit archive
// keeps its own name whatever the number.
void TBrkwCompress::OpenDiskFile(int disk) {
  QString path = compressedFile_;
  for (int attempt = 0; attempt < kDiskAttempts; ++attempt) {
    // Closed before any prompt, as an open file would keep its medium from being unmounted.
    sourceStream_.reset();
    if (headers_.HeadersFirst) path = ChangeFileExt(path, DiskExtension(disk));
    if (QFileInfo::exists(path)) {
      sourceStream_ = std::make_unique<QFile>(path);
      if (!sourceStream_->open(QIODevice::ReadOnly)) throw Error("Cannot open the compressed file %1", path);
      return;
    }
    if (!OnNewDisk) throw EBrkwCompress(QStringLiteral("Could not open the correct disk file %1").arg(disk));
    path = AddBackslash(RequestDiskFolder(disk, FolderOf(path))) + FileNamePart(path);
    // The user who cancels the disk prompt ends the operation, not the prompt.
    CheckAbort();
  }
  throw Error("Cannot open the compressed file %1", path);
}

// OnNewDisk must be assigned, which callers check first. A handler that leaves `path` alone
// answers with the same folder.
QString TBrkwCompress::RequestDiskFolder(int disk, const QString& folder) {
  QString path = RemoveBackslash(folder);
  OnNewDisk(*this, disk, path);
  return path;
}

// ---- Split ----

void TBrkwCompress::SplitToDisks(const QString& folder, const QString& fileName) {
  Abort = false;
  QFile dest;
  Guarded(
      [&] {
        EnsureHeaders();
        if (headers_.HeadersFirst) throw Error("Cannot add files to the split archive %1", compressedFile_);
        currentDisk_ = 1;
        headers_.HeadersFirst = true;
        stats_ = {};
        headers_.InitTotals(stats_);
        QFile source(compressedFile_);
        if (!source.open(QIODevice::ReadOnly)) throw Error("Cannot open the compressed file %1", compressedFile_);
        const QString diskName = FileNamePart(fileName);
        const QString firstPath = AddBackslash(folder) + diskName;
        QString diskFolder = folder;
        dest.setFileName(firstPath);
        if (!dest.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
          throw Error("Cannot create the file %1", firstPath);
        // This first writing reserves the room in front of the data; the positions in it are still
        // those of the source. The number of headers does not change, so the second writing fits
        // the same space.
        headers_.WriteToStream(dest, headers_.Count());
        QByteArray block(kCopyBlock, '\0');
        for (int i = 0; i < headers_.Count(); ++i) {
          TFileHeader& header = headers_.GetFileHeaders(i);
          StatsFromHeader(header);
          const qint64 sourceEnd = Offset + qint64(header.DataEnd) + 1;
          if (header.DataStart < 0 || sourceEnd < Offset + header.DataStart || sourceEnd > source.size() ||
              !source.seek(Offset + header.DataStart))
            throw EBrkwCompress(QString::fromLatin1(kCorruptHeaders));
          // From here the header describes the disks, which is why the source was checked and
          // positioned first. If the disk is already full, the entry starts at its very end;
          // Inflate then reads nothing there and moves on to the next disk.
          header.DataStart = int32_t(dest.pos());
          header.FirstDisk = uint8_t(currentDisk_);
          for (;;) {
            const qint64 want = std::min<qint64>(kCopyBlock, sourceEnd - source.pos());
            const qint64 n = want > 0 ? source.read(block.data(), want) : 0;
            if (n < 0) throw EBrkwCompress(QString::fromLatin1(kCorruptHeaders));
            core::ProcessMessages();
            if (n == 0) break;
            // A disk of limited size takes what fits; the rest goes to the next one.
            qint64 fit = n;
            // With a capacity of 1000000, 200000 used and position 795000 on disk 1, 5000 bytes of
            // an 8192-byte block fit and 3192 go to disk 2. Without a capacity, a short write is
            // what shows that the disk is full.
            if (DiskCapacity > 0)
              fit = std::clamp<qint64>(DiskCapacity - (currentDisk_ == 1 ? FirstDiskUsed : 0) - dest.pos(), 0, n);
            const qint64 written = std::max<qint64>(dest.write(block.constData(), fit), 0);
            if (written < n) {
              dest.close();
              if (++currentDisk_ > kMaxDisk) throw EBrkwCompress(QStringLiteral("An archive cannot be split over more than 255 disks"));
              if (!OnNewDisk)
                throw EBrkwCompress(QStringLiteral(
                    "There was no event handler for the OnNewDisk event, therefore no new disk could be inserted"));
              diskFolder = RequestDiskFolder(currentDisk_, diskFolder);
              const QString path = AddBackslash(diskFolder) + ChangeFileExt(diskName, DiskExtension(currentDisk_));
              dest.setFileName(path);
              if (!dest.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
                throw Error("Cannot create the file %1", path);
              // The rest of a block is not split again: a new disk that cannot take these few
              // bytes ends the operation.
              if (dest.write(block.constData() + written, n - written) != n - written)
                throw EBrkwCompress(QStringLiteral("There is too little space on this disk to operate"));
            }
            CheckAbort();
            stats_.BytesDone += int32_t(n);
            stats_.TotalBytesDone += int32_t(n);
            stats_.FilePercentDone = Percent(stats_.BytesDone, header.CompressedSize);
            stats_.TotalPercentDone = Percent(stats_.TotalBytesDone, stats_.TotalCompressedSize);
            Status();
          }
          // DataStart counts on the entry's first disk and DataEnd on its last, so the two cannot
          // be subtracted once an entry spans disks.
          header.DataEnd = int32_t(dest.pos() - 1);
          header.LastDisk = uint8_t(currentDisk_);
        }
        dest.close();
        // The first disk gets the headers again, now with the disks' positions.
        QString path = firstPath;
        for (int attempt = 0; !QFileInfo::exists(path); ++attempt) {
          if (attempt == kDiskAttempts) throw Error("Cannot open the compressed file %1", path);
          if (!OnNewDisk) throw EBrkwCompress(QStringLiteral("Could not open the correct disk file %1").arg(1));
          path = AddBackslash(RequestDiskFolder(1, FolderOf(path))) + diskName;
        }
        dest.setFileName(path);
        // Opened without Truncate, because the data behind the headers must stay.
        if (!dest.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) throw Error("Cannot open the compressed file %1", path);
        headers_.WriteToStream(dest, headers_.Count());
      },
      [&] {
        dest.close();
        // The headers in memory now describe the disks, not CompressedFile.
        headersLoaded_ = false;
      });
}

// ---- Copy ----

void TBrkwCompress::CopyFile(const QString& source, const QString& dest) {
  Abort = false;
  SkipFile = false;
  Offset = 0;
  ExtractDirectory = FolderOf(dest);
  // Set as Extract would have them, so one OnReplace handler can redirect the file in both
  // operations by changing the name or folder.
  DestFileName = FileNamePart(dest);
  Guarded(
      [&] {
        QString target = dest;
        stats_ = {};
        stats_.FileName = source;
        stats_.FileSize = int32_t(std::min<qint64>(QFileInfo(source).size(), INT32_MAX));
        if (QFileInfo::exists(target)) {
          switch (TVersionResource::IsFileNewerByName(source, target, Overwrite)) {
            case fdFailed: throw EBrkwCompress(QStringLiteral("Error comparing file versions in TBrkwCompress"));
            case fdNewer:
              if (OnReplace) OnReplace(*this, stats_);
              target = AddBackslash(ExtractDirectory) + FileNamePart(DestFileName);
              break;
            default: return;
          }
        }
        if (SkipFile) return;
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) throw Error("Cannot open the file %1", source);
        stats_.FileSize = int32_t(std::min<qint64>(in.size(), INT32_MAX));
        TargetWriter writer(target);
        QByteArray block(kCopyBlock, '\0');
        for (;;) {
          CheckAbort();
          const qint64 n = in.read(block.data(), kCopyBlock);
          if (n < 0) throw Error("Cannot open the file %1", source);
          if (writer.File().write(block.constData(), n) != n) DiskFull();
          stats_.BytesDone += int32_t(n);
          stats_.TotalBytesDone += int32_t(n);
          stats_.FilePercentDone = stats_.TotalPercentDone = Percent(stats_.BytesDone, stats_.FileSize);
          Status();
          core::ProcessMessages();
          // A short read marks the end. A file of 16384 bytes takes reads of 8192, 8192 and 0, and
          // the last round writes nothing.
          if (n < kCopyBlock) break;
        }
        // A copy that lost bytes to a full disk never replaces the destination.
        if (writer.File().size() != in.size()) throw Error(
            "The decompressed file's size does not match with the actual size of the file.  The file is %1", source);
        if (!writer.File().setFileTime(QFileInfo(in).lastModified(), QFileDevice::FileModificationTime))
          throw EBrkwCompress(QStringLiteral("Cannot set the date of the file just extracted."));
        stats_.Finished = true;
        Status();
        PutInPlace(*this, writer);
      },
      [] {});
}

// Created at the first call. Settings and handlers stay on the object from one user to the next,
// so each has to set what it relies on.
TBrkwCompress& SharedCompressor() {
  static const std::unique_ptr<TBrkwCompress> shared = std::make_unique<TBrkwCompress>();
  return *shared;
}

void RemoveUnfinishedFiles(const QString& folder) {
  // The names begin with a dot, so without QDir::Hidden the listing would leave them out.
  const QStringList parts =
      QDir(folder).entryList({QStringLiteral(".kwx*.part")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : parts) {
    const QByteArray path = QFile::encodeName(folder + u'/' + name);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // The lock is the one TargetWriter takes. The system drops it when its process ends, so
    // getting it without waiting means no writer holds the file; it is kept until the file is
    // removed.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.constData());
    ::close(fd);
  }
}

}  // namespace kw::installer
