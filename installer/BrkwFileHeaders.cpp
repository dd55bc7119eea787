/*
 * Turns the file entries of an archive into fixed 172-byte little-endian records and back, and
 * keeps the list of them. When packing, AddFiles builds headers from files on disk and
 * WriteToStream puts a count block, and the records if they come first, at the start of the
 * stream. When extracting, ReadFromStream checks the count against the stream's size, then walks
 * from record to record through NextHeader. Failures in the list's methods surface as
 * EBrkwCompress.
 */
#include "installer/BrkwFileHeaders.h"

#include "installer/FileDates.h"
#include "installer/cmp_TVersion.h"
#include "installer/exceptions_Brackwell.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace kw::installer {
namespace {

// Field offsets in the 172-byte record.
enum : int {
  // Part of the stored format. The name has 104 bytes (20 to 123) and the version 24 (148 to 171),
  // each including its length byte; the gaps after the two one-byte disk numbers stay zero.
  ofFileNumber = 0, ofFileDate = 4, ofLastDisk = 12, ofDataEnd = 16, ofFileName = 20, ofNextHeader = 124,
  ofFileSize = 128, ofDataStart = 132, ofCompressedSize = 136, ofFirstDisk = 140, ofFileID = 144,
  ofFileVersion = 148
};

// Goes through memory byte by byte, so unaligned fields work: the 8-byte date sits at offset 4.
template <typename T>
void Put(QByteArray& record, int at, T value) {
  qToLittleEndian(value, record.data() + at);
}

template <typename T>
T Get(const QByteArray& record, int at) {
  return qFromLittleEndian<T>(record.constData() + at);
}

// One length byte, then the text without a terminator. The caller must cut the text to its field
// first, as nothing here stops it running into the next one.
void PutShortString(QByteArray& record, int at, const QByteArray& text) {
  record[at] = char(uint8_t(text.size()));
  std::memcpy(record.data() + at + 1, text.constData(), size_t(text.size()));
}

// The length is read as unsigned and refused above `max`, so a damaged record cannot pull in bytes
// of the next field.
bool GetShortString(const QByteArray& record, int at, int max, QString& out) {
  const int length = uint8_t(record[at]);
  if (length > max) return false;
  out = QString::fromUtf8(record.constData() + at + 1, length);
  return true;
}

}  // namespace

QByteArray TFileHeader::Encode() const {
  QByteArray record(kHeaderSize, '\0');
  Put<int32_t>(record, ofFileNumber, FileNumber);
  Put<double>(record, ofFileDate, FileDate);
  record[ofLastDisk] = char(LastDisk);
  Put<int32_t>(record, ofDataEnd, DataEnd);
  PutShortString(record, ofFileName, FileName.toUtf8().left(kMaxFileNameLength));
  Put<int32_t>(record, ofNextHeader, NextHeader);
  Put<int32_t>(record, ofFileSize, FileSize);
  Put<int32_t>(record, ofDataStart, DataStart);
  Put<int32_t>(record, ofCompressedSize, CompressedSize);
  record[ofFirstDisk] = char(FirstDisk);
  Put<int32_t>(record, ofFileID, FileID);
  PutShortString(record, ofFileVersion, FileVersion.toUtf8().left(kMaxFileVersionLength));
  return record;
}

// A false answer can leave the fields partly filled, so the caller has to drop the header. A short
// read fails on the size test.
bool TFileHeader::Decode(const QByteArray& record) {
  if (record.size() != kHeaderSize) return false;
  FileNumber = Get<int32_t>(record, ofFileNumber);
  FileDate = Get<double>(record, ofFileDate);
  LastDisk = uint8_t(record[ofLastDisk]);
  DataEnd = Get<int32_t>(record, ofDataEnd);
  NextHeader = Get<int32_t>(record, ofNextHeader);
  FileSize = Get<int32_t>(record, ofFileSize);
  DataStart = Get<int32_t>(record, ofDataStart);
  CompressedSize = Get<int32_t>(record, ofCompressedSize);
  FirstDisk = uint8_t(record[ofFirstDisk]);
  FileID = Get<int32_t>(record, ofFileID);
  return GetShortString(record, ofFileName, kMaxFileNameLength, FileName) &&
         GetShortString(record, ofFileVersion, kMaxFileVersionLength, FileVersion);
}

uint8_t Percent(qint64 part, qint64 whole) {
  if (whole == 0) return 0;
  const double value = std::nearbyint(double(part) * 100.0 / double(whole));
  return uint8_t(std::clamp(value, 0.0, 255.0));
}

QString FirstField(const QString& line) { return line.section(u';', 0, 0); }

// Without a separator both searches give -1, so the path comes back whole.
QString FileNamePart(const QString& path) {
  const qsizetype at = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.mid(at + 1);
}

TFileHeader& TFileHeaders::GetFileHeaders(int index) {
  return const_cast<TFileHeader&>(std::as_const(*this).GetFileHeaders(index));
}

