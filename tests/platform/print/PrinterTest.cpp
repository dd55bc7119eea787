// Printing to PDF, the device's measures and pages recorded as metafiles, read back with poppler.
#include "platform/print/Metafile.h"
#include "platform/print/Printer.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace kw::print {
namespace {

class PdfPrinter : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::HaveProgram(QStringLiteral("pdfinfo"))) << "poppler-utils is needed";
    qputenv("KW_PRINT_TO_PDF", FFolder.path().toUtf8());
  }
  void TearDown() override { qunsetenv("KW_PRINT_TO_PDF"); }

  static QString Info(const QString& pdf, const QString& field) {
    const test::ProgramResult info = test::RunProgram(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(info.out));
    return match.captured(1).trimmed();
  }

  QTemporaryDir FFolder;
};

TEST_F(PdfPrinter, JobsBecomeFilesNamedAfterTheirTitle) {
  TPrinter printer;
  EXPECT_TRUE(printer.PrintsToPdf());
  printer.SetTitle(QStringLiteral("Letter/to Bob"));
  printer.BeginDoc();
  EXPECT_TRUE(printer.Printing());
  printer.Canvas()->drawText(100, 100, QStringLiteral("page one"));
  printer.NewPage();
  printer.NewPage();
  EXPECT_EQ(printer.PageNumber(), 3);
  printer.EndDoc();
  EXPECT_FALSE(printer.Printing());
  const QString pdf = QDir(FFolder.path()).filePath(QStringLiteral("Letter_to Bob.pdf"));
  EXPECT_EQ(printer.OutputFileName(), pdf);
  EXPECT_EQ(Info(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
  EXPECT_EQ(Info(pdf, QStringLiteral("Title")), QStringLiteral("Letter/to Bob"));
  EXPECT_THAT(Info(pdf, QStringLiteral("Page size")).toStdString(), testing::StartsWith("612 x 792 pts"));

  // A second job of the same title does not overwrite the first.
  printer.BeginDoc();
  printer.EndDoc();
  EXPECT_EQ(QFileInfo(printer.OutputFileName()).fileName(), QStringLiteral("Letter_to Bob (2).pdf"));
}

TEST_F(PdfPrinter, AChosenFileServesItsJobWhileOtherJobsKeepTheirTitles) {
  QTemporaryDir chosenFolder;
  const QString chosen = QDir(chosenFolder.path()).filePath(QStringLiteral("mine.pdf"));
  TPrinter printer;
  printer.SetTitle(QStringLiteral("[Untitled]"));
  printer.SetPdfFileName(chosen);
  printer.BeginDoc();
  printer.EndDoc();
  EXPECT_EQ(printer.OutputFileName(), chosen);
  printer.SetTitle(QStringLiteral("Contact Book List"));
  EXPECT_EQ(printer.NextPdfFileName(), QDir(chosenFolder.path()).filePath(QStringLiteral("Contact Book List.pdf")));
  printer.SetTitle(QStringLiteral("[Untitled]"));
  EXPECT_EQ(printer.NextPdfFileName(), QDir(chosenFolder.path()).filePath(QStringLiteral("mine (2).pdf")));
}

TEST_F(PdfPrinter, AbortDropsTheFileAndMisuseIsAnError) {
  TPrinter printer;
  EXPECT_THROW(printer.NewPage(), EPrinter);
  EXPECT_THROW(printer.EndDoc(), EPrinter);
  printer.SetTitle(QStringLiteral("dropped"));
  printer.BeginDoc();
  EXPECT_THROW(printer.BeginDoc(), EPrinter);
  printer.Abort();
  EXPECT_FALSE(QFileInfo::exists(QDir(FFolder.path()).filePath(QStringLiteral("dropped.pdf"))));

  qputenv("KW_PRINT_TO_PDF", QDir(FFolder.path()).filePath(QStringLiteral("no/such/folder/x.pdf")).toUtf8());
  TPrinter nowhere;
  EXPECT_THROW(nowhere.BeginDoc(), EPrinter);
}

// A PDF cut short by a full disk is an error that names the file, and the broken file is gone.
TEST_F(PdfPrinter, AFileCutShortIsReportedAndRemoved) {
  TPrinter printer;
  printer.SetTitle(QStringLiteral("cut"));
  const QString pdf = printer.NextPdfFileName();
  printer.BeginDoc();
  QImage noise(300, 300, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, quint32(x * 7919u + y * 104729u) * 2654435761u);
  printer.Canvas()->drawImage(0, 0, noise);
  {
    const test::FileSizeLimit nearlyFull(4096);
    try {
      printer.EndDoc();
      ADD_FAILURE() << "a PDF cut at 4096 bytes was taken as printed";
    } catch (const EPrinter& error) {
      EXPECT_EQ(error.Message(), "Cannot write the print file \"" + pdf + "\": the file is larger than allowed.");
    }
  }
  EXPECT_FALSE(printer.Printing());
  EXPECT_FALSE(QFileInfo::exists(pdf));
  // The printer is ready for the next job.
  printer.BeginDoc();
  printer.EndDoc();
  EXPECT_EQ(Info(printer.OutputFileName(), QStringLiteral("Pages")), QStringLiteral("1"));
}

TEST_F(PdfPrinter, MeasuresOfTheSheetAndThePrintableArea) {
  TPrinter printer;
  const TDeviceCaps caps = printer.Caps();
  EXPECT_EQ(caps.logPixelsX, 600);
  EXPECT_EQ(caps.logPixelsY, 600);
  EXPECT_EQ(caps.physicalWidth, 5100);   // 8.5 inches
  EXPECT_EQ(caps.physicalHeight, 6600);  // 11 inches
  EXPECT_EQ(caps.physicalOffsetX, 150);
  EXPECT_EQ(caps.physicalOffsetY, 150);
  EXPECT_EQ(caps.horzRes, 4800);
  EXPECT_EQ(caps.vertRes, 6300);
  EXPECT_EQ(printer.PageWidth(), 4800);
  EXPECT_EQ(GetDeviceCaps(printer.Handle(), PHYSICALOFFSETX), 150);
  printer.SetOrientation(poLandscape);
  EXPECT_EQ(printer.Orientation(), poLandscape);
  EXPECT_EQ(printer.Caps().physicalWidth, 6600);
}

// A page recorded against the printer and played back at minus the offsets lands where it was
// drawn relative to the sheet.
TEST_F(PdfPrinter, MetafileRecordedAtThePrintersResolution) {
  TPrinter printer;
  const TDeviceCaps caps = printer.Caps();
  TMetafile page(caps);
  EXPECT_EQ(page.logicalDpiX(), 600);
  EXPECT_EQ(page.width(), 5100);
  EXPECT_EQ(GetDeviceCaps(page, PHYSICALOFFSETY), 150);
  {
    QPainter canvas(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    canvas.setFont(font);
    EXPECT_NEAR(canvas.fontMetrics().height(), 12 * 600 / 72 * 1.16, 20);  // font measured at 600 dpi
    canvas.drawText(QPoint(1200, 1800), QStringLiteral("Recorded"));  // 2 inches in, 3 down
  }
  printer.SetTitle(QStringLiteral("picture"));
  printer.BeginDoc();
  page.Play(*printer.Canvas(), QPointF(-caps.physicalOffsetX, -caps.physicalOffsetY));
  printer.EndDoc();

  const test::ProgramResult box = test::RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), printer.OutputFileName(), QStringLiteral("-")});
  const QRegularExpressionMatch word =
      QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">Recorded<"))
          .match(QString::fromUtf8(box.out));
  ASSERT_TRUE(word.hasMatch()) << box.out.constData();
  EXPECT_NEAR(word.captured(1).toDouble(), 144, 2);  // 2 inches
  EXPECT_NEAR(word.captured(3).toDouble(), 216 + 3, 3);  // the base line 3 inches down
  EXPECT_NEAR(word.captured(3).toDouble() - word.captured(2).toDouble(), 14, 2);  // a 12 point line
}

}  // namespace
}  // namespace kw::print
