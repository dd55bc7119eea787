/*
 * Draws a black and white picture, has external programs turn it into image documents, and works
 * out the page a converter should make of it. TestPicture and PbmOf supply the bytes that RunPeer
 * pipes through those programs, and MakeImageSeeds collects the results; RasterOfPbm leads from
 * PBM back to a raster. PlacedPicture computes its page pixel by pixel without calling the
 * converter, so it can serve as an independent expectation. Problems with a peer or its PBM are
 * recorded as test failures, not thrown, so callers still receive a value, possibly empty.
 */
#include "tests/fax/FaxImageSupport.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <sstream>

#include "fax/FaxCvt.h"
#include "fax/KfxFile.h"
#include "tests/support/TestSupport.h"

namespace kw::fax::test {

TRaster TestPicture(int width, int height, int seed) {
  // The raster is created at a width of whole bytes and then narrowed: 203 pixels become 208, or
  // 26 bytes a row, before the true width is set.
  TRaster picture(((width + 7) / 8) * 8, height);
  picture.width = width;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
      const bool diagonal = (x + y + seed) % 37 < 3;
      const bool dots = (x * 7 + y * 13 + seed) % 29 == 0;
      const bool bar = y % 20 < 4 && x < width / 3;  // rows that start black
      if (frame || diagonal || dots || bar) picture.bits[size_t(y) * ((width + 7) / 8) + x / 8] |= 0x80 >> (x % 8);
    }
  return picture;
}

QByteArray PbmOf(const TRaster& raster) {
  QByteArray pbm = "P4\n" + QByteArray::number(raster.width) + " " + QByteArray::number(raster.height) + "\n";
  // Binary PBM packs rows to whole bytes, leftmost pixel in the top bit and 1 for black. The
  // raster is laid out the same way, so its bytes are copied unchanged.
  pbm.append(reinterpret_cast<const char*>(raster.bits.data()), qsizetype(raster.bits.size()));
  return pbm;
}

TRaster RasterOfPbm(const QByteArray& pbm) {
  // Only the start is parsed as text, since the pixel data behind the header is binary.
  std::istringstream header(pbm.left(64).toStdString());
  std::string magic;
  int w = 0, h = 0;
  header >> magic >> w >> h;
  if (magic != "P4" || w <= 0 || h <= 0) {
    ADD_FAILURE() << "no binary PBM";
    return {};
  }
  // Exactly one whitespace byte separates the height from the pixels. In "P4\n203 60\n" parsing
  // stops at offset 9, so the data starts at 10.
  const qsizetype start = static_cast<qsizetype>(header.tellg()) + 1;
  const int rowBytes = (w + 7) / 8;
  if (pbm.size() - start != qsizetype(rowBytes) * h) {
    ADD_FAILURE() << "PBM data of " << pbm.size() - start << " bytes for " << w << " x " << h;
    return {};
  }
  TRaster raster(rowBytes * 8, h);
  raster.width = w;
  std::copy(pbm.begin() + start, pbm.end(), raster.bits.begin());
  return raster;
}

QByteArray RunPeer(const QString& program, const QStringList& args, const QByteArray& input) {
  const auto result = kw::test::RunProgram(program, args, input);
  EXPECT_EQ(result.exitCode, 0) << program.toStdString() << ": " << result.err.toStdString();
  return result.out;
}

QByteArray DcxOf(const QList<QByteArray>& pcxPages) {
  // Room for the signature, one offset per page and a closing zero offset: 16 bytes for two pages.
  QByteArray dcx(4 + 4 * (pcxPages.size() + 1), '\0');
  qToLittleEndian<quint32>(987654321u, dcx.data());
  for (int i = 0; i < pcxPages.size(); ++i) {
    // The offset is taken before the page is appended, when the current size is exactly where that
    // page will start.
    qToLittleEndian<quint32>(static_cast<quint32>(dcx.size()), dcx.data() + 4 + 4 * i);
    dcx += pcxPages[i];
  }
  return dcx;
}

