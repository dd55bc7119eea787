#pragma once
// The installer archive's headers. An archive starts with the file count (signed 32-bit) and the
// layout flag (1 byte), followed either by header, data, header, data... (layout 0) or by all
// headers and then all data (layout 1, split over disk files). A header is 172 bytes, integers
// little-endian; positions are counted from the archive's first byte.

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kw::installer {

inline constexpr int kHeaderSize = 172;
inline constexpr int kCountSize = 5;
inline constexpr int kMaxFileNameLength = 100;  // bytes of the stored path
inline constexpr int kMaxFileVersionLength = 20;
inline constexpr int kIndexedIDs = 2000;        // FileIDs 0 to 1999 are indexed for lookup
// The message of an archive whose file headers cannot be read.
inline constexpr char kCorruptHeaders[] =
    "Could not read the file headers for the compressed file. The Archive file could possible be corrupt";

struct TFileHeader {
  bool FromArchive = false;  // read from an archive, not added now
  int32_t FileNumber = 0;
  double FileDate = 0;       // date-time number of the source's time stamp
  uint8_t LastDisk = 0;
  int32_t DataEnd = 0;       // position of the last data byte, inclusive
  QString FileName;          // the source path as it was added
  int32_t NextHeader = 0;
  int32_t FileSize = 0;
  int32_t DataStart = 0;
  int32_t CompressedSize = 0;
  uint8_t FirstDisk = 0;
  int32_t FileID = 0;
  QString FileVersion;

  // The 172-byte record. FileName and FileVersion must fit (checked by the callers).
  QByteArray Encode() const;
  // Parses a 172-byte record; false when a length byte exceeds its field.
  bool Decode(const QByteArray& record);
};

struct TlzhFileStats {
  uint8_t FilePercentDone = 0;
  int32_t BytesDone = 0;
  QString FileName;
  int32_t CompressedSize = 0;
  uint8_t CompressionRatio = 0;
  int32_t FileSize = 0;
  TFileHeader Header;
  bool Finished = false;
  uint8_t TotalPercentDone = 0;
  int32_t TotalBytesDone = 0;
  int32_t TotalCompressedSize = 0;
  uint8_t TotalCompressionRatio = 0;
  int32_t TotalSize = 0;
};

// part × 100 / whole rounded to the nearest integer (a half to the even one), 0 for a zero whole,
// at most 255.
uint8_t Percent(qint64 part, qint64 whole);

class TFileHeaders {
 public:
  int Count() const { return int(headers_.size()); }
  // Throws EBrkwCompress outside 0 to Count-1.
  TFileHeader& GetFileHeaders(int index);
  const TFileHeader& GetFileHeaders(int index) const;
  // Throws EBrkwCompress when the header's FileName is blank.
  void Add(const TFileHeader& header);
  void Clear() { headers_.clear(); }
  // Adds a header for each file of `list` (its first ";"-field), numbered from 1. Throws
  // EBrkwCompress when a file cannot be opened or its path does not fit the header.
  void AddFiles(const QStringList& list, bool keep);
  // The first header whose FileName equals the first ";"-field of `line` without case, or -1.
  int IndexOfName(const QString& line) const;
  // TotalSize and TotalCompressedSize from the headers, the total ratio; other totals 0.
  void InitTotals(TlzhFileStats& stats) const;
  void SumSizes(TlzhFileStats& stats) const;
  // Reads the count, flag and headers of the archive at `offset` in `stream`. Throws EBrkwCompress.
  void ReadFromStream(QIODevice& stream, qint64 offset);
  // Writes `fileCount`, the flag and, in layout 1, every header (each NextHeader set to the position
  // after itself) at position 0. Throws EBrkwCompress on a short write.
  void WriteToStream(QIODevice& stream, int fileCount);

  bool HeadersFirst = false;

 private:
  std::vector<TFileHeader> headers_;
};

// The text before the first ";" of a line.
QString FirstField(const QString& line);
// The file-name part of a stored path ("/" or "\" separated).
QString FileNamePart(const QString& path);

}  // namespace kw::installer
