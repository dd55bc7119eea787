/*
 * Converts zip directory data between raw records and objects: central and local headers, and the
 * end record with its zip64 form. Reading fills the fixed fields first, then decodes the name, and
 * then lets the extra blocks correct sizes, offsets and the name. The raw name bytes are kept
 * beside the decoded path and file name, so an entry that is not renamed is written back with the
 * bytes it came with. Saving a local header notes its offset, which the central record saved later
 * carries. The sorted list orders entries by the chosen mode and reports two entries that claim
 * the same data.
 */
#include "zip/kzZipObj.h"

#include "platform/text/CodePages.h"
#include "zip/KzLib.h"
#include "zip/kzCrypt.h"

#include <QStringDecoder>

namespace kw::zip {

QString MethodName(int method) {
  static const char* const names[] = {"STOR", "SHR", "RED1", "RED2", "RED3", "RED4", "IMP", "TOK", "DEF"};
  // Other numbers are shown as they are: 12 gives "M12".
  if (method >= 0 && method <= 8) return QString::fromLatin1(names[method]);
  return QStringLiteral("M%1").arg(method);
}

namespace {

bool IsValidUtf8(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end count as an error too. The decoded text itself
  // is not used.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  return !decoder.hasError();
}

bool IsAscii(const QByteArray& bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A record's comment and its length field change together; no bytes clears both.
void AssignComment(std::optional<QByteArray>& comment, uint16_t& length, std::optional<QByteArray> bytes) {
  // The field holds 16 bits, so the bytes must not be longer than 65535; the SetComment methods
  // cut theirs through CommentBytes first.
  length = bytes ? static_cast<uint16_t>(bytes->size()) : 0;
  comment = std::move(bytes);
}

}  // namespace

QString DecodeZipText(const QByteArray& raw, bool utf8) {
  if (utf8) return QString::fromUtf8(raw);
  return kw::text::OemToUnicode(raw);
}

QString DecodeZipName(const QByteArray& raw, uint16_t bitFlag, uint16_t versionMadeBy) {
  // The high byte of versionMadeBy is the host system. Unix archivers often store UTF-8 without
  // setting the flag, so for that host well-formed bytes are enough.
  const bool utf8 = (bitFlag & FlagUtf8) || ((versionMadeBy >> 8) == HostUnix && IsValidUtf8(raw));
  QString name = DecodeZipText(raw, utf8);
  // On Unix a backslash is an ordinary character of a name; DOS and Windows archivers use it as a separator.
  if ((versionMadeBy >> 8) != HostUnix) SlashesToForward(name);
  return name;
}

QByteArray EncodeZipText(const QString& text) { return text.toUtf8(); }

std::optional<QByteArray> FindExtraBlock(const QByteArray& extra, uint16_t tag) {
  const auto* p = reinterpret_cast<const uint8_t*>(extra.constData());
  for (qsizetype at = 0; at + 4 <= extra.size();) {
    // A block that claims more than is left is cut to the rest: in 10 bytes of extra data, a first
    // block claiming 20 yields 6. Callers therefore check the size of what they get.
    const qsizetype length = std::min<qsizetype>(GetU16(p + at + 2), extra.size() - at - 4);
    if (GetU16(p + at) == tag) return extra.mid(at + 4, length);
    // The four header bytes are always skipped, so even empty blocks move the walk on.
    at += 4 + length;
  }
  return std::nullopt;
}

// ---- TZipHeaderInfo ----

void TZipHeaderInfo::Clear() {
  // Defaults of a new entry: version 2.0 and deflate (method 8).
  VersionMadeBy = 20;
  VersionNeeded = 20;
  BitFlag = 0;
  Method = 8;
  DosDateTime = 0;
  // The start value of a running CRC, not the CRC of empty data, which would be 0.
  Crc32 = 0xFFFFFFFF;
  CompressedSize = 0;
  UncompressedSize = 0;
  NameLength = 0;
  ExtraLength = 0;
  CommentLength = 0;
  DiskStart = 0;
  InternalAttr = 1;
  ExternalAttr = 32;
  LocalOffset = 0;
  CentralOffset = 0;
  Selected = false;
  fileName_.clear();
  path_.clear();
  storedName_.clear();
  unicodePath_.clear();
  comment_.reset();
}

void TZipHeaderInfo::SetFileName(const QString& name) {
  // Setting the name it already has keeps the stored bytes, so a name in a DOS code page is not
  // encoded anew for nothing.
  if (name == fileName_) return;
  fileName_ = name;
  RebuildStoredName();
}

void TZipHeaderInfo::SetPath(const QString& path) {
  QString p = path;
  // path_ is either empty or ends in '/', so that path and file name can simply be joined.
  if (!p.isEmpty() && !p.endsWith('/')) p += '/';
  if (p == path_) return;
  path_ = p;
  RebuildStoredName();
}

void TZipHeaderInfo::RebuildStoredName() {
  // The Unicode path belonged to the old stored bytes and would contradict the new name.
  unicodePath_.clear();
  storedName_ = EncodeZipText(path_ + fileName_);
  // The flag is set but not cleared for an ASCII name: ASCII reads the same either way, and the
  // comment may depend on it.
  if (!IsAscii(storedName_)) BitFlag |= FlagUtf8;
  NameLength = static_cast<uint16_t>(storedName_.size());
}

void TZipHeaderInfo::SetNameFromStored(const QByteArray& name) {
  storedName_ = name;
  unicodePath_.clear();
  // Decoding looks at BitFlag and VersionMadeBy, so both must be set before this call.
  SetFullName(DecodeZipName(name, BitFlag, VersionMadeBy));
}

void TZipHeaderInfo::SetFullName(const QString& full) {
  // "a/b/c.txt" is cut at 4 into "a/b/" and "c.txt". Without a '/' the cut is 0 and the path is
  // empty; "dir/" leaves an empty file name. The stored bytes are not touched.
  const qsizetype cut = full.lastIndexOf('/') + 1;
  path_ = full.left(cut);
  fileName_ = full.mid(cut);
}

void TZipHeaderInfo::ApplyUnicodePathExtra(const QByteArray& extra) {
  const std::optional<QByteArray> block = FindExtraBlock(extra, UnicodePathExtraTag);
  // The block is a version byte, a CRC of four bytes and then the name, so five bytes or fewer
  // hold no name. Versions other than 1 are ignored.
  if (!block || block->size() <= 5 || block->at(0) != 1) return;
  const auto* field = reinterpret_cast<const uint8_t*>(block->constData());
  // The CRC ties the block to the stored name. If a tool renamed the entry and left the block
  // behind, the two differ and the stored name stands.
  if (GetU32(field + 1) != Crc32Of(storedName_.left(NameLength))) return;
  const QByteArray name = block->mid(5);
  if (!IsValidUtf8(name)) return;
  QString full = QString::fromUtf8(name);
  if ((VersionMadeBy >> 8) != HostUnix) SlashesToForward(full);
  // storedName_ keeps its bytes; UnicodePathExtra later writes the block again from both.
  unicodePath_ = name;
  SetFullName(full);
}

QByteArray CommentBytes(const QString& text) {
  QByteArray bytes = EncodeZipText(text);
  if (bytes.size() <= MaxCommentBytes) return bytes;
  // bytes[cut] is the first byte to go. With a limit of 4, "abcé" (five bytes) would split its
  // last letter: byte 4 is a continuation byte, byte 3 is not, so "abc" remains.
  qsizetype cut = MaxCommentBytes;
  // Back to the first byte of the letter that would be split.
  while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
  bytes.truncate(cut);
  return bytes;
}

bool CommentFits(const QString& text) { return EncodeZipText(text).size() <= MaxCommentBytes; }

void TZipHeaderInfo::SetCommentBytes(const QByteArray& bytes) { AssignComment(comment_, CommentLength, bytes); }

void TZipHeaderInfo::SetComment(const QString& text) {
  // An empty text removes the comment instead of storing one of length 0.
  if (text.isEmpty()) return AssignComment(comment_, CommentLength, std::nullopt);
  const QByteArray bytes = CommentBytes(text);
  if (!IsAscii(bytes) && !(BitFlag & FlagUtf8)) {
    // Flag bit 11 speaks for the name as well: a name kept in a DOS code page is stored anew in UTF-8.
    const bool rebuild = !NameIsUtf8();
    // NameIsUtf8 looks at this very bit, so the question above has to come before the bit is set.
    BitFlag |= FlagUtf8;
    if (rebuild) RebuildStoredName();
  }
  SetCommentBytes(bytes);
}

QString TZipHeaderInfo::CommentText() const {
  if (!comment_) return {};
  // The same rule as for names: the flag, or a Unix host with well-formed UTF-8.
  return DecodeZipText(*comment_, (BitFlag & FlagUtf8) || ((VersionMadeBy >> 8) == HostUnix && IsValidUtf8(*comment_)));
}

QDateTime TZipHeaderInfo::DateTime() const { return DosDateTimeToDateTime(DosDateTime); }

void TZipHeaderInfo::SetFromCentral(const uint8_t* r, const QByteArray& name) {
  VersionMadeBy = GetU16(r + 4);
  VersionNeeded = GetU16(r + 6);
  BitFlag = GetU16(r + 8);
  Method = GetU16(r + 10);
  // The record holds the time at 12 and the date at 14; the date goes into the high half.
  DosDateTime = RepairDosDateTime(uint32_t(GetU16(r + 14)) << 16 | GetU16(r + 12));
  Crc32 = GetU32(r + 16);
  CompressedSize = GetU32(r + 20);
  UncompressedSize = GetU32(r + 24);
  NameLength = GetU16(r + 28);
  ExtraLength = GetU16(r + 30);
  CommentLength = GetU16(r + 32);
  DiskStart = GetU16(r + 34);
  InternalAttr = GetU16(r + 36);
  ExternalAttr = GetU32(r + 38);
  LocalOffset = GetU32(r + 42);
  // The record does not know its own position; ReadCentralFromStream fills it in afterwards.
  CentralOffset = 0;
  Selected = false;
  // CommentLength keeps the record's value although no bytes are loaded yet; the save methods
  // write a comment only when both are there.
  comment_.reset();
  // Comes last because decoding the name needs the flag and host set above.
  SetNameFromStored(name);
}

void TZipHeaderInfo::SetFromLocal(const uint8_t* r, const QByteArray& name) {
  // A local header does not name its host. 0 is not Unix, so backslashes become separators unless
  // ReadLocalFromStream finds a Unix block.
  VersionMadeBy = 0;
  VersionNeeded = GetU16(r + 4);
  BitFlag = GetU16(r + 6);
  Method = GetU16(r + 8);
  DosDateTime = RepairDosDateTime(uint32_t(GetU16(r + 12)) << 16 | GetU16(r + 10));
  Crc32 = GetU32(r + 14);
  CompressedSize = GetU32(r + 18);
  UncompressedSize = GetU32(r + 22);
  NameLength = GetU16(r + 26);
  ExtraLength = GetU16(r + 28);
  CommentLength = 0;
  DiskStart = 0;
  InternalAttr = 0;
  ExternalAttr = 0;
  LocalOffset = 0;
  CentralOffset = 0;
  Selected = false;
  comment_.reset();
  SetNameFromStored(name);
}

namespace {

// The extra blocks only Unix hosts write: Info-ZIP's "ux", "Ux" and "UX" owner and time blocks.
bool HasUnixExtra(const QByteArray& extra) {
  for (const uint16_t tag : {uint16_t(0x7875), uint16_t(0x7855), uint16_t(0x5855)})
    if (FindExtraBlock(extra, tag)) return true;
  return false;
}

// Reads `count` bytes, going on to the next part when this one ends and a handler is given.
qint64 ReadAcrossParts(TS_BufferStream*& stream, char* buffer, qint64 count, const TNextPartHandler& nextPart) {
  qint64 got = stream->Read(buffer, count);
  // Goes on to one further part at most. `stream` is the caller's own pointer, so later reads
  // continue in the new part; it is null when the handler has none.
  if (got < count && nextPart) {
    stream = nextPart();
    if (stream) got += stream->Read(buffer + got, count - got);
  }
  return got;
}

}  // namespace

bool TZipHeaderInfo::ReadCentralFromStream(TS_BufferStream*& stream, const TNextPartHandler& nextPart) {
  TS_BufferStream* const first = stream;
  qint64 start = stream->Position();
  uint8_t record[CentralHeaderSize];
  qint64 got = stream->Read(record, CentralHeaderSize);
  // The next part is asked for only when this one is used up or ends inside a true central record.
  // Other short data, such as the end record, stays where it is and fails the check below.
  if (got < CentralHeaderSize && nextPart && (got == 0 || (got >= 4 && GetU32(record) == CentralSignature))) {
    stream = nextPart();
    if (!stream) return false;
    // With nothing read from the old part, the record begins in the new one.
    if (got == 0) start = stream->Position();
    got += stream->Read(record + got, CentralHeaderSize - got);
  }
  auto fail = [&] {
    // `start` is an offset in the first part; after a change of part it would be meaningless, and
    // the stream may be null.
    if (stream == first) stream->Seek(start, soFromBeginning);
    return false;
  };
  if (got != CentralHeaderSize || GetU32(record) != CentralSignature) return fail();
  QByteArray name(GetU16(record + 28), Qt::Uninitialized);
  if (!name.isEmpty() && ReadAcrossParts(stream, name.data(), name.size(), nextPart) != name.size()) return fail();
  // Sets ExtraLength for the read below and the full 32-bit fields that NeedsZip64Extra looks for.
  SetFromCentral(record, name);
  QByteArray extra(ExtraLength, Qt::Uninitialized);
  if (!extra.isEmpty() && ReadAcrossParts(stream, extra.data(), extra.size(), nextPart) != extra.size()) return fail();
  if (NeedsZip64Extra(true)) ApplyZip64Extra(extra, true);
  ApplyUnicodePathExtra(extra);
  // Skips the comment without loading it, which leaves the stream at the next record.
  // CommentLength still tells its size.
  stream->Seek(CommentLength, soFromCurrent);
  CentralOffset = static_cast<uint32_t>(start);
  return true;
}

bool TZipHeaderInfo::ReadLocalFromStream(TS_BufferStream& stream) {
  const qint64 start = stream.Position();
  uint8_t record[LocalHeaderSize];
  auto fail = [&] {
    stream.Seek(start, soFromBeginning);
    return false;
  };
  if (!stream.ReadExact(record, LocalHeaderSize) || GetU32(record) != LocalSignature) return fail();
  QByteArray name(GetU16(record + 26), Qt::Uninitialized);
  if (!name.isEmpty() && !stream.ReadExact(name.data(), name.size())) return fail();
  SetFromLocal(record, name);
  LocalOffset = static_cast<uint32_t>(start);
  const qint64 extraStart = stream.Position();
  QByteArray extra(ExtraLength, Qt::Uninitialized);
  // Extra data cut short does not fail the header; the entry is taken without what the blocks
  // would add.
  if (!extra.isEmpty() && stream.ReadExact(extra.data(), extra.size())) {
    if (NeedsZip64Extra(false)) ApplyZip64Extra(extra, false);
    // Only the central record names the host; a Unix block tells it here, so a recovered name
    // reads as the intact archive's does (UTF-8, "\" a character).
    if (HasUnixExtra(extra)) {
      // The low byte takes over the version needed. The name has to be decoded again, as the first
      // pass treated the host as not Unix.
      VersionMadeBy = uint16_t(HostUnix << 8 | (VersionNeeded & 0xFF));
      SetNameFromStored(name);
    }
  }
  // On success the stream stands right after the name, before the extra data, so the caller still
  // has to skip ExtraLength bytes to reach the entry's data.
  stream.Seek(extraStart, soFromBeginning);
  return true;
}

bool TZipHeaderInfo::NeedsZip64Extra(bool central) const {
  // A field with all bits set means that the true value is in the zip64 block. Only the central
  // record has a position and a part number.
  return UncompressedSize == 0xFFFFFFFF || CompressedSize == 0xFFFFFFFF ||
         (central && (LocalOffset == 0xFFFFFFFF || DiskStart == 0xFFFF));
}

void TZipHeaderInfo::ApplyZip64Extra(const QByteArray& extra, bool central) {
  const std::optional<QByteArray> block = FindExtraBlock(extra, Zip64ExtraTag);
  if (!block) return;
  const auto* field = reinterpret_cast<const uint8_t*>(block->constData());
  // The fields that are there follow in this order, each only when its record field is full.
  qsizetype used = 0;
  auto take = [&](uint32_t& value, const char* what) {
    // A field that is not full takes no room in the block: if only the compressed size is full, it
    // is read from byte 0. When the block is too short the value stays as it is.
    if (value != 0xFFFFFFFF || used + 8 > block->size()) return;
    const uint64_t wide = uint64_t(GetU32(field + used)) | uint64_t(GetU32(field + used + 4)) << 32;
    used += 8;
    // The fields here have 32 bits, so a larger value is refused instead of being cut to a wrong
    // one.
    if (wide > 0xFFFFFFFF)
      throw EFatalUnzipError(QStringLiteral("The %1 of %2 is 4 GiB or more; such archives cannot be read")
                                 .arg(QLatin1String(what), FullName()));
    value = static_cast<uint32_t>(wide);
  };
  take(UncompressedSize, "size");
  take(CompressedSize, "compressed size");
  if (!central) return;
  take(LocalOffset, "position");
  // Unlike the others, the part number takes four bytes in the block.
  if (DiskStart == 0xFFFF && used + 4 <= block->size()) {
    const uint32_t disk = GetU32(field + used);
    // 0xFFFF itself is refused as well, since in DiskStart it is the mark for a full field.
    if (disk >= 0xFFFF) throw EFatalUnzipError(QStringLiteral("%1 lies on a part numbered beyond reach").arg(FullName()));
    DiskStart = static_cast<uint16_t>(disk);
  }
}

bool TZipHeaderInfo::NameIsUtf8() const {
  return (BitFlag & FlagUtf8) || ((VersionMadeBy >> 8) == HostUnix && IsValidUtf8(storedName_));
}

QByteArray TZipHeaderInfo::UnicodePathExtra() const {
  const QByteArray name = storedName_.left(NameLength);
  // The block says its bytes are UTF-8: a name carried over in a DOS code page keeps the block it
  // came with, or gets none.
  const QByteArray& unicode = unicodePath_.isEmpty() ? name : unicodePath_;
  // ASCII names need no block, as they read the same in either encoding.
  if (unicodePath_.isEmpty() && (IsAscii(name) || !NameIsUtf8())) return {};
  QByteArray block;
  PutU16(block, UnicodePathExtraTag);
  // Version and CRC make five bytes; "é.txt" has six in UTF-8, so the length is 11.
  PutU16(block, uint16_t(5 + unicode.size()));
  block.append(char(1));  // the block's version
  // The CRC covers the stored bytes, not the Unicode ones; ApplyUnicodePathExtra compares it with
  // the same bytes.
  PutU32(block, Crc32Of(name));
  block.append(unicode);
  return block;
}

void TZipHeaderInfo::SaveCentralToStream(TS_BufferStream& stream) const {
  // Of the extra data only this block is written. The length field below is therefore its size and
  // not ExtraLength, which describes the record that was read.
  const QByteArray extra = UnicodePathExtra();
  QByteArray out;
  out.reserve(CentralHeaderSize + NameLength + extra.size() + CommentLength);
  PutU32(out, CentralSignature);
  PutU16(out, VersionMadeBy);
  PutU16(out, VersionNeeded);
  PutU16(out, BitFlag);
  PutU16(out, Method);
  // Low half first, so time and date land in the order in which SetFromCentral reads them.
  PutU32(out, DosDateTime);
  PutU32(out, Crc32);
  PutU32(out, CompressedSize);
  PutU32(out, UncompressedSize);
  PutU16(out, NameLength);
  PutU16(out, uint16_t(extra.size()));
  // Length and bytes must agree: a length kept from reading without loaded bytes is written as 0,
  // or a reader would skip into the next record.
  const bool comment = CommentLength != 0 && comment_.has_value();
  PutU16(out, comment ? CommentLength : 0);
  PutU16(out, DiskStart);
  PutU16(out, InternalAttr);
  PutU32(out, ExternalAttr);
  PutU32(out, LocalOffset);
  out.append(storedName_.left(NameLength));
  out.append(extra);
  if (comment) out.append(comment_->left(CommentLength));
  stream.WriteAll(out.constData(), out.size());
}

void TZipHeaderInfo::SaveLocalToStream(TS_BufferStream& stream) {
  // Taken before anything is written, as the central record has to point at the first byte of this
  // header. The local header must therefore be saved before the central one.
  LocalOffset = static_cast<uint32_t>(stream.Position());
  QByteArray out;
  out.reserve(LocalHeaderSize + NameLength);
  PutU32(out, LocalSignature);
  PutU16(out, VersionNeeded);
  PutU16(out, BitFlag);
  PutU16(out, Method);
  PutU32(out, DosDateTime);
  PutU32(out, Crc32);
  PutU32(out, CompressedSize);
  PutU32(out, UncompressedSize);
  PutU16(out, NameLength);
  // The extra bytes themselves are not written here; when this is not 0, exactly that many have to
  // follow from the caller.
  PutU16(out, ExtraLength);
  out.append(storedName_.left(NameLength));
  stream.WriteAll(out.constData(), out.size());
}

// ---- TEndCentral ----

void TEndCentral::Clear() {
  Signature = EndCentralSignature;
  ThisDisk = 0;
  CentralDisk = 0;
  EntriesThisDisk = 0;
  TotalEntries = 0;
  CentralSize = 0;
  CentralStart = 0;
  CommentLength = 0;
  CommentOffset = 0;
  Modified = false;
  comment_.reset();
}

void TEndCentral::SetCommentBytes(const QByteArray& bytes) { AssignComment(comment_, CommentLength, bytes); }

void TEndCentral::SetComment(const QString& text) {
  if (text.isEmpty()) return AssignComment(comment_, CommentLength, std::nullopt);
  SetCommentBytes(CommentBytes(text));
}

QString TEndCentral::CommentText() const {
  if (!comment_) return {};
  // The end record has no flag for the encoding, so the bytes decide: well-formed UTF-8, else the
  // DOS code page.
  return DecodeZipText(*comment_, IsValidUtf8(*comment_));
}

void TEndCentral::SaveToStream(TS_BufferStream& stream) const {
  QByteArray out;
  const bool comment = CommentLength != 0 && comment_.has_value();
  PutU32(out, Signature);
  PutU16(out, ThisDisk);
  PutU16(out, CentralDisk);
  PutU16(out, EntriesThisDisk);
  PutU16(out, TotalEntries);
  PutU32(out, CentralSize);
  PutU32(out, CentralStart);
  PutU16(out, comment ? CommentLength : 0);
  if (comment) out.append(comment_->left(CommentLength));
  stream.WriteAll(out.constData(), out.size());
}

bool TEndCentral::FindEndCentral(TS_BufferStream& stream) {
  const qint64 size = stream.Size();
  if (size < EndCentralFixedSize) return false;
  // The comment length has 16 bits, so the record starts at most 65535 bytes before the last place
  // it fits; one block from the end covers every case.
  const qint64 blockSize = std::min<qint64>(size, EndCentralFixedSize + 0xFFFF);
  QByteArray block(blockSize, Qt::Uninitialized);
  stream.Seek(size - blockSize, soFromBeginning);
  if (!stream.ReadExact(block.data(), blockSize)) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(block.constData());
  // Searches from the end, so the signature nearest the end of the file is taken.
  for (qint64 i = blockSize - EndCentralFixedSize; i >= 0; --i) {
    if (b[i] != 'P' || GetU32(b + i) != EndCentralSignature) continue;
    const uint8_t* r = b + i;
    ThisDisk = GetU16(r + 4);
    CentralDisk = GetU16(r + 6);
    EntriesThisDisk = GetU16(r + 8);
    TotalEntries = GetU16(r + 10);
    CentralSize = GetU32(r + 12);
    CentralStart = GetU32(r + 16);
    CommentLength = GetU16(r + 20);
    comment_.reset();
    // The comment is taken to be the last CommentLength bytes of the file.
    CommentOffset = static_cast<uint32_t>(size >= CommentLength ? size - CommentLength : 0);
    // One full field is enough to look for the zip64 record. The position passed on is that of the
    // end record in the file, not in the block.
    if (ThisDisk == 0xFFFF || CentralDisk == 0xFFFF || EntriesThisDisk == 0xFFFF || TotalEntries == 0xFFFF ||
        CentralSize == 0xFFFFFFFF || CentralStart == 0xFFFFFFFF)
      ReadZip64EndCentral(stream, size - blockSize + i);
    return true;
  }
  return false;
}

// The zip64 end record, found through the locator just before the end record, holds the values
// the end record leaves at their maximum.
void TEndCentral::ReadZip64EndCentral(TS_BufferStream& stream, qint64 endPosition) {
  constexpr int LocatorSize = 20;
  constexpr int RecordSize = 56;
  uint8_t locator[LocatorSize];
  if (endPosition < LocatorSize) return;
  stream.Seek(endPosition - LocatorSize, soFromBeginning);
  // Without a locator the values are taken literally: an archive may really have 65535 entries.
  if (!stream.ReadExact(locator, LocatorSize) || GetU32(locator) != Zip64LocatorSignature) return;
  const auto tooLarge = [] {
    return EFatalUnzipError(QStringLiteral("The archive is larger than 4 GiB or holds more than %1 entries, and "
                                           "cannot be read").arg(MaxListSize));
  };
  // The locator's last field is the total number of parts; 0 and 1 both pass as a single file.
  if (GetU32(locator + 16) > 1) throw EFatalUnzipError(QStringLiteral("Multi-part zip64 archives cannot be read"));
  const uint64_t recordAt = uint64_t(GetU32(locator + 8)) | uint64_t(GetU32(locator + 12)) << 32;
  uint8_t record[RecordSize];
  // The record must lie before the end record. The check also keeps the value within qint64 for
  // the Seek.
  if (recordAt > uint64_t(endPosition)) throw EFatalUnzipError(QStringLiteral("The zip64 end record is missing"));
  stream.Seek(qint64(recordAt), soFromBeginning);
  if (!stream.ReadExact(record, RecordSize) || GetU32(record) != Zip64EndCentralSignature)
    throw EFatalUnzipError(QStringLiteral("The zip64 end record is missing"));
  auto wide = [&](int at) { return uint64_t(GetU32(record + at)) | uint64_t(GetU32(record + at + 4)) << 32; };
  const uint64_t thisDisk = GetU32(record + 16), centralDisk = GetU32(record + 20);
  const uint64_t entriesHere = wide(24), entries = wide(32), centralSize = wide(40), centralStart = wide(48);
  // Everything is checked before the first field is set, so an exception leaves the values of the
  // plain end record in place.
  if (thisDisk >= 0xFFFF || centralDisk >= 0xFFFF || entries > MaxListSize || entriesHere > entries ||
      centralSize > 0xFFFFFFFF || centralStart > 0xFFFFFFFF)
    throw tooLarge();
  ThisDisk = static_cast<uint16_t>(thisDisk);
  CentralDisk = static_cast<uint16_t>(centralDisk);
  EntriesThisDisk = static_cast<uint16_t>(entriesHere);
  TotalEntries = static_cast<uint16_t>(entries);
  CentralSize = static_cast<uint32_t>(centralSize);
  CentralStart = static_cast<uint32_t>(centralStart);
}

// ---- TSortedZip ----

namespace {

QDateTime DateOrZero(const TZipHeaderInfo& e) {
  const QDateTime d = e.DateTime();
  // An invalid date gets a fixed one older than the DOS range, which starts in 1980, so such
  // entries still have a place in the order.
  return d.isValid() ? d : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

int Rate(const TZipHeaderInfo& e) { return CompressRate(e.UncompressedSize, e.CompressedSize); }

}  // namespace

int TSortedZip::Compare(const TZipHeaderInfo& a, const TZipHeaderInfo& b) const {
  switch (SortMode) {
    case TZipSortMode::ByName: return QString::compare(a.FullName(), b.FullName(), Qt::CaseInsensitive);
    case TZipSortMode::ByFileName: return QString::compare(a.FileName(), b.FileName(), Qt::CaseInsensitive);
    case TZipSortMode::ByDirectoryName: return QString::compare(a.Path(), b.Path(), Qt::CaseInsensitive);
    // Newer before older, and for the sizes larger before smaller. Equal values give -1, so these
    // three modes never report two entries as equal.
    case TZipSortMode::ByDate: return DateOrZero(b) > DateOrZero(a) ? 1 : -1;
    case TZipSortMode::ByCompressedSize: return b.CompressedSize > a.CompressedSize ? 1 : -1;
    case TZipSortMode::ByUnCompressedSize: return b.UncompressedSize > a.UncompressedSize ? 1 : -1;
    // The difference puts the higher rate first and is 0 for equal rates.
    case TZipSortMode::ByRate: return Rate(b) - Rate(a);
    case TZipSortMode::ByNone: break;
  }
  // ByNone is the order of the data in the archive: first the part, then the offset. Only entries
  // that claim the same place compare as 0, which is what DuplicateError reports as damage.
  if (a.DiskStart != b.DiskStart) return a.DiskStart < b.DiskStart ? -1 : 1;
  if (a.LocalOffset != b.LocalOffset) return a.LocalOffset < b.LocalOffset ? -1 : 1;
  return 0;
}

void TSortedZip::DuplicateError(const TZipHeaderInfo& kept, const TZipHeaderInfo& added) const {
  // The message below speaks of offsets, which only the ByNone order compares.
  if (SortMode != TZipSortMode::ByNone) TSortedObjectList::DuplicateError(kept, added);
  // Parts are counted from 1 for the user: DiskStart 2 reads "of part 3". For the first part
  // nothing is added.
  const QString part = kept.DiskStart != 0 ? QStringLiteral(" of part %1").arg(kept.DiskStart + 1) : QString();
  throw EFatalUnzipError(QStringLiteral("The archive is damaged: the entries \"%1\" and \"%2\" both claim the data "
                                        "at offset %3%4. Its directory overlaps entries or gives wrong offsets.")
                             .arg(kept.FullName(), added.FullName())
                             .arg(kept.LocalOffset)
                             .arg(part));
}

}  // namespace kw::zip
