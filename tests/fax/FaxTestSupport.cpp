/*
 * Reads KFX files back into pages and rasters so that tests can compare them pixel by pixel.
 * ReadKfx splits a file into pages and records; a page's joined stream goes to DecodeG3, whose
 * g3topbm output ParsePbm turns into a TRaster for FirstDifference. ExpectedTextPage draws the
 * other side of a text comparison straight from the font bytes, without the converter. Trouble is
 * reported as a non-fatal test failure, so callers carry on with a partial or empty result and
 * must check page counts before indexing.
 */
#include "tests/fax/FaxTestSupport.h"

#include "fax/FaxErrors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sstream>

#include "tests/support/TestSupport.h"

namespace kw::fax::test {

QByteArray TKfxPage::Joined() const {
  QByteArray joined;
  for (const QByteArray& record : records) joined += record;
  return joined;
}

TKfxContents ReadKfx(const QString& path) {
  TKfxContents contents;
  const QByteArray file = kw::test::ReadFile(path);
  contents.fileSize = file.size();
  if (!TKfxFileHeader::Parse(file, &contents.header)) {
    ADD_FAILURE() << path.toStdString() << " has no KFX file header";
    return contents;
  }
  qint64 offset = contents.header.firstPageOffset;
  for (int n = 0; n < contents.header.pageCount; ++n) {
    TKfxPage page;
    page.offset = offset;
    if (!TKfxPageHeader::Parse(file.mid(offset, kKfxPageHeaderSize), &page.header)) {
      ADD_FAILURE() << "page " << n + 1 << " header missing at " << offset;
      return contents;
    }
    qint64 at = offset + kKfxPageHeaderSize;
    const qint64 end = at + page.header.pageDataLength;
    // The length comes from the file itself, so it is checked before the record loop reads through
    // a raw pointer.
    if (end > file.size()) {
      ADD_FAILURE() << "page " << n + 1 << " runs past the end of the file";
      return contents;
    }
    // A received page is one plain stream.
    if (!(page.header.pageFlags & pfLengthPrefixed)) page.records.append(file.mid(at, end - at));
    while ((page.header.pageFlags & pfLengthPrefixed) && at < end) {
      const int length = qFromLittleEndian<quint16>(file.constData() + at);
      // A record takes two length bytes plus its data: length 4 at offset 100 ends at 106, which
      // may equal `end` but not pass it.
      if (at + 2 + length > end) {
        ADD_FAILURE() << "record at " << at << " runs past its page";
        return contents;
      }
      page.records.append(file.mid(at + 2, length));
      at += 2 + length;
    }
    contents.pages.append(page);
    offset = end;
  }
  return contents;
}

TRaster DecodeG3(const QByteArray& g3, int width) {
  const auto result = kw::test::RunProgram("g3topbm", {"-reversebits", "-stop_error", QString("-width=%1").arg(width)}, g3);
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  return ParsePbm(result.out, width);
}

TRaster ParsePbm(const QByteArray& pbm, int width) {
  // P4 header: "P4" whitespace width whitespace height one whitespace byte, then the rows.
  std::istringstream header(pbm.left(64).toStdString());
  std::string magic;
  int w = 0, h = 0;
  header >> magic >> w >> h;
  if (magic != "P4" || w != width) {
    ADD_FAILURE() << "no " << width << " pixel wide PBM";
    return {};
  }
  // Reading the height stops at the whitespace after it, and the 1 skips that byte: in a header of
  // "P4", "1728 50" and single separators tellg gives 10, so the rows start at 11.
  const qsizetype dataStart = static_cast<qsizetype>(header.tellg()) + 1;
  TRaster raster(w, h);
  const QByteArray data = pbm.mid(dataStart);
  // PBM rows are rounded up to whole bytes while TRaster uses width / 8, so the width must be a
  // multiple of 8: 17 pixels would be 3 bytes against 2.
  if (data.size() != qsizetype(raster.bits.size())) {
    ADD_FAILURE() << "PBM data of " << data.size() << " bytes for " << w << " x " << h;
    return {};
  }
  std::copy(data.begin(), data.end(), raster.bits.begin());
  return raster;
}

std::string FirstDifference(const TRaster& expected, const TRaster& actual) {
  if (expected == actual) return {};
  // Sizes are compared first because the pixel loop indexes both rasters with the expected size.
  if (expected.width != actual.width || expected.height != actual.height) {
    std::ostringstream out;
    out << "size " << actual.width << " x " << actual.height << ", expected " << expected.width << " x "
        << expected.height;
    return out.str();
  }
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      if (expected.Pixel(x, y) != actual.Pixel(x, y)) {
        std::ostringstream out;
        out << "pixel (" << x << ", " << y << ") is " << (actual.Pixel(x, y) ? "black" : "white");
        return out.str();
      }
  return {};
}

QString ConvertText(const QString& folder, const QByteArray& text,
                    const std::function<void(TFxCustomFaxConverter&)>& setup) {
  const QString document = folder + "/letter.txt";
  kw::test::WriteFile(document, text);
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idText);
  converter.SetDocumentFile(document);
  // The default `setup` is an empty std::function, and calling that would throw. It runs last, so
  // it can override the document type and name.
  if (setup) setup(converter);
  try {
    converter.ConvertToFile();
  } catch (const EFxException& e) {
    ADD_FAILURE() << "conversion raised " << e.what();
  }
  return converter.OutFileName();
}

QByteArray CommittedFaxFont() { return kw::test::ReadFile(kw::test::SourcePath("fax/FaxFont.bin")); }

TRaster ExpectedTextPage(const QList<QByteArray>& lines, bool standardFont, bool fine, int width, int leftMargin,
                         int topMargin) {
  static const QByteArray font = CommittedFaxFont();
  const int glyphWidth = standardFont ? 20 : 12, glyphHeight = standardFont ? 16 : 8;
  // The 12 x 8 font comes first: 256 glyphs of 8 rows of 2 bytes fill 4096 bytes, where the 20 x
  // 16 font begins. Its byte 65 starts at 4096 + 65 * 48 = 7216.
  const int rowBytes = standardFont ? 3 : 2, base = standardFont ? 4096 : 0;
  const int scale = fine ? 2 : 1;
  // A text without lines still gives one blank row: a top margin of 5 makes a page 6 rows high.
  const int height = topMargin + std::max<int>(1, lines.size() * glyphHeight * scale);
  TRaster page(width, height);
  for (int line = 0; line < lines.size(); ++line)
    for (int i = 0; i < lines[line].size(); ++i) {
      const int glyph = static_cast<uint8_t>(lines[line][i]);
      for (int gy = 0; gy < glyphHeight; ++gy)
        for (int gx = 0; gx < glyphWidth; ++gx) {
          const int x = leftMargin + i * glyphWidth + gx;
          const uint8_t byte = font[base + glyph * glyphHeight * rowBytes + gy * rowBytes + gx / 8];
          // Pixels past the right edge are dropped, not wrapped. The leftmost pixel is the high
          // bit of its byte.
          if (x >= width || !(byte & (0x80 >> (gx % 8)))) continue;
          for (int s = 0; s < scale; ++s) page.Set(x, topMargin + (line * glyphHeight + gy) * scale + s);
        }
    }
  return page;
}

}  // namespace kw::fax::test
