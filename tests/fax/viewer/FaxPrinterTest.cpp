#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "fax/FaxErrors.h"
#include "fax/viewer/FaxPrinter.h"
#include "platform/print/Printer.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kw::fax;

namespace {

struct TagCase {
  const char* name;
  const char* caption;
  const char* fileName;
  int page;
  const char* expected;
};

class ReplaceTagsTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(ReplaceTagsTest, FillsInTheTagsOfAPage) {
  const TagCase& c = GetParam();
  QTemporaryDir dir;
  const QString kfx = dir.filePath(c.fileName);
  kw::fax::test::ConvertText(dir.path(), "1\f2\f3\f4\f5\n", [&](TFxCustomFaxConverter& cvt) { cvt.SetOutFileName(kfx); });
  kw::print::TPrinter printer;
  TFxFaxPrinter fax(nullptr, &printer);
  fax.SetFileName(kfx);
  ASSERT_EQ(fax.PageCount(), 5);
  EXPECT_EQ(fax.ReplaceTags(QString::fromLatin1(c.caption), c.page), QString::fromLatin1(c.expected).arg(kfx));
}

INSTANTIATE_TEST_SUITE_P(
    Tags, ReplaceTagsTest,
    ::testing::Values(TagCase{"file", "FILE: $F", "a.kfx", 1, "FILE: %1"},
                      TagCase{"pageOfCount", "PAGE: $P of $N", "a.kfx", 2, "PAGE: 2 of 5"},
                      TagCase{"lowerCase", "$p/$n", "a.kfx", 3, "3"},  // the tag runs to the blank
                      TagCase{"unknownTagRemovedToBlank", "x $Qwerty y", "a.kfx", 1, "x  y"},
                      TagCase{"loneDollarAtEnd", "cost $", "a.kfx", 1, "cost "},
                      TagCase{"insertedTextNotScanned", "[$F]", "$F$P.kfx", 4, "[%1"}),
    [](const auto& info) { return std::string(info.param.name); });

// pdfinfo's page count and the first page's size in points.
struct TPdfInfo {
  int pages = 0;
  QString size;
};

TPdfInfo PdfInfo(const QString& pdf) {
  const auto result = kw::test::RunProgram("pdfinfo", {pdf});
  EXPECT_EQ(result.exitCode, 0) << result.err.constData();
  TPdfInfo info;
  const QString text = QString::fromUtf8(result.out);
  info.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(text).captured(1).toInt();
  info.size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+ x [\\d.]+)")).match(text).captured(1);
  return info;
}

class FaxPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    pdf_ = dir_.filePath("out.pdf");
    qputenv("KW_PRINT_TO_PDF", pdf_.toUtf8());
    printer_ = std::make_unique<kw::print::TPrinter>();
  }
  void TearDown() override { qunsetenv("KW_PRINT_TO_PDF"); }

  QString Fax(int pages) {
    QByteArray text;
    for (int p = 1; p <= pages; ++p) text += "This is fax page " + QByteArray::number(p) + "\n" + (p < pages ? "\f" : "");
    return kw::fax::test::ConvertText(dir_.path(), text, [&](TFxCustomFaxConverter& c) {
      c.SetOutFileName(dir_.filePath(QStringLiteral("fax%1.kfx").arg(pages)));
    });
  }

  QTemporaryDir dir_;
  QString pdf_;
  std::unique_ptr<kw::print::TPrinter> printer_;
};

TEST_F(FaxPrinterTest, PrintsOnePageASheetWithHeaderAndFooter) {
  const QString kfx = Fax(2);
  TFxFaxPrinter fax(nullptr, printer_.get());
  TFxFaxPrinterLog log;
  log.LogFileName = dir_.filePath("print.log");
  fax.SetFaxPrinterLog(&log);
  std::vector<int> pages;
  fax.OnNextPage = [&](TFxFaxPrinter*, int page, int count) { pages.push_back(page * 10 + count); };
  fax.SetFileName(kfx);
  fax.PrintFaxFile();
  EXPECT_EQ(pages, (std::vector<int>{12, 22}));
  EXPECT_EQ(fax.CurrentPrintingPage(), 0);
  const TPdfInfo info = PdfInfo(pdf_);
  EXPECT_EQ(info.pages, 2);
  EXPECT_EQ(info.size, "612 x 792");
  const QString text = kw::test::PdfText(pdf_, {"-layout"});
  EXPECT_TRUE(text.contains("FILE: " + kfx)) << text.toStdString();
  EXPECT_TRUE(text.contains("PAGE: 1 of 2"));
  EXPECT_TRUE(text.contains("PAGE: 2 of 2"));
  // The page image is on the sheet: pdfimages lists one image a page.
  const QString images = QString::fromUtf8(kw::test::RunProgram("pdfimages", {"-list", pdf_}).out);
  EXPECT_EQ(images.count(QRegularExpression(QStringLiteral("\\n\\s+\\d+\\s+\\d+\\s+image"))), 2) << images.toStdString();

  const QStringList lines = QString::fromUtf8(kw::test::ReadFile(log.LogFileName)).split("\r\n");
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].startsWith("Printing " + kfx + " started at "));
  EXPECT_TRUE(lines[1].startsWith("Printing " + kfx + " finished at "));
  EXPECT_EQ(lines[2], "");
}

