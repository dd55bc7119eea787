// Printing to PDF, the device's measures and pages recorded as metafiles, read back with poppler.
#include "platform/print/Metafile.h"
#include "platform/print/Printer.h"
#include "platform/print/PrintBackend.h"
#include "platform/ui/Dialogs.h"

#include "tests/support/DialogProbes.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QDir>
#include <QMessageBox>
#include <QPrintDialog>
#include <QTimer>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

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

  // A second job of the same title does not overwrite the first, nor a name held by a link to
  // nothing: the link stays and nothing is written where it points.
  const QString link = QDir(FFolder.path()).filePath(QStringLiteral("Letter_to Bob (2).pdf"));
  const QString nothing = QDir(FFolder.path()).filePath(QStringLiteral("gone.pdf"));
  ASSERT_TRUE(QFile::link(nothing, link));
  printer.BeginDoc();
  printer.EndDoc();
  EXPECT_EQ(QFileInfo(printer.OutputFileName()).fileName(), QStringLiteral("Letter_to Bob (3).pdf"));
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), nothing);
  EXPECT_FALSE(QFileInfo::exists(nothing));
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

// What a folder holds, entry by entry: kind, where a link points, a file's content, a device's
// number. Links, devices and pipes are recorded without being followed or opened.
QStringList Entries(const QString& folder) {
  QStringList entries;
  for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    const QString path = QDir(folder).filePath(name);
    struct stat info{};
    ::lstat(QFile::encodeName(path).constData(), &info);
    QString entry = name + QStringLiteral(" mode %1").arg(info.st_mode, 0, 8);
    if (S_ISLNK(info.st_mode)) entry += QStringLiteral(" -> ") + QFileInfo(path).symLinkTarget();
    if (S_ISREG(info.st_mode)) entry += QStringLiteral(" ") + QString::fromLatin1(test::ReadFile(path).toHex());
    if (S_ISCHR(info.st_mode)) entry += QStringLiteral(" dev %1,%2").arg(major(info.st_rdev)).arg(minor(info.st_rdev));
    entries.append(entry);
  }
  return entries;
}

// A place the user may type in the print dialog's file field or set in $KW_PRINT_TO_PDF.
struct PrintTarget {
  const char* name;
  // Makes the target in the folder; returns the path to print to and the file that must become the
  // PDF (empty: nothing may change). A descriptor it leaves in `open` is closed after the test.
  std::function<std::pair<QString, QString>(const QDir&, int& open)> make;
  const char* refusal;  // the reason printing is refused, empty when it goes ahead
};

void PrintTo(const PrintTarget& target, std::ostream* out) { *out << target.name; }

class PrintTargets : public ::testing::TestWithParam<PrintTarget> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::HaveProgram(QStringLiteral("pdfinfo"))) << "poppler-utils is needed";
    ASSERT_EQ(::geteuid(), 0u) << "device nodes are made as root";
  }
  void TearDown() override {
    if (FOpen >= 0) ::close(FOpen);
  }

  QTemporaryDir FFolder;
  int FOpen = -1;
};

QString Make(const QDir& dir, const char* name, mode_t mode, dev_t device = 0) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  EXPECT_EQ(::mknod(QFile::encodeName(path).constData(), mode, device), 0) << name;
  ::chmod(QFile::encodeName(path).constData(), mode & 07777);  // whatever the umask
  return path;
}

QString Old(const QDir& dir, const char* name, mode_t mode = 0640) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  test::WriteFile(path, "the user's old file");
  ::chmod(QFile::encodeName(path).constData(), mode);
  return path;
}

QString Link(const QDir& dir, const char* name, const QString& to) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  EXPECT_TRUE(QFile::link(to, path));
  return path;
}

