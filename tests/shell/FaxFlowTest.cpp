// Faxing from the main window: the Words tab's "Fax this document" through the simulated fax line,
// a fax received from it, the fax logs and the fax viewing window.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include "controls/ExtPage.h"
#include "fax/ui/DataModFax.h"
#include "fax/ui/SendSelectFrm.h"
#include "fax/ui/ViewFaxFrm.h"
#include "fax/viewer/FaxViewer.h"
#include "pim/ReferenceTab.h"
#include "platform/core/MainThread.h"
#include "platform/ui/InputHold.h"
#include "shell/DataModTray.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/faxline/FaxLineSupport.h"
#include "tests/shell/SuiteFixture.h"
#include "tests/support/PtyComPort.h"
#include "utilities/UtilitiesTab.h"
#include "words/kwRich.h"
#include "zip/ui/ZipCommentFrm.h"

using kw::fax::test::DecodeG3;
using kw::fax::test::FirstDifference;
using kw::fax::test::ParsePbm;
using kw::fax::test::ReadKfx;
using kw::fax::test::TRaster;

namespace {

class FaxFlowTest : public SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    kw::test::UsePrivateLockDir();
  }
  void TearDown() override {
    SuiteTest::TearDown();
    qunsetenv("KW_COM1");
    qunsetenv("KW_PRINT_TO_PDF");
  }
  void Seed(const QString& values) {
    const auto result = kw::test::RunProgram(
        "sqlite3", {app_ + "Data/kwoffice.db",
                    "INSERT INTO contacts (RecordNumber, LastName, FirstName, CompanyName, FaxNumber) VALUES " + values});
    ASSERT_EQ(result.exitCode, 0) << result.err.constData();
  }
  void StartOnCom1() {
    Start();
    SetupForm->SetupComboBoxComPort->setCurrentIndex(0);
    SetupForm->EditFaxSender->setText("Kw Tester");
    SetupForm->EditFaxNumber->setText("KW STATION");
  }
  kw::fax::TDataModFax& Fax() { return *DataMod->Fax; }
  // The picker's OK on its first contact; the number handed to the send-fax component.
  void PickFirstContact() {
    script_->OnModal([](QDialog& d) {
      auto* picker = dynamic_cast<kw::fax::TFxSendSelectForm*>(&d);
      if (!picker) return int(kw::ui::mrCancel);
      picker->MlSendSelectBtnOK->click();
      return d.result();
    });
  }
  // Waits until the fax has finished and its result was shown.
  QString WaitResult(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      kw::core::ProcessMessages();
      if (!Fax().ComPort.Opened() && !script_->Messages().isEmpty()) return script_->Messages().last();
      QThread::msleep(5);
    }
    return QStringLiteral("(no result)");
  }
  // The fax file name prompt: OK with `name`, or Cancel.
  void AnswerName(std::optional<QString> name) {
    script_->OnModal([name](QDialog& d) {
      if (d.objectName() != "PasswordInputForm") return int(kw::ui::mrCancel);
      if (!name) return int(kw::ui::mrCancel);
      d.findChild<QLineEdit*>("Edit")->setText(*name);
      return int(kw::ui::mrOk);
    });
  }
  QToolButton* FaxButton() { return MnForm->findChild<QToolButton*>("BtnFax"); }
  // The suite on COM1 with one fax contact and a letter long enough to convert for a while.
  void StartWithALongLetter() {
    Seed("(2, 'Faxer', 'Bob', 'Bits', '777')");
    StartOnCom1();
    QString letter;
    for (int i = 0; i < 330; ++i) letter += QStringLiteral("Line %1 of a long letter\n").arg(i);
    MnForm->Words->RichEdit->setPlainText(letter);
  }
  // Runs the main thread's events until `done`; false when it did not come within `ms`.
  static bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
      kw::core::ProcessMessages();
      QThread::msleep(5);
    }
    return done();
  }
  // Whether the status window is up with a Cancel the user can press.
  bool CancelOffered() {
    auto* window = Fax().FaxStat.Display();
    auto* cancel = window ? window->findChild<QPushButton*>("fsCancel") : nullptr;
    return window && window->isVisible() && cancel && cancel->isVisible() && cancel->isEnabled();
  }
};

// A modem port where no modem answers: a pseudo-terminal that nobody reads.
using TSilentModem = kw::test::TPtyComPort;

