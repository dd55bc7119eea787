/*
 * Decides how an image sits on the fax page, turns colours into black or white, and feeds page
 * bitmaps to the converter. ApplyImageRules stores its decisions in the record when a source
 * opens; CenterRow and the bitmap source then use the stored offset for each row. The bitmap
 * source keeps its own row counter, so OpenFile must run before ReadLine.
 */
#include <cstring>

#include "fax/FaxErrors.h"
#include "fax/FaxImageSources.h"

namespace kw::fax {

void ApplyImageRules(TConverterRecord& cvt, int imageWidth) {
  const int page = cvt.pageWidth;
  // Doubling must fit beside the left margin, and it rules out half height.
  cvt.doubleWidth = (cvt.flags & coDoubleWidth) && !cvt.highResolution && page - cvt.leftMargin >= 2 * imageWidth;
  cvt.halfHeight = (cvt.flags & coHalfHeight) && !cvt.highResolution && !cvt.doubleWidth;
  cvt.centerOffset = 0;
  // The offset is in whole bytes: 1000 pixels on a 1728 page give 45. A doubled 800 pixel image
  // gives 4, which is 64 pixels once doubled, half of the 128 spare.
  if ((cvt.flags & coCenterImage) && page - imageWidth > 15)
    cvt.centerOffset = cvt.doubleWidth ? (page - 2 * imageWidth) / 32 : (page - imageWidth) / 16;
}

void CenterRow(const TConverterRecord& cvt, uint8_t* raster, int rowBytes) {
  const int offset = cvt.centerOffset;
  // A row that would overrun the buffer after the shift stays where it is.
  if (offset <= 0 || offset + rowBytes > kCvtBufferSize) return;
  std::memmove(raster + offset, raster, rowBytes);
  std::memset(raster, 0, offset);
}

TDitherMatrix::TDitherMatrix() {
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 16; ++column) {
      int i = row, j = column, v = 0;
      for (int round = 0; round < 4; ++round) {
        const int bi = i & 1, bj = j & 1;
        v = ((bi ^ bj) * 2) | (v * 2) | bj;
        i >>= 1;
        j >>= 1;
      }
      table_[row][column] = v * 4;
    }
}

QRgb TDitherMatrix::PixelColor(int x, int y, QRgb color) const {
  const int mean = (qRed(color) + qGreen(color) + qBlue(color)) / 3;
  // The comparison is strict, so pure black stays black even at threshold 0.
  return mean > table_[x % 16][y % 16] ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
}

namespace {

// A page bitmap as a document, one bitmap row a raster row.
class TBitmapSource : public TFaxSource {
 public:
  explicit TBitmapSource(const TFaxBitmap* bitmap) : bitmap_(bitmap) {}

  int OpenFile(TConverterRecord& cvt, const QString&) override {
    // ReadLine relies on this check and uses the bitmap without testing it again.
    if (!bitmap_ || bitmap_->IsEmpty()) return ecBadArgument;
    row_ = 0;
    cvt.bytesToRead = int64_t(bitmap_->stride) * bitmap_->height;
    ApplyImageRules(cvt, bitmap_->width);
    return ecOK;
  }

  int ReadLine(TConverterRecord& cvt, uint8_t* raster, int& length, bool& morePages, bool& endOfPage) override {
    morePages = false;
    // The page end is reported by the call after the last row, which leaves the raster untouched.
    endOfPage = row_ >= bitmap_->height;
    length = cvt.pageWidth / 8;
    if (endOfPage) return ecOK;
    const int bytes = std::min(bitmap_->stride, kCvtBufferSize - cvt.centerOffset);
    const uint8_t* source = bitmap_->bits.data() + size_t(row_) * bitmap_->stride;
    for (int i = 0; i < bytes; ++i)
      raster[cvt.centerOffset + i] = bitmap_->inverted ? static_cast<uint8_t>(~source[i]) : source[i];
    cvt.bytesRead += bitmap_->stride;
    ++row_;
    return ecOK;
  }

  int CloseFile(TConverterRecord&) override { return ecOK; }

 private:
  const TFaxBitmap* bitmap_;
  int row_ = 0;
};

}  // namespace

int BitmapCvtCreate(std::unique_ptr<TConverterRecord>& cvt, const TFaxBitmap* bitmap) {
  return CvtCreate(cvt, std::make_unique<TBitmapSource>(bitmap), QString());
}

}  // namespace kw::fax
