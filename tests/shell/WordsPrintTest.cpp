// Printing a document: the print dialog's copies, page range and output file reach the job.
#include "controls/ExtPage.h"
#include "tests/shell/SuiteFixture.h"
#include "words/PrevPrinter.h"
#include "words/WordsTab.h"
#include "words/kwRich.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <functional>
#include <optional>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sys/stat.h>

#include "platform/print/PrintBackend.h"
#include "platform/registry/Registry.h"
#include "tests/support/DialogProbes.h"
#include "tests/support/QueuedInput.h"
#include <gmock/gmock.h>

namespace {

int PdfPages(const QString& pdf) {
  const auto info = kw::test::RunProgram("pdfinfo", {pdf});
  const auto match = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(info.out));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The first line of each printed page: which line of the document begins it.
QStringList PageStarts(const QString& pdf) {
  QStringList starts;
  for (int page = 1, count = PdfPages(pdf); page <= count; ++page) {
    const auto text = kw::test::RunProgram("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    starts << QString::fromUtf8(text.out).section('\n', 0, 0).trimmed();
  }
  return starts;
}

class WordsPrint : public SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    ASSERT_TRUE(kw::test::HaveProgram("pdfinfo")) << "poppler-utils is needed";
    out_ = dir_.path() + "/printed";
    QDir().mkpath(out_);
    qputenv("KW_PRINT_TO_PDF", out_.toUtf8());
    Start();
    // About four pages of numbered lines.
    QStringList lines;
    for (int i = 1; i <= 180; ++i) lines << QStringLiteral("Line %1").arg(i);
    MnForm->Words->RichEdit->SetText(lines.join('\n'));
  }
  void TearDown() override {
    qunsetenv("KW_PRINT_TO_PDF");
    SuiteTest::TearDown();
  }
  QString out_;
};

TEST_F(WordsPrint, CopiesAndPageRangeOfTheDialogReachThePdf) {
  kw::ui::TPrintDialog all;
  all.Copies = 1;
  script_->AnswerPrint(all);
  MnForm->Words->WpBtnFilePrintClick();
  // The dialog offered the file the job then wrote.
  const QString first = out_ + "/[Untitled].pdf";
  EXPECT_EQ(script_->Log().last(), "print: pages 1-9999 to " + first);
  const QStringList starts = PageStarts(first);
  ASSERT_GE(starts.size(), 4);
  EXPECT_EQ(starts[0], "Line 1");

  kw::ui::TPrintDialog range;
  range.Copies = 3;
  range.PageRange = true;
  range.FromPage = 2;
  range.ToPage = 3;
  script_->AnswerPrint(range);
  MnForm->Words->WpBtnFilePrintClick();
  const QString second = out_ + "/[Untitled] (2).pdf";
  EXPECT_EQ(script_->Log().last(), "print: pages 1-9999 to " + second);
  EXPECT_EQ(PdfPages(second), 6);
  // Each copy is whole before the next begins.
  const QStringList two = {starts[1], starts[2]};
  EXPECT_EQ(PageStarts(second), two + two + two);
}

TEST_F(WordsPrint, TheFileChosenInTheDialogIsWrittenAndCancelPrintsNothing) {
  script_->AnswerPrint(std::nullopt);
  MnForm->Words->WpBtnFilePrintClick();
  EXPECT_TRUE(QDir(out_).entryList(QDir::Files).isEmpty());

  kw::ui::TPrintDialog chosen;
  chosen.PageRange = true;
  chosen.FromPage = chosen.ToPage = 4;
  chosen.FileName = dir_.path() + "/mine.pdf";
  script_->AnswerPrint(chosen);
  MnForm->Words->WpBtnFilePrintClick();
  ASSERT_EQ(PdfPages(chosen.FileName), 1);
  EXPECT_NE(PageStarts(chosen.FileName)[0], "Line 1");
  EXPECT_TRUE(QDir(out_).entryList(QDir::Files).isEmpty());
}