TEST_F(FaxFlowTest, FaxThisDocumentSendsItThroughTheLineAndTheViewerShowsIt) {
  Seed("(1, 'Nofax', 'Ann', 'Acme', ''), (2, 'Faxer', 'Bob', 'Bits', '+1 (555) 12-12')");
  QTemporaryDir line_dir;
  const QString tiff = line_dir.filePath("received.tif");
  kw::test::TFaxLine line({"terminal", "receive", tiff, "--ident", "RECEIVER"});
  StartOnCom1();
  MnForm->Words->RichEdit->setPlainText("Dear Bob,\nthis letter comes by fax.\n\nKind regards");
  ASSERT_TRUE(FaxButton()->isEnabled());
  PickFirstContact();
  FaxButton()->click();
  EXPECT_EQ(Fax().SendFax.PhoneNumber, "+15551212") << "only dial characters reach the modem";
  EXPECT_EQ(DataMod->CbContTbl.Filter(), "FaxNumber > 0");
  EXPECT_FALSE(DataMod->CbContTbl.Filtered());
  EXPECT_EQ(DataMod->CbContTbl.IndexName(), "lastname.idx");
  EXPECT_FALSE(QFile::exists(app_ + "ASndFile.txt"));
  EXPECT_EQ(MnForm->RichEditLoad->PlainText(), false);
  EXPECT_EQ(WaitResult(240000), "OK");
  EXPECT_FALSE(Fax().ComPort.Opened());
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Log().join("; ").toStdString();

  // The far terminal's page is the converter's image of the document below the header line.
  const QList<QByteArray> result = line.WaitResult(20000).split(' ');
  ASSERT_GE(result.size(), 3);
  EXPECT_EQ(result[1], "0");
  EXPECT_EQ(result[2], "1");
  const QString kfx = app_ + "Fax-Sent/[Untitled].KFX";
  const auto sent = ReadKfx(kfx);
  ASSERT_EQ(sent.pages.size(), 1);
  const TRaster expected = DecodeG3(sent.pages[0].Joined(), 1728);
  const TRaster received = ParsePbm(kw::test::RunProgram("tifftopnm", {tiff}).out, 1728);
  ASSERT_GT(received.height, expected.height);
  TRaster bottom(1728, expected.height);
  const size_t rowBytes = 1728 / 8;
  std::copy(received.bits.end() - bottom.bits.size(), received.bits.end(), bottom.bits.begin());
  EXPECT_EQ(FirstDifference(expected, bottom), "");
  // The text starts two blank lines down: nothing black in its first 2 x 16 rows after the margin.
  int early = 0;
  for (size_t i = 0; i < rowBytes * (5 + 32); ++i) early += expected.bits[i] != 0;
  EXPECT_EQ(early, 0);
  int text = 0;
  for (uint8_t byte : expected.bits) text += byte != 0;
  EXPECT_GT(text, 100);

  const QString log = QString::fromUtf8(kw::test::ReadFile(app_ + "Fax-Sent/KwFaxSnd.LOG"));
  EXPECT_TRUE(log.startsWith("Transmit " + kfx + " to +15551212 started at ")) << log.toStdString();
  EXPECT_TRUE(log.contains("finished OK")) << log.toStdString();

  // The sent log in the comment dialog, read-only.
  QString caption, shown;
  bool readOnly = false, cancelShown = true;
  script_->OnModal([&](QDialog& d) {
    auto& form = dynamic_cast<kw::zip::TZipCommentForm&>(d);
    caption = form.windowTitle();
    shown = form.CommentMemo->toPlainText();
    readOnly = form.CommentMemo->isReadOnly();
    cancelShown = form.BtnCancel->isVisibleTo(&form);
    return int(kw::ui::mrOk);
  });
  MnForm->Reference->BtnSentFaxLog->click();
  EXPECT_EQ(caption, "View Sent Fax Log");
  EXPECT_TRUE(shown.contains("finished OK"));
  EXPECT_TRUE(readOnly);
  EXPECT_FALSE(cancelShown);

  // The viewing window lists it, shows, zooms, turns and prints it.
  const QString pdf = line_dir.filePath("fax.pdf");
  qputenv("KW_PRINT_TO_PDF", pdf.toUtf8());
  QStringList listed;
  QString status;
  QSize zoomed, turned, page;
  script_->OnModal([&](QDialog& d) {
    auto& form = dynamic_cast<kw::fax::TViewFaxForm&>(d);
    for (int i = 0; i < form.FaxFiles->topLevelItemCount(); ++i) listed << form.FaxFiles->topLevelItem(i)->text(0);
    form.FaxFiles->setCurrentItem(form.FaxFiles->topLevelItem(0));
    form.FaxFilesClick();
    status = form.PnlStatus->text();
    page = form.FaxViewer->GetPageRect().size();
    form.Rb50->click();
    zoomed = form.FaxViewer->ImageSize();
    form.Rb90->click();
    turned = form.FaxViewer->GetPageRect().size();
    form.BtnPrint->click();
    return int(kw::ui::mrOk);
  });
  MnForm->Reference->BtnViewSentFaxes->click();
  EXPECT_EQ(listed, QStringList{"[Untitled].KFX"});
  EXPECT_EQ(status, "  Viewing page 1 of 1 in " + kfx);
  EXPECT_EQ(zoomed, QSize(page.width() / 2, page.height() / 2));
  EXPECT_EQ(turned, page.transposed());
  EXPECT_TRUE(kw::test::RunProgram("pdfinfo", {pdf}).out.contains("Pages:           1"));

  // The same document again: its name is taken; a name with a folder, a hidden one and one longer
  // than the file system takes are refused, each with its reason; Cancel ends it.
  PickFirstContact();
  AnswerName(QStringLiteral("../outside"));
  AnswerName(QStringLiteral(".hidden"));
  AnswerName(QString(240, QChar(0x00E4)));
  AnswerName(std::nullopt);
  const int before = script_->Messages().size();
  FaxButton()->click();
  const QStringList messages = script_->Messages().mid(before);
  ASSERT_EQ(messages.size(), 4) << messages.join("; ").toStdString();
  EXPECT_EQ(messages[0],
            "A file by this name already exists in the Fax-Sent folder.\r\nPlease choose another name for this fax file");
  EXPECT_TRUE(messages[1].startsWith("A fax file name is a name only")) << messages[1].toStdString();
  EXPECT_TRUE(messages[2].startsWith("A fax file name cannot start with a dot")) << messages[2].toStdString();
  EXPECT_TRUE(messages[3].startsWith("This fax file name is too long")) << messages[3].toStdString();
  EXPECT_EQ(QDir(app_ + "Fax-Sent").entryList({"*.KFX"}, QDir::Files), QStringList{"[Untitled].KFX"});
  EXPECT_FALSE(QFile::exists(app_ + "outside.KFX"));
  EXPECT_FALSE(Fax().ComPort.Opened());
  EXPECT_FALSE(QFile::exists(app_ + "ASndFile.txt"));
}