const TFileHeader& TFileHeaders::GetFileHeaders(int index) const {
  if (index < 0 || index >= Count())
    throw EBrkwCompress(QStringLiteral("%1 is an invalid TFileHeader index in TFileHeaders.GetFileHeaders").arg(index));
  return headers_[size_t(index)];
}

void TFileHeaders::Add(const TFileHeader& header) {
  if (header.FileName.trimmed().isEmpty()) throw EBrkwCompress(QStringLiteral("Tried to add an invalid file header"));
  headers_.push_back(header);
}

// An exception leaves the headers added before it in the list.
void TFileHeaders::AddFiles(const QStringList& list, bool keep) {
  if (!keep) Clear();
  // Counts the lines of this list from 1, whether or not earlier headers were kept.
  int number = 0;
  for (const QString& line : list) {
    ++number;
    TFileHeader header;
    header.FileName = FirstField(line);
    // A cut path could not be found again when the installer extracts it.
    if (header.FileName.toUtf8().size() > kMaxFileNameLength)
      throw EBrkwCompress(QStringLiteral("The path %1 is longer than %2 bytes").arg(header.FileName, QString::number(kMaxFileNameLength)));
    QFile file(header.FileName);
    const auto date = FileDateOf(header.FileName);
    if (!file.open(QIODevice::ReadOnly) || !date)
      throw EBrkwCompress(QStringLiteral("Cannot open the file %1").arg(header.FileName));
    // Sizes are stored as signed 32-bit numbers.
    if (file.size() > INT32_MAX)
      throw EBrkwCompress(QStringLiteral("The file %1 is too large for the archive").arg(header.FileName));
    header.FileDate = *date;
    header.FileSize = int32_t(file.size());
    header.FileVersion = FileVersionOf(header.FileName).left(kMaxFileVersionLength);
    header.FileNumber = number;
    Add(header);
  }
}

// Exact, case-sensitive comparison; the first of several equal names wins.
int TFileHeaders::IndexOfName(const QString& line) const {
  const QString name = FirstField(line);
  for (int i = 0; i < Count(); ++i)
    if (headers_[size_t(i)].FileName == name) return i;
  return -1;
}

void TFileHeaders::InitTotals(TlzhFileStats& stats) const {
  // Must come first: the ratio is taken from the totals it sets.
  SumSizes(stats);
  stats.TotalCompressionRatio = Percent(stats.TotalCompressedSize, stats.TotalSize);
  stats.TotalPercentDone = 0;
  stats.TotalBytesDone = 0;
}

void TFileHeaders::SumSizes(TlzhFileStats& stats) const {
  // Summed in 64 bits and capped afterwards: three files of 1 GiB make 3221225472, stored as
  // 2147483647.
  qint64 size = 0, compressed = 0;
  for (const TFileHeader& h : headers_) {
    size += h.FileSize;
    compressed += h.CompressedSize;
  }
  stats.TotalSize = int32_t(std::min<qint64>(size, INT32_MAX));
  stats.TotalCompressedSize = int32_t(std::min<qint64>(compressed, INT32_MAX));
}

void TFileHeaders::ReadFromStream(QIODevice& stream, qint64 offset) {
  Clear();
  char count[kCountSize];
  if (offset < 0 || !stream.seek(offset) || stream.read(count, kCountSize) != kCountSize)
    throw EBrkwCompress(QStringLiteral("Could not read the file header count for the compressed file"));
  const int32_t fileCount = qFromLittleEndian<int32_t>(count);
  HeadersFirst = count[4] != 0;
  // Every header needs its 172 bytes inside the file: this bounds the loop and the list.
  if (fileCount < 0 || fileCount > (stream.size() - offset - kCountSize) / kHeaderSize)
    throw EBrkwCompress(QString::fromLatin1(kCorruptHeaders));
  qint64 position = offset + kCountSize;
  for (int32_t i = 0; i < fileCount; ++i) {
    TFileHeader header;
    header.FromArchive = true;
    if (!stream.seek(position) || !header.Decode(stream.read(kHeaderSize)) || header.FileName.trimmed().isEmpty()) {
      Clear();
      throw EBrkwCompress(QString::fromLatin1(kCorruptHeaders));
    }
    // NextHeader counts from the count block, not from the start of the stream, so an archive
    // placed behind other data still reads.
    position = offset + header.NextHeader;
    headers_.push_back(header);
  }
}

void TFileHeaders::WriteToStream(QIODevice& stream, int fileCount) {
  QByteArray out(kCountSize, '\0');
  qToLittleEndian<int32_t>(fileCount, out.data());
  out[4] = HeadersFirst ? 1 : 0;
  // Without HeadersFirst just the count block is written here.
  if (HeadersFirst) {
    qint64 position = kCountSize;
    for (TFileHeader& h : headers_) {
      position += kHeaderSize;
      // Each record points past its own end: the first to kCountSize + 172, the second to
      // kCountSize + 344. The headers in the list are changed too.
      h.NextHeader = int32_t(position);
      out.append(h.Encode());
    }
  }
  if (!stream.seek(0) || stream.write(out) != out.size())
    throw EBrkwCompress(QStringLiteral("Could not write the file headers for the compressed file"));
}

}  // namespace kw::installer
