// Report components: the values their labels print, and reports printed to PDF read back with
// poppler.
#include "platform/report/QrCtrls.h"
#include "platform/report/QuickRep.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "platform/print/Printer.h"
#include "tests/platform/db/DbFixture.h"
#include "tests/support/TestSupport.h"

namespace kw::report {
namespace {

// A row of the mask table. Both strings are decoded as UTF-8, and `shown` is the whole expected
// result, compared for equality.
struct MaskCase {
  const char* mask;
  const char* shown;  // of Wednesday 4 March 2026, 14:05:09
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MaskCase. A failing row is then named by its mask.
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.mask; }

class DisplayMasks : public testing::TestWithParam<MaskCase> {};

// The moment tells similar fields apart: day, month, minute and second have one digit, so padding
// shows; month 3 and minute 5 differ, so a misread m shows; hour 14 becomes 2 on a twelve-hour
// clock.
TEST_P(DisplayMasks, ShowTheMomentAsTheMaskSays) {
  const QDateTime moment(QDate(2026, 3, 4), QTime(14, 5, 9));
  EXPECT_EQ(moment.toString(QtDateTimeFormat(QString::fromUtf8(GetParam().mask))), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Masks, DisplayMasks,
                         testing::Values(MaskCase{"hh:mm AM/PM", "02:05 PM"},  // m after an hour: minutes
                                         MaskCase{"h:nn:ss am/pm", "2:05:09 pm"},
                                         MaskCase{"HH:NN", "14:05"},           // any letter case
                                         MaskCase{"dd/mm/yyyy", "04/03/2026"},  // m after a day: month
                                         MaskCase{"d mmm yy", "4 Mar 26"},
                                         MaskCase{"dddd, mmmm d", "Wednesday, March 4"},
                                         MaskCase{"'at' hh\"h\"nn", "at 14h05"},  // quoted letters stay text
                                         MaskCase{"yyyy-mm-dd T", "2026-03-04 T"},  // so do other letters
                                         MaskCase{"hh 'h:nn", "14 h:nn"}));  // an unclosed quote runs to the end

// Labels on a band of a report over the appointments table.
class ValueLabels : public kw::db::test::DbFixture {
 protected:
  // The row goes in before the table is opened. No test moves to another record, so the labels
  // read the one the table stands on after opening.
  void SetUp() override {
    DbFixture::SetUp();
    Sql("INSERT INTO calappts (CalDate, CalTime, Appt) VALUES ('2026-12-14', '14:30:00', 'Dentist');");
    appts_ = OpenTable("calappts");
  }
  std::unique_ptr<kw::db::TTable> appts_;
  // Declared before band_, whose constructor takes the report by reference; members are destroyed
  // in reverse order, so the band goes first.
  TQuickRep report_{TQrPage{}};
  TQRBand band_{rbDetail, 5, report_};
};

TEST_F(ValueLabels, FieldsAndExpressionsPrintThroughTheirMasks) {
  struct Case {
    std::function<TQRValueLabel*()> make;
    QString mask, printed;
  };
  auto& data = *appts_;
  // `name` is captured by value because the parameter is gone once `field` returns, while the
  // maker runs later, in the loop below. The same holds for `text` in `expr`.
  const auto field = [&](const char* name) { return [&, name] { return new TQRDBText(band_, 0, 0, data, name); }; };
  const auto expr = [&](const char* text) { return [&, text] { return new TQRExpr(band_, 0, 0, data, text); }; };
  // An expression that joins parts ignores the mask: CalTime after ' at ' prints as AsString()
  // gives it, not as hh:nn. Blanks around the parts are dropped, a doubled quote inside a literal
  // is one quote, and '' alone is a valid empty text.
  const Case cases[] = {
      {field("CalTime"), "hh:mm AM/PM", "02:30 PM"},
      {field("CalDate"), "dd-mm-yyyy", "14-12-2026"},
      {field("Appt"), "hh:nn", "Dentist"},  // a text is shown as it stands
      {field("CalDate"), "", data.FieldByName("CalDate").AsString()},
      {expr("CalTime"), "h:nn am/pm", "2:30 pm"},  // a field alone takes the mask
      {expr(" 'It''s ' +Appt+ ' at ' + CalTime "), "hh:nn", "It's Dentist at " + data.FieldByName("CalTime").AsString()},
      {expr("''"), "", ""},
  };
  for (const Case& c : cases) {
    TQRValueLabel* label = c.make();
    label->SetDisplayMask(c.mask);
    EXPECT_EQ(label->Printed(1).text, c.printed) << c.mask.toStdString();
  }
}

// The constructor itself throws, so a bad expression never gets as far as printing. The rows cover
// empty text, a missing operand on either side, two operands without a plus, another operator and
// a doubled plus. An open quote is refused here, though a display mask accepts one.
TEST_F(ValueLabels, ExpressionsOfAnotherFormAreRefused) {
  for (const char* bad : {"", "Appt +", "+ Appt", "'open", "Appt CalDate", "Appt - 'x'", "Appt + + Appt"})
    EXPECT_THROW(TQRExpr(band_, 0, 0, *appts_, bad), kw::Exception) << bad;
}

TEST_F(ValueLabels, OnPrintChangesTheTextPrinted) {
  auto* label = new TQRLabel(band_, 3, 4, "Name");
  // The handler edits the text in place through the reference. It asks for the sender's name when
  // the band is rendered, so the name may be set after the handler.
  label->OnPrint = [](const TQRPrintable* sender, QString& text) { text += "/" + sender->objectName(); };
  label->setObjectName("QRLabelName");
  auto* page = new TQRSysData(band_, 5, 6, "Page ");
  // Labels join the band through their constructors and come back in the order they were made. The
  // argument is the page number that TQRSysData appends to its text.
  const TQrPrintedBand printed = band_.Render(7);
  ASSERT_EQ(printed.texts.size(), 2u);
  EXPECT_EQ(printed.texts[0].text, "Name/QRLabelName");
  EXPECT_EQ(printed.texts[1].text, "Page 7");
  EXPECT_EQ(printed.texts[1].left, 5);
  page->SetText("Blz ");
  // The text is built anew at each Render: the new prefix meets the new number, and nothing of
  // "Page 7" remains.
  EXPECT_EQ(band_.Render(2).texts[1].text, "Blz 2");
}

// Reports printed to one PDF file.
class ReportPrint : public testing::Test {
 protected:
  // printer_ is constructed with the fixture, before SetUp runs, so these tests need the variable
  // to be read no earlier than the print itself.
  void SetUp() override {
    ASSERT_TRUE(kw::test::HaveProgram("pdfinfo")) << "poppler-utils is needed";
    pdf_ = dir_.path() + "/report.pdf";
    qputenv("KW_PRINT_TO_PDF", pdf_.toUtf8());
  }
  // The environment belongs to the whole process, so a path left set would redirect print jobs of
  // later tests.
  void TearDown() override { qunsetenv("KW_PRINT_TO_PDF"); }
  QString Info() {
    // With a page range pdfinfo gives a size line for each page, "Page 2 size:", instead of a
    // single "Page size:". The 9 lies above the page counts printed here.
    const auto info = kw::test::RunProgram("pdfinfo", {"-f", "1", "-l", "9", pdf_});
    EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
    return QString::fromUtf8(info.out);
  }
  QStringList Pages() { return kw::test::PdfPageTexts(pdf_); }
  // A report of `bands` bands of `lines`, each `height` mm, under a page header numbering the pages
  // after `pageText`.
  static void Fill(TQuickRep& report, const QString& pageText, TQRCustomLines* (*lines)(TQRBand&), double height,
                   int bands) {
    new TQRSysData(*new TQRBand(rbPageHeader, 8, report), 0, 0, pageText);
    auto* body = new TQRBand(rbDetail, height, report);
    lines(*body);
    // Captured by value, since the handler runs during Print, after Fill has returned. It starts
    // no pages itself: PrintBand moves to a new one when the band no longer fits.
    report.OnPrintBands = [body, bands](TQuickRep& r) {
      for (int n = 0; n < bands; ++n) r.PrintBand(*body);
    };
  }
  static TQRCustomLines* Memo(TQRBand& band) { return new TQRMemo(band, 10, 0, {"Alpha one", "Alpha two"}); }
  static TQRCustomLines* Rich(TQRBand& band) { return new TQRRichText(band, 10, 0, {"Beta one", "Beta two"}); }

  QTemporaryDir dir_;
  QString pdf_;
  kw::print::TPrinter printer_;
  TQuickRep letter_{TQrPage{{8.5, 11}, {20, 20, 20, 20}, 10}};
  // 5.5 by 8.5 inches is 396 x 612 points and 215.9 mm high. The 8 mm header and two 80 mm bands
  // take 168 mm; a third would need 248 mm, so three bands make two pages.
  TQuickRep half_{TQrPage{{5.5, 8.5}, {10, 10, 10, 10}, 8}};
};

TEST_F(ReportPrint, CompositePrintsItsReportsInOneJobEachOnItsPaper) {
  // One 30 mm band fits on a single page, so the composite has 1 + 2 = 3 pages.
  Fill(letter_, "Sheet ", &Memo, 30, 1);
  Fill(half_, "Leaf ", &Rich, 80, 3);  // two bands to a page
  TQRCompositeReport both;
  both.SetTitle("Both lists");
  both.Reports = {&letter_, &half_};
  // Taken before printing, because half_ switches the printer to smaller paper on the way.
  const QPageLayout before = printer_.Handle().pageLayout();
  both.Print(printer_);
  const QString info = Info();
  EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Both lists\\n"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\n")));
  EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+1 size:\\s+612 x 792")));
  EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+2 size:\\s+396 x 612")));
  EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+3 size:\\s+396 x 612")));
  const QStringList pages = Pages();
  ASSERT_EQ(pages.size(), 3);
  // A memo's and a rich text's lines print one below the other.
  EXPECT_TRUE(pages[0].contains(QRegularExpression("Sheet 1\\s*\\n+\\s*Alpha one\\s*\\n\\s*Alpha two"))) << pages[0].toStdString();
  EXPECT_EQ(pages[1].count("Beta one\n"), 2);
  // The second sheet of the job reads "Leaf 1", as page numbers start again with each report.
  EXPECT_TRUE(pages[1].contains(QRegularExpression("Leaf 1\\s*\\n+\\s*Beta one\\s*\\n\\s*Beta two")));
  EXPECT_TRUE(pages[2].contains("Leaf 2") && pages[2].count("Beta two") == 1);
  EXPECT_TRUE(printer_.Handle().pageLayout().isEquivalentTo(before)) << "the printer has its paper back";
}

TEST_F(ReportPrint, AReportStoppedOnTheWayLeavesNoFile) {
  Fill(letter_, "Sheet ", &Memo, 30, 1);
  Fill(half_, "Leaf ", &Rich, 80, 3);
  // Page 2 of half_ is the third sheet of the composite, so the job is stopped with two sheets
  // already drawn.
  half_.OnNewPage = [](int page) {
    if (page == 2) throw kw::EAbort();
  };
  TQRCompositeReport both;
  both.Reports = {&letter_, &half_};
  EXPECT_THROW(both.Print(printer_), kw::EAbort);
  EXPECT_FALSE(QFile::exists(pdf_));
  // The same printer serves again without a reset. A job left open by the first stop would make
  // BeginDoc throw EPrinter instead of EAbort.
  EXPECT_THROW(half_.Print(printer_), kw::EAbort);
  EXPECT_FALSE(QFile::exists(pdf_));
  EXPECT_FALSE(printer_.Printing());
  // With the handler cleared, the same report prints from its start: all three bands, on two
  // pages.
  half_.OnNewPage = nullptr;
  half_.Print(printer_);
  EXPECT_EQ(Pages().size(), 2);
}

}  // namespace
}  // namespace kw::report