// Bulleted lines over several pages: each page goes on with the whole line after the last one of
// the page before.
TEST_F(WordsPrint, BulletedLinesArePrintedWholeOnEveryPage) {
  kw::words::TkwRichEdit& editor = *MnForm->Words->RichEdit;
  editor.SelectAll();
  editor.Paragraph().SetNumbering(kw::richedit::nsBullet);
  kw::ui::TPrintDialog all;
  all.Copies = 1;
  script_->AnswerPrint(all);
  MnForm->Words->WpBtnFilePrintClick();
  const QString pdf = out_ + "/[Untitled].pdf";
  ASSERT_GE(PdfPages(pdf), 4);
  QStringList printed;
  for (const QString& line : QString::fromUtf8(kw::test::RunProgram("pdftotext", {pdf, "-"}).out).split('\n'))
    if (!line.trimmed().isEmpty()) printed << line.trimmed();
  QStringList lines;
  for (int i = 1; i <= 180; ++i) lines << QStringLiteral("Line %1").arg(i);
  EXPECT_EQ(printed, lines);
}

// A long document prints with its pages counted in a window whose Cancel abandons the job: no
// file is left, and a click given meanwhile on the Words page is never delivered. Left to run,
// every page is printed.
TEST_F(WordsPrint, ManyPagesShowProgressAndCancelLeavesNoFile) {
  QStringList lines;
  for (int i = 1; i <= 4000; ++i) lines << QStringLiteral("Item %1").arg(i);
  MnForm->Words->RichEdit->SetText(lines.join('\n'));
  QString shown;
  kw::ui::TPrintDialog all;
  {
    kw::test::TOnShown cancel("QDialog", [&](QWidget& window) {
      if (window.objectName() != "PrintProgress") return;
      shown = window.findChild<QLabel*>()->text();
      kw::test::QueueClick(MnForm->Words->WpBtnFileNew);
      kw::test::QueueClick(window.findChild<QPushButton*>("BtnCancel"));
    });
    script_->AnswerPrint(all);
    kw::test::QueueClick(MnForm->Words->WpBtnFilePrint);
    kw::test::DeliverQueuedInput();
  }
  EXPECT_EQ(shown, "Printing page 20");
  EXPECT_TRUE(QDir(out_).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(MnForm->Words->PageControl1->PageCount(), 1);

  script_->AnswerPrint(all);
  MnForm->Words->WpBtnFilePrintClick();
  EXPECT_GT(PdfPages(out_ + "/[Untitled].pdf"), 60);
}

// The pages before a range take their time to lay out too: far into a long document the window
// comes all the same, and its Cancel leaves the user's file at the chosen path as it was.
TEST_F(WordsPrint, RangeFarIntoALongDocumentShowsProgressAndCancelKeepsTheFile) {
  QStringList lines;
  for (int i = 1; i <= 4000; ++i) lines << QStringLiteral("Item %1").arg(i);
  MnForm->Words->RichEdit->SetText(lines.join('\n'));
  const QString mine = dir_.path() + "/mine.pdf";
  {
    QFile file(mine);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own");
  }
  kw::ui::TPrintDialog range;
  range.PageRange = true;
  range.FromPage = range.ToPage = 50;
  range.FileName = mine;
  QString shown;
  {
    kw::test::TOnShown cancel("QDialog", [&](QWidget& window) {
      if (window.objectName() != "PrintProgress") return;
      shown = window.findChild<QLabel*>()->text();
      kw::test::QueueClick(window.findChild<QPushButton*>("BtnCancel"));
    });
    script_->AnswerPrint(range);
    kw::test::QueueClick(MnForm->Words->WpBtnFilePrint);
    kw::test::DeliverQueuedInput();
  }
  EXPECT_EQ(shown, "Printing page 20");
  QFile file(mine);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "the user's own");
  EXPECT_EQ(QDir(dir_.path()).entryList({"mine*"}, QDir::Files | QDir::Hidden), QStringList{"mine.pdf"});
}

}  // namespace

