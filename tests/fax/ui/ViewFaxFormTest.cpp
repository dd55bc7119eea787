/*
 * Drives the fax viewing form on files made in a temporary folder that AppDir() is pointed at. A
 * test writes the files to be listed, calls Open() with the caption that selects the sent or
 * received folder, and uses Click() to load a row into the viewer. Message boxes are answered and
 * recorded by script_, and print jobs go to a PDF named by KW_PRINT_TO_PDF, whose pages pdfinfo
 * counts. The parameterized suite at the end sends user input in the middle of unpacking and
 * printing.
 */
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "fax/FaxErrors.h"
#include "fax/KfxFile.h"
#include "fax/ui/ViewFaxFrm.h"
#include "fax/viewer/FaxPrinter.h"
#include "fax/viewer/FaxViewer.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/ui/InputHold.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/QueuedInput.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kw::fax;

namespace {

class ViewFaxFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // AppDir() is global and folder names are appended to it directly, so it needs the closing
    // slash.
    AppDir() = dir_.path() + "/";
    QDir(dir_.path()).mkpath("Fax-Sent");
    QDir(dir_.path()).mkpath("Fax-Recv");
  }
  // The variable belongs to the whole process and would otherwise send a later test's print job
  // into a folder that has been removed.
  void TearDown() override { qunsetenv("KW_PRINT_TO_PDF"); }

  // A fax of `pages` pages in `folder` under `name`.
  QString Fax(const char* folder, const QString& name, int pages) {
    QByteArray text;
    // A form feed parts the pages: two pages give "Fax page 1\n\fFax page 2\n", with none after
    // the last.
    for (int p = 1; p <= pages; ++p) text += "Fax page " + QByteArray::number(p) + (p < pages ? "\n\f" : "\n");
    const QString path = dir_.path() + "/" + folder + "/" + name;
    kw::fax::test::ConvertText(dir_.path(), text, [&](TFxCustomFaxConverter& c) { c.SetOutFileName(path); });
    return path;
  }
  void Open(const char* caption) {
    // A second call replaces the form, so one test can look at both folders. The title is set
    // before show() because the form picks its folder by it.
    form_ = std::make_unique<TViewFaxForm>();
    form_->setWindowTitle(QString::fromLatin1(caption));
    form_->show();
  }
  // The texts of one column from top to bottom, so the result also shows the sort order.
  QStringList Names(int column = 0) const {
    QStringList names;
    for (int i = 0; i < form_->FaxFiles->topLevelItemCount(); ++i) names << form_->FaxFiles->topLevelItem(i)->text(column);
    return names;
  }
  // Selecting an item from code sends no mouse click, so the form's click handler is called by
  // hand afterwards.
  void Click(int row) {
    QTreeWidgetItem* item = form_->FaxFiles->topLevelItem(row);
    form_->FaxFiles->setCurrentItem(item);
    form_->FaxFilesClick();
  }
  QString Status() const { return form_->PnlStatus->text(); }

  QTemporaryDir dir_;
  kw::ui::TScriptedDialogs script_;
  // Declared last and so destroyed first, while the scripted dialogs and the folder still exist.
  std::unique_ptr<TViewFaxForm> form_;
};

