#pragma once
// Image documents for the image source tests, made by the peers (ImageMagick, netpbm) from one
// test picture, and the page the converter should make of a picture.

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

#include "fax/FaxConverter.h"
#include "tests/fax/FaxTestSupport.h"

namespace kw::fax::test {

// A picture with rows that start black and rows that start white, diagonals, dots and a frame.
TRaster TestPicture(int width, int height, int seed = 0);
// A binary PBM of a raster.
QByteArray PbmOf(const TRaster& raster);
// A binary PBM read back as a raster; fails the current test on anything else.
TRaster RasterOfPbm(const QByteArray& pbm);
// The output of a peer that reads a PBM picture on standard input; fails the test when it fails.
QByteArray RunPeer(const QString& program, const QStringList& args, const QByteArray& input);
// A DCX file of the given PCX pages.
QByteArray DcxOf(const QList<QByteArray>& pcxPages);
// The KFX file at `path` with its pages as plain streams, as a fax line delivers them.
QByteArray PlainStreamKfx(const QString& path);

// What the converter makes of `picture` on a page of `pageWidth` pixels with left margin `margin`:
// centred, doubled in width or halved in height as `options` and the resolution decide.
TRaster PlacedPicture(const TRaster& picture, int pageWidth, int margin, bool fine, uint16_t options);

struct TImageSeed {
  TFaxInputDocumentType type;
  QString extension;
  QByteArray bytes;
};
using TImageSeeds = std::vector<TImageSeed>;
// Small documents of every accepted kind, for the fuzz test.
TImageSeeds MakeImageSeeds();

}  // namespace kw::fax::test