namespace {

class WordsPreview : public SuiteTest {};

TEST_F(WordsPreview, StoredPageSetupReachesThePreviewAndItsPrintout) {
  const QString out = dir_.path() + "/printed";
  QDir().mkpath(out);
  qputenv("KW_PRINT_TO_PDF", out.toUtf8());
  {
    kw::registry::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Ze Ruzava 1.5\\PageSetupForm\\Values", true));
    reg.WriteString("HeaderEdit", "Minutes of the board");
    reg.WriteString("PageBotBut", "1");
    reg.WriteString("PageNoneBut", "0");
  }
  Start();
  QStringList lines;
  for (int i = 1; i <= 110; ++i) lines << QStringLiteral("Item %1").arg(i);
  MnForm->Words->RichEdit->SetFont(QFont("DejaVu Serif", 12));
  MnForm->Words->RichEdit->SetText(lines.join('\n'));
  ASSERT_TRUE(MnForm->Words->BtnPrtPrev->isEnabled());
  script_->AnswerPrint(kw::ui::TPrintDialog{});
  QString label;
  script_->OnModal([&](QDialog& form) {
    form.findChild<QToolButton*>("LastPageSpeed")->click();
    label = form.findChild<QLabel*>("CurPageLabel")->text();
    form.findChild<QToolButton*>("BtnPrint")->click();
    form.findChild<QToolButton*>("BtnExit")->click();
    return form.result();
  });
  MnForm->Words->BtnPrtPrev->click();
  qunsetenv("KW_PRINT_TO_PDF");
  EXPECT_EQ(label, "Page 3 of 3");
  const QString pdf = out + "/[Untitled].pdf";
  ASSERT_EQ(PdfPages(pdf), 3);
  const auto text = kw::test::RunProgram("pdftotext", {"-layout", pdf, "-"});
  EXPECT_EQ(QString::fromUtf8(text.out).count("Minutes of the board"), 3);
  EXPECT_TRUE(text.out.contains("Page 3"));
}

// Does `act` once when a window of that name is first shown.
class OnShown : public QObject {
 public:
  OnShown(const QString& name, std::function<void(QWidget&)> act) : name_(name), act_(std::move(act)) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->objectName() == name_ && act_) {
      auto act = std::move(act_);
      act_ = nullptr;
      act(*static_cast<QWidget*>(watched));
    }
    return false;
  }

 private:
  QString name_;
  std::function<void(QWidget&)> act_;
};

// The preview of a long document counts its pages in a window whose Cancel stops it: no preview
// then, and a click given meanwhile on the Words page is never delivered.
TEST_F(WordsPreview, ManyPagesShowProgressAndCancelStopsThem) {
  Start();
  QStringList lines;
  for (int i = 1; i <= 4000; ++i) lines << QStringLiteral("Item %1").arg(i);
  MnForm->Words->RichEdit->SetText(lines.join('\n'));
  int previews = 0;
  script_->OnModal([&](QDialog& form) {
    ++previews;
    return form.result();
  });
  QString shown;
  OnShown cancel("PreviewProgress", [&](QWidget& progress) {
    shown = progress.findChild<QLabel*>()->text();
    PostClick(*MnForm->Words->WpBtnFileNew);
    PostClick(*progress.findChild<QPushButton*>("BtnCancel"));
  });
  PostClick(*MnForm->Words->BtnPrtPrev);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, "Paginating page 20");
  EXPECT_EQ(previews, 0);
  EXPECT_LT(MnForm->Words->Preview->PageCount(), 40);
  EXPECT_EQ(MnForm->Words->PageControl1->PageCount(), 1);
  // Left to run, the preview shows every page.
  PostClick(*MnForm->Words->BtnPrtPrev);
  QCoreApplication::processEvents();
  EXPECT_EQ(previews, 1);
  EXPECT_GT(MnForm->Words->Preview->PageCount(), 60);
}