TEST_F(ViewFaxFormTest, TheCaptionChoosesTheFolderAndColumnsSortAsText) {
  Fax("Fax-Sent", "b.KFX", 1);
  Fax("Fax-Sent", "a.kfx", 2);
  // These two are no faxes but are listed all the same, since the list goes by the extension in
  // either case of letters. Their sizes tell text order from number order: as text "900" comes
  // after "1000", because '9' is greater than '1'.
  kw::test::WriteFile(dir_.filePath("Fax-Sent/c.KFX"), QByteArray(1000, 'x'));
  kw::test::WriteFile(dir_.filePath("Fax-Sent/d.KFX"), QByteArray(900, 'x'));
  kw::test::WriteFile(dir_.filePath("Fax-Sent/notes.txt"), "not listed");
  Fax("Fax-Recv", "in.KFX", 1);
  Open(kViewRecvFaxesCaption);
  EXPECT_EQ(Names(), QStringList{"in.KFX"});
  Open(kViewSentFaxesCaption);
  EXPECT_EQ(form_->Folder(), AppDir() + "Fax-Sent/");
  EXPECT_EQ(Names(), (QStringList{"a.kfx", "b.KFX", "c.KFX", "d.KFX"}));
  EXPECT_EQ(form_->FaxFiles->topLevelItem(2)->text(1), "1000");
  EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d [AP]M$")
                  .match(form_->FaxFiles->topLevelItem(0)->text(2))
                  .hasMatch())
      << form_->FaxFiles->topLevelItem(0)->text(2).toStdString();

  // The list is already in name order when it opens, so the first click leaves it as it is and the
  // second one reverses it.
  form_->FaxFilesColumnClick(0);
  EXPECT_EQ(Names(), (QStringList{"a.kfx", "b.KFX", "c.KFX", "d.KFX"})) << "the first click on Name: ascending";
  form_->FaxFilesColumnClick(0);
  EXPECT_EQ(Names(), (QStringList{"d.KFX", "c.KFX", "b.KFX", "a.kfx"}));
  form_->FaxFilesColumnClick(1);
  EXPECT_LT(Names(1).indexOf("900"), Names(1).indexOf("1000")) << "the first click on Size: descending, as text";
  form_->FaxFilesColumnClick(1);
  EXPECT_LT(Names(1).indexOf("1000"), Names(1).indexOf("900"));
}

TEST_F(ViewFaxFormTest, ShowsPagesZoomsAndTurnsThenResetsOnTheNextFile) {
  const QString two = Fax("Fax-Recv", "a.KFX", 2);
  Fax("Fax-Recv", "b.KFX", 1);
  Open(kViewRecvFaxesCaption);
  form_->UpDown1Click(1);  // nothing loaded: nothing happens
  Click(0);
  EXPECT_EQ(Status(), "  Viewing page 1 of 2 in " + two);
  // The page at full size and upright, against which the zoom and the turn below are measured.
  const QRect page = form_->FaxViewer->GetPageRect();
  form_->UpDown1Click(1);
  EXPECT_EQ(Status(), "  Viewing page 2 of 2 in " + two);
  // Page 2 is the last, so a further step forward stays there.
  form_->UpDown1Click(1);
  EXPECT_EQ(form_->FaxViewer->CurrentPage(), 2);
  form_->UpDown1Click(-1);
  EXPECT_EQ(form_->FaxViewer->CurrentPage(), 1);

  form_->Rb50->click();
  EXPECT_EQ(form_->FaxViewer->ImageSize(), QSize(page.width() / 2, page.height() / 2));
  // A quarter turn swaps the width and height of the page.
  form_->Rb90->click();
  EXPECT_EQ(form_->FaxViewer->GetPageRect().size(), QSize(page.height(), page.width()));
  // Opening another file puts the viewer back to full size and upright, but the 50 % button stays
  // checked. Clicking it again is then no change of zoom, and another zoom has to be chosen before
  // 50 % takes effect.
  Click(1);
  EXPECT_EQ(form_->FaxViewer->PageRotation(), 0);
  EXPECT_EQ(form_->FaxViewer->ImageSize(), form_->FaxViewer->GetPageRect().size()) << "1:1";
  EXPECT_TRUE(form_->Rb50->isChecked());
  form_->Rb50->click();
  EXPECT_EQ(form_->FaxViewer->ImageSize(), form_->FaxViewer->GetPageRect().size()) << "the same zoom again does nothing";
  form_->Rb200->click();
  form_->Rb50->click();
  EXPECT_EQ(form_->FaxViewer->ImageSize().width(), form_->FaxViewer->GetPageRect().width() / 2);
  // The turn, unlike the zoom, can be chosen again straight after the reset. Rotation counts
  // quarter turns, so 90 degrees is 1.
  form_->Rb90->click();
  EXPECT_EQ(form_->FaxViewer->PageRotation(), 1);
}

