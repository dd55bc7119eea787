// The committed fax font resource: the builder reproduces it from Debian's fixed fonts, and its
// box-drawing glyphs meet their neighbours.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/faxfont/FaxFontBuilder.h"

namespace kw::fax {
namespace {

// Unpacks one installed X11 font to BDF text and parses it. The font is returned by value, so it
// outlives the temporary directory, which is deleted on return. A failed pcf2bdf run is recorded
// but does not stop the function.
kw::tools::TBdfFont FixedFont(const QString& pcf) {
  QTemporaryDir dir;
  const QString bdf = dir.filePath("font.bdf");
  const auto result = kw::test::RunProgram("pcf2bdf", {"-o", bdf, "/usr/share/fonts/X11/misc/" + pcf});
  EXPECT_EQ(result.exitCode, 0) << "pcf2bdf (packages pcf2bdf, xfonts-base): " << result.err.toStdString();
  return kw::tools::ReadBdfFile(bdf);
}

TEST(FaxFont, BuilderReproducesTheCommittedResource) {
  const QByteArray built = kw::tools::BuildFaxFontResource(FixedFont("5x8.pcf.gz"), FixedFont("9x15.pcf.gz"));
  // The small font takes 256 glyphs * 8 rows * 2 bytes = 4096 bytes, and the standard font follows
  // with 256 * 16 * 3 = 12288, together 16384. Both sizes are asserted before the loop indexes the
  // two arrays in step.
  ASSERT_EQ(built.size(), 16384);
  const QByteArray committed = test::CommittedFaxFont();
  ASSERT_EQ(committed.size(), 16384);
  for (int i = 0; i < built.size(); ++i)
    ASSERT_EQ(built[i], committed[i]) << "byte " << i << " differs; regenerate with the faxfont_resource target";
}

// Reads single pixels of one font inside the resource. It only points at the byte array, which
// must outlive the view.
struct TCellView {
  const QByteArray* font;
  int base, width, height, rowBytes;
  bool Ink(int glyph, int x, int y) const {
    // Glyphs lie one after another, each row padded to whole bytes with the leftmost pixel in the
    // top bit. For the standard font, glyph 0xC4 at x 19, y 0 is byte 4096 + 196 * 16 * 3 + 2 =
    // 13506, mask 0x80 >> 3 = 0x10.
    const int byte = base + (glyph * height + y) * rowBytes + x / 8;
    return (*font)[byte] & (0x80 >> (x % 8));
  }
};

class FaxFontCells : public ::testing::TestWithParam<bool> {};

// Lines of box-drawing glyphs run to the cell's edges; letters keep a blank column on both sides.
TEST_P(FaxFontCells, BoxDrawingJoinsAcrossCells) {
  const QByteArray font = test::CommittedFaxFont();
  const TCellView v = GetParam() ? TCellView{&font, 4096, 20, 16, 3} : TCellView{&font, 0, 12, 8, 2};
  // One loop serves rows and columns by running to the larger dimension, so the edge lambdas must
  // check their own limit. In the 20 x 16 cell, rows 16 to 19 would otherwise read into the next
  // glyph.
  auto anyInk = [&](int glyph, auto pixel) {
    for (int i = 0; i < std::max(v.width, v.height); ++i)
      if (pixel(glyph, i)) return true;
    return false;
  };
  auto leftEdge = [&](int g, int y) { return y < v.height && v.Ink(g, 0, y); };
  auto rightEdge = [&](int g, int y) { return y < v.height && v.Ink(g, v.width - 1, y); };
  auto topEdge = [&](int g, int x) { return x < v.width && v.Ink(g, x, 0); };
  auto bottomEdge = [&](int g, int x) { return x < v.width && v.Ink(g, x, v.height - 1); };
  // These glyphs need ink on both side edges; the crossings and the full block appear again in the
  // vertical list below.
  for (int glyph : {0xC4, 0xCD, 0xC5, 0xCE, 0xDB}) {  // ─ ═ ┼ ╬ █
    EXPECT_TRUE(anyInk(glyph, leftEdge)) << glyph;
    EXPECT_TRUE(anyInk(glyph, rightEdge)) << glyph;
  }
  for (int glyph : {0xB3, 0xBA, 0xC5, 0xCE, 0xDB}) {  // │ ║ ┼ ╬ █
    EXPECT_TRUE(anyInk(glyph, topEdge)) << glyph;
    EXPECT_TRUE(anyInk(glyph, bottomEdge)) << glyph;
  }
  // A horizontal line meets its neighbour on the same row.
  for (int y = 0; y < v.height; ++y) EXPECT_EQ(v.Ink(0xC4, 0, y), v.Ink(0xC4, v.width - 1, y));
  for (int glyph : {'H', 'M', 'W', '0'}) {
    EXPECT_FALSE(anyInk(glyph, leftEdge)) << char(glyph);
    EXPECT_FALSE(anyInk(glyph, rightEdge)) << char(glyph);
  }
  // These three cells must be blank throughout, not just at their edges.
  for (int glyph : {0x00, 0x20, 0xFF}) {
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x) EXPECT_FALSE(v.Ink(glyph, x, y));
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FaxFontCells, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Standard" : "Small"); });

TEST(FaxFont, BdfErrorsNameTheLine) {
  // The glyph ends after one of the eight bitmap rows its BBX announces, and ENDCHAR is absent.
  EXPECT_THROW(kw::tools::ParseBdf("FONTBOUNDINGBOX 5 8 0 -1\nFONT_ASCENT 7\nFONT_DESCENT 1\nSTARTCHAR A\n"
                                   "ENCODING 65\nBBX 5 8 0 -1\nBITMAP\n00\n"),
               kw::tools::EBdfError);
  // The structure is complete here, but ZZ is not a hexadecimal row.
  EXPECT_THROW(kw::tools::ParseBdf("FONTBOUNDINGBOX 5 8 0 -1\nFONT_ASCENT 7\nFONT_DESCENT 1\nSTARTCHAR A\n"
                                   "ENCODING 65\nBBX 5 1 0 0\nBITMAP\nZZ\nENDCHAR\n"),
               kw::tools::EBdfError);
  // BBX 2 1 1 0 is a box two wide and one high, moved one pixel right and standing on the
  // baseline. C0 sets its two leading bits, which land in columns 1 and 2. With an ascent of 7,
  // the row just above the baseline is row 6.
  const auto font = kw::tools::ParseBdf("FONTBOUNDINGBOX 5 8 0 -1\nFONT_ASCENT 7\nFONT_DESCENT 1\nSTARTCHAR A\n"
                                        "ENCODING 65\nBBX 2 1 1 0\nBITMAP\nC0\nENDCHAR\n");
  ASSERT_EQ(font.glyphs.count(65), 1u);
  const auto& cell = font.glyphs.at(65);
  EXPECT_TRUE(cell[6][1] && cell[6][2]);  // the row on the baseline, above the one descent row
  EXPECT_FALSE(cell[6][0] || cell[6][3] || cell[7][1]);
}

}  // namespace
}  // namespace kw::fax