TEST_F(FaxFlowTest, AFaxFromTheLineArrivesInFaxRecvAndItsLog) {
  kw::test::TFaxLine line({"terminal", "send", kw::test::WhitePageTiff(), "--ident", "CALLER"});
  StartOnCom1();
  auto* button = MnForm->Utilities->BtnRecvFax;
  ASSERT_TRUE(button->isEnabled());
  EXPECT_EQ(button->text(), "Receive a Fax");
  button->click();
  EXPECT_TRUE(Fax().ComPort.Opened());
  // The fax button meanwhile starts nothing.
  FaxButton()->click();
  EXPECT_TRUE(script_->Messages().isEmpty());
  EXPECT_EQ(WaitResult(240000), "OK");
  const QStringList faxes = QDir(app_ + "Fax-Recv").entryList({"*.KFX"}, QDir::Files);
  ASSERT_EQ(faxes.size(), 1);
  EXPECT_EQ(ReadKfx(app_ + "Fax-Recv/" + faxes[0]).pages.size(), 1);
  const QString log = QString::fromUtf8(kw::test::ReadFile(app_ + "Fax-Recv/KwFaxRcv.LOG"));
  // A Class 1 remote ID keeps its filler blanks.
  EXPECT_TRUE(QRegularExpression("^Receive " + QRegularExpression::escape(app_ + "Fax-Recv/" + faxes[0]) +
                                 " from +CALLER started at ")
                  .match(log)
                  .hasMatch())
      << log.toStdString();
  EXPECT_TRUE(log.contains("Receive finished OK"));

  QStringList listed;
  script_->OnModal([&](QDialog& d) {
    auto& form = dynamic_cast<kw::fax::TViewFaxForm&>(d);
    for (int i = 0; i < form.FaxFiles->topLevelItemCount(); ++i) listed << form.FaxFiles->topLevelItem(i)->text(0);
    return int(kw::ui::mrOk);
  });
  DataMod->Tray->ViewReceivedFaxes1->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(listed, faxes);
}

// A received log that cannot be written (a folder in its place): the fax comes in all the same,
// and the user is told once, with the log's name, not for each of its entries.
TEST_F(FaxFlowTest, AReceivedLogThatCannotBeWrittenIsSaidOnce) {
  kw::test::TFaxLine line({"terminal", "send", kw::test::WhitePageTiff(), "--ident", "CALLER"});
  const QString log = app_ + "Fax-Recv/KwFaxRcv.LOG";
  ASSERT_TRUE(QDir().mkpath(log));
  StartOnCom1();
  MnForm->Utilities->BtnRecvFax->click();
  ASSERT_TRUE(WaitFor([&] { return script_->Messages().contains("OK"); }, 240000))
      << script_->Messages().join("; ").toStdString();
  EXPECT_EQ(QDir(app_ + "Fax-Recv").entryList({"*.KFX"}, QDir::Files).size(), 1);
  const QStringList denied = script_->Messages().filter("File access denied");
  ASSERT_EQ(denied.size(), 1) << script_->Messages().join("; ").toStdString();
  EXPECT_TRUE(denied[0].contains(log)) << denied[0].toStdString();
}

// Faxes that fail before their file is made (every name taken) write no start entry: each of them
// still tells once of a received log that cannot be written.
TEST_F(FaxFlowTest, EachFaxThatFailsBeforeItsFileTellsOfTheLogItCannotWrite) {
  const QString log = app_ + "Fax-Recv/KwFaxRcv.LOG";
  ASSERT_TRUE(QDir().mkpath(log));
  for (int n = 1; n <= 9999; ++n) {
    QFile taken(app_ + QStringLiteral("Fax-Recv/FAX%1.KFX").arg(n, 4, 10, QLatin1Char('0')));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  }
  StartOnCom1();
  for (int fax = 1; fax <= 2; ++fax) {
    SCOPED_TRACE(fax);
    kw::test::TFaxLine line({"terminal", "send", kw::test::WhitePageTiff(), "--ident", "CALLER"});
    const qsizetype before = script_->Messages().size();
    MnForm->Utilities->BtnRecvFax->click();
    ASSERT_TRUE(WaitFor([&] { return !Fax().ComPort.Opened() && script_->Messages().size() > before; }, 240000))
        << script_->Messages().join("; ").toStdString();
    const QStringList denied = script_->Messages().mid(before).filter("File access denied");
    ASSERT_EQ(denied.size(), 1) << script_->Messages().mid(before).join("; ").toStdString();
    EXPECT_TRUE(denied[0].contains(log)) << denied[0].toStdString();
  }
  EXPECT_EQ(QDir(app_ + "Fax-Recv").entryList({"*.KFX"}, QDir::Files).size(), 9999);
}

