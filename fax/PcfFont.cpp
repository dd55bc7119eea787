/*
 * Unpacks a PCF font and redraws its encoded glyphs into character cells of one size. ReadPcfFont
 * loads the whole file, finds the tables through the table of contents, takes the cell size from
 * the accelerators, then reads metrics before bitmaps, because a bitmap's size follows from its
 * glyph's metrics. The encoding table comes last and links characters to both by glyph index.
 * TTable remembers a failed read, so callers can check Ok() once after a batch of reads.
 */
#include "fax/PcfFont.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <zlib.h>

namespace kw::fax {
namespace {

enum : uint32_t {
  kPcfAccelerators = 1u << 1,
  kPcfMetrics = 1u << 2,
  kPcfBitmaps = 1u << 3,
  kPcfEncodings = 1u << 5,
  kPcfBdfAccelerators = 1u << 8,
};
// Bits of a table's format word. Bits 0..1 and 4..5 hold the bitmap padding and unit as powers of
// two; ReadBitmaps takes them out itself.
enum : uint32_t {
  kFormatCompressedMetrics = 0x100,
  kFormatMostSignificantByte = 1u << 2,
  kFormatMostSignificantBit = 1u << 3,
};
constexpr uint16_t kNoGlyph = 0xFFFF;

QByteArray Gunzip(const QString& path) {
  gzFile file = gzopen(QFile::encodeName(path).constData(), "rb");
  if (!file) return {};
  QByteArray data;
  char buffer[65536];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) data.append(buffer, n);
  const bool failed = n < 0;
  gzclose(file);
  return failed ? QByteArray() : data;
}

// A reader over one table, whose format word says the byte order of what follows it.
class TTable {
 public:
  TTable(const QByteArray& data, int64_t offset, int64_t size) : data_(data), at_(offset), end_(offset + size) {
    // The format word is little-endian in every table, since the byte order of the rest is known
    // only once it is read.
    format_ = Read(4, false);
  }
  uint32_t Format() const { return format_; }
  bool Ok() const { return ok_; }
  int32_t Int32() { return static_cast<int32_t>(Read(4, BigEndian())); }
  int16_t Int16() { return static_cast<int16_t>(Read(2, BigEndian())); }
  uint16_t Word() { return static_cast<uint16_t>(Read(2, BigEndian())); }
  uint8_t Byte() { return static_cast<uint8_t>(Read(1, false)); }
  // Unchecked: a skip past the end shows up as a failure at the next read.
  void Skip(int64_t n) { at_ += n; }
  int64_t Position() const { return at_; }

