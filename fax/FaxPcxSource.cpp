// PCX documents (one page of 1 bit per pixel) and DCX documents (a table of PCX pages).
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "fax/FaxErrors.h"
#include "fax/FaxFileIo.h"
#include "fax/FaxImageSources.h"

namespace kw::fax {
namespace {

// Decodes run-length packed 1-bit PCX images into fax raster rows, from a single image or from a
// file that holds several behind an offset table. OpenFile builds the page list and opens the
// first page; ReadLine then unpacks one row per call until the page's data is used up, and that
// end-of-page call also opens the next page. Both work from the geometry OpenPage takes from the
// page header and from the count of unread data bytes that NextByte keeps, so OpenFile must
// succeed before rows are read.
constexpr int kPcxHeaderSize = 128;
constexpr uint32_t kDcxMagic = 987654321;
constexpr int kMaxDcxPages = 1024;

struct TDcxPage {
  int64_t offset = 0;
  int64_t size = 0;
};

class TPcxSource : public TFaxSource {
 public:
  explicit TPcxSource(bool dcx) : dcx_(dcx) {}

  int OpenFile(TConverterRecord& cvt, const QString& fileName) override {
    if (const int rc = file_.Open(fileName); rc != ecOK) return rc;
    if (const int rc = file_.Size(&fileSize_); rc != ecOK) return rc;
    pages_.clear();
    if (!dcx_) {
      pages_.push_back({0, fileSize_});
    } else if (const int rc = ReadPageTable(); rc != ecOK) {
      return rc;
    }
    cvt.bytesToRead = 0;
    // Headers are left out because NextByte adds only data bytes to bytesRead, so the two totals
    // are comparable.
    for (const TDcxPage& page : pages_) cvt.bytesToRead += std::max<int64_t>(0, page.size - kPcxHeaderSize);
    page_ = 0;
    return OpenPage(cvt);
  }

  int ReadLine(TConverterRecord& cvt, uint8_t* raster, int& length, bool& morePages, bool& endOfPage) override {
    morePages = false;
    endOfPage = dataLeft_ <= 0;
    length = bytesPerLine_;
    if (endOfPage) {
      morePages = page_ + 1 < int(pages_.size());
      if (!morePages) return ecOK;
      ++page_;
      return OpenPage(cvt);
    }
    // Bytes beyond the raster buffer are still unpacked and counted, just not stored, so the next
    // row starts at the right place in the data.
    const int kept = std::min(bytesPerLine_, kCvtBufferSize);
    int produced = 0;
    while (produced < bytesPerLine_ && dataLeft_ > 0) {
      uint8_t byte = 0;
      if (const int rc = NextByte(cvt, &byte); rc != ecOK) return rc;
      int count = 1;
      // The two top bits mark a run and the low six give its length: 0xC5 repeats the following
      // byte five times. A literal of 192 or more therefore has to be stored as a run of one.
      if (byte >= 192) {
        count = byte & 63;
        if (dataLeft_ <= 0) break;
        if (const int rc = NextByte(cvt, &byte); rc != ecOK) return rc;
        // The oldest versions write a run only when it ends inside the image's row.
        if (version_ <= 3 && produced + count > imageBytesPerRow_) {
          produced += count;
          continue;
        }
      }
      for (int i = 0; i < count; ++i, ++produced)
        if (produced < kept) raster[produced] = static_cast<uint8_t>(~byte);
    }
    // The pad bits after the image's last pixel are white whatever the file holds.
    const int imageBytes = std::min(imageBytesPerRow_, kept);
    // For a width of 1725, 1725 % 8 is 5, so the mask is 0xF8 and the last byte keeps its five
    // left pixels.
    if (imageBytes > 0 && imageWidth_ % 8) raster[imageBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - imageWidth_ % 8));
    if (kept > imageBytes) std::memset(raster + imageBytes, 0, kept - imageBytes);
    CenterRow(cvt, raster, kept);
    return ecOK;
  }

  int CloseFile(TConverterRecord&) override { return file_.Close(); }