// Page Setup in the preview of a long document lays its pages out again behind the same window:
// Cancel ends the preview, whose pages would not be whole; left to run, every page is laid out and
// a click given meanwhile on the preview is never delivered.
TEST_F(WordsPreview, PageSetupOfManyPagesShowsProgressAndCancelEndsThePreview) {
  Start();
  QStringList lines;
  for (int i = 1; i <= 4000; ++i) lines << QStringLiteral("Item %1").arg(i);
  MnForm->Words->RichEdit->SetText(lines.join('\n'));
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "Cancel" : "left to run");
    QString shown;
    bool previewAfter = false;
    QString pageAfter;
    script_->OnModal([&](QDialog& form) {
      {
        kw::test::TOnShown progress("QDialog", [&](QWidget& window) {
          if (window.objectName() != "PreviewProgress") return;
          shown = window.findChild<QLabel*>()->text();
          kw::test::QueueClick(form.findChild<QToolButton*>("NextPageSpeed"));
          if (cancel) kw::test::QueueClick(window.findChild<QPushButton*>("BtnCancel"));
        });
        kw::test::QueueClick(form.findChild<QToolButton*>("PageSetupBut"));
        kw::test::DeliverQueuedInput();
      }
      previewAfter = form.isVisible();
      pageAfter = form.findChild<QLabel*>("CurPageLabel")->text();
      if (previewAfter) form.findChild<QToolButton*>("BtnExit")->click();
      return form.result();
    });
    script_->OnModal([](QDialog&) { return int(kw::ui::mrOk); });  // the page setup
    MnForm->Words->BtnPrtPrev->click();
    EXPECT_TRUE(script_->AllAnswered());
    EXPECT_EQ(shown, "Paginating page 20");
    EXPECT_EQ(previewAfter, !cancel);
    if (!cancel) {
      EXPECT_GT(MnForm->Words->Preview->PageCount(), 60);
      EXPECT_THAT(pageAfter.toStdString(), testing::StartsWith("Page 1 of "));
    }
  }
}

// Printed from the preview, a long document's pages are counted in a window whose Cancel abandons
// the job: no file is left and the preview stays. Left to run, every page is printed.
TEST_F(WordsPreview, PrintingManyPagesShowsProgressAndCancelLeavesNoFile) {
  const QString out = dir_.path() + "/printed";
  QDir().mkpath(out);
  qputenv("KW_PRINT_TO_PDF", out.toUtf8());
  const auto unset = qScopeGuard([] { qunsetenv("KW_PRINT_TO_PDF"); });
  Start();
  QStringList lines;
  for (int i = 1; i <= 4000; ++i) lines << QStringLiteral("Item %1").arg(i);
  MnForm->Words->RichEdit->SetText(lines.join('\n'));
  QString shown;
  QStringList filesAfterCancel;
  script_->OnModal([&](QDialog& form) {
    auto* print = form.findChild<QToolButton*>("BtnPrint");
    {
      kw::test::TOnShown cancel("QDialog", [&](QWidget& window) {
        if (window.objectName() != "PrintProgress") return;
        shown = window.findChild<QLabel*>()->text();
        kw::test::QueueClick(form.findChild<QToolButton*>("BtnExit"));
        kw::test::QueueClick(window.findChild<QPushButton*>("BtnCancel"));
      });
      script_->AnswerPrint(kw::ui::TPrintDialog{});
      kw::test::QueueClick(print);
      kw::test::DeliverQueuedInput();
    }
    filesAfterCancel = QDir(out).entryList(QDir::Files);
    EXPECT_TRUE(form.isVisible()) << "the preview's Exit given meanwhile was delivered";
    script_->AnswerPrint(kw::ui::TPrintDialog{});
    print->click();
    form.findChild<QToolButton*>("BtnExit")->click();
    return form.result();
  });
  MnForm->Words->BtnPrtPrev->click();
  EXPECT_EQ(shown, "Printing page 20");
  EXPECT_TRUE(filesAfterCancel.isEmpty()) << filesAfterCancel.join(", ").toStdString();
  const QStringList files = QDir(out).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  EXPECT_GT(PdfPages(out + "/" + files[0]), 60);
}

}  // namespace

