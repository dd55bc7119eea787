// TIFF documents: the first image of the file, 1 bit per sample, uncompressed or PackBits, in
// one or several strips.
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

#include "fax/FaxErrors.h"
#include "fax/FaxFileIo.h"
#include "fax/FaxImageSources.h"

namespace kw::fax {
namespace {

// ReadDirectory acts on these tags alone; other entries are passed over.
enum : uint16_t {
  tagImageWidth = 256,
  tagImageLength = 257,
  tagBitsPerSample = 258,
  tagCompression = 259,
  tagPhotometric = 262,
  tagFillOrder = 266,
  tagStripOffsets = 273,
  tagRowsPerStrip = 278,
};
enum : uint16_t { typeShort = 3, typeLong = 4 };
enum : uint32_t { compressionNone = 1, compressionPackBits = 32773 };

constexpr int kEntrySize = 12;

// Fill order 2 stores each byte's pixels from its least significant bit.
constexpr uint32_t kLeastSignificantFirst = 2;
// Each entry is its index with the bit order turned round: 0x01 gives 0x80 and 0x06 gives 0x60.
constexpr std::array<uint8_t, 256> kBitsReversed = [] {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k)
      if (b & (1 << k)) table[b] |= static_cast<uint8_t>(0x80 >> k);
  return table;
}();

// One 12-byte directory entry: the numbers are already in the machine's byte order, while the
// value field waits until its type tells how to read it.
struct TTiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::array<uint8_t, 4> value{};  // as stored: the data itself when it fits, else its offset
};

// Reads the directory once on opening, then delivers one image row per ReadLine call. Rows are
// taken in sequence from the file position, with a seek only where a strip begins, so nothing else
// may move that position between calls.
class TTiffSource : public TFaxSource {
 public:
  int OpenFile(TConverterRecord& cvt, const QString& fileName) override {
    if (const int rc = file_.Open(fileName); rc != ecOK) return rc;
    if (const int rc = file_.Size(&fileSize_); rc != ecOK) return rc;
    if (const int rc = ReadDirectory(); rc != ecOK) return rc;
    // Computed in 64 bits, so that a width near the 32-bit limit does not wrap. A width of 1730
    // gives 217 bytes, and 1730 % 8 = 2 selects the mask 0xC0, which keeps the last two pixels.
    bytesPerRow_ = (int64_t(width_) + 7) / 8;
    static constexpr uint8_t kMasks[8] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
    lastByteMask_ = kMasks[width_ % 8];
    // Progress counts unpacked bytes, not file bytes; ReadLine adds one full row each time, so the
    // total is met for PackBits too.
    cvt.bytesToRead = bytesPerRow_ * length_;
    // The width is capped before the cast, as a large unsigned value would turn negative.
    ApplyImageRules(cvt, static_cast<int>(std::min<uint32_t>(width_, 1 << 20)));
    row_ = 0;
    // No strip has this number, so the first row always seeks.
    strip_ = -1;
    return ecOK;
  }

  int ReadLine(TConverterRecord& cvt, uint8_t* raster, int& length, bool& morePages, bool& endOfPage) override {
    morePages = false;
    endOfPage = row_ >= length_;
    if (endOfPage) return ecOK;
    // With 100 rows per strip, row 200 is the first of strip 2 and causes a seek; rows 201 to 299
    // simply read on.
    const int64_t strip = row_ / rowsPerStrip_;
    if (strip != strip_) {
      strip_ = strip;
      if (const int rc = file_.Seek(stripOffsets_[strip]); rc != ecOK) return rc;
    }
    // A row wider than the raster is stored only as far as it fits, but the row readers still
    // consume all of it.
    const int kept = static_cast<int>(std::min<int64_t>(bytesPerRow_, kCvtBufferSize));
    const int rc = compression_ == compressionPackBits ? ReadPackBitsRow(raster, kept) : ReadPlainRow(raster, kept);
    if (rc != ecOK) return rc;
    cvt.bytesRead += bytesPerRow_;
    // The raster has white as 0. Photometric 0 already stores it that way; with other values the
    // row is inverted.
    if (photometric_ != 0)
      for (int i = 0; i < kept; ++i) raster[i] = static_cast<uint8_t>(~raster[i]);
    // The pad bits after the last pixel are white whatever the file holds.
    if (kept == bytesPerRow_) raster[kept - 1] &= lastByteMask_;
    CenterRow(cvt, raster, kept);
    ++row_;
    length = kept;
    return ecOK;
  }

  int CloseFile(TConverterRecord&) override { return file_.Close(); }