// The sent log viewed while a fax comes in leaves the fax's entries in the received log.
TEST_F(FaxFlowTest, ViewingTheOtherLogDuringAFaxKeepsItsEntriesInItsOwnLog) {
  kw::test::TFaxLine line({"terminal", "send", kw::test::WhitePageTiff(), "--ident", "CALLER"});
  StartOnCom1();
  MnForm->Utilities->BtnRecvFax->click();
  ASSERT_TRUE(WaitFor([&] { return Fax().RecvFax.StatusCode() == 24; }, 120000)) << Fax().RecvFax.StatusCode();
  QTest::mouseClick(MnForm->Reference->BtnSentFaxLog, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return script_->Messages().contains("OK"); }, 240000)) << script_->Messages().join("; ").toStdString();
  const QString received = QString::fromUtf8(kw::test::ReadFile(app_ + "Fax-Recv/KwFaxRcv.LOG"));
  EXPECT_TRUE(received.contains("Receive finished OK")) << received.toStdString();
  EXPECT_FALSE(QFile::exists(app_ + "Fax-Sent/KwFaxSnd.LOG"));
}

// Exit while "Receive a Fax" waits asks first; yes ends the fax (port closed) and closes the
// program's windows, no keeps both.
TEST_F(FaxFlowTest, ExitDuringAFaxAsksEndsTheFaxAndQuits) {
  kw::test::TFaxLine line({"terminal", "receive", dir_.filePath("unused.tif")});  // nobody calls
  StartOnCom1();
  MnForm->Utilities->BtnRecvFax->click();
  ASSERT_TRUE(WaitFor([&] { return Fax().RecvFax.StatusCode() == 20; }, 60000)) << Fax().RecvFax.StatusCode();
  ASSERT_TRUE(CancelOffered());
  script_->AnswerMessage(kw::ui::mrNo);
  MnForm->MnBtnExitClick();
  EXPECT_TRUE(MnForm->isVisible());
  EXPECT_TRUE(Fax().ComPort.Opened());

  script_->AnswerMessage(kw::ui::mrYes);
  MnForm->MnBtnExitClick();
  ASSERT_TRUE(WaitFor([&] { return !MnForm->isVisible(); }, 60000));
  EXPECT_FALSE(Fax().ComPort.Opened());
  for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
  const QStringList messages = script_->Messages();
  ASSERT_EQ(messages.size(), 2) << messages.join("; ").toStdString();
  EXPECT_EQ(messages[0], "A fax is being sent or received.\r\nEnd the fax and exit?");
  EXPECT_EQ(messages[1], messages[0]) << "no result box on the way out";
}

// Exit while a page goes out or comes in, with the program's own boxes clicked as a user does: the
// fax ends while "End the fax and exit?" is open and its result comes up over it; OK there, then
// Yes, and the program ends. Answered before the fax has ended, Yes ends the fax and the program.
struct TExitCase {
  const char* name;
  bool send;
  bool faxEndsFirst;
};

class FaxExitTest : public FaxFlowTest, public ::testing::WithParamInterface<TExitCase> {};