namespace {

// The real print dialog and modal windows, as the user meets them.
class RealPrintDialog : public kw::ui::TScriptedDialogs {
 public:
  bool Print(kw::ui::TPrintDialog& dialog) override {
    return dialog.Printer->ExecPrintDialog(dialog, kw::ui::DialogOwner());
  }
  int ShowModal(QDialog& dialog) override {
    const int result = dialog.exec();
    return result == QDialog::Rejected ? kw::ui::mrCancel : result;
  }
};

// What the user names as "Output file" that the job could not write.
enum class TBadOutput { Pipe, LinkIntoMissingFolder };

struct PrintPath {
  const char* name;
  bool fromPreview;
  TBadOutput output;
  friend void PrintTo(const PrintPath& p, std::ostream* os) { *os << p.name; }
};

class PrintToABadFile : public WordsPrint, public testing::WithParamInterface<PrintPath> {};

// A pipe or a link into a missing folder named as the print dialog's "Output file" and Print
// clicked, from Words' Print and from the preview's Print: refused with a message, the dialog stays
// open, nothing is printed, and the program never waits on the pipe.
TEST_P(PrintToABadFile, IsRefusedWhileTheDialogIsOpen) {
  script_.reset();
  script_ = std::make_unique<RealPrintDialog>();
  const QString output = dir_.path() + "/out.pdf";
  std::optional<kw::test::TPipeWatchdog> watchdog;
  QString expected;
  if (GetParam().output == TBadOutput::Pipe) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
    watchdog.emplace(output);
    expected = output + " is not an ordinary file; a document cannot be printed into it.";
  } else {
    ASSERT_TRUE(QFile::link(dir_.path() + "/gone/out.pdf", output));
    expected = "Cannot write the print file \"" + output + "\": the folder does not exist.";
  }
  QPointer<QPrintDialog> printDialog;
  // Steps left queued when the test ends go with it: none may reach the next test's dialogs.
  QObject scope;
  QStringList shown;
  bool openAfterWarning = false;
  QString keptName;
  const kw::test::TOnShown preview("kw::words::TPreviewForm", [](QWidget& form) {
    kw::test::QueueClick(form.findChild<QToolButton*>("BtnPrint"));
  });
  const kw::test::TOnShown print("QPrintDialog", [&](QWidget& box) {
    printDialog = static_cast<QPrintDialog*>(&box);
    box.findChild<QLineEdit*>("filename")->setText(output);
    kw::test::QueueClick(box.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
  });
  const kw::test::TOnShown boxes("QMessageBox", [&](QWidget& box) {
    shown << static_cast<QMessageBox&>(box).text();
    static_cast<QMessageBox&>(box).reject();
    QTimer::singleShot(0, printDialog.data(), [&] {
      openAfterWarning = printDialog && printDialog->isVisible();
      if (printDialog) keptName = printDialog->findChild<QLineEdit*>("filename")->text();
      if (printDialog) printDialog->reject();
      // Then the preview, once its Print has ended.
      QTimer::singleShot(0, &scope, [] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
      });
    });
  });
  kw::test::QueueClick(GetParam().fromPreview ? MnForm->Words->BtnPrtPrev : MnForm->Words->WpBtnFilePrint);
  kw::test::DeliverQueuedInput();
  EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }));
  if (watchdog) EXPECT_FALSE(watchdog->Stop()) << "the dialog opened the pipe";
  EXPECT_EQ(shown, QStringList{expected});
  EXPECT_TRUE(openAfterWarning);
  EXPECT_EQ(keptName, output);
  EXPECT_EQ(QDir(out_).entryList(QDir::Files), QStringList());
  EXPECT_FALSE(QFileInfo::exists(dir_.path() + "/gone"));
}

INSTANTIATE_TEST_SUITE_P(From, PrintToABadFile,
                         testing::Values(PrintPath{"WordsPrintToAPipe", false, TBadOutput::Pipe},
                                         PrintPath{"PreviewPrintToAPipe", true, TBadOutput::Pipe},
                                         PrintPath{"WordsPrintToALinkIntoAMissingFolder", false,
                                                   TBadOutput::LinkIntoMissingFolder},
                                         PrintPath{"PreviewPrintToALinkIntoAMissingFolder", true,
                                                   TBadOutput::LinkIntoMissingFolder}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