// A status display that notes its updates: 2 first, 1 last, 0 in between.
class TNotePrintStatus : public QObject, public TFxAbstractFaxPrinterStatus {
 public:
  explicit TNotePrintStatus(QObject* owner) : QObject(owner) {}
  void UpdateDisplay(bool first, bool last) override { updates.push_back(first * 2 + last); }
  std::vector<int> updates;
};

// The print log and the status display are found among the printer's owner's objects: at once
// when they are there, or when it prints; one that serves another printer is passed over.
TEST_F(FaxPrinterTest, LogAndStatusDisplayAreFoundOnTheOwner) {
  const QString kfx = Fax(1);
  QObject form;
  QObject panel(&form);
  TFxFaxPrinterLog taken(&form);
  TFxFaxPrinter other(nullptr, printer_.get());
  other.SetFaxPrinterLog(&taken);
  TFxFaxPrinterLog log(&panel);  // inside another object: found depth first
  log.LogFileName = dir_.filePath("print.log");
  TFxFaxPrinter fax(&form, printer_.get());
  EXPECT_EQ(fax.FaxPrinterLog(), &log);
  EXPECT_EQ(log.FaxPrinter, &fax);
  EXPECT_EQ(fax.StatusDisplay(), nullptr);
  TNotePrintStatus status(&form);
  fax.SetFileName(kfx);
  fax.PrintFaxFile();
  EXPECT_EQ(fax.StatusDisplay(), &status);
  ASSERT_FALSE(status.updates.empty());
  EXPECT_EQ(status.updates.front(), 2);
  EXPECT_EQ(status.updates.back(), 1);
  const QByteArray text = kw::test::ReadFile(log.LogFileName);
  EXPECT_TRUE(text.startsWith("Printing " + kfx.toUtf8() + " started at ")) << text.constData();
  EXPECT_TRUE(text.contains(" finished at ")) << text.constData();
}

// A display with a window of its own takes the progress between first and last only while the
// window shows.
class TWindowPrintStatus : public TNotePrintStatus {
 public:
  explicit TWindowPrintStatus(QObject* owner) : TNotePrintStatus(owner) { StartDisplay(); }
  void CreateDisplay() override {
    window_ = std::make_unique<QWidget>();
    SetDisplayWindow(window_.get());
  }
  std::unique_ptr<QWidget> window_;
};

TEST_F(FaxPrinterTest, AStatusWindowThatIsHiddenGetsNoProgress) {
  TFxFaxPrinter fax(nullptr, printer_.get());
  TWindowPrintStatus status(nullptr);
  EXPECT_FALSE(status.Visible());
  fax.SetStatusDisplay(&status);
  fax.SetFileName(Fax(1));
  fax.PrintFaxFile();
  EXPECT_EQ(status.updates, (std::vector<int>{2, 1}));
  status.updates.clear();
  status.SetVisible(true);
  EXPECT_TRUE(status.window_->isVisible());
  fax.PrintFaxFile();
  EXPECT_GT(status.updates.size(), 2u);
}

// A fine-resolution fax of `pages` pages whose `rows` rows are black over the whole page width.
QString BlackFax(const QString& folder, int rows, int pages = 1) {
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idUser);
  converter.SetDocumentFile(QDir(folder).filePath(QStringLiteral("black%1x%2").arg(rows).arg(pages)));
  converter.SetResolution(frHigh);
  converter.SetLeftMargin(0);
  int row = 0, page = 1;
  converter.OnReadUserLine = [&](TFxCustomFaxConverter*, uint8_t* data, int& len, bool& endOfPage, bool& morePages) {
    endOfPage = ++row > rows;
    morePages = page < pages;
    if (endOfPage) {
      row = 0;
      ++page;
    }
    len = kStandardWidth / 8;
    std::fill(data, data + len, 0xFF);
  };
  converter.ConvertToFile();
  return converter.OutFileName();
}

