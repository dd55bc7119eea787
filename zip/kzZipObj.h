#pragma once
// Zip records as the reader and writer share them: one directory entry (TZipHeaderInfo), the end
// of the central directory (TEndCentral), the entry list in one of eight orders (TSortedZip), the
// zip exceptions and enumerations. All numbers in an archive are little-endian.

#include "platform/core/Exception.h"
#include "zip/kzCntn.h"
#include "zip/kzSStrm.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace kw::zip {

class EIncompleteZip : public kw::Exception {
 public:
  using kw::Exception::Exception;
};
class EFatalUnzipError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};
class EUserCanceled : public kw::Exception {
 public:
  using kw::Exception::Exception;
};
class EBiggerThanUncompressed : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

enum class TMultiMode { mmNone, mmSpan, mmBlocks };
enum class TIncompleteZipMode { izAssumeMulti, izAssumeBad };
enum class TUZOverwriteMode { Prompt, Always, Never };
enum class TZipSortMode { ByName, ByFileName, ByDirectoryName, ByDate, ByCompressedSize, ByUnCompressedSize, ByRate, ByNone };
// srNameTooLong: a name the file system cannot hold (a component over 255 bytes, a path over 4095).
enum class TSkipReason { srBadPassword = 0, srNoOverwrite = 1, srNameTooLong = 2 };

constexpr uint32_t LocalSignature = 0x04034B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr uint32_t EndCentralSignature = 0x06054B50;
constexpr uint32_t Zip64EndCentralSignature = 0x06064B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr uint16_t Zip64ExtraTag = 0x0001;
constexpr uint16_t UnicodePathExtraTag = 0x7075;
constexpr int LocalHeaderSize = 30;
constexpr int CentralHeaderSize = 46;
constexpr int EndCentralFixedSize = 22;
constexpr int EncryptionHeaderSize = 12;

// General purpose flag bits.
constexpr uint16_t FlagEncrypted = 0x0001;
constexpr uint16_t FlagDataDescriptor = 0x0008;
constexpr uint16_t FlagUtf8 = 0x0800;

// Host system in the high byte of "version made by".
constexpr int HostUnix = 3;

// The short method name ("STOR", "DEF"...); methods above 8 show as "M" and the number.
QString MethodName(int method);

// Little-endian fields of a record held in memory.
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline void PutU16(QByteArray& out, uint16_t v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>(v >> 8));
}
inline void PutU32(QByteArray& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}

// The stored name's bytes as text: UTF-8 when flag bit 11 is set, or when the entry was made on
// Unix and the bytes are valid UTF-8; the OEM code page (850) otherwise, as DOS and Windows
// archivers wrote them and Info-ZIP's unzip reads them. "\" counts as a folder separator,
// except in names made on Unix, where it is part of the name.
QString DecodeZipName(const QByteArray& raw, uint16_t bitFlag, uint16_t versionMadeBy);
// Comments follow the same rule; an archive comment has no flags and is UTF-8 when valid.
QString DecodeZipText(const QByteArray& raw, bool utf8);
// Text as stored: ASCII as it is, anything else as UTF-8 (the caller sets flag bit 11), so that a
// name of any language is stored whole; code page 850 would hold only Western European letters.
QByteArray EncodeZipText(const QString& text);

// The data of the first block with `tag` in an extra field; none when there is no such block.
std::optional<QByteArray> FindExtraBlock(const QByteArray& extra, uint16_t tag);

// Calls the next-part handler: it closes the current part, opens the next and returns its stream.
using TNextPartHandler = std::function<TS_BufferStream*()>;

// One directory entry. Path uses "/" and ends in "/" when not empty.
class TZipHeaderInfo {
 public:
  TZipHeaderInfo() { Clear(); }

  uint16_t VersionMadeBy;
  uint16_t VersionNeeded;
  uint16_t BitFlag;
  uint16_t Method;
  uint32_t DosDateTime;  // DOS time in the low word, date in the high word
  uint32_t Crc32;
  uint32_t CompressedSize;    // includes the 12-byte encryption header
  uint32_t UncompressedSize;
  uint16_t NameLength;
  uint16_t ExtraLength;
  uint16_t CommentLength;
  uint16_t DiskStart;
  uint16_t InternalAttr;
  uint32_t ExternalAttr;
  uint32_t LocalOffset;
  uint32_t CentralOffset;  // where this entry's central record was read
  bool Selected;

  void Clear();
  void Assign(const TZipHeaderInfo& source) { *this = source; }

  const QString& FileName() const { return fileName_; }
  const QString& Path() const { return path_; }
  QString FullName() const { return path_ + fileName_; }
  // Recomputes NameLength and the stored name (flag bit 11 follows the text).
  void SetFileName(const QString& name);
  // Appends "/" when missing.
  void SetPath(const QString& path);
  // The stored name bytes as written to the archive.
  const QByteArray& StoredName() const { return storedName_; }

  // Absent until loaded or set; CommentLength may be non-zero while it is absent.
  const std::optional<QByteArray>& Comment() const { return comment_; }
  // Stores the bytes as they stand in the archive (loading a comment on demand).
  void SetCommentBytes(const QByteArray& bytes);
  // An empty text removes the comment.
  void SetComment(const QString& text);
  QString CommentText() const;

