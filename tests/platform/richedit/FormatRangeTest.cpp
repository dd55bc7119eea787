// Format range: the same lines on the printer, on a recorded page and on the screen's resolution.
#include "platform/richedit/RichEdit.h"

#include "platform/print/Metafile.h"
#include "platform/print/Printer.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>
#include <numeric>
#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace kw::richedit {
namespace {

// Has the control split its text into pages and draw them through EMFormatRange, which takes a
// rectangle in 1/1440 inch and a range of characters and returns the position where the next page
// starts. Two tests measure without drawing and feed that position back as the next cpMin until
// the text is used up. The third draws on the printer and through metafiles, and once EndDoc has
// run reads the words back from the PDF.
void FillText(TRichEdit& edit) {
  QString text;
  for (int i = 0; i < 12; ++i) {
    text += QStringLiteral("Paragraph %1 has enough words in it to wrap over several lines of the page. ").arg(i).repeated(3);
    text += u'\n';
  }
  edit.SetFont(QFont(QStringLiteral("DejaVu Sans"), 11));
  edit.SetText(text);
}

TEST(FormatRange, PagesTileTheTextAndBreakAtLineStarts) {
  TRichEdit edit;
  FillText(edit);
  const QString text = edit.Text();
  TFormatRange range;
  int last = 0;
  int pages = 0;
  while (last < edit.GetTextLen()) {
    range.rc = TRect{0, 0, 4 * 1440, 2 * 1440};
    range.chrg.cpMin = last;
    const int next = edit.EMFormatRange(false, &range);
    // A page that took no characters would leave last where it is and the loop would never end, so
    // the test stops here.
    ASSERT_GT(next, last);
    if (next < edit.GetTextLen()) {
      // Positions count a break as CR LF, so next - 1 is the LF after a whole paragraph or the
      // blank at which a line wrapped.
      EXPECT_TRUE(text[next - 1] == u' ' || text[next - 1] == u'\n') << "page ends inside a word at " << next;
    }
    last = next;
    ++pages;
  }
  EXPECT_EQ(last, edit.GetTextLen());
  EXPECT_GT(pages, 3);

  // Height is no limit here, so cpMax decides: position 40 lies inside the word "wrap".
  range.chrg = TCharRange{5, 40};
  range.rc = TRect{0, 0, 4 * 1440, 20 * 1440};
  EXPECT_EQ(edit.EMFormatRange(false, &range), 40);
  range.rc = TRect{100, 100, 100, 5000};  // no width
  // Where nothing fits, the answer is cpMin itself.
  EXPECT_EQ(edit.EMFormatRange(false, &range), 5);
  range.rc = TRect{0, 0, 4 * 1440, 10};  // lower than one line
  EXPECT_EQ(edit.EMFormatRange(false, &range), 5);
}

// A page holding more short paragraphs than a first look at the text takes is still filled whole.
TEST(FormatRange, PagesOfManyShortParagraphsAreFull) {
  TRichEdit edit;
  QStringList lines;
  for (int i = 1; i <= 1000; ++i) lines << QString::number(i);
  edit.SetFont(QFont(QStringLiteral("DejaVu Sans"), 6));
  edit.SetText(lines.join(u'\n'));
  const QString text = edit.Text();
  TFormatRange range;
  QList<int> paragraphsPerPage;
  for (int last = 0; last < edit.GetTextLen();) {
    range.rc = TRect{0, 0, 4 * 1440, 14 * 1440};
    range.chrg.cpMin = last;
    const int next = edit.EMFormatRange(false, &range);
    ASSERT_GT(next, last);
    // Each page starts at a paragraph: its number follows the last one of the page before.
    const QString page = text.mid(last, next - last);
    // The page's first line is its paragraph number: if page one held 1 to 140, page two must
    // begin with 141.
    EXPECT_EQ(page.section(QStringLiteral("\r\n"), 0, 0).toInt(),
              paragraphsPerPage.isEmpty() ? 1 : 1 + std::accumulate(paragraphsPerPage.begin(), paragraphsPerPage.end(), 0));
    // Paragraph 1000 has no break after it, so the last page counts one more than its breaks.
    paragraphsPerPage << int(page.count(QStringLiteral("\r\n"))) + (next >= edit.GetTextLen() ? 1 : 0);
    last = next;
  }
  ASSERT_GE(paragraphsPerPage.size(), 3);
  EXPECT_GT(paragraphsPerPage[0], 128);
  // The last page holds what is left over and is not compared.
  for (int i = 1; i + 1 < paragraphsPerPage.size(); ++i) EXPECT_EQ(paragraphsPerPage[i], paragraphsPerPage[0]) << "page " << i + 1;
  EXPECT_EQ(std::accumulate(paragraphsPerPage.begin(), paragraphsPerPage.end(), 0), 1000);
}

struct Word {
  QString text;
  double x;
  double y;
};

std::vector<std::vector<Word>> WordsPerPage(const QString& pdf) {
  const test::ProgramResult box = test::RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  std::vector<std::vector<Word>> pages;
  // Two alternatives in one pattern keep document order: a page tag opens a new list, a word goes
  // into the latest one.
  const QRegularExpression item(QStringLiteral("<page |xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)<"));
  for (auto it = item.globalMatch(QString::fromUtf8(box.out)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(0) == QStringLiteral("<page ")) {
      pages.emplace_back();
    } else if (!pages.empty()) {
      pages.back().push_back({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
  }
  return pages;
}

// Page 1 drawn on the printer, page 2 the same range recorded as a metafile against the printer,
// page 3 recorded at the screen's resolution: the same words in the same places.
TEST(FormatRange, SameLinesOnPrinterMetafileAndScreenResolution) {
  ASSERT_TRUE(test::HaveProgram(QStringLiteral("pdftotext"))) << "poppler-utils is needed";
  QTemporaryDir folder;
  qputenv("KW_PRINT_TO_PDF", folder.filePath(QStringLiteral("same.pdf")).toUtf8());
  kw::print::TPrinter printer;
  TRichEdit edit;
  FillText(edit);
  const kw::print::TDeviceCaps caps = printer.Caps();
  // Pixels to 1/1440 inch, multiplied first because the division is whole: 150 pixels at 600 to
  // the inch give 360, where 150 / 600 would give 0.
  const int offsetX = caps.physicalOffsetX * 1440 / caps.logPixelsX;
  const int offsetY = caps.physicalOffsetY * 1440 / caps.logPixelsY;
  const TRect body{1440, 1440, 1440 + 5 * 1440, 1440 + 4 * 1440};  // from the printable corner

  printer.BeginDoc();
  TFormatRange range;
  range.rc = body;
  range.hdc = printer.Canvas();
  const int next = edit.EMFormatRange(true, &range);
  ASSERT_GT(next, 0);
  // The page must end before the text does, else an equal next below would say nothing about where
  // lines break.
  ASSERT_LT(next, edit.GetTextLen());

  kw::print::TDeviceCaps screen;
  screen.physicalWidth = 816;
  screen.physicalHeight = 1056;
  for (const kw::print::TDeviceCaps& reference : {caps, screen}) {
    kw::print::TMetafile page(reference);
    {
      // The painter has to be gone before Play: the end of this block finishes the recording.
      QPainter canvas(&page);
      TFormatRange recorded;
      recorded.hdc = &canvas;
      // The metafile counts from the sheet's corner, the printer from the printable one; the
      // offset added here is what Play takes off again.
      recorded.rc = TRect{body.left + offsetX, body.top + offsetY, body.right + offsetX, body.bottom + offsetY};
      EXPECT_EQ(edit.EMFormatRange(true, &recorded), next);
    }
    printer.NewPage();
    page.Play(*printer.Canvas(), QPointF(-caps.physicalOffsetX, -caps.physicalOffsetY));  // its origin on the sheet's corner
  }
  printer.EndDoc();
  qunsetenv("KW_PRINT_TO_PDF");

  const auto pages = WordsPerPage(printer.OutputFileName());
  ASSERT_EQ(pages.size(), 3u);
  ASSERT_GT(pages[0].size(), 20u);
  // In points: 72 for the body's left edge one inch in, 18 for the printer's own offset.
  EXPECT_NEAR(pages[0].front().x, 18 + 72, 1.0);
  for (size_t p = 1; p < 3; ++p) {
    ASSERT_EQ(pages[p].size(), pages[0].size()) << "page " << p + 1;
    for (size_t i = 0; i < pages[0].size(); ++i) {
      EXPECT_EQ(pages[p][i].text, pages[0][i].text);
      EXPECT_NEAR(pages[p][i].x, pages[0][i].x, 0.6) << pages[0][i].text.toStdString();
      EXPECT_NEAR(pages[p][i].y, pages[0][i].y, 0.6) << pages[0][i].text.toStdString();
    }
  }
}

}  // namespace
}  // namespace kw::richedit