TEST_P(PrintTargets, OnlyAnOrdinaryFileIsPrintedToAndNothingElseIsTouched) {
  const PrintTarget& row = GetParam();
  const QDir dir(FFolder.path());
  const auto [path, pdf] = row.make(dir, FOpen);
  const QStringList before = Entries(dir.path());

  TPrinter printer;
  printer.SetTitle(QStringLiteral("Letter"));
  printer.SetPdfFileName(path);  // as the print dialog hands its file field over
  if (*row.refusal) {
    try {
      printer.BeginDoc();
      ADD_FAILURE() << "printing to a " << row.name << " was started";
    } catch (const EPrinter& error) {
      EXPECT_EQ(error.Message(), "Cannot write the print file \"" + path + "\": " + row.refusal + ".");
    }
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(Entries(dir.path()), before);
    char byte;
    if (FOpen >= 0) EXPECT_LE(::read(FOpen, &byte, 1), 0) << "nothing reached the reader";
    return;
  }

  // A job that is dropped leaves everything as it was.
  printer.BeginDoc();
  printer.Canvas()->drawText(100, 100, QStringLiteral("dropped"));
  printer.Abort();
  EXPECT_EQ(Entries(dir.path()), before);

  printer.SetPdfFileName(path);
  printer.BeginDoc();
  printer.Canvas()->drawText(100, 100, QStringLiteral("printed"));
  printer.EndDoc();
  EXPECT_EQ(printer.OutputFileName(), path);
  QStringList after = Entries(dir.path());
  if (!pdf.isEmpty()) {
    const test::ProgramResult text = test::RunProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_THAT(text.out.toStdString(), testing::HasSubstr("printed"));
    const QString pdfName = QFileInfo(pdf).fileName() + u' ';
    const auto isPdf = [&](const QString& entry) { return entry.startsWith(pdfName); };
    // Only the PDF's content changed; a file that was there keeps its access rights.
    const QString oldEntry = before.filter(QRegularExpression(u'^' + QRegularExpression::escape(pdfName))).value(0);
    const QString newEntry = after.filter(QRegularExpression(u'^' + QRegularExpression::escape(pdfName))).value(0);
    if (!oldEntry.isEmpty()) EXPECT_EQ(oldEntry.section(u' ', 0, 2), newEntry.section(u' ', 0, 2));
    after.removeIf(isPdf);
    QStringList rest = before;
    rest.removeIf(isPdf);
    EXPECT_EQ(after, rest);
  } else {
    EXPECT_EQ(after, before);
  }
}

std::pair<QString, QString> Same(const QString& path) { return {path, path}; }