 private:
  uint16_t Get16(const uint8_t* p) const { return intel_ ? qFromLittleEndian<uint16_t>(p) : qFromBigEndian<uint16_t>(p); }
  uint32_t Get32(const uint8_t* p) const { return intel_ ? qFromLittleEndian<uint32_t>(p) : qFromBigEndian<uint32_t>(p); }

  // A directory or table that lies outside the file is damage, not a short read.
  int ReadAt(int64_t position, void* data, int64_t length) {
    // fileSize_ must be set before this is used, as OpenFile does.
    if (position < 0 || position + length > fileSize_) return ecBadGraphicsFormat;
    return file_.ReadExactAt(position, data, length);
  }

  int ReadDirectory() {
    uint8_t header[8];
    int64_t got = 0;
    if (const int rc = file_.Read(header, 8, &got); rc != ecOK) return rc;
    // The length is tested first, so that header bytes that were not read are not examined.
    if (got < 2 || !((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M')))
      return ecBadGraphicsFormat;
    if (got < 8) return ecReadBeyondEof;
    // Get16 and Get32 depend on this, so it is set before the first number is decoded.
    intel_ = header[0] == 'I';
    const uint32_t directory = Get32(header + 4);
    uint8_t countBytes[2];
    // A directory offset of 0 is taken as 8, directly behind the header.
    if (const int rc = ReadAt(directory > 0 ? directory : 8, countBytes, 2); rc != ecOK) return rc;
    const int count = Get16(countBytes);
    // The count has 16 bits, so this is at most 65535 * 12 = 786420 bytes.
    std::vector<uint8_t> entries(size_t(count) * kEntrySize);
    if (const int rc = ReadAt(int64_t(directory > 0 ? directory : 8) + 2, entries.data(), entries.size()); rc != ecOK)
      return rc;
    const TTiffEntry* stripOffsets = nullptr;
    // Sized once and never grown, since stripOffsets points into it until the table has been read.
    std::vector<TTiffEntry> parsed(count);
    // These values, like the member defaults, hold when the file has no such entry. Width, length
    // and strip offsets have no usable default and are required below.
    uint32_t bitsPerSample = 1, rowsPerStrip = 0;
    bool haveRowsPerStrip = false;
    for (int i = 0; i < count; ++i) {
      const uint8_t* p = entries.data() + i * kEntrySize;
      TTiffEntry& e = parsed[i];
      e.tag = Get16(p);
      e.type = Get16(p + 2);
      e.count = Get32(p + 4);
      std::memcpy(e.value.data(), p + 8, 4);
      const uint32_t value = Scalar(e);
      switch (e.tag) {
        case tagImageWidth: width_ = value; break;
        case tagImageLength: length_ = value; break;
        case tagBitsPerSample: bitsPerSample = value; break;
        case tagCompression: compression_ = value; break;
        case tagPhotometric: photometric_ = value; break;
        case tagFillOrder: reversed_ = value == kLeastSignificantFirst; break;
        case tagStripOffsets: stripOffsets = &e; break;
        case tagRowsPerStrip:
          rowsPerStrip = value;
          haveRowsPerStrip = true;
          break;
        default: break;
      }
    }
    if (bitsPerSample != 1) return ecBadGraphicsFormat;
    if (compression_ != compressionNone && compression_ != compressionPackBits) return ecBadGraphicsFormat;
    if (width_ == 0 || length_ == 0 || !stripOffsets || stripOffsets->count == 0) return ecBadGraphicsFormat;
    if (const int rc = ReadTable(*stripOffsets, &stripOffsets_); rc != ecOK) return rc;
    // A missing or zero value means one strip for the whole image, and so does a value above the
    // image length. The result is at least 1, which the divisions here and in ReadLine need.
    rowsPerStrip_ = haveRowsPerStrip && rowsPerStrip > 0 ? std::min(rowsPerStrip, length_) : length_;
    // Rounded up for a short last strip: 250 rows at 100 per strip make 349 / 100 = 3 strips.
    const int64_t strips = (int64_t(length_) + rowsPerStrip_ - 1) / rowsPerStrip_;
    // Surplus offsets are ignored, but each strip that ReadLine will seek to needs one, and it
    // must lie inside the file.
    if (int64_t(stripOffsets_.size()) < strips) return ecBadGraphicsFormat;
    for (int64_t i = 0; i < strips; ++i)
      if (stripOffsets_[i] == 0 || stripOffsets_[i] >= fileSize_) return ecBadGraphicsFormat;
    return ecOK;
  }

  // A single value: a SHORT is the first 16 bits of the value field, in either byte order.
  uint32_t Scalar(const TTiffEntry& e) const {
    // In a big-endian file a SHORT of 1 is stored as 00 01 00 00; read as 32 bits it would be
    // 65536.
    return e.type == typeShort ? Get16(e.value.data()) : Get32(e.value.data());
  }

  // The values of a SHORT or LONG array, read in place when they fit in the entry.
  int ReadTable(const TTiffEntry& e, std::vector<uint32_t>* values) {
    if (e.type != typeShort && e.type != typeLong) {
      // Other types are read as one 32-bit offset, as long as there is a single strip.
      if (e.count != 1) return ecBadGraphicsFormat;
      values->assign(1, Get32(e.value.data()));
      return ecOK;
    }
    const int size = e.type == typeShort ? 2 : 4;
    const int64_t bytes = int64_t(e.count) * size;
    // Checked before the buffer is allocated, because a damaged count could otherwise ask for
    // gigabytes.
    if (bytes > fileSize_) return ecBadGraphicsFormat;
    // Up to 4 bytes, that is two SHORTs or one LONG, sit in the entry itself; a longer array is
    // found at the offset stored there.
    std::vector<uint8_t> raw(bytes);
    if (bytes <= 4)
      std::memcpy(raw.data(), e.value.data(), bytes);
    else if (const int rc = ReadAt(Get32(e.value.data()), raw.data(), bytes); rc != ecOK)
      return rc;
    values->resize(e.count);
    for (uint32_t i = 0; i < e.count; ++i)
      (*values)[i] = size == 2 ? Get16(raw.data() + 2 * i) : Get32(raw.data() + 4 * i);
    return ecOK;
  }

  // The next byte of image data; -161 when the file ends inside the image.
  int NextByte(uint8_t* byte) {
    int64_t got = 0;
    if (const int rc = file_.Read(byte, 1, &got); rc != ecOK) return rc;
    if (got != 1) return ecDeviceReadError;
    // Turned here, so that PackBits control bytes are corrected before they are interpreted.
    if (reversed_) *byte = kBitsReversed[*byte];
    return ecOK;
  }

  int ReadPlainRow(uint8_t* raster, int kept) {
    int64_t got = 0;
    if (const int rc = file_.Read(raster, kept, &got); rc != ecOK) return rc;
    if (got != kept) return ecDeviceReadError;
    if (reversed_)
      for (int i = 0; i < kept; ++i) raster[i] = kBitsReversed[raster[i]];
    // The part that did not fit must still be read, or the next row would start in the middle of
    // this one. A row of 5000 bytes with 4096 kept skips 904.
    for (int64_t skip = bytesPerRow_ - kept; skip > 0; --skip) {
      uint8_t byte;
      if (const int rc = NextByte(&byte); rc != ecOK) return rc;
    }
    return ecOK;
  }

  // Control byte n < 128: n + 1 literal bytes; n >= 128: the next byte 257 - n times. Bytes past
  // the row are left out.
  int ReadPackBitsRow(uint8_t* raster, int kept) {
    int64_t produced = 0;
    // For a 4-byte row, FE 00 00 FF is read as follows: 254 repeats 00 three times (257 - 254),
    // then control 0 copies the one byte FF, which makes 4.
    while (produced < bytesPerRow_) {
      uint8_t control, byte;
      if (const int rc = NextByte(&control); rc != ecOK) return rc;
      if (control < 128) {
        for (int i = 0; i <= control; ++i) {
          if (const int rc = NextByte(&byte); rc != ecOK) return rc;
          // Bytes that do not fit are dropped but still counted, since the count decides where the
          // row ends.
          if (produced < kept) raster[produced] = byte;
          ++produced;
        }
      } else {
        if (const int rc = NextByte(&byte); rc != ecOK) return rc;
        for (int i = 0; i < 257 - control; ++i, ++produced)
          if (produced < kept) raster[produced] = byte;
      }
    }
    return ecOK;
  }

  TFaxInputFile file_;
  int64_t fileSize_ = 0;
  bool intel_ = true;
  uint32_t width_ = 0;
  uint32_t length_ = 0;
  uint32_t compression_ = compressionNone;
  uint32_t photometric_ = 0;
  bool reversed_ = false;  // the whole strip, PackBits control bytes included, as libtiff writes it
  uint32_t rowsPerStrip_ = 0;
  std::vector<uint32_t> stripOffsets_;
  int64_t bytesPerRow_ = 0;
  uint8_t lastByteMask_ = 0xFF;
  int64_t row_ = 0;
  int64_t strip_ = -1;
};

}  // namespace

int TiffCvtCreate(std::unique_ptr<TConverterRecord>& cvt) {
  return CvtCreate(cvt, std::make_unique<TTiffSource>(), QStringLiteral("TIF"));
}

}  // namespace kw::fax
