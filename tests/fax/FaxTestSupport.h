#pragma once
// Reading back what the converter wrote: KFX pages as records, pages as plain G3 streams decoded by
// netpbm's g3topbm, and page rasters built independently from the fax font for comparison.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

#include "fax/FaxConverter.h"
#include "fax/KfxFile.h"

namespace kw::fax::test {

struct TKfxPage {
  TKfxPageHeader header;
  qint64 offset = 0;         // of the page header
  QList<QByteArray> records;  // the coded data of each length-prefixed record
  QByteArray Joined() const;  // the records' data one after another: a plain G3 page
};

struct TKfxContents {
  TKfxFileHeader header;
  QList<TKfxPage> pages;
  qint64 fileSize = 0;
};

// Walks a KFX file written by the converter; fails the current test on a damaged file.
TKfxContents ReadKfx(const QString& path);

// A black-and-white page, 1 = black, rows of width / 8 bytes.
struct TRaster {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bits;
  TRaster() = default;
  TRaster(int w, int h) : width(w), height(h), bits(size_t(w / 8) * h) {}
  bool Pixel(int x, int y) const { return bits[size_t(y) * (width / 8) + x / 8] & (0x80 >> (x % 8)); }
  void Set(int x, int y) { bits[size_t(y) * (width / 8) + x / 8] |= 0x80 >> (x % 8); }
  bool operator==(const TRaster&) const = default;
};

// Decodes one G3 page (bits least significant first) with g3topbm -reversebits -stop_error.
TRaster DecodeG3(const QByteArray& g3, int width);

// A binary PBM (P4) of the given width as a raster; fails the current test on anything else.
TRaster ParsePbm(const QByteArray& pbm, int width);

// Where the first difference of two rasters lies, for failure messages; empty when equal.
std::string FirstDifference(const TRaster& expected, const TRaster& actual);

// The page the text renderer should draw: `lines` (code page 437 bytes, already expanded and cut)
// with the fax font from the source tree, after `topMargin` white rows and `leftMargin` pixels.
TRaster ExpectedTextPage(const QList<QByteArray>& lines, bool standardFont, bool fine, int width, int leftMargin,
                         int topMargin);

// Converts `text` (the bytes of a text file) with a text converter set up by `setup`; returns the
// KFX file's path inside `folder`. Fails the current test when the conversion raises.
QString ConvertText(const QString& folder, const QByteArray& text,
                    const std::function<void(kw::fax::TFxCustomFaxConverter&)>& setup = {});

// The fax font resource as committed.
QByteArray CommittedFaxFont();

}  // namespace kw::fax::test
