// Text documents as pages: line and page breaks, form feeds, tabs, code page 437 and both fonts,
// checked by decoding every converted page with g3topbm.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fax/FaxErrors.h"
#include "fax/FaxFileIo.h"
#include "fax/FaxGlyphs.h"
#include "fax/FaxTextSource.h"
#include "platform/text/CodePages.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/faxfont/Bdf.h"

namespace kw::fax {
namespace {

using Pages = QList<QList<QByteArray>>;

QByteArray Lines(int first, int last) {
  QByteArray text;
  for (int n = first; n <= last; ++n) text += "Line " + QByteArray::number(n) + "\r\n";
  return text;
}

QList<QByteArray> LineList(int first, int last) {
  QList<QByteArray> lines;
  for (int n = first; n <= last; ++n) lines.append("Line " + QByteArray::number(n));
  return lines;
}

// Every page of the KFX file decodes to the text renderer's drawing of its lines.
void ExpectPages(const QString& kfx, const Pages& pages, bool standardFont = true, bool fine = false,
                 int width = kStandardWidth, int leftMargin = 50) {
  const test::TKfxContents contents = test::ReadKfx(kfx);
  ASSERT_EQ(contents.header.pageCount, pages.size());
  for (int n = 0; n < pages.size(); ++n) {
    const test::TRaster expected = test::ExpectedTextPage(pages[n], standardFont, fine, width, leftMargin, 0);
    const test::TRaster decoded = test::DecodeG3(contents.pages[n].Joined(), width);
    EXPECT_EQ(test::FirstDifference(expected, decoded), "") << "page " << n + 1;
  }
}

struct TPagingCase {
  const char* name;
  QByteArray text;
  int linesPerPage;
  Pages pages;
};

void PrintTo(const TPagingCase& c, std::ostream* os) { *os << c.name; }

class TextPaging : public ::testing::TestWithParam<TPagingCase> {};

TEST_P(TextPaging, BreaksPagesAsTheTextSays) {
  QTemporaryDir dir;
  const TPagingCase& c = GetParam();
  const QString kfx = test::ConvertText(dir.path(), c.text,
                                        [&](TFxCustomFaxConverter& f) { f.SetLinesPerPage(c.linesPerPage); });
  ExpectPages(kfx, c.pages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextPaging,
    ::testing::Values(
        TPagingCase{"an empty file gives one page of one blank row", "", 60, {{}}},
        TPagingCase{"56 lines at 55 a page: line 56 alone on page 2", Lines(1, 56), 55,
                    {LineList(1, 55), LineList(56, 56)}},
        TPagingCase{"110 lines at 55 a page: two full pages, no third", Lines(1, 110), 55,
                    {LineList(1, 55), LineList(56, 110)}},
        TPagingCase{"no limit: one page however long", Lines(1, 130), 0, {LineList(1, 130)}},
        TPagingCase{"LF, CR and CR LF all end lines", "a\nb\rc\r\nd", 60, {{"a", "b", "c", "d"}}},
        TPagingCase{"a form feed at the end of a line ends the page after it", "one\f\ntwo\n", 60, {{"one"}, {"two"}}},
        TPagingCase{"text after a form feed starts the next page", "one\ftwo\nthree\n", 60,
                    {{"one"}, {"two", "three"}}},
        TPagingCase{"text after a form feed on the last line is kept", "one\ftwo", 60, {{"one"}, {"two"}}},
        TPagingCase{"two form feeds leave a page with one empty line", "a\f\fb\n", 60, {{"a"}, {""}, {"b"}}},
        TPagingCase{"a form feed ending the file adds no page", "last\f\n", 60, {{"last"}}},
        TPagingCase{"the line after a form feed counts on the new page", "a\fb\nc\nd\n", 2, {{"a"}, {"b", "c"}, {"d"}}}));

TEST(TextSource, ExpandsTabsToTheTabStop) {
  QTemporaryDir dir;
  const QString kfx = test::ConvertText(dir.path(), "a\tb\nabcde\tX\n\tY\n");
  ExpectPages(kfx, {{"a   b", "abcde   X", "    Y"}});
  const QString wider = test::ConvertText(dir.path(), "a\tb\n", [](TFxCustomFaxConverter& f) { f.SetTabStop(8); });
  ExpectPages(wider, {{"a       b"}});
  const QString zero = test::ConvertText(dir.path(), "a\tb\n", [](TFxCustomFaxConverter& f) { f.SetTabStop(0); });
  ExpectPages(zero, {{"a   b"}});
}

// The small font on a wide page without margin has room for more than the 144-character line area.
TEST(TextSource, LongLinesAndTabsStopAtTheLineArea) {
  QTemporaryDir dir;
  auto smallWide = [](TFxCustomFaxConverter& f) {
    f.SetFontType(ffSmall);
    f.SetWidth(fwWide);
    f.SetLeftMargin(0);
  };
  const QByteArray longLine = QByteArray(150, 'x') + QByteArray(50, 'y');
  const QByteArray tabbed = QByteArray(142, 'x') + "\tEND";
  const QString kfx = test::ConvertText(dir.path(), longLine + "\n" + tabbed + "\nnext\n", smallWide);
  ExpectPages(kfx, {{QByteArray(144, 'x'), QByteArray(142, 'x') + "  ", "next"}}, false, false, kWideWidth, 0);
}

// With the standard font at 1728 pixels and a margin of 96, 86 - 4 = 82 characters stay.
TEST(TextSource, CutsLinesToThePageWidth) {
  std::unique_ptr<TConverterRecord> cvt;
  ASSERT_EQ(TextCvtCreate(cvt), 0);
  ASSERT_EQ(CvtLoadFont(*cvt, "KWFAX.FNT", kStandardFontCell, false), 0);
  CvtSetMargins(*cvt, 96, 0);
  QTemporaryDir dir;
  kw::test::WriteFile(dir.filePath("wide.txt"), QByteArray(120, 'W'));
  TTextSource& text = *TextSourceOf(*cvt);
  ASSERT_EQ(text.OpenFile(*cvt, dir.filePath("wide.txt")), 0);
  int length = 0;
  bool morePages = false, endOfPage = true;
  cvt->currentLine = 1;
  ASSERT_EQ(text.ReadLine(*cvt, cvt->raster.data(), length, morePages, endOfPage), 0);
  EXPECT_FALSE(endOfPage);
  EXPECT_EQ(length, (82 * 20 + 7) / 8);
  EXPECT_EQ(text.CloseFile(*cvt), 0);
}

// UTF-8 and Windows-1252 text both reach the fax in code page 437, box-drawing characters included.
TEST(TextSource, TextIsDrawnInCodePage437) {
  QTemporaryDir dir;
  const QString utf8 = test::ConvertText(dir.path(), "\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F" "e \xE2\x94\x80\xE2\x94\xBC\xE2\x94\x80\n");
  ExpectPages(utf8, {{"Gr\x94\xE1" "e \xC4\xC5\xC4"}});
  const QString ansi = test::ConvertText(dir.path(), "Gr\xF6\xDF" "e\n");
  ExpectPages(ansi, {{"Gr\x94\xE1" "e"}});
  EXPECT_EQ(ToFaxCharacters(QString::fromUtf8("cafe\xCC\x81 \xE2\x94\x82")), U"caf\u00E9 \u2502");  // composed first
}

struct TUnicodeCase {
  const char* name;
  TFaxFont font;
  const char* pcf;  // the system's Unicode fixed font behind it
  int cellWidth, cellHeight;
};

void PrintTo(const TUnicodeCase& c, std::ostream* os) { *os << c.name; }

class BeyondCodePage437 : public ::testing::TestWithParam<TUnicodeCase> {};

// Characters the fax font lacks are drawn from the Unicode fixed font it is made from (read here
// through pcf2bdf), widened twice and centred in the cell with the spare rows above, as the fax
// font's own glyphs are; the others keep the fax font's glyphs. None becomes "?".
TEST_P(BeyondCodePage437, CharactersComeFromTheUnicodeFont) {
  const TUnicodeCase& c = GetParam();
  const QString sentence = QString::fromUtf8("P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xE2\x82\xAC");
  QTemporaryDir dir;
  const QString kfx = test::ConvertText(dir.path(), sentence.toUtf8() + "\n", [&](TFxCustomFaxConverter& f) { f.SetFontType(c.font); });
  const auto bdf = kw::test::RunProgram("pcf2bdf", {QStringLiteral("/usr/share/fonts/X11/misc/") + c.pcf});
  ASSERT_EQ(bdf.exitCode, 0) << bdf.err.constData();
  const kw::tools::TBdfFont unicode = kw::tools::ParseBdf(bdf.out);
  ASSERT_EQ(unicode.cellWidth * 2 + 2, c.cellWidth);

  QByteArray known;  // the sentence in code page 437, with blanks where it has no character
  QList<int> beyond;
  for (int i = 0; i < sentence.size(); ++i) {
    bool ok = false;
    const unsigned char byte = kw::text::CharToByte(sentence[i].unicode(), kw::text::CodePage::Cp437, &ok);
    known += ok ? char(byte) : ' ';
    if (!ok) beyond << i;
  }
  ASSERT_EQ(beyond.size(), 9);  // r s z t c y u n with their marks, and the euro sign; i and u acute are in 437
  const bool standard = c.font == ffStandard;
  test::TRaster expected = test::ExpectedTextPage({known}, standard, false, kStandardWidth, 50, 0);
  const int top = c.cellHeight - unicode.CellHeight();
  for (const int i : beyond) {
    const auto& glyph = unicode.glyphs.at(sentence[i].unicode());
    for (int y = 0; y < unicode.CellHeight(); ++y)
      for (int x = 0; x < unicode.cellWidth; ++x)
        if (glyph[y][x]) {
          expected.Set(50 + i * c.cellWidth + 1 + 2 * x, top + y);
          expected.Set(50 + i * c.cellWidth + 2 + 2 * x, top + y);
        }
  }
  const test::TKfxContents contents = test::ReadKfx(kfx);
  ASSERT_EQ(contents.pages.size(), 1);
  EXPECT_EQ(test::FirstDifference(expected, test::DecodeG3(contents.pages[0].Joined(), kStandardWidth)), "");
  EXPECT_EQ(CharsWithoutFaxGlyph(sentence, standard), "");
}

INSTANTIATE_TEST_SUITE_P(Fonts, BeyondCodePage437,
                         ::testing::Values(TUnicodeCase{"standard", ffStandard, "9x15.pcf.gz", 20, 16},
                                           TUnicodeCase{"small", ffSmall, "5x8.pcf.gz", 12, 8}));

// A character no font has is faxed as "?", and is named beforehand.
TEST(TextSource, ACharacterNoFontHasIsAQuestionMark) {
  // Two Chinese characters (the first twice), an emoji beyond 16 bits, r with caron.
  const QString text = QString::fromUtf8("a\xE4\xB8\xAD\xE4\xB8\x80\xE4\xB8\xAD\xF0\x9F\x98\x80\xC5\x99");
  EXPECT_EQ(CharsWithoutFaxGlyph(text, true), QString::fromUtf8("\xE4\xB8\xAD\xE4\xB8\x80\xF0\x9F\x98\x80"));
  QTemporaryDir dir;
  const QString kfx = test::ConvertText(dir.path(), text.left(3).toUtf8() + "\n");
  ExpectPages(kfx, {{"a??"}});
}

struct TFontCase {
  TFaxFont font;
  TFaxResolution resolution;
  int rowsPerLine;
};

class TextFonts : public ::testing::TestWithParam<TFontCase> {};

// Fine resolution draws every glyph row twice.
TEST_P(TextFonts, GlyphRowsPerTextLine) {
  const auto [font, resolution, rowsPerLine] = GetParam();
  QTemporaryDir dir;
  const QString kfx = test::ConvertText(dir.path(), "Box \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\nFax\n", [&](TFxCustomFaxConverter& f) {
    f.SetFontType(font);
    f.SetResolution(resolution);
  });
  const test::TKfxContents contents = test::ReadKfx(kfx);
  ASSERT_EQ(contents.pages.size(), 1);
  EXPECT_EQ(contents.pages[0].records.size(), 2 * rowsPerLine + 1);  // the rows and the end of page
  ExpectPages(kfx, {{"Box \xC9\xCD\xBB", "Fax"}}, font == ffStandard, resolution == frHigh);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextFonts,
                         ::testing::Values(TFontCase{ffStandard, frNormal, 16}, TFontCase{ffStandard, frHigh, 32},
                                           TFontCase{ffSmall, frNormal, 8}, TFontCase{ffSmall, frHigh, 16}));

TEST(TextSource, RendersGlyphsSideBySideFromBitZero) {
  std::unique_ptr<TConverterRecord> cvt;
  ASSERT_EQ(TextCvtCreate(cvt), 0);
  ASSERT_EQ(CvtLoadFont(*cvt, {}, kSmallFontCell, true), 0);
  const TTextSource& text = *TextSourceOf(*cvt);
  EXPECT_EQ(text.cellSize, 32);
  EXPECT_EQ(text.glyphHeight, 16);
  EXPECT_EQ(text.glyphWidth, 12);
  // Row 9 and 10 at fine resolution are both small-font row 5 of the glyph.
  const QByteArray font = test::CommittedFaxFont();
  std::array<uint8_t, kCvtBufferSize> raster{};
  TextCvtRenderRow(*cvt, "\xDB\xDB", 9, raster.data());  // full blocks: 24 black pixels
  EXPECT_EQ(raster[0], 0xFF);
  EXPECT_EQ(raster[1], 0xFF);
  EXPECT_EQ(raster[2], 0xFF);
  EXPECT_EQ(raster[3], 0x00);
  raster.fill(0);
  TextCvtRenderRow(*cvt, "\xDB", 17, raster.data());  // past the glyph height: nothing
  TextCvtRenderRow(*cvt, "\xDB", 0, raster.data());
  EXPECT_EQ(raster[0], 0);
  TextCvtRenderRow(*cvt, " H", 9, raster.data());
  const int hRow = uint8_t(font['H' * 16 + 4 * 2]) << 8 | uint8_t(font['H' * 16 + 4 * 2 + 1]);
  EXPECT_EQ((raster[1] & 0x0F) << 8 | raster[2], hRow >> 4);  // pixels 12..23
  EXPECT_EQ(raster[1] & 0xF0, 0);                             // the space
}

struct LineCutCase {
  const char* name;
  QByteArray line;  // as stored in the file
  QString kept;     // what the cut line reads as
};

class LineCut : public ::testing::TestWithParam<LineCutCase> {};

// A line is cut at 255 bytes only after a whole letter, keeps every letter that fits and reads in
// the code page of the whole line.
TEST_P(LineCut, KeepsWholeLettersInTheLinesOwnCodePage) {
  QTemporaryDir dir;
  const QString path = dir.filePath("cover.txt");
  kw::test::WriteFile(path, GetParam().line + "\r\nnext\r\n");
  TFaxInputFile file;
  ASSERT_EQ(file.Open(path), ecOK);
  QByteArray line;
  int64_t consumed = 0;
  ASSERT_EQ(ReadTextLine(file, &line, 255, &consumed), ecOK);
  EXPECT_LE(line.size(), 255);
  EXPECT_EQ(kw::text::Utf8OrAnsiToUnicode(line), GetParam().kept);
  ASSERT_EQ(ReadTextLine(file, &line, 255, &consumed), ecOK);
  EXPECT_EQ(line, "next");
}

QByteArray Times(int n, const QString& letter) { return letter.repeated(n).toUtf8(); }

INSTANTIATE_TEST_SUITE_P(
    Lines, LineCut,
    ::testing::Values(
        LineCutCase{"TwoByteLetterEndingExactlyAtTheLimit", Times(253, "x") + "á", QString(253, u'x') + QStringLiteral("á")},
        LineCutCase{"TwoByteLettersPastTheLimit", "a" + Times(200, "á"), QStringLiteral("a") + QStringLiteral("á").repeated(127)},
        LineCutCase{"ThreeByteLetterEndingAtTheLimit", Times(252, "x") + "€", QString(252, u'x') + QStringLiteral("€")},
        LineCutCase{"ThreeByteLetterAcrossTheLimit", Times(253, "x") + "€y", QString(253, u'x')},
        LineCutCase{"EmojiEndingAtTheLimit", Times(251, "x") + "😀", QString(251, u'x') + QStringLiteral("😀")},
        LineCutCase{"EmojiAcrossTheLimit", Times(252, "x") + "😀", QString(252, u'x')},
        LineCutCase{"WindowsCodePageLineKeepsEveryByte", QByteArray(254, 'x') + "\xE9\xE8\xE0",
                    QString(254, u'x') + QStringLiteral("é")},
        LineCutCase{"WindowsCodePageWithALeadLikeByteAtTheCut", "\xE9" + QByteArray(253, 'x') + "\xC3\xA9",
                    QStringLiteral("é") + QString(253, u'x') + QStringLiteral("Ã")},
        // Only a letter past the cut shows the line is not UTF-8: "Ã©" at the cut are two letters.
        LineCutCase{"WindowsCodePageLineWithUtf8LookingBytesAtTheCut", QByteArray(254, 'x') + "\xC3\xA9xxxxx\xE4x",
                    QString(254, u'x') + QStringLiteral("Ã")},
        // Forms UTF-8 does not allow are letters of the Windows code page: none is lost at the cut.
        LineCutCase{"OverlongThreeByteFormAtTheCut", QByteArray(253, 'x') + "\xE0\x80\x80",
                    QString(253, u'x') + QStringLiteral("à€")},
        LineCutCase{"OverlongFourByteFormAtTheCut", QByteArray(252, 'x') + "\xF0\x80\x80\x80",
                    QString(252, u'x') + QStringLiteral("ð€€")},
        LineCutCase{"SurrogateFormAtTheCut", QByteArray(253, 'x') + "\xED\xA0\x80",
                    QString(253, u'x') + QStringLiteral("í\u00A0")},
        LineCutCase{"BeyondTheLastCodePointAtTheCut", QByteArray(252, 'x') + "\xF4\xA0\x80\x80",
                    QString(252, u'x') + QStringLiteral("ô\u00A0€")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw::fax
