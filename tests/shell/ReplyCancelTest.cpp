// A quoting Reply stopped in the real main window: the Words tab made for the reply goes, the user
// is back on the Email tab, and every document, the reply's address and subject are as before.

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "controls/ExtPage.h"
#include "mail/DataModMail.h"
#include "mail/MailStore.h"
#include "mail/ui/EmailTab.h"
#include "tests/shell/SuiteFixture.h"
#include "tests/support/DialogProbes.h"
#include "tests/support/QueuedInput.h"
#include "words/kwRich.h"

namespace {

// The ways to stop the progress window: its button, the Escape key and closing the window itself.
enum class TStop { CancelButton, Escape, CloseBox };

struct ReplyCancelCase {
  const char* name;
  bool documentOpen;  // the Words tab holds a document of the user's; else its one document is empty
  TStop stop;
  // Lets a failing test print the case's name instead of the raw bytes of the struct.
  friend void PrintTo(const ReplyCancelCase& c, std::ostream* os) { *os << c.name; }
};

// Shows the InBox and its first message, read whole: one this large is read off the window's
// thread, and Reply waits for it.
void ShowInBox(TEmailTab& email) {
  // A failed assertion returns only from this helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  const QList<QTreeWidgetItem*> inbox = email.MlTreeView->findItems(QStringLiteral("InBox"), Qt::MatchExactly);
  ASSERT_EQ(inbox.size(), 1);
  // Selecting the item that is already current sends no change signal, so the handler is called
  // directly to load the list anew.
  if (email.MlTreeView->currentItem() == inbox[0]) email.MlTreeViewChange();
  else email.MlTreeView->setCurrentItem(inbox[0]);
  while (email.MessageReading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

class ReplyCancelTest : public SuiteTest, public testing::WithParamInterface<ReplyCancelCase> {};

TEST_P(ReplyCancelTest, LeavesTheWindowAsBefore) {
  const ReplyCancelCase& c = GetParam();
  StoreLine(28, QStringLiteral("Yes"));  // quote the message
  Start();
  // Over a megabyte: the quote goes behind a window that takes Cancel.
  QByteArray body;
  // 33 fixed bytes per line plus the digits of its number make 1,508,890 bytes in all.
  for (int i = 0; i < 40000; ++i) body += "Clause " + QByteArray::number(i) + " of the contract stands.\r\n";
  kw::mail::StoreMessage(DataMod->EmailTbl, SetupForm->DBMemoHide(),
                         {QStringLiteral("InBox"), QString(), QStringLiteral("boss@x.test"), QDate(2024, 5, 1),
                          QTime(8, 0), QStringLiteral("Contract")},
                         "From: boss@x.test\r\nSubject: Contract\r\nContent-Type: text/plain\r\n\r\n" + body);
  DataMod->EmailTbl.Refresh();

  TWordsTab& words = *MnForm->Words;
  if (c.documentOpen) {
    words.RichEdit->Lines().Add(QStringLiteral("Notes of mine"));
    // Set by hand so that the checks below can tell whether the mark survives the stopped reply.
    words.RichEdit->SetModified(true);
  }
  // The pointer is kept to prove later that the tab shows this very document and not an equal
  // copy.
  kw::words::TkwRichEdit* const document = words.RichEdit;
  const QFont font = document->Font();
  // Counted after the line was added, so any step the reply leaves behind shows as a difference.
  const int undoSteps = document->document()->availableUndoSteps();
  MnForm->MnPageControl->SetActivePage(MnForm->MlTabSheet);
  TEmailTab& email = *MnForm->Email;
  ASSERT_NO_FATAL_FAILURE(ShowInBox(email));
  // Marker values that a reply to the stored message would replace; finding them unchanged shows
  // they were kept or put back.
  ReplyToAddress() = QStringLiteral("last@x.test");
  ReplySubject() = QStringLiteral("Re:  last");

  int shown = 0;
  {
    // In place before Reply is clicked, and gone at the end of the block, before the checks run.
    const kw::test::TOnShown stop("QDialog", [&](QWidget& window) {
      // Other dialogs may come by; only the reply's progress window is counted and stopped.
      if (window.objectName() != QLatin1String("ReplyProgress")) return;
      ++shown;
      switch (c.stop) {
        // The input is queued, as this runs while the window is only just being shown.
        case TStop::CancelButton: kw::test::QueueClick(window.findChild<QPushButton*>(QStringLiteral("BtnCancel"))); break;
        case TStop::Escape: kw::test::QueueKey(&window, Qt::Key_Escape); break;
        case TStop::CloseBox: kw::test::QueueClose(&window); break;
      }
    });
    kw::test::QueueClick(email.MlBtnReply);
    kw::test::DeliverQueuedInput();
  }
  QCoreApplication::processEvents();

  EXPECT_EQ(shown, 1);
  EXPECT_EQ(MnForm->MnPageControl->ActivePage(), MnForm->MlTabSheet);
  ASSERT_EQ(words.PageControl1->PageCount(), 1);
  EXPECT_EQ(words.RichEdit, document);
  // Text() ends each line with CR LF, so the one line added reads back with it, while the empty
  // document gives an empty string.
  EXPECT_EQ(document->Text(), c.documentOpen ? QStringLiteral("Notes of mine\r\n") : QString());
  EXPECT_EQ(document->Modified(), c.documentOpen);
  // Text that was inserted and then taken out again would look the same but leave undo steps.
  EXPECT_EQ(document->document()->availableUndoSteps(), undoSteps);
  EXPECT_EQ(document->Font(), font);
  EXPECT_EQ(ReplyToAddress(), QStringLiteral("last@x.test"));
  EXPECT_EQ(ReplySubject(), QStringLiteral("Re:  last"));
  EXPECT_EQ(script_->Messages(), QStringList());
  EXPECT_EQ(script_->Unexpected(), QStringList());
}

// All three stops are tried with a document open, and the empty document with Cancel alone.
INSTANTIATE_TEST_SUITE_P(
    Stops, ReplyCancelTest,
    testing::Values(ReplyCancelCase{"NewTabByCancel", true, TStop::CancelButton},
                    ReplyCancelCase{"NewTabByEscape", true, TStop::Escape},
                    ReplyCancelCase{"NewTabByCloseBox", true, TStop::CloseBox},
                    ReplyCancelCase{"EmptyDocumentByCancel", false, TStop::CancelButton}),
    [](const auto& info) { return std::string(info.param.name); });

// Exit while Reply reads a large message file written anew since it was shown: the read stops, no
// reply is made, and the program ends with no window left.
TEST_F(SuiteTest, ExitDuringTheReplysReadEndsTheProgram) {
  StoreLine(28, QStringLiteral("Yes"));
  Start();
  QByteArray body;
  for (int i = 0; i < 40000; ++i) body += "Clause " + QByteArray::number(i) + " of the contract stands.\r\n";
  // The number is kept to find the message's file again below.
  const int number = kw::mail::StoreMessage(DataMod->EmailTbl, SetupForm->DBMemoHide(),
                                            {QStringLiteral("InBox"), QString(), QStringLiteral("boss@x.test"),
                                             QDate(2024, 5, 1), QTime(8, 0), QStringLiteral("Contract")},
                                            "From: boss@x.test\r\nSubject: Contract\r\nContent-Type: text/plain\r\n\r\n" + body);
  DataMod->EmailTbl.Refresh();
  MnForm->MnPageControl->SetActivePage(MnForm->MlTabSheet);
  TEmailTab& email = *MnForm->Email;
  ASSERT_NO_FATAL_FAILURE(ShowInBox(email));
  {
    QFile file(kw::mail::MessageFileName(number));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Another sender and twice the body, about 3 MB, so what was read for display no longer
    // matches the file. The block closes the file, so everything is written before Reply reads it.
    ASSERT_GT(file.write("From: heir@x.test\r\nSubject: Contract\r\nContent-Type: text/plain\r\n\r\n" + body + body), 0);
  }
  ReplySubject() = QStringLiteral("Re:  last");
  const int pages = MnForm->Words->PageControl1->PageCount();
  int shown = 0;
  // Exit is clicked from inside the showing of the read's progress window, so the program is told
  // to end while Reply is still waiting.
  const kw::test::TOnShown exitThen("QDialog", [&](QWidget& window) {
    if (window.objectName() != QLatin1String("MessageReadProgress")) return;
    ++shown;
    QTest::mouseClick(MnForm->MnBtnExit, Qt::LeftButton);
  });
  // Makes the closing of the last window end the event loop.
  QApplication::setQuitOnLastWindowClosed(true);
  // The click waits for the event loop, so Reply starts inside RunUntilEnded and not before it.
  QTimer::singleShot(0, qApp, [&] { QTest::mouseClick(email.MlBtnReply, Qt::LeftButton); });
  // Starts at a value other than 0, so a result that was never set cannot pass for a normal end.
  int result = -1;
  EXPECT_TRUE(RunUntilEnded(result));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(shown, 1);
  // Names and titles are gathered so that a failure tells which window stayed open.
  QStringList left;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) left << window->objectName() + " " + window->windowTitle();
  EXPECT_EQ(left, QStringList());
  EXPECT_EQ(ReplySubject(), QStringLiteral("Re:  last"));
  EXPECT_EQ(MnForm->Words->PageControl1->PageCount(), pages) << "no reply was made";
  EXPECT_EQ(script_->Messages(), QStringList());
  EXPECT_EQ(script_->Unexpected(), QStringList());
}

}  // namespace