// Words, and a fax whose reception failed before its first page.
TEST_F(ViewFaxFormTest, AFileThatIsNoFaxLeavesTheViewerEmpty) {
  kw::test::WriteFile(dir_.filePath("Fax-Sent/bad.KFX"), "plain words");
  // A valid header with no page after it: the form has to refuse it just as it refuses plain
  // words.
  kw::test::WriteFile(dir_.filePath("Fax-Sent/empty.KFX"), TKfxFileHeader{}.Serialize());
  Open(kViewSentFaxesCaption);
  // The list is sorted by name, so row 0 is bad.KFX and row 1 is empty.KFX, the order in which the
  // messages are expected below.
  for (int row : {0, 1}) {
    Click(row);
    EXPECT_EQ(Status(), "  No fax file selected");
    EXPECT_TRUE(form_->FaxViewer->FileName().isEmpty());
  }
  EXPECT_EQ(script_.Messages(), (QStringList{"Error opening fax file " + AppDir() + "Fax-Sent/bad.KFX",
                                             "Error opening fax file " + AppDir() + "Fax-Sent/empty.KFX"}));
}

TEST_F(ViewFaxFormTest, DeletingAsksAboutTheKindOfFaxAndSelectsTheNeighbour) {
  Fax("Fax-Recv", "a.KFX", 1);
  Fax("Fax-Recv", "b.KFX", 1);
  const QString c = Fax("Fax-Recv", "c.KFX", 1);
  Open(kViewRecvFaxesCaption);
  Click(2);
  // The answer has to be lined up before the key is sent, because the question is asked while the
  // key is being handled.
  script_.AnswerMessage(kw::ui::mrCancel);
  QTest::keyClick(form_->FaxFiles, Qt::Key_Delete);
  EXPECT_TRUE(QFile::exists(c));
  EXPECT_EQ(script_.Messages().last(), "Are you Sure you want to delete the received fax\r\n\" " + c + " \" ?");

  script_.AnswerMessage(kw::ui::mrYes);
  QTest::keyClick(form_->FaxFiles, Qt::Key_Delete);
  EXPECT_FALSE(QFile::exists(c));
  EXPECT_EQ(Names(), (QStringList{"a.KFX", "b.KFX"}));
  // Row 2 was the last one, so no item moves up into its place and the selection falls back to row
  // 1.
  EXPECT_EQ(form_->FaxFiles->currentItem()->text(0), "b.KFX") << "the new last item";
  EXPECT_TRUE(form_->FaxViewer->FileName().isEmpty()) << "the deleted fax is no longer shown";

  QTest::keyClick(form_->FaxFiles, Qt::Key_A);  // other keys do nothing
  EXPECT_EQ(Names().size(), 2);
  // Here an item does follow: b.KFX moves up from row 1 to row 0 and becomes the selected one.
  Click(0);
  script_.AnswerMessage(kw::ui::mrYes);
  QTest::keyClick(form_->FaxFiles, Qt::Key_Delete);
  EXPECT_EQ(form_->FaxFiles->currentItem()->text(0), "b.KFX") << "the item that took its place";
  // b.KFX was selected by the deletion and not by Click(), so Delete has to work on the list's
  // current item even when the viewer holds no file.
  script_.AnswerMessage(kw::ui::mrYes);
  QTest::keyClick(form_->FaxFiles, Qt::Key_Delete);
  EXPECT_EQ(Names(), QStringList{});
  EXPECT_TRUE(form_->FaxViewer->FileName().isEmpty());
  EXPECT_EQ(QDir(dir_.filePath("Fax-Recv")).entryList(QDir::Files), QStringList{});
}