 private:
  bool BigEndian() const { return format_ & kFormatMostSignificantByte; }
  // Bytes 12 34 (hex) give 0x1234 big-endian and 0x3412 little-endian. A read past the table or
  // the file gives 0, leaves the position alone and clears ok_ for good, so a 0 counts only while
  // Ok() holds.
  uint32_t Read(int n, bool bigEndian) {
    if (at_ < 0 || at_ + n > end_ || at_ + n > data_.size()) {
      ok_ = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      const uint32_t b = static_cast<uint8_t>(data_[qsizetype(at_ + i)]);
      v |= bigEndian ? b << (8 * (n - 1 - i)) : b << (8 * i);
    }
    at_ += n;
    return v;
  }
  // Held by reference: the file's bytes must outlive the reader.
  const QByteArray& data_;
  int64_t at_;
  int64_t end_;
  uint32_t format_ = 0;
  bool ok_ = true;
};

struct TMetrics {
  int left = 0, right = 0, width = 0, ascent = 0, descent = 0;
};

// The compressed form has a 16-bit count and five bytes per glyph, each stored with 0x80 added, so
// 0x86 means 6 and 0x7E means -2. If the table ends early, the last entry comes from failed reads;
// the caller must check Ok() before using the result.
std::vector<TMetrics> ReadMetrics(TTable& t) {
  std::vector<TMetrics> metrics;
  const bool compressed = t.Format() & kFormatCompressedMetrics;
  const int count = compressed ? t.Int16() : t.Int32();
  for (int i = 0; i < count && t.Ok(); ++i) {
    TMetrics m;
    if (compressed) {
      m.left = t.Byte() - 0x80;
      m.right = t.Byte() - 0x80;
      m.width = t.Byte() - 0x80;
      m.ascent = t.Byte() - 0x80;
      m.descent = t.Byte() - 0x80;
    } else {
      m.left = t.Int16();
      m.right = t.Int16();
      m.width = t.Int16();
      m.ascent = t.Int16();
      m.descent = t.Int16();
      t.Int16();  // attributes
    }
    metrics.push_back(m);
  }
  return metrics;
}

// Each glyph's bitmap rows as bytes with the leftmost pixel in the most significant bit.
std::vector<QByteArray> ReadBitmaps(TTable& t, const std::vector<TMetrics>& metrics, const QByteArray& data) {
  const uint32_t format = t.Format();
  const int count = t.Int32();
  std::vector<int32_t> offsets;
  for (int i = 0; i < count && t.Ok(); ++i) offsets.push_back(t.Int32());
  int32_t sizes[4];
  for (int32_t& size : sizes) size = t.Int32();
  const int pad = 1 << (format & 3);
  const int unit = 1 << ((format >> 4) & 3);
  const int64_t start = t.Position();
  // Glyph indexes must mean the same in metrics and bitmaps, so differing counts reject the table.
  // Offsets count from `start`, just after the four sizes, of which the padding picks one.
  if (!t.Ok() || count != static_cast<int>(metrics.size()) || start + sizes[format & 3] > data.size()) return {};
  std::vector<QByteArray> bitmaps;
  for (int i = 0; i < count; ++i) {
    const TMetrics& m = metrics[i];
    const int width = m.right - m.left;
    const int rows = m.ascent + m.descent;
    // Bytes per row, rounded up to the padding: 9 pixels need 2 bytes, which become 4 when pad is
    // 4.
    const int stride = ((width + 7) / 8 + pad - 1) / pad * pad;
    // mid cuts at the end of the file, so a short result means the glyph's rows are not all there.
    // A glyph without rows keeps an empty entry, so that later indexes do not shift.
    QByteArray bitmap = data.mid(start + offsets[i], int64_t(stride) * std::max(rows, 0));
    if (bitmap.size() != int64_t(stride) * std::max(rows, 0)) return {};
    if (!(format & kFormatMostSignificantByte) && unit > 1)
      for (qsizetype at = 0; at + unit <= bitmap.size(); at += unit) std::reverse(bitmap.begin() + at, bitmap.begin() + at + unit);
    if (!(format & kFormatMostSignificantBit))
      for (char& b : bitmap) {
        uint8_t r = 0;
        for (int bit = 0; bit < 8; ++bit) r |= ((uint8_t(b) >> bit) & 1) << (7 - bit);
        b = static_cast<char>(r);
      }
    bitmaps.push_back(bitmap);
  }
  return bitmaps;
}

}  // namespace

