// The rich edit with margins: units, the narrowed page rectangle and printing with margins.
#include "words/kwRich.h"

#include "platform/print/Printer.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace kw::richedit {
void PrintTo(const TRect& r, std::ostream* os) { *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}"; }
}  // namespace kw::richedit

namespace kw::words {
namespace {

using kw::richedit::TFormatRange;
using kw::richedit::TRect;

TEST(TMargin, NewMarginsAreOneInchEachSide) {
  const TMargin margin;
  EXPECT_EQ(margin.Top(), 1000);
  EXPECT_EQ(margin.Bottom(), 1000);
  EXPECT_EQ(margin.Left(), 1000);
  EXPECT_EQ(margin.Right(), 1000);
  EXPECT_EQ(margin.Units(), muInches);
  EXPECT_EQ(margin.TwipsRect(), (TRect{1440, 1440, 1440, 1440}));
}

struct MarginUnitCase {
  int inches;
  int millimetres;
  int backInInches;
};

class TMarginUnits : public testing::TestWithParam<MarginUnitCase> {};

TEST_P(TMarginUnits, ConvertTruncatingBothWays) {
  TMargin margin;
  margin.SetLeft(GetParam().inches);
  const TRect twips = margin.TwipsRect();
  margin.SetUnits(muMillimeters);
  EXPECT_EQ(margin.Left(), GetParam().millimetres);
  EXPECT_EQ(margin.TwipsRect(), twips) << "a change of unit keeps the twips";
  margin.SetUnits(muMillimeters);
  EXPECT_EQ(margin.Left(), GetParam().millimetres);
  margin.SetUnits(muInches);
  EXPECT_EQ(margin.Left(), GetParam().backInInches);
}

INSTANTIATE_TEST_SUITE_P(Values, TMarginUnits,
                         testing::Values(MarginUnitCase{1000, 2540, 1000}, MarginUnitCase{999, 2537, 998}, MarginUnitCase{-999, -2537, -998},
                                         MarginUnitCase{0, 0, 0}, MarginUnitCase{1, 2, 0}));

TEST(TMargin, HundredthsOfAMillimetreCountFiftySevenHundredthsOfATwip) {
  TMargin margin;
  margin.SetUnits(muMillimeters);
  margin.SetTop(2540);
  EXPECT_EQ(margin.TwipsRect().top, 1447);
  EXPECT_EQ(margin.TwipsRect().left, 1447);  // every side is recomputed: all hold 2540 now
  margin.SetBottom(-100);
  EXPECT_EQ(margin.TwipsRect().bottom, -57);
}

struct ClampCase {
  const char* name;
  int margins;  // each side, thousandths of an inch
  TRect rc;
  TRect page;
  TRect expected;
};
void PrintTo(const ClampCase& row, std::ostream* os) { *os << row.name; }

class FormatRangeMargins : public testing::TestWithParam<ClampCase> {};

TEST_P(FormatRangeMargins, NarrowTheCallersRectangleInPlace) {
  TkwRichEdit edit;
  edit.SetText(QStringLiteral("text"));
  for (auto set : {&TMargin::SetLeft, &TMargin::SetTop, &TMargin::SetRight, &TMargin::SetBottom}) {
    (edit.Margins().*set)(GetParam().margins);
  }
  TFormatRange range;
  range.rc = GetParam().rc;
  range.rcPage = GetParam().page;
  edit.EMFormatRange(false, &range);
  EXPECT_EQ(range.rc, GetParam().expected);
  EXPECT_EQ(range.rcPage, GetParam().page);
}

constexpr TRect kLetter{0, 0, 12240, 15840};

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatRangeMargins,
    testing::Values(ClampCase{"OneInchByDefault", 1000, kLetter, kLetter, {1440, 1440, 10800, 14400}},
                    ClampCase{"ZeroMarginsLeaveIt", 0, kLetter, kLetter, kLetter},
                    ClampCase{"NegativeMarginsNeverWiden", -500, {100, 100, 12000, 15000}, kLetter, {100, 100, 12000, 15000}},
                    ClampCase{"CallersNarrowerSideWins", 1000, {2000, 1000, 9000, 15000}, kLetter, {2000, 1440, 9000, 14400}},
                    ClampCase{"CountFromThePageCorner", 1000, {500, 500, 12740, 16340}, {500, 500, 12740, 16340},
                              {1940, 1940, 11300, 14900}},
                    ClampCase{"TooWideLeavesItInverted", 5000, kLetter, kLetter, {7200, 7200, 5040, 8640}}),
    [](const testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

TEST(FormatRangeMargins, NoRoomPlacesNothingAndNullRangeIsPassedOn) {
  TkwRichEdit edit;
  edit.SetText(QStringLiteral("some text"));
  edit.Margins().SetLeft(6000);
  edit.Margins().SetRight(6000);
  TFormatRange range;
  range.rc = range.rcPage = kLetter;
  range.chrg.cpMin = 2;
  EXPECT_EQ(edit.EMFormatRange(false, &range), 2);
  EXPECT_EQ(edit.EMFormatRange(false, nullptr), 0);
}

TEST(FormatRangeMargins, TheScreenIgnoresMargins) {
  TkwRichEdit wide;
  kw::richedit::TRichEdit plain;
  const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen");
  wide.SetText(text);
  plain.SetText(text);
  wide.Margins().SetLeft(3000);
  wide.EMSetRect(TRect{0, 0, 150, 400});
  plain.EMSetRect(TRect{0, 0, 150, 400});
  ASSERT_EQ(wide.Lines().Count(), plain.Lines().Count());
  for (int i = 0; i < plain.Lines().Count(); ++i) EXPECT_EQ(wide.Lines()[i], plain.Lines()[i]);
}

// ---- printing to PDF


class PrintWithMargins : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(test::HaveProgram(QStringLiteral("pdftotext")) && test::HaveProgram(QStringLiteral("pdfinfo")))
        << "poppler-utils is needed";
    static QTemporaryDir folder;
    Folder = folder.path();
  }
  void SetUp() override {
    qputenv("KW_PRINT_TO_PDF", Folder.toUtf8());
    // The application's printer reads this when it is made, and keeps what earlier tests in this
    // program set on it (a file chosen in the print dialog, the orientation): a new one is made.
    delete kw::print::Printer();
  }
  void TearDown() override { qunsetenv("KW_PRINT_TO_PDF"); }
  static QString PdfOf(const QString& title) { return QDir(Folder).filePath(title + QStringLiteral(".pdf")); }
  static QString Folder;
};

QString PrintWithMargins::Folder;

// A letter of about three pages: numbered lines, and one long paragraph that wraps.
void FillLetter(kw::richedit::TRichEdit& edit) {
  QStringList lines;
  for (int i = 1; i <= 90; ++i) lines << QStringLiteral("Line %1 of the letter.").arg(i, 3, 10, QLatin1Char('0'));
  lines.insert(40, QStringLiteral("wrapped ").repeated(60).trimmed());
  edit.SetFont(QFont(QStringLiteral("DejaVu Serif"), 12));
  edit.SetText(lines.join(u'\n'));
}

int FormatRangePages(TkwRichEdit& edit, const kw::print::TDeviceCaps& caps) {
  TFormatRange range;
  const TRect page{0, 0, caps.horzRes * 1440 / caps.logPixelsX, caps.vertRes * 1440 / caps.logPixelsY};
  int pages = 0;
  for (int last = 0; last < edit.GetTextLen(); ++pages) {
    range.rc = range.rcPage = page;
    range.chrg.cpMin = last;
    const int next = edit.EMFormatRange(false, &range);
    if (next <= last) return -1;
    last = next;
  }
  return pages;
}

TEST_F(PrintWithMargins, LeftEdgeAtTheMarginInsideThePrintableAreaAndPagesAsFormatted) {
  TkwRichEdit edit;
  FillLetter(edit);
  edit.Margins().SetLeft(1500);  // an inch and a half
  edit.Print(QStringLiteral("Three pages"));

  const kw::print::TDeviceCaps caps = kw::print::Printer()->Caps();
  const int pages = FormatRangePages(edit, caps);
  EXPECT_EQ(pages, 3);
  const test::ProgramResult info = test::RunProgram(QStringLiteral("pdfinfo"), {PdfOf(QStringLiteral("Three pages"))});
  EXPECT_THAT(info.out.toStdString(), testing::ContainsRegex("Pages: +" + std::to_string(pages) + "\n"));

  const test::ProgramResult box =
      test::RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), PdfOf(QStringLiteral("Three pages")), QStringLiteral("-")});
  const QString html = QString::fromUtf8(box.out);
  const double offset = 72.0 * caps.physicalOffsetX / caps.logPixelsX;  // the printable area's edge
  double left = 1e9, top = 1e9, bottom = 0;
  QRegularExpression word(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\""));
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    left = std::min(left, m.captured(1).toDouble());
    top = std::min(top, m.captured(2).toDouble());
    bottom = std::max(bottom, m.captured(3).toDouble());
  }
  EXPECT_NEAR(left, offset + 108, 1.5);  // 1.5 inches inside the printable area
  EXPECT_GE(top, offset + 72 - 0.5);
  EXPECT_LE(bottom, 792 - offset - 72 + 0.5);

  // Nothing is lost or doubled at the page breaks.
  const test::ProgramResult text =
      test::RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), PdfOf(QStringLiteral("Three pages")), QStringLiteral("-")});
  const QString printed = QString::fromUtf8(text.out);
  int from = 0;
  for (int i = 1; i <= 90; ++i) {
    const int at = int(printed.indexOf(QStringLiteral("Line %1 of").arg(i, 3, 10, QLatin1Char('0')), from));
    ASSERT_GE(at, 0) << "line " << i;
    from = at;
  }
  EXPECT_EQ(printed.count(QStringLiteral("wrapped")), 60);
}

TEST_F(PrintWithMargins, NothingFitsStopsAndReports) {
  TkwRichEdit edit;
  edit.SetText(QStringLiteral("no room"));
  edit.Margins().SetLeft(4500);
  edit.Margins().SetRight(4500);
  try {
    edit.Print(QStringLiteral("No room"));
    FAIL() << "no error";
  } catch (const kw::print::EPrinter& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("Nothing fits on page 1"));
  }
  EXPECT_FALSE(QFileInfo::exists(PdfOf(QStringLiteral("No room"))));
  EXPECT_FALSE(kw::print::Printer()->Printing());
}

TEST_F(PrintWithMargins, EmptyDocumentPrintsOnePage) {
  TkwRichEdit edit;
  edit.Print(QStringLiteral("Empty"));
  const test::ProgramResult info = test::RunProgram(QStringLiteral("pdfinfo"), {PdfOf(QStringLiteral("Empty"))});
  EXPECT_THAT(info.out.toStdString(), testing::ContainsRegex("Pages: +1\n"));
}

}  // namespace
}  // namespace kw::words
