#pragma once
// The fax unpacker engine: decodes the Modified Huffman pages of a KFX file into raster rows
// (1 bit per pixel, 1 = black, most significant bit leftmost, 216 or 256 bytes a row), squeezes
// runs of blank rows, adapts standard-resolution pages to square pixels and builds page bitmaps.
// Operations answer 0 or a negative error code (fax/FaxErrors.h). Damaged page data never fails:
// bad codes are counted and skipped, rows of the wrong width are dropped.

#include <QImage>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fax/KfxFile.h"

namespace kw::fax {

// Flag bits of an unpacker record.
enum : uint16_t {
  ufYield = 1,
  ufDoubleHeight = 2,
  ufHalfWidth = 4,
  ufAbort = 8,
};

// Flags of the output line procedure.
enum : int {
  ulRow = 0,
  ulStarting = 1,
  ulEnding = 2,
};

constexpr int kUnpRowBuffer = 512;
constexpr int kUnpReadBuffer = 4096;
// The most memory one page bitmap may take, before and after scaling; more gives -8 (decoding)
// or -8005 (scaling).
constexpr int64_t kMaxPageBitmapBytes = 16 << 20;

struct TUnpackRecord;

// Receives the starting call, every row (length 0 for a blank row held back by the compression)
// and the ending call; a negative answer stops the page with that code.
using TUnpOutputLineProc =
    std::function<int(TUnpackRecord& unp, int flags, const uint8_t* data, int page, int length)>;
using TUnpStatusProc = std::function<void(TUnpackRecord& unp, const QString& fileName, int page, int64_t bytesUnpacked,
                                          int64_t bytesToUnpack)>;

// A monochrome page bitmap: rows of `stride` bytes (an even number), most significant bit leftmost.
// `inverted`: 1 = white, as made for display and printing; else 1 = black.
struct TFaxBitmap {
  int width = 0;  // stride x 8 before scaling
  int height = 0;
  int stride = 0;
  bool inverted = false;
  std::vector<uint8_t> bits;

  bool IsEmpty() const { return width == 0 || height == 0; }
  bool IsBlack(int x, int y) const {
    const bool set = bits[size_t(y) * stride + x / 8] & (0x80 >> (x % 8));
    return set != inverted;
  }
  // The bitmap as a one-bit image with black and white colours; a null image when empty.
  QImage ToImage() const;
};

// One unpacker's state; made by UnpCreate.
struct TUnpackRecord {
  int rowBytePos = 0;
  int rowBitPos = 0;
  int pageNumber = 0;
  int64_t rowsEmitted = 0;
  uint16_t flags = ufYield | ufDoubleHeight;
  int64_t badCodes = 0;
  uint32_t whitespaceFrom = 0;  // blank-row compression: 0 and 0 = off
  uint32_t whitespaceTo = 0;
  int64_t pendingBlankRows = 0;
  int64_t bytesToUnpack = 0;
  int64_t bytesUnpacked = 0;
  std::array<uint8_t, kUnpRowBuffer> row{};
  std::array<uint8_t, kUnpRowBuffer> passBuffer{};  // the row as passed on (inverted, halved)
  std::array<uint8_t, kUnpReadBuffer> readBuffer{};
  TKfxFileHeader fileHeader;
  TKfxPageHeader pageHeader;
  TUnpOutputLineProc outputLine;
  TUnpStatusProc status;
  QObject* owner = nullptr;
  uint32_t horizMult = 1, horizDiv = 1, vertMult = 1, vertDiv = 1;
  bool invert = false;
};

// A new record with flags ufYield + ufDoubleHeight and scale 1:1; -8 when memory runs out.
int UnpCreate(std::unique_ptr<TUnpackRecord>& unp, QObject* owner, TUnpOutputLineProc outputLine);
void UnpFree(std::unique_ptr<TUnpackRecord>& unp);
// Setting ufDoubleHeight or ufHalfWidth clears the other; a request holding both is ignored.
void UnpSetFlags(TUnpackRecord& unp, uint16_t bits);
void UnpClearFlags(TUnpackRecord& unp, uint16_t bits);
void UnpSetStatusProc(TUnpackRecord& unp, TUnpStatusProc proc);
// A run of at least `from` blank rows becomes `to` blank rows; -1002 when from < to, or from is 0
// and to is not.
int UnpSetWhitespace(TUnpackRecord& unp, uint32_t from, uint32_t to);
void UnpSetScaling(TUnpackRecord& unp, uint32_t horizMult, uint32_t horizDiv, uint32_t vertMult, uint32_t vertDiv);

// The file header: -2 for an empty name, the negated I/O code when the file cannot be opened or
// is shorter than a header, -8001 when it is not a KFX file.
int UnpReadFileHeader(TUnpackRecord& unp, const QString& fileName, TKfxFileHeader* header);
// The header of page `page` (1-based): as above, and -8001 for a page outside the page count or a
// page header outside the file.
int UnpReadPageHeader(TUnpackRecord& unp, const QString& fileName, int page, TKfxPageHeader* header);
// Decodes a page, passing each row to the output line procedure.
int UnpUnpackPage(TUnpackRecord& unp, const QString& fileName, int page);
// Decodes a page into a new bitmap, trimmed on the right to the last dark byte and scaled by the
// record's factors; an empty bitmap for a page without rows. -8 beyond the memory cap, -8005 when
// the scaled bitmap cannot be made.
int UnpPageToBitmap(TUnpackRecord& unp, const QString& fileName, int page, bool invert, TFaxBitmap* bitmap);

// Stretches `source` to `width` x `height`, keeping black pixels where several source pixels
// meet in one. Empty when either size is 0 or the result would pass the memory cap.
TFaxBitmap StretchFaxBitmap(const TFaxBitmap& source, int width, int height);

}  // namespace kw::fax