TFixedFont ReadPcfFont(const QString& path) {
  const QByteArray data = Gunzip(path);  // gzread passes an uncompressed file through as it is
  if (data.size() < 8 || !data.startsWith(QByteArray("\x01" "fcp", 4))) return {};
  // The table of contents is least significant byte first: count, then type, format, size, offset.
  const auto le32 = [&](int64_t at) -> int64_t {
    // -1 cannot be mistaken for a value, as those run from 0 to 0xFFFFFFFF. It also ends the loop
    // below early when the count claims more entries than the file holds.
    if (at + 4 > data.size()) return -1;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(data[qsizetype(at + i)])) << (8 * i);
    return v;
  };
  const int64_t tables = le32(4);
  struct TEntry {
    int64_t offset = -1, size = 0;
  };
  std::unordered_map<uint32_t, TEntry> entries;
  for (int64_t i = 0; i < tables; ++i) {
    const int64_t at = 8 + 16 * i;
    const int64_t type = le32(at), size = le32(at + 8), offset = le32(at + 12);
    if (type < 0 || size < 0 || offset < 0) return {};
    entries[static_cast<uint32_t>(type)] = {offset, size};
  }
  const auto has = [&](uint32_t type) { return entries.count(type) && entries[type].offset >= 0; };
  const uint32_t accel = has(kPcfBdfAccelerators) ? kPcfBdfAccelerators : kPcfAccelerators;
  if (!has(kPcfMetrics) || !has(kPcfBitmaps) || !has(kPcfEncodings) || !has(accel)) return {};

  TFixedFont font;
  TTable accelerators(data, entries[accel].offset, entries[accel].size);
  accelerators.Skip(8);  // flags and padding
  font.ascent = accelerators.Int32();
  font.descent = accelerators.Int32();
  accelerators.Int32();  // max overlap
  accelerators.Skip(12);  // min bounds
  accelerators.Int16();   // max bounds: left, right, width
  accelerators.Int16();
  font.cellWidth = accelerators.Int16();
  TTable metricsTable(data, entries[kPcfMetrics].offset, entries[kPcfMetrics].size);
  const std::vector<TMetrics> metrics = ReadMetrics(metricsTable);
  TTable bitmapTable(data, entries[kPcfBitmaps].offset, entries[kPcfBitmaps].size);
  const std::vector<QByteArray> bitmaps = ReadBitmaps(bitmapTable, metrics, data);
  if (!accelerators.Ok() || !metricsTable.Ok() || bitmaps.empty() || font.cellWidth <= 0 || font.CellHeight() <= 0)
    return {};

  TTable encodings(data, entries[kPcfEncodings].offset, entries[kPcfEncodings].size);
  const int minByte2 = encodings.Int16();
  const int maxByte2 = encodings.Int16();
  const int minByte1 = encodings.Int16();
  const int maxByte1 = encodings.Int16();
  encodings.Int16();  // default character
  for (int byte1 = minByte1; byte1 <= maxByte1 && encodings.Ok(); ++byte1) {
    for (int byte2 = minByte2; byte2 <= maxByte2 && encodings.Ok(); ++byte2) {
      const uint16_t index = encodings.Word();
      // Skipped only after Word() has moved on, so the next character still gets its own entry.
      // The bound on bitmaps covers metrics too, as both have the same length.
      if (index == kNoGlyph || index >= bitmaps.size()) continue;
      const TMetrics& m = metrics[index];
      const QByteArray& bits = bitmaps[index];
      const int rows = m.ascent + m.descent;
      // ReadBitmaps made each array exactly stride times rows long, so the division gives the
      // stride back.
      const int stride = rows > 0 ? static_cast<int>(bits.size() / rows) : 0;
      TGlyphBitmap cell(font.CellHeight(), std::vector<bool>(font.cellWidth));
      for (int gy = 0; gy < rows; ++gy) {
        // Aligns the baselines: with a font ascent of 11 and a glyph ascent of 9, the glyph's
        // first row lands in cell row 2.
        const int y = font.ascent - m.ascent + gy;
        if (y < 0 || y >= font.CellHeight()) continue;
        for (int gx = 0; gx < m.right - m.left; ++gx) {
          const int x = m.left + gx;
          if (x < 0 || x >= font.cellWidth) continue;
          // Pixel 10 of a row is in byte 1, bit 5.
          cell[y][x] = (uint8_t(bits[gy * stride + gx / 8]) >> (7 - gx % 8)) & 1;
        }
      }
      font.glyphs.emplace(static_cast<char32_t>(byte1 << 8 | byte2), std::move(cell));
    }
  }
  return font;
}

}  // namespace kw::fax