TEST_F(ViewFaxFormTest, PrintsTheFaxShown) {
  const QString pdf = dir_.filePath("printed.pdf");
  qputenv("KW_PRINT_TO_PDF", pdf.toUtf8());
  Fax("Fax-Sent", "letter.KFX", 3);
  Open(kViewSentFaxesCaption);
  form_->BtnPrintClick();  // nothing shown: nothing printed
  EXPECT_FALSE(QFile::exists(pdf));
  Click(0);
  form_->BtnPrintClick();
  const auto info = kw::test::RunProgram("pdfinfo", {pdf});
  // The blanks are those of pdfinfo's own column layout. Three pages mean that each fax page got a
  // sheet.
  EXPECT_TRUE(info.out.contains("Pages:           3")) << info.out.constData();
}

// The fax shown was removed meanwhile: Print says so and makes nothing.
TEST_F(ViewFaxFormTest, PrintingAFaxThatHasGoneSaysSo) {
  const QString pdf = dir_.filePath("printed.pdf");
  qputenv("KW_PRINT_TO_PDF", pdf.toUtf8());
  const QString fax = Fax("Fax-Sent", "letter.KFX", 1);
  Open(kViewSentFaxesCaption);
  Click(0);
  // Removed after it was loaded, so the viewer still shows it and Print gets as far as reading the
  // file.
  ASSERT_TRUE(QFile::remove(fax));
  form_->BtnPrintClick();
  EXPECT_FALSE(QFile::exists(pdf));
  // Asserted, since the next line reads the first message.
  ASSERT_EQ(script_.Messages().size(), 1);
  EXPECT_TRUE(script_.Messages()[0].startsWith("Cannot print " + fax + ": ")) << script_.Messages()[0].toStdString();
  // The new file has two pages where the old one had one, so a count of 2 shows that nothing
  // remembered under this name was printed.
  Fax("Fax-Sent", "letter.KFX", 2);
  form_->BtnPrintClick();
  EXPECT_TRUE(kw::test::RunProgram("pdfinfo", {pdf}).out.contains("Pages:           2")) << "the same name is read again";
  // Now a file shorter than a fax header: the printer calls it what the viewer calls it.
  kw::test::WriteFile(fax, "KF");
  form_->BtnPrintClick();
  ASSERT_EQ(script_.Messages().size(), 2);
  EXPECT_EQ(script_.Messages()[1], "Cannot print " + fax + ": " + ErrorMsg(ecFaxBadFormat)) << script_.Messages()[1].toStdString();
}

// Unpacking and printing let events in: the user's input meanwhile changes nothing (no other fax
// is opened, none is deleted, Escape does not close the window) and a close waits for the end;
// a close during a print drops the job.
enum class TDuring { Unpack, Print };
enum class TInput { ClickOther, Delete, Escape, Close };
struct TInputCase {
  // Used as the last part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  TDuring during;
  TInput input;
};

class ViewFaxFormInputTest : public ViewFaxFormTest, public ::testing::WithParamInterface<TInputCase> {
 protected:
  // Only queues the input and returns. It takes effect when events are next processed, which may
  // be during the run or after it.
  void Send(TInput input) {
    switch (input) {
      // Through the window system's queue: input the run's waits held back would come after it.
      case TInput::ClickOther: {
        // The item's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the tree widget around it.
        const QRect row = form_->FaxFiles->visualItemRect(form_->FaxFiles->topLevelItem(1));
        kw::test::QueueClick(form_->FaxFiles->viewport(), row.center());
        break;
      }
      case TInput::Delete:
        // With Yes lined up, a Delete that got through would really remove a file, and the checks
        // after the run would notice.
        script_.AnswerMessage(kw::ui::mrYes);
        form_->FaxFiles->setFocus();
        kw::test::QueueKey(form_.get(), Qt::Key_Delete);
        break;
      case TInput::Escape:
        form_->FaxFiles->setFocus();
        kw::test::QueueKey(form_.get(), Qt::Key_Escape);
        break;
      case TInput::Close:
        kw::test::QueueClose(form_.get());
        break;
    }
  }
};