INSTANTIATE_TEST_SUITE_P(
    Printer, PrintTargets,
    testing::Values(
        PrintTarget{"ordinary file", [](const QDir& d, int&) { return Same(Old(d, "letter.pdf")); }, ""},
        PrintTarget{"missing file", [](const QDir& d, int&) { return Same(d.filePath("new.pdf")); }, ""},
        PrintTarget{"link", [](const QDir& d, int&) { return std::pair{Link(d, "link.pdf", Old(d, "real.pdf")), d.filePath("real.pdf")}; }, ""},
        PrintTarget{"link chain",
                    [](const QDir& d, int&) {
                      const QString end = Old(d, "real.pdf", 0604);
                      return std::pair{Link(d, "a.pdf", Link(d, "b.pdf", QStringLiteral("real.pdf"))), end};
                    },
                    ""},
        PrintTarget{"null device", [](const QDir& d, int&) { return std::pair{Make(d, "null", S_IFCHR | 0666, makedev(1, 3)), QString()}; }, ""},
        PrintTarget{"link to the null device", [](const QDir& d, int&) { return std::pair{Link(d, "drop.pdf", QStringLiteral("/dev/null")), QString()}; }, ""},
        PrintTarget{"device", [](const QDir& d, int&) { return Same(Make(d, "full", S_IFCHR | 0666, makedev(1, 7))); }, "it is not an ordinary file"},
        PrintTarget{"link chain to a device",
                    [](const QDir& d, int&) { return Same(Link(d, "a.pdf", Link(d, "b.pdf", Make(d, "zero", S_IFCHR | 0666, makedev(1, 5))))); },
                    "it is not an ordinary file"},
        PrintTarget{"fifo", [](const QDir& d, int&) { return Same(Make(d, "fifo", S_IFIFO | 0600)); }, "it is not an ordinary file"},
        PrintTarget{"fifo with a reader",
                    [](const QDir& d, int& reader) {
                      const QString fifo = Make(d, "fifo", S_IFIFO | 0600);
                      reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
                      EXPECT_GE(reader, 0);
                      return Same(fifo);
                    },
                    "it is not an ordinary file"},
        PrintTarget{"socket",
                    [](const QDir& d, int& listener) {
                      const QString path = d.filePath("socket");
                      listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
                      sockaddr_un address{};
                      address.sun_family = AF_UNIX;
                      qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
                      EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                      return Same(path);
                    },
                    "it is not an ordinary file"},
        PrintTarget{"folder",
                    [](const QDir& d, int&) {
                      d.mkdir(QStringLiteral("folder"));
                      return Same(d.filePath("folder"));
                    },
                    "it is a folder"},
        PrintTarget{"read-only file", [](const QDir& d, int&) { return Same(Old(d, "kept.pdf", 0444)); }, "the file is read-only"}),
    [](const testing::TestParamInfo<PrintTarget>& info) {
      std::string name = info.param.name;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

// The path set for every job takes the same rule: a device there is refused and stays.
TEST_F(PdfPrinter, ADeviceNamedForEveryJobIsRefusedAndStays) {
  ASSERT_EQ(::geteuid(), 0u) << "device nodes are made as root";
  const QDir dir(FFolder.path());
  const QString device = Make(dir, "full", S_IFCHR | 0666, makedev(1, 7));
  const QString null = Make(dir, "null", S_IFCHR | 0666, makedev(1, 3));
  qputenv("KW_PRINT_TO_PDF", QFile::encodeName(device));
  TPrinter refused;
  EXPECT_THROW(refused.BeginDoc(), EPrinter);
  qputenv("KW_PRINT_TO_PDF", QFile::encodeName(null));
  TPrinter dropping;
  for (int job = 0; job < 2; ++job) {
    dropping.BeginDoc();
    dropping.EndDoc();
  }
  EXPECT_EQ(Entries(dir.path()), (QStringList{"full mode 20666 dev 1,7", "null mode 20666 dev 1,3"}));
}

// The print dialog as the user has it: "Output file" filled in, then a click on Print, given
// through the window system's queue.
class PrintDialogClick : public testing::Test {
 protected:
  bool ClickPrint(const QString& outputFile) {
    auto device = PrintBackend().CreatePrinterDevice(true);
    request_.FileName = outputFile;
    QTimer::singleShot(0, [this] {
      box_ = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box_, nullptr);
      test::QueueClick(box_->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
    });
    return device->ExecPrintDialog(request_, nullptr);
  }
  QTemporaryDir dir_;
  ui::TPrintDialog request_;
  QPointer<QPrintDialog> box_;
};

// A pipe without a reader is refused with a message and the dialog stays open, before Qt's own
// check opens it and waits there for ever.
TEST_F(PrintDialogClick, APipeAsOutputFileIsRefusedBeforeQtOpensIt) {
  const QString fifo = dir_.filePath("out.pdf");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  test::TPipeWatchdog watchdog(fifo);
  QStringList shown;
  bool openAfterWarning = false;
  const test::TOnShown boxes("QMessageBox", [&](QWidget& box) {
    shown << static_cast<QMessageBox&>(box).text();
    static_cast<QMessageBox&>(box).reject();
    QTimer::singleShot(0, box_.data(), [&] {
      openAfterWarning = box_ && box_->isVisible();
      if (box_) box_->reject();
    });
  });
  EXPECT_FALSE(ClickPrint(fifo));
  EXPECT_FALSE(watchdog.Stop()) << "the dialog opened the pipe";
  EXPECT_EQ(shown, QStringList{fifo + " is not an ordinary file; a document cannot be printed into it."});
  EXPECT_TRUE(openAfterWarning);
}

// A new name passes on to Qt's own check, which leaves no file behind, and the dialog closes with it.
TEST_F(PrintDialogClick, ANewFileNamePrintsThere) {
  const QString pdf = dir_.filePath("letter.pdf");
  QStringList shown;
  const test::TOnShown boxes("QMessageBox", [&](QWidget& box) {
    shown << static_cast<QMessageBox&>(box).text();
    static_cast<QMessageBox&>(box).reject();
  });
  EXPECT_TRUE(ClickPrint(pdf));
  EXPECT_EQ(request_.FileName, pdf);
  EXPECT_EQ(shown, QStringList());
  EXPECT_FALSE(QFileInfo::exists(pdf));
}

// A link to a missing file closes the dialog with the link kept and nothing made where it leads
// (the print writes there), where Qt's own check would make the file and remove the link.
TEST_F(PrintDialogClick, ALinkToAMissingFileStaysALink) {
  const QString link = dir_.filePath("letter.pdf");
  const QString target = dir_.filePath("elsewhere.pdf");
  ASSERT_TRUE(QFile::link(target, link));
  EXPECT_TRUE(ClickPrint(link));
  EXPECT_EQ(request_.FileName, link);
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
  EXPECT_FALSE(QFileInfo::exists(target));
}

}  // namespace
}  // namespace kw::print