 private:
  // The DCX page offsets up to the first 0 entry; each page's size reaches to the next higher
  // offset, the last one's to the end of the file.
  int ReadPageTable() {
    std::array<uint8_t, 4 + 4 * kMaxDcxPages> table{};
    int64_t got = 0;
    if (const int rc = file_.Read(table.data(), table.size(), &got); rc != ecOK) return rc;
    if (got < 4) return ecReadBeyondEof;
    if (qFromLittleEndian<uint32_t>(table.data()) != kDcxMagic) return ecBadGraphicsFormat;
    // An entry cut off by a short file is ignored: with 14 bytes read, two entries are taken.
    for (int i = 0; i < kMaxDcxPages && 4 + 4 * (i + 1) <= got; ++i) {
      const uint32_t offset = qFromLittleEndian<uint32_t>(table.data() + 4 + 4 * i);
      if (offset == 0) break;
      pages_.push_back({offset, 0});
    }
    if (pages_.empty()) return ecBadGraphicsFormat;
    std::vector<int64_t> sorted;
    for (const TDcxPage& page : pages_) sorted.push_back(page.offset);
    std::sort(sorted.begin(), sorted.end());
    for (TDcxPage& page : pages_) {
      // Offsets are sorted in a copy, so pages keep their table order. Offsets 9000, 4200 and 9000
      // in a 12000-byte file give sizes 3000, 4800 and 3000.
      const auto next = std::upper_bound(sorted.begin(), sorted.end(), page.offset);
      page.size = (next == sorted.end() ? fileSize_ : *next) - page.offset;
      // The magic and one entry already take 8 bytes. An offset past the end of the file gives a
      // negative size and is refused here too.
      if (page.offset < 8 || page.size < kPcxHeaderSize) return ecBadGraphicsFormat;
    }
    return ecOK;
  }

  int OpenPage(TConverterRecord& cvt) {
    const TDcxPage& page = pages_[page_];
    std::array<uint8_t, kPcxHeaderSize> header{};
    if (const int rc = file_.ReadExactAt(page.offset, header.data(), header.size()); rc != ecOK) return rc;
    const int xMin = qFromLittleEndian<uint16_t>(header.data() + 4);
    const int xMax = qFromLittleEndian<uint16_t>(header.data() + 8);
    const int planes = header[65];
    bytesPerLine_ = qFromLittleEndian<uint16_t>(header.data() + 66);
    version_ = header[1];
    imageWidth_ = xMax - xMin + 1;
    imageBytesPerRow_ = (imageWidth_ + 7) / 8;
    if (header[0] != 10 || header[2] != 1 || header[3] != 1 || planes > 1 || xMax < xMin ||
        xMax - xMin > cvt.pageWidth || bytesPerLine_ < imageBytesPerRow_)
      return ecBadGraphicsFormat;
    dataLeft_ = page.size - kPcxHeaderSize;
    ApplyImageRules(cvt, imageWidth_);
    return ecOK;
  }

  int NextByte(TConverterRecord& cvt, uint8_t* byte) {
    int64_t got = 0;
    if (const int rc = file_.Read(byte, 1, &got); rc != ecOK) return rc;
    if (got != 1) return ecReadBeyondEof;
    --dataLeft_;
    ++cvt.bytesRead;
    return ecOK;
  }

  bool dcx_;
  TFaxInputFile file_;
  int64_t fileSize_ = 0;
  std::vector<TDcxPage> pages_;
  int page_ = 0;
  int version_ = 5;
  int imageWidth_ = 0;
  int imageBytesPerRow_ = 0;
  int bytesPerLine_ = 0;
  // Encoded bytes left in the current page, header excluded; it keeps decoding from running into
  // the next page.
  int64_t dataLeft_ = 0;
};

}  // namespace

int PcxCvtCreate(std::unique_ptr<TConverterRecord>& cvt) {
  return CvtCreate(cvt, std::make_unique<TPcxSource>(false), QStringLiteral("PCX"));
}

int DcxCvtCreate(std::unique_ptr<TConverterRecord>& cvt) {
  return CvtCreate(cvt, std::make_unique<TPcxSource>(true), QStringLiteral("DCX"));
}

}  // namespace kw::fax