// The dark rectangle of a rendered sheet that holds `inside`: the dark runs across and down
// through that point. Rendered at 72 dpi, so one pixel is one point.
QRect DarkBoxAt(const QString& pdf, int sheet, QPoint inside) {
  const auto result = kw::test::RunProgram(
      "pdftoppm", {"-gray", "-r", "72", "-f", QString::number(sheet), "-l", QString::number(sheet), "-singlefile", pdf});
  EXPECT_EQ(result.exitCode, 0) << result.err.constData();
  const QImage image = QImage::fromData(result.out, "PGM");
  const auto dark = [&](int x, int y) { return image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128; };
  if (!dark(inside.x(), inside.y())) return {};
  int left = inside.x(), right = inside.x(), top = inside.y(), bottom = inside.y();
  while (dark(left - 1, inside.y())) --left;
  while (dark(right + 1, inside.y())) ++right;
  while (dark(inside.x(), top - 1)) --top;
  while (dark(inside.x(), bottom + 1)) ++bottom;
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A device rectangle of the printable area in points on the sheet.
QRectF OnSheet(const kw::print::TDeviceCaps& caps, double left, double top, double width, double height) {
  const double x = 72.0 / caps.logPixelsX, y = 72.0 / caps.logPixelsY;
  return QRectF((caps.physicalOffsetX + left) * x, (caps.physicalOffsetY + top) * y, width * x, height * y);
}

void ExpectNear(const QRect& drawn, const QRectF& expected) {
  constexpr double kSlack = 2.0;  // rounding, and the rule drawn right above the page
  EXPECT_NEAR(drawn.left(), expected.left(), kSlack) << "drawn " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
  EXPECT_NEAR(drawn.top(), expected.top(), kSlack);
  EXPECT_NEAR(drawn.width(), expected.width(), kSlack);
  EXPECT_NEAR(drawn.height(), expected.height(), kSlack);
}

class FitToPageTest : public FaxPrinterTest, public ::testing::WithParamInterface<int> {};

// A page under fit-to-page is drawn at the area's left edge right below the header rule, 85 %
// of the area wide and as high as its rows take of 2156 rows to the area's height; a longer page
// (2287 rows: A4 at fine resolution) fills the area down to the footer rule and no further.
TEST_P(FitToPageTest, SizesAndPlacesThePageBetweenHeaderAndFooter) {
  const int rows = GetParam();
  const QString kfx = BlackFax(dir_.path(), rows);
  TFxFaxPrinter fax(nullptr, printer_.get());
  fax.SetFileName(kfx);
  fax.PrintFaxFile();
  const kw::print::TDeviceCaps caps = printer_->Caps();
  const int top = fax.FaxHeader.FontHeight + 3;
  const int areaHeight = caps.vertRes - fax.FaxFooter.FontHeight - 3 - top;
  const QRectF expected =
      OnSheet(caps, 0, top, int(caps.horzRes * 0.85), areaHeight * double(rows) / std::max(rows, 2156));
  ExpectNear(DarkBoxAt(pdf_, 1, expected.center().toPoint()), expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, FitToPageTest, ::testing::Values(1000, 2156, 2287));

// Four pages a portrait sheet: the fourth sits in the lower right quarter, 2 pixels in from its
// edges, below a header in half the font size.
TEST_F(FaxPrinterTest, MultiPagePutsTheFourthPageInTheLowerRightQuarter) {
  const QString kfx = BlackFax(dir_.path(), 1000, 4);
  TFxFaxPrinter fax(nullptr, printer_.get());
  fax.MultiPage = true;
  fax.SetFileName(kfx);
  fax.PrintFaxFile();
  ASSERT_EQ(PdfInfo(pdf_).pages, 1);
  const kw::print::TDeviceCaps caps = printer_->Caps();
  const int halfWidth = caps.horzRes / 2, halfHeight = caps.vertRes / 2;
  const int top = halfHeight + 2 + fax.FaxHeader.FontHeight + 3;
  const int areaHeight = 2 * halfHeight - 2 - fax.FaxFooter.FontHeight - 3 - top;
  const QRectF expected = OnSheet(caps, halfWidth + 2, top, int((halfWidth - 4) * 0.85), areaHeight * 1000.0 / 2156);
  ExpectNear(DarkBoxAt(pdf_, 1, expected.center().toPoint()), expected);
}

struct SheetCase {
  const char* name;
  kw::print::TPrinterOrientation orientation;
  int sheets;
};

class MultiPageTest : public FaxPrinterTest, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(MultiPageTest, FivePagesFillSheetsByOrientation) {
  const QString kfx = Fax(5);
  printer_->SetOrientation(GetParam().orientation);
  TFxFaxPrinter fax(nullptr, printer_.get());
  fax.MultiPage = true;
  fax.SetFileName(kfx);
  fax.PrintFaxFile();
  EXPECT_EQ(PdfInfo(pdf_).pages, GetParam().sheets);
  const QString text = kw::test::PdfText(pdf_);
  for (int p = 1; p <= 5; ++p) EXPECT_TRUE(text.contains(QStringLiteral("PAGE: %1 of 5").arg(p))) << p;
}

INSTANTIATE_TEST_SUITE_P(Orientations, MultiPageTest,
                         ::testing::Values(SheetCase{"portrait", kw::print::poPortrait, 2},
                                           SheetCase{"landscape", kw::print::poLandscape, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaxPrinterTest, APageThatCannotBeUnpackedIsLoggedAsFailedAndLeavesNoFile) {
  const QString kfx = Fax(2);
  const auto contents = kw::fax::test::ReadKfx(kfx);
  TFxFaxPrinter fax(nullptr, printer_.get());
  fax.SetFileName(kfx);
  QFile file(kfx);
  ASSERT_TRUE(file.resize(contents.pages[1].offset + 4));
  std::vector<TFaxPLCode> codes;
  fax.OnFaxPrintLog = [&](TFxFaxPrinter*, TFaxPLCode code) { codes.push_back(code); };
  EXPECT_THROW(fax.PrintFaxFile(), EFaxBadFormat);
  EXPECT_EQ(codes, (std::vector<TFaxPLCode>{lcStart, lcFailed}));
  EXPECT_FALSE(QFile::exists(pdf_));
  EXPECT_FALSE(printer_->Printing());
}

// Two files whose names differ only in case are two faxes: the second prints its own pages.
TEST_F(FaxPrinterTest, NamesThatDifferInCaseAreDifferentFaxes) {
  const QString lower = dir_.filePath("letter.KFX");
  const QString upper = dir_.filePath("Letter.KFX");
  kw::fax::test::ConvertText(dir_.path(), "one\ftwo\n", [&](TFxCustomFaxConverter& c) { c.SetOutFileName(lower); });
  kw::fax::test::ConvertText(dir_.path(), "a\fb\fc\n", [&](TFxCustomFaxConverter& c) { c.SetOutFileName(upper); });
  TFxFaxPrinter fax(nullptr, printer_.get());
  std::vector<int> pages;
  fax.OnNextPage = [&](TFxFaxPrinter*, int page, int count) { pages.push_back(page * 10 + count); };
  fax.SetFileName(lower);
  fax.PrintFaxFile();
  pages.clear();
  fax.SetFileName(upper);
  fax.PrintFaxFile();
  EXPECT_EQ(pages, (std::vector<int>{13, 23, 33}));
  EXPECT_EQ(PdfInfo(pdf_).pages, 3);
  const QString text = kw::test::PdfText(pdf_);
  EXPECT_TRUE(text.contains("FILE: " + upper)) << text.toStdString();

  TFxFaxUnpacker unpacker;
  unpacker.SetInFileName(lower);
  unpacker.SetInFileName(upper);
  EXPECT_EQ(unpacker.InFileName(), upper);
  EXPECT_EQ(unpacker.NumberOfPages(), 3);
}

// A file that is no fax, or none at all, raises when it is chosen and leaves nothing to print.
TEST_F(FaxPrinterTest, AFileThatIsNoFaxOrMissingRaises) {
  const QString text = dir_.filePath("words.kfx");
  kw::test::WriteFile(text, "just words, no fax");
  TFxFaxPrinter fax(nullptr, printer_.get());
  for (const QString& name : {text, dir_.filePath("missing.kfx")}) {
    EXPECT_THROW(fax.SetFileName(name), EFxException) << name.toStdString();
    EXPECT_EQ(fax.PageCount(), 0);
    fax.PrintFaxFile();
    EXPECT_FALSE(QFile::exists(pdf_));
  }
}

}  // namespace