  bool Encrypted() const { return BitFlag & FlagEncrypted; }
  bool HasDataDescriptor() const { return BitFlag & FlagDataDescriptor; }
  bool HasComment() const { return CommentLength != 0; }
  bool HasFileName() const { return !fileName_.isEmpty(); }
  int LocalSize() const { return LocalHeaderSize + NameLength + ExtraLength; }
  int CentralSize() const { return CentralHeaderSize + NameLength + int(UnicodePathExtra().size()) + CommentLength; }
  // High byte of the time word with a data descriptor, else the CRC's high byte.
  uint8_t CheckByte() const {
    return HasDataDescriptor() ? static_cast<uint8_t>((DosDateTime >> 8) & 0xFF) : static_cast<uint8_t>(Crc32 >> 24);
  }
  // The date and time; invalid when the stored value does not convert after the repair.
  QDateTime DateTime() const;

  // From a 46-byte central record and its stored name; CentralOffset 0, comment absent.
  void SetFromCentral(const uint8_t* record, const QByteArray& name);
  // From a 30-byte local header; the central-only fields become 0.
  void SetFromLocal(const uint8_t* record, const QByteArray& name);

  // Both restore the stream position and return false on a bad record. A next-part handler lets
  // a central record continue on the next part of a multi-part archive. Fields marked as held in
  // the extra field (zip64) are taken from there; a size or offset beyond 32 bits raises
  // EFatalUnzipError, as such an entry cannot be read.
  bool ReadCentralFromStream(TS_BufferStream*& stream, const TNextPartHandler& nextPart = {});
  // Leaves the stream at the extra field.
  bool ReadLocalFromStream(TS_BufferStream& stream);
  // The stored name's bytes are UTF-8 (flag bit 11, or made on Unix and valid UTF-8).
  bool NameIsUtf8() const;
  // Info-ZIP's Unicode path block for a UTF-8 name beyond ASCII, else nothing. Info-ZIP's unzip reads
  // the flagged UTF-8 name of an entry made on DOS as a DOS code page, but takes this block's.
  QByteArray UnicodePathExtra() const;
  // Central record whose only extra field is UnicodePathExtra(); the comment when it is present.
  void SaveCentralToStream(TS_BufferStream& stream) const;
  // Sets LocalOffset to the stream position. Extra field bytes are the caller's.
  void SaveLocalToStream(TS_BufferStream& stream);

 private:
  void SetNameFromStored(const QByteArray& name);
  void RebuildStoredName();
  // Replaces the fields that hold 0xFFFFFFFF (0xFFFF for the disk) by the zip64 extra block's
  // values; the offset and disk only in a central record.
  void ApplyZip64Extra(const QByteArray& extra, bool central);
  bool NeedsZip64Extra(bool central) const;
  // Takes the name of Info-ZIP's Unicode path block when the block was made for the stored name
  // (its CRC matches); a block left behind by a program that renamed the entry is ignored.
  void ApplyUnicodePathExtra(const QByteArray& extra);
  void SetFullName(const QString& full);

  QString fileName_;
  QString path_;
  QByteArray storedName_;
  QByteArray unicodePath_;  // the UTF-8 name of a matching Unicode path block, kept when rewritten
  std::optional<QByteArray> comment_;
};

// A comment holds at most 65535 bytes; longer text is cut before the first letter that does not
// fit whole.
constexpr int MaxCommentBytes = 0xFFFF;
QByteArray CommentBytes(const QString& text);
bool CommentFits(const QString& text);

class TEndCentral {
 public:
  TEndCentral() { Clear(); }

  uint32_t Signature;
  uint16_t ThisDisk;
  uint16_t CentralDisk;
  uint16_t EntriesThisDisk;
  uint16_t TotalEntries;
  uint32_t CentralSize;
  uint32_t CentralStart;
  uint16_t CommentLength;
  uint32_t CommentOffset;
  bool Modified;

  void Clear();
  void Assign(const TEndCentral& source) { *this = source; }

  const std::optional<QByteArray>& Comment() const { return comment_; }
  void SetCommentBytes(const QByteArray& bytes);
  void SetComment(const QString& text);
  QString CommentText() const;

  bool HasComment() const { return CommentLength != 0; }
  int EndCentralSize() const { return EndCentralFixedSize + CommentLength; }

  // The 22 bytes, then the comment when it is present.
  void SaveToStream(TS_BufferStream& stream) const;
  // Looks for the end record in the last 65557 bytes (the fixed part and the longest comment);
  // the last match wins. False for a file shorter than 22 bytes or without the signature. Fields
  // the record marks as held in a zip64 end record are taken from there; values beyond what the
  // reader keeps (32-bit offsets, 65535 entries) raise EFatalUnzipError.
  bool FindEndCentral(TS_BufferStream& stream);

 private:
  void ReadZip64EndCentral(TS_BufferStream& stream, qint64 endPosition);

  std::optional<QByteArray> comment_;
};

using TZipEntry = std::shared_ptr<TZipHeaderInfo>;

// The entry list in one of eight orders (ByNone is file order: part, then local offset).
class TSortedZip : public TSortedObjectList<TZipHeaderInfo> {
 public:
  explicit TSortedZip(TDuplicates duplicates) : TSortedObjectList(duplicates) {}
  TZipSortMode SortMode = TZipSortMode::ByNone;
  // a is the entry in the list, b the one being placed.
  int Compare(const TZipHeaderInfo& a, const TZipHeaderInfo& b) const override;
  // In file order two entries at one place mean a damaged (or hostile) archive: EFatalUnzipError
  // naming them.
  [[noreturn]] void DuplicateError(const TZipHeaderInfo& kept, const TZipHeaderInfo& added) const override;
};

}  // namespace kw::zip
