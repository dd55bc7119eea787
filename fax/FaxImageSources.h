#pragma once
// Image documents for the conversion engine: black-and-white TIFF (uncompressed or PackBits), PCX,
// DCX and BMP files (colour BMP files dithered first) and page bitmaps. Each source delivers rows
// in the converter's raster convention (1 = black, most significant bit leftmost). Every length,
// offset and table of a file is checked before use; a damaged or unsupported file ends with -8002
// or the read error, never a read outside the file or the raster.

#include <QRgb>
#include <array>
#include <memory>

#include "fax/FaxCvt.h"
#include "fax/FaxUnpack.h"

namespace kw::fax {

// Records with an image source and its default extension; -8 when memory runs out.
int TiffCvtCreate(std::unique_ptr<TConverterRecord>& cvt);
int PcxCvtCreate(std::unique_ptr<TConverterRecord>& cvt);
int DcxCvtCreate(std::unique_ptr<TConverterRecord>& cvt);
int BmpCvtCreate(std::unique_ptr<TConverterRecord>& cvt);
// A record that converts `bitmap` (which must outlive the conversion); opening fails with -1002
// when there is none. The file name is not used.
int BitmapCvtCreate(std::unique_ptr<TConverterRecord>& cvt, const TFaxBitmap* bitmap);

// The decisions every image source takes when it opens an image `imageWidth` pixels wide: double
// width, half height and the centering offset in bytes.
void ApplyImageRules(TConverterRecord& cvt, int imageWidth);
// Moves a row of `rowBytes` right by the record's centering offset, clearing the bytes before it.
void CenterRow(const TConverterRecord& cvt, uint8_t* raster, int rowBytes);

// An ordered 16 x 16 threshold table for turning colour pixels black or white.
class TDitherMatrix {
 public:
  TDitherMatrix();
  // White when the mean of red, green and blue lies above the threshold at (x mod 16, y mod 16).
  QRgb PixelColor(int x, int y, QRgb color) const;
  int Entry(int i, int j) const { return table_[i][j]; }

 private:
  std::array<std::array<int, 16>, 16> table_{};
};

}  // namespace kw::fax