TEST_P(FaxExitTest, ExitEndsTheProgramWhicheverComesFirst) {
  const TExitCase& c = GetParam();
  QTemporaryDir lineDir;
  kw::test::TFaxLine line(c.send ? QStringList{"terminal", "receive", lineDir.filePath("in.tif")}
                                 : QStringList{"terminal", "send", kw::test::WhitePageTiff(), "--ident", "CALLER"});
  Seed("(2, 'Faxer', 'Bob', 'Bits', '777')");
  StartOnCom1();
  MnForm->Words->RichEdit->setPlainText("A letter to fax");
  if (c.send) {
    PickFirstContact();
    FaxButton()->click();
  } else {
    MnForm->Utilities->BtnRecvFax->click();
  }
  kw::fax::TFxAbstractFax& fax = c.send ? static_cast<kw::fax::TFxAbstractFax&>(Fax().SendFax) : Fax().RecvFax;
  const int pageData = c.send ? 4 : 24;
  ASSERT_TRUE(WaitFor([&] { return fax.StatusCode() == pageData; }, 120000)) << fax.StatusCode();
  script_.reset();  // the real boxes from here on

  const QString question = "End the fax and exit?";
  QStringList seen;  // the boxes in the order they came up
  QTimer user;
  user.setInterval(5);
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || (!seen.isEmpty() && seen.last() == box->text() && !box->text().contains(question)))
      return;
    const bool asks = box->text().contains(question);
    if (seen.isEmpty() || seen.last() != box->text()) seen << box->text();
    if (!asks) return QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    // The question stays open until the fax is over and its result was read, or is answered at once.
    if (c.faxEndsFirst && seen.size() < 3) return;
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
  });
  user.start();
  MnForm->MnBtnExitClick();
  ASSERT_TRUE(WaitFor([&] { return !MnForm->isVisible(); }, 120000)) << seen.join(" | ").toStdString();
  user.stop();
  EXPECT_FALSE(Fax().ComPort.Opened());
  ASSERT_GE(seen.size(), 1);
  EXPECT_TRUE(seen[0].contains(question));
  if (c.faxEndsFirst) {
    EXPECT_EQ(seen, (QStringList{seen[0], "OK", seen[0]}));
  } else {
    EXPECT_EQ(seen, QStringList{seen[0]}) << "no result box on the way out";
  }
  for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Orders, FaxExitTest,
                         ::testing::Values(TExitCase{"SendEndsFirst", true, true}, TExitCase{"ReceiveEndsFirst", false, true},
                                           TExitCase{"SendAnsweredFirst", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The status window belongs to the main window, so that a click in the document leaves it (and its
// Cancel) above the main window while "Receive a Fax" waits.
TEST_F(FaxFlowTest, StatusWindowStaysAboveTheMainWindow) {
  kw::test::TFaxLine line({"terminal", "receive", dir_.filePath("unused.tif")});  // nobody calls
  StartOnCom1();
  MnForm->MnPageControl->SetActivePage(MnForm->Utilities->Sheet());
  QTest::mouseClick(MnForm->Utilities->BtnRecvFax, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Fax().RecvFax.StatusCode() == 20; }, 60000)) << Fax().RecvFax.StatusCode();
  QWidget* status = Fax().FaxStat.Display();
  ASSERT_TRUE(status && status->isVisible());
  MnForm->MnPageControl->SetActivePage(MnForm->WpTabSheet);
  QTest::mouseClick(MnForm->Words->RichEdit->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  kw::core::ProcessMessages();
  EXPECT_TRUE(CancelOffered());
  ASSERT_NE(status->windowHandle(), nullptr);
  EXPECT_EQ(status->windowHandle()->transientParent(), MnForm->windowHandle());
  Fax().RecvFax.AbortFax();
  EXPECT_EQ(WaitResult(60000), "Cancel requested");
}

// Exit while a fax runs asks about changed documents first: a Cancel there keeps the fax running
// and asks nothing more; the next exit asks once each and quits when the fax has ended.
TEST_F(FaxFlowTest, ExitAsksAboutDocumentsBeforeEndingTheFax) {
  kw::test::TFaxLine line({"terminal", "receive", dir_.filePath("unused.tif")});  // nobody calls
  StartOnCom1();
  MnForm->Words->RichEdit->setPlainText("Unsaved letter");
  MnForm->Words->RichEdit->SetModified(true);
  MnForm->Utilities->BtnRecvFax->click();
  ASSERT_TRUE(WaitFor([&] { return Fax().RecvFax.StatusCode() == 20; }, 60000)) << Fax().RecvFax.StatusCode();
  script_->AnswerMessage(kw::ui::mrCancel);
  MnForm->MnBtnExitClick();
  kw::core::ProcessMessages();
  EXPECT_TRUE(MnForm->isVisible());
  EXPECT_TRUE(Fax().ComPort.Opened());
  EXPECT_EQ(Fax().RecvFax.StatusCode(), 20) << "the fax still waits for a call";
  const QString documentQuestion = "[Untitled] has been changed.\r\nDo you want to save the changes?";
  EXPECT_EQ(script_->Messages(), QStringList{documentQuestion});

  script_->AnswerMessage(kw::ui::mrNo);   // drop the changes
  script_->AnswerMessage(kw::ui::mrYes);  // end the fax
  MnForm->MnBtnExitClick();
  ASSERT_TRUE(WaitFor([&] { return !MnForm->isVisible(); }, 60000));
  EXPECT_FALSE(Fax().ComPort.Opened());
  EXPECT_EQ(script_->Messages(),
            (QStringList{documentQuestion, documentQuestion, "A fax is being sent or received.\r\nEnd the fax and exit?"}));
}

// Cancel while the modem is still being prepared: one message, the cancel, and the send logged.
TEST_F(FaxFlowTest, CancelWhileTheModemIsPreparedIsOneCancelAndIsLogged) {
  TSilentModem modem;
  ASSERT_TRUE(modem.Ready());
  Seed("(2, 'Faxer', 'Bob', 'Bits', '555')");
  StartOnCom1();
  MnForm->Words->RichEdit->setPlainText("Dear Bob");
  bool offered = false;
  Fax().SendFax.OnFaxStatus = [&](kw::fax::TFxAbstractFax*, bool first, bool) {
    if (!first) return;
    offered = CancelOffered();
    // The preparation lets events in: the document takes no keys, the status window's Cancel a click.
    QTest::keyClicks(MnForm->Words->RichEdit, "Q");
    QTest::mouseClick(Fax().FaxStat.Display()->findChild<QPushButton*>("fsCancel"), Qt::LeftButton);
  };
  PickFirstContact();
  FaxButton()->click();
  EXPECT_TRUE(offered);
  EXPECT_EQ(MnForm->Words->RichEdit->toPlainText(), "Dear Bob");
  EXPECT_EQ(WaitResult(60000), "Cancel requested");
  kw::core::ProcessMessages();
  EXPECT_EQ(script_->Messages(), QStringList{"Cancel requested"});

  QString shown;
  script_->OnModal([&](QDialog& d) {
    shown = dynamic_cast<kw::zip::TZipCommentForm&>(d).CommentMemo->toPlainText();
    return int(kw::ui::mrOk);
  });
  MnForm->Reference->BtnSentFaxLog->click();
  EXPECT_TRUE(shown.startsWith("Transmit " + app_ + "Fax-Sent/[Untitled].KFX to 555 started at ")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Transmit failed at ")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("(Cancel requested)")) << shown.toStdString();
}

// Text that no fax font can draw is named before the fax goes; Czech letters are drawn, no word.
TEST_F(FaxFlowTest, CharactersWithoutAGlyphAreNamedBeforeTheFaxIsSent) {
  TSilentModem modem;
  ASSERT_TRUE(modem.Ready());
  Seed("(2, 'Faxer', 'Bob', 'Bits', '555')");
  StartOnCom1();
  MnForm->Words->RichEdit->setPlainText(QString::fromUtf8("P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD \xE4\xB8\xAD"));
  QStringList before;
  Fax().SendFax.OnFaxStatus = [&](kw::fax::TFxAbstractFax*, bool first, bool) {
    if (!first) return;
    before = script_->Messages();
    Fax().FaxStat.Display()->findChild<QPushButton*>("fsCancel")->click();
  };
  PickFirstContact();
  FaxButton()->click();
  const QString named = QString::fromUtf8("These characters cannot be faxed and are sent as \"?\":\r\n\xE4\xB8\xAD");
  EXPECT_EQ(before, QStringList{named});
  ASSERT_TRUE(WaitFor([&] { return !Fax().ComPort.Opened() && script_->Messages().size() == 2; }, 60000));
  EXPECT_EQ(script_->Messages(), (QStringList{named, "Cancel requested"}));
}

// "Receive a Fax" without a modem: the status window with its Cancel while the modem is sought,
// then one message that names the port.
TEST_F(FaxFlowTest, ReceivingWithoutAModemSaysSoOnceNamingThePort) {
  TSilentModem modem;
  ASSERT_TRUE(modem.Ready());
  StartOnCom1();
  bool offered = false;
  Fax().RecvFax.OnFaxStatus = [&](kw::fax::TFxAbstractFax*, bool first, bool) {
    if (first) offered = CancelOffered();
  };
  MnForm->Utilities->BtnRecvFax->click();
  EXPECT_TRUE(offered);
  EXPECT_EQ(WaitResult(60000), "Fax error: No modem answers on " + modem.Path());
  kw::core::ProcessMessages();
  EXPECT_EQ(script_->Messages().size(), 1) << script_->Messages().join("; ").toStdString();
  EXPECT_FALSE(Fax().FaxStat.Display()->isVisible());
}

// Esc hides the status window while the fax goes on: the fax buttons bring it back with its Cancel.
// Escape while the modem is prepared and the other windows take no input: the status window, which
// holds the only Cancel, stays up; a Fax button shows the same window.
TEST_F(FaxFlowTest, EscapeWhileTheOtherWindowsAreHeldKeepsTheStatusWindowAndItsCancel) {
  TSilentModem modem;
  ASSERT_TRUE(modem.Ready());
  StartOnCom1();
  bool kept = false, shown = false;
  Fax().RecvFax.OnFaxStatus = [&](kw::fax::TFxAbstractFax*, bool first, bool) {
    if (!first) return;
    QTest::keyClick(Fax().FaxStat.Display(), Qt::Key_Escape);
    kept = CancelOffered();
    MnForm->Utilities->BtnRecvFax->click();
    shown = CancelOffered();
  };
  MnForm->Utilities->BtnRecvFax->click();
  EXPECT_TRUE(kept);
  EXPECT_TRUE(shown);
  EXPECT_EQ(WaitResult(60000), "Fax error: No modem answers on " + modem.Path());
}

// Another program takes the modem while the recipient is picked: the fax does not start, and the
// user reads why in the words of the busy check.
TEST_F(FaxFlowTest, APortTakenAfterTheCheckIsSaidToBeBusy) {
  TSilentModem modem;
  ASSERT_TRUE(modem.Ready());
  Seed("(2, 'Faxer', 'Bob', 'Bits', '555')");
  StartOnCom1();
  MnForm->Words->RichEdit->setPlainText("Dear Bob");
  kw::serial::TFxComPort other;
  other.SetComNumber(1);
  script_->OnModal([&](QDialog& d) {
    auto* picker = dynamic_cast<kw::fax::TFxSendSelectForm*>(&d);
    if (!picker) return int(kw::ui::mrCancel);
    other.Open();
    picker->MlSendSelectBtnOK->click();
    return d.result();
  });
  FaxButton()->click();
  EXPECT_EQ(script_->Messages(), QStringList{"Modem is being used,\r\nor wrong COM port in Setup"});
  EXPECT_FALSE(Fax().ComPort.Opened());
  other.Close();
}

// Digits of any script in a contact's fax number are dialled as digits: none is dropped.
TEST_F(FaxFlowTest, ThePickerDialsTheDigitsOfEveryScript) {
  TSilentModem modem;
  ASSERT_TRUE(modem.Ready());
  Seed(QString::fromUtf8("(2, 'Faxer', 'Bob', 'Bits', '03-\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94 "
                         "\xD9\xA5\xE0\xA5\xAC')"));  // 03-１２３４ ٥६
  StartOnCom1();
  MnForm->Words->RichEdit->setPlainText("Dear Bob");
  PickFirstContact();
  AnswerName(std::nullopt);
  FaxButton()->click();
  EXPECT_EQ(Fax().SendFax.PhoneNumber, "03123456");
  EXPECT_TRUE(script_->Messages().isEmpty()) << script_->Messages().join("; ").toStdString();
}

// A number with more dial characters than a modem takes is refused in the picker, saying why.
TEST_F(FaxFlowTest, ThePickerRefusesANumberTooLongToDial) {
  TSilentModem modem;
  ASSERT_TRUE(modem.Ready());
  Seed("(2, 'Faxer', 'Bob', 'Bits', '(0049) 1234567890 1234567890 1234567890 1234567')");
  StartOnCom1();
  MnForm->Words->RichEdit->setPlainText("Dear Bob");
  Fax().SendFax.PhoneNumber.clear();
  PickFirstContact();
  FaxButton()->click();
  EXPECT_EQ(script_->Messages(),
            QStringList{"The fax number \"(0049) 1234567890 1234567890 1234567890 1234567\" has more than 40 characters "
                        "to dial.\r\nA modem dials 40 at most."});
  EXPECT_TRUE(Fax().SendFax.PhoneNumber.isEmpty());
  EXPECT_FALSE(Fax().ComPort.Opened());
}

// The Fax button during a long conversion brings up the status window of this fax, and its Cancel
// stops the fax: the modem is not used, no fax file stays, the user is told and the attempt logged.
TEST_F(FaxFlowTest, CancelDuringTheConversionStopsTheFax) {
  TSilentModem modem;  // a fax that started would end with "No modem answers"
  StartWithALongLetter();
  QString shownNumber;
  bool offered = false, cancelled = false;
  auto convert = Fax().FaxConv.OnStatus;
  Fax().FaxConv.OnStatus = [&](kw::fax::TFxCustomFaxConverter* f, bool starting, bool ending, int pages, int lines,
                               int bytes, int total, bool& abort) {
    if (!cancelled) {  // the user comes back while the document is converted
      cancelled = true;
      FaxButton()->click();
      offered = CancelOffered();
      shownNumber = Fax().FaxStat.Display()->findChild<QLabel*>("fsPhoneNumber")->text();
      Fax().FaxStat.Display()->findChild<QPushButton*>("fsCancel")->click();
    }
    convert(f, starting, ending, pages, lines, bytes, total, abort);
  };
  PickFirstContact();
  FaxButton()->click();
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(offered);
  EXPECT_EQ(shownNumber, "777");
  EXPECT_EQ(WaitResult(60000), "Cancel requested");
  EXPECT_FALSE(QFile::exists(app_ + "Fax-Sent/[Untitled].KFX"));
  EXPECT_FALSE(Fax().FaxStat.Display()->isVisible());
  const QString log = QString::fromUtf8(kw::test::ReadFile(app_ + "Fax-Sent/KwFaxSnd.LOG"));
  EXPECT_TRUE(log.contains("(Cancel requested)")) << log.toStdString();
}

// The document is converted while events come in: typing into it or clicking Fax again changes
// nothing, the status window's Cancel takes a real click, and a close of the main window cancels
// the fax and exits without asking.
enum class TConvertInput { Type, FaxButton, Close, Escape };
struct TConvertInputCase {
  const char* name;
  TConvertInput input;
};

class FaxFlowInputTest : public FaxFlowTest, public ::testing::WithParamInterface<TConvertInputCase> {};

TEST_P(FaxFlowInputTest, InputWhileTheDocumentIsConvertedChangesNothing) {
  const TConvertInput input = GetParam().input;
  TSilentModem modem;  // a fax that started would end with "No modem answers"
  StartWithALongLetter();
  const QString before = MnForm->Words->RichEdit->toPlainText();
  bool sent = false, held = false;
  auto convert = Fax().FaxConv.OnStatus;
  Fax().FaxConv.OnStatus = [&](kw::fax::TFxCustomFaxConverter* f, bool starting, bool ending, int pages, int lines,
                               int bytes, int total, bool& abort) {
    if (!sent) {
      sent = true;
      held = kw::ui::TInputHold::Holds(MnForm->Words->RichEdit);
      switch (input) {
        case TConvertInput::Type:
          QTest::keyClicks(MnForm->Words->RichEdit, "Q");
          break;
        case TConvertInput::FaxButton:
          QTest::mouseClick(FaxButton(), Qt::LeftButton);
          break;
        case TConvertInput::Close:
          MnForm->close();
          break;
        case TConvertInput::Escape:
          QTest::keyClick(Fax().FaxStat.Display(), Qt::Key_Escape);
          EXPECT_TRUE(CancelOffered()) << "Escape hid the only Cancel";
          break;
      }
      EXPECT_TRUE(MnForm->isVisible());
      if (input != TConvertInput::Close)
        QTest::mouseClick(Fax().FaxStat.Display()->findChild<QPushButton*>("fsCancel"), Qt::LeftButton);
    }
    convert(f, starting, ending, pages, lines, bytes, total, abort);
  };
  PickFirstContact();
  FaxButton()->click();
  ASSERT_TRUE(sent);
  EXPECT_TRUE(held);
  EXPECT_EQ(MnForm->Words->RichEdit->toPlainText(), before);
  if (input == TConvertInput::Close) {
    ASSERT_TRUE(WaitFor([&] { return !MnForm->isVisible(); }, 60000));
    EXPECT_FALSE(Fax().ComPort.Opened());
    kw::core::ProcessMessages();
    EXPECT_FALSE(script_->Messages().contains("A fax is being sent or received.\r\nEnd the fax and exit?"))
        << script_->Messages().join("; ").toStdString();
    EXPECT_FALSE(script_->Messages().contains("Cancel requested")) << "the cancel Exit asked for is no news";
  } else {
    EXPECT_EQ(WaitResult(60000), "Cancel requested");
    EXPECT_EQ(script_->Messages(), QStringList{"Cancel requested"});
    EXPECT_TRUE(MnForm->isVisible());
  }
  EXPECT_FALSE(QFile::exists(app_ + "Fax-Sent/[Untitled].KFX"));
  const QString log = QString::fromUtf8(kw::test::ReadFile(app_ + "Fax-Sent/KwFaxSnd.LOG"));
  EXPECT_TRUE(log.contains("(Cancel requested)")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Inputs, FaxFlowInputTest,
                         ::testing::Values(TConvertInputCase{"Type", TConvertInput::Type},
                                           TConvertInputCase{"FaxButton", TConvertInput::FaxButton},
                                           TConvertInputCase{"Close", TConvertInput::Close},
                                           TConvertInputCase{"Escape", TConvertInput::Escape}),
                         [](const ::testing::TestParamInfo<TConvertInputCase>& info) {
                           return std::string(info.param.name);
                         });

// The fax cannot be made (Fax-Sent is a file): the user reads which file, and no status window
// with a Cancel of nothing is left behind.
TEST_F(FaxFlowTest, AConversionThatFailsNamesTheFileAndLeavesNoStatusWindow) {
  TSilentModem modem;
  ASSERT_TRUE(modem.Ready());
  StartWithALongLetter();
  ASSERT_TRUE(QDir(app_ + "Fax-Sent").removeRecursively());
  kw::test::WriteFile(app_ + "Fax-Sent", "a file, not a folder");
  PickFirstContact();
  FaxButton()->click();
  ASSERT_TRUE(WaitFor([&] { return !script_->Messages().isEmpty(); }, 60000));
  const QString shown = script_->Messages().last();
  EXPECT_TRUE(shown.contains(app_ + "Fax-Sent/[Untitled].KFX")) << shown.toStdString();
  EXPECT_FALSE(Fax().FaxStat.Display() && Fax().FaxStat.Display()->isVisible());
  EXPECT_FALSE(Fax().ComPort.Opened());
}

TEST_F(FaxFlowTest, BusyPortNoFaxContactsAndMissingLogsAreSaid) {
  qputenv("KW_COM1", QByteArray(dir_.path().toUtf8() + "/no-such-port"));
  Seed("(1, 'Nofax', 'Ann', 'Acme', '')");
  StartOnCom1();
  FaxButton()->click();
  MnForm->Utilities->BtnRecvFax->click();
  EXPECT_EQ(script_->Messages(), (QStringList{"Modem is being used,\r\nor wrong COM port in Setup",
                                              "Modem is being used,\r\nor wrong COM port in Setup"}));

  kw::test::TFaxLine line({"terminal", "receive", dir_.filePath("unused.tif")});
  FaxButton()->click();
  EXPECT_EQ(script_->Messages().last(), "No Contacts with a Fax number!");
  EXPECT_FALSE(DataMod->CbContTbl.Filtered());
  EXPECT_FALSE(Fax().ComPort.Opened());

  MnForm->Reference->BtnRecvFaxLog->click();
  EXPECT_EQ(script_->Messages().last(),
            "The fax log has no entries yet\r\n\" " + app_ + "Fax-Recv/KwFaxRcv.LOG \"");
  EXPECT_EQ(Fax().FaxLog.FaxHistoryName, app_ + "Fax-Recv/KwFaxRcv.LOG");
  EXPECT_TRUE(script_->Unexpected().isEmpty()) << script_->Log().join("; ").toStdString();
}

}  // namespace