QByteArray PlainStreamKfx(const QString& path) {
  const TKfxContents contents = ReadKfx(path);
  QByteArray file = contents.header.Serialize();
  for (const TKfxPage& page : contents.pages) {
    TKfxPageHeader header = page.header;
    const QByteArray data = page.Joined();
    // The joined data has no length prefixes any more, so the flag and the byte count in the
    // copied header must change with it.
    header.pageFlags &= ~pfLengthPrefixed;
    header.pageDataLength = static_cast<uint32_t>(data.size());
    file += header.Serialize() + data;
  }
  return file;
}

TRaster PlacedPicture(const TRaster& picture, int pageWidth, int margin, bool fine, uint16_t options) {
  const int w = picture.width;
  // Doubling applies only if the doubled picture fits beside the margin; halving gives way to it,
  // and fine resolution rules out both.
  const bool doubled = (options & coDoubleWidth) && !fine && pageWidth - margin >= 2 * w;
  const bool halved = (options & coHalfHeight) && !fine && !doubled;
  int offset = 0;
  // The offset is a multiple of 8 in picture pixels. For 203 pixels on a 1728 page it is 8 * (1525
  // / 16) = 760, or 8 * (1322 / 32) = 328 when doubled, because the doubling below moves it too.
  if ((options & coCenterImage) && pageWidth - w > 15) offset = 8 * (doubled ? (pageWidth - 2 * w) / 32 : (pageWidth - w) / 16);
  const int rowBytes = (w + 7) / 8;
  auto black = [&](int x, int y) { return (picture.bits[size_t(y) * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0; };
  // Halving keeps the even rows and rounds up, so 61 rows give 31.
  TRaster page(pageWidth, halved ? (picture.height + 1) / 2 : picture.height);
  for (int out = 0; out < page.height; ++out) {
    const int y = halved ? 2 * out : out;
    // Raster pixel i holds picture pixel i - offset.
    const bool startsBlack = offset == 0 && black(0, y);
    for (int x = 0; x < w; ++x) {
      if (!black(x, y)) continue;
      const int i = x + offset;
      if (!doubled) {
        if (margin + i < pageWidth) page.Set(margin + i, out);
        continue;
      }
      if (i >= (pageWidth - margin) / 2) continue;
      // A row that starts white has its margin doubled along with the pixels. With margin 16,
      // pixel 10 lands at 36 in a row that starts black and at 52 otherwise.
      const int at = (startsBlack ? margin : 2 * margin) + 2 * i;
      for (int d = 0; d < 2; ++d)
        if (at + d < pageWidth) page.Set(at + d, out);
    }
  }
  return page;
}

TImageSeeds MakeImageSeeds() {
  // A width of 203 is no multiple of 8, so each row ends in five padding bits that readers must
  // not take for picture.
  const QByteArray pbm = PbmOf(TestPicture(203, 60));
  const QByteArray pcx = RunPeer("ppmtopcx", {}, pbm);
  TImageSeeds seeds;
  // Strips of 7 rows split the 60 rows into nine, the last holding only 4.
  seeds.push_back({idTiff, "tif", RunPeer("pnmtotiff", {"-packbits", "-rowsperstrip", "7"}, pbm)});
  seeds.push_back({idTiff, "tif", RunPeer("convert", {"pbm:-", "-compress", "None", "tif:-"}, pbm)});
  seeds.push_back({idPcx, "pcx", pcx});
  // The two pages differ in size, so page dimensions cannot be carried over from the first.
  seeds.push_back({idDcx, "dcx", DcxOf({pcx, RunPeer("ppmtopcx", {}, PbmOf(TestPicture(120, 30, 5)))})});
  seeds.push_back({idBmp, "bmp", RunPeer("ppmtobmp", {}, pbm)});
  seeds.push_back({idBmp, "bmp", RunPeer("convert", {"pbm:-", "-type", "truecolor", "bmp3:-"}, PbmOf(TestPicture(40, 20)))});
  return seeds;
}

}  // namespace kw::fax::test