TEST_P(ViewFaxFormInputTest, InputDuringTheRunChangesNothing) {
  const TInputCase c = GetParam();
  const QString pdf = dir_.filePath("printed.pdf");
  qputenv("KW_PRINT_TO_PDF", pdf.toUtf8());
  const QString a = Fax("Fax-Sent", "a.KFX", 2);
  const QString b = Fax("Fax-Sent", "b.KFX", 1);
  Open(kViewSentFaxesCaption);
  bool sent = false;
  const auto send = [&] {
    // The print callback comes once for each page, and the fax has two, so only the first call
    // sends.
    if (std::exchange(sent, true)) return;
    EXPECT_TRUE(kw::ui::TInputHold::Holds(form_->FaxFiles));
    Send(c.input);
    EXPECT_TRUE(form_->isVisible()) << "the window stays while the run goes on";
  };
  if (c.during == TDuring::Unpack) {
    // Started before Click(), so it fires when unpacking first lets events in.
    QTimer::singleShot(0, form_.get(), send);
    Click(0);
  } else {
    // The fax is loaded before the callback is set, so the input falls into the print and not into
    // the unpacking.
    Click(0);
    form_->FaxPrinter->OnNextPage = [&](TFxFaxPrinter*, int, int) { send(); };
    form_->BtnPrintClick();
  }
  // Fails if the run never gave the input a chance, in which case the checks below would prove
  // nothing.
  ASSERT_TRUE(sent);
  // Input still in the queue is delivered now, so a click or key that was merely late would show
  // as a change below.
  kw::test::DeliverQueuedInput();
  EXPECT_FALSE(kw::ui::TInputHold::Holds(form_->FaxFiles));
  EXPECT_TRUE(QFile::exists(a));
  EXPECT_TRUE(QFile::exists(b));
  EXPECT_EQ(Names(), (QStringList{"a.KFX", "b.KFX"}));
  EXPECT_EQ(form_->FaxFiles->currentItem()->text(0), "a.KFX");
  EXPECT_EQ(form_->FaxViewer->FileName(), a);
  EXPECT_EQ(Status(), "  Viewing page 1 of 2 in " + a);
  EXPECT_EQ(script_.Messages(), QStringList{});
  if (c.during == TDuring::Print) {
    // A print that is not closed has to finish whole, with both pages of a.KFX, whatever else was
    // typed or clicked.
    if (c.input == TInput::Close) EXPECT_FALSE(QFile::exists(pdf)) << "the close dropped the job";
    else EXPECT_TRUE(kw::test::RunProgram("pdfinfo", {pdf}).out.contains("Pages:           2"));
  }
  // Gives a close that was put off during the run its turn before visibility is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->isVisible(), c.input != TInput::Close) << "a close is carried out after the run";
}

// Both kinds of run are paired with each of the four inputs, which makes eight cases.
INSTANTIATE_TEST_SUITE_P(
    Runs, ViewFaxFormInputTest,
    ::testing::Values(TInputCase{"UnpackClickOther", TDuring::Unpack, TInput::ClickOther},
                      TInputCase{"UnpackDelete", TDuring::Unpack, TInput::Delete},
                      TInputCase{"UnpackEscape", TDuring::Unpack, TInput::Escape},
                      TInputCase{"UnpackClose", TDuring::Unpack, TInput::Close},
                      TInputCase{"PrintClickOther", TDuring::Print, TInput::ClickOther},
                      TInputCase{"PrintDelete", TDuring::Print, TInput::Delete},
                      TInputCase{"PrintEscape", TDuring::Print, TInput::Escape},
                      TInputCase{"PrintClose", TDuring::Print, TInput::Close}),
    [](const ::testing::TestParamInfo<TInputCase>& info) { return std::string(info.param.name); });

}  // namespace
