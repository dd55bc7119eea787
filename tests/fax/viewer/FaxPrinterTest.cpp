#include <QDir>
#include <QFile>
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
  const QString text = QString::fromUtf8(kw::test::RunProgram("pdftotext", {"-layout", pdf_, "-"}).out);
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
  const QString text = QString::fromUtf8(kw::test::RunProgram("pdftotext", {pdf_, "-"}).out);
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
  const QString text = QString::fromUtf8(kw::test::RunProgram("pdftotext", {pdf_, "-"}).out);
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
