/*
 * Exercises the fax status window by linking a TFxFaxStatus to a send or receive component,
 * writing call state straight into the component's Engine() and reading the window's labels back
 * by object name. UpdateDisplay(first, last) carries the state over: a first update fills and
 * shows the window, a last one hides it, and one with both flags false refreshes the text. One
 * test instead runs a real StartReceive() against a pseudo-terminal that stands in for a modem,
 * and the final one checks the time format by itself.
 */
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "fax/status/FxFaxStatus.h"
#include "tests/support/PtyComPort.h"

using namespace kw::fax;

namespace {

// A label that is not found yields "<missing name>", so the comparison fails with the name in its
// output and no null pointer is followed.
QString Text(QWidget* window, const char* name) {
  auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

TEST(FaxStatus, ShownWithTheFirstMessageFilledAndHiddenWithTheLast) {
  TFxSendFax fax;
  TFxFaxStatus status;
  // The link works both ways: the component gets its display, and the display's Fax() then returns
  // the component.
  fax.SetStatusDisplay(&status);
  EXPECT_EQ(status.Fax(), &fax);
  fax.PhoneNumber = "555-1212";
  fax.SetFaxFile("/tmp/a-very-long-letter-name-indeed.KFX");
  fax.CoverFile = "/tmp/cover.txt";
  fax.Engine().call.onCoverPage = true;
  fax.Engine().call.statusCode = 2;
  fax.Engine().modem.connectionSpeed = 14400;
  fax.Engine().modem.fineResolution = true;
  fax.Engine().call.remoteId = "REMOTE";
  status.UpdateDisplay(true, false);
  TStandardFaxDisplay* window = status.Display();
  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Fax Status");
  EXPECT_EQ(Text(window, "fsPhoneNumber"), "555-1212");
  // The folder is dropped and the name is cut after 20 characters, "a-very-long-letter-n", before
  // the dots are added. "cover.txt" is shorter and stays whole.
  EXPECT_EQ(Text(window, "fsFaxFileName"), "a-very-long-letter-n...");
  EXPECT_EQ(Text(window, "fsCoverFileName"), "cover.txt");
  EXPECT_EQ(Text(window, "fsCurrentPage"), "<cover page>");
  EXPECT_EQ(Text(window, "fsConnectBPS"), "14400");
  EXPECT_EQ(Text(window, "fsResolution"), "high");
  EXPECT_EQ(Text(window, "fsRemoteID"), "REMOTE");
  EXPECT_EQ(Text(window, "fsStatusMsg"), "Dialing");
  EXPECT_EQ(Text(window, "fsElapsedTime"), "00:00");

  // The wait is in seconds and is added to the message of status code 3: 42 gives "00:42".
  fax.SetDialRetryWait(42);
  fax.Engine().call.statusCode = 3;
  status.UpdateDisplay(false, false);
  EXPECT_EQ(Text(window, "fsStatusMsg"), "Busy, waiting until redial... 00:42");
  // A code without a message has to empty the label, or the redial text of the previous update
  // would stay on show.
  fax.Engine().call.statusCode = 43;
  status.UpdateDisplay(false, false);
  EXPECT_EQ(Text(window, "fsStatusMsg"), "");
  status.UpdateDisplay(false, true);
  EXPECT_FALSE(window->isVisible());
}

// What the far station, the file system and the user give is shown as it is, never as markup.
TEST(FaxStatus, OutsideTextIsShownAsPlainText) {
  TFxSendFax fax;
  TFxFaxStatus status;
  fax.SetStatusDisplay(&status);
  fax.PhoneNumber = "<b>555</b>";
  fax.SetFaxFile("/tmp/<i>x</i>.KFX");
  fax.CoverFile = "/tmp/<u>c</u>.txt";
  fax.Engine().call.remoteId = "REMOTE";
  status.UpdateDisplay(true, false);
  TStandardFaxDisplay* window = status.Display();
  // Measured while the remote ID is a plain word. The same label rendering an <h1> heading would
  // need more height, which the last size check would catch.
  const QSize plain = window->sizeHint();
  fax.Engine().call.remoteId = "<h1>BIG FAX</h1>";
  status.UpdateDisplay(false, false);
  for (const char* name : {"fsRemoteID", "fsPhoneNumber", "fsFaxFileName", "fsCoverFileName", "fsStatusMsg"}) {
    auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_TRUE(label) << name;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
  }
  EXPECT_EQ(Text(window, "fsRemoteID"), "<h1>BIG FAX</h1>");
  // The emoji takes two UTF-16 units, the 20th and 21st of the name. A plain cut after 20 units
  // would keep half of the pair, so the text has to stop after the 19 letters.
  fax.SetFaxFile(QString(19, u'x') + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail.KFX");
  status.UpdateDisplay(false, false);
  EXPECT_EQ(Text(window, "fsFaxFileName"), QString(19, u'x') + "...") << "a letter is not cut in half";
  EXPECT_LE(window->sizeHint().height(), plain.height());
  status.UpdateDisplay(false, true);
}

TEST(FaxStatus, ReceiverHidesTheMeterAndCancelAborts) {
  TFxReceiveFax fax;
  TFxFaxStatus status;
  fax.SetStatusDisplay(&status);
  fax.Engine().call.statusCode = 20;
  status.UpdateDisplay(true, false);
  TStandardFaxDisplay* window = status.Display();
  EXPECT_EQ(Text(window, "fsLabel19"), "Page progress: N/A");
  EXPECT_FALSE(window->findChild<TFxMeter*>()->isVisible());
  EXPECT_EQ(Text(window, "fsDialAttempt"), "1");
  EXPECT_EQ(Text(window, "fsStatusMsg"), "Waiting for incoming call");
  // Cleared first, so that only the click can have set it.
  fax.Engine().abortRequested = false;
  QTest::mouseClick(window->findChild<QPushButton*>("fsCancel"), Qt::LeftButton);
  EXPECT_TRUE(fax.Engine().abortRequested) << "Cancel reaches the engine";
}

// The window is shared by every call: no elapsed time or redial countdown runs on into the next
// call, whether the window was hidden in between (a send) or kept (a waiting receiver).
TEST(FaxStatus, EveryCallStartsWithFreshTimes) {
  TFxFaxStatus status;  // outlives both components that link it
  TFxSendFax send;
  send.SetStatusDisplay(&status);
  TStandardFaxDisplay* window = status.Display();
  send.Engine().call.statusCode = 40;
  status.UpdateDisplay(true, false);
  ASSERT_EQ(Text(window, "fsElapsedTime"), "00:00") << "timing from the connection on";
  status.UpdateDisplay(false, true);
  send.Engine().call.statusCode = 1;
  status.UpdateDisplay(true, false);
  EXPECT_EQ(Text(window, "fsElapsedTime"), "00:00");

  TFxReceiveFax receive;
  receive.SetStatusDisplay(&status);
  receive.Engine().call.statusCode = 41;
  status.UpdateDisplay(true, false);
  // The receiver goes from code 41 back to waiting without a last update in between, so the time
  // has to be reset by the change of state and not by hiding the window.
  receive.Engine().call.statusCode = 20;
  status.UpdateDisplay(false, false);
  EXPECT_EQ(Text(window, "fsElapsedTime"), "00:00");
  EXPECT_EQ(Text(window, "fsCurrentPage"), "<cover page>") << "page 0, as for a send";
}

// The display's position mode, 3-D look and visibility are the window's, read when it is made and
// passed on when they are set.
TEST(FaxStatus, PositionLookAndVisibilityAreTheWindows) {
  TFxFaxStatus status;
  // The setters are called through the base class, and their effect is then read from the concrete
  // window.
  TFxAbstractFaxStatus& display = status;
  ASSERT_EQ(display.DisplayWindow(), status.Display());
  EXPECT_EQ(display.Position(), poScreenCenter);
  EXPECT_TRUE(display.Ctl3D());
  EXPECT_FALSE(display.Visible());
  display.SetVisible(true);
  EXPECT_TRUE(status.Display()->isVisible());
  const QRect screen = status.Display()->screen()->availableGeometry();
  EXPECT_LE(std::abs(status.Display()->frameGeometry().center().x() - screen.center().x()), 8) << "centred on the screen";
  display.SetVisible(false);
  EXPECT_FALSE(status.Display()->isVisible());
  // The look and the position mode are kept on the widget as Qt dynamic properties, which is where
  // they are read back.
  display.SetCtl3D(false);
  EXPECT_EQ(status.Display()->property("Ctl3D"), false);
  display.SetPosition(poDefault);
  EXPECT_EQ(status.Display()->property("Position"), int(poDefault));
  // With the window gone, DisplayWindow() is null and a setter can only keep the value in the
  // display object itself.
  status.DestroyDisplay();
  EXPECT_EQ(display.DisplayWindow(), nullptr);
  display.SetVisible(true);  // nothing to pass it to
  EXPECT_TRUE(display.Visible());
}

// Notes the first time a window is drawn.
class TFirstPaint : public QObject {
 public:
  std::function<void()> onFirst;
  bool painted = false;
  // The flag is set before the callback runs, so a paint caused by the callback does not call it
  // again. Returning false lets the window handle the event as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) {
      painted = true;
      onFirst();
    }
    return false;
  }
};

// A modem that does not answer: the receiver's window is drawn and takes Cancel while the modem is
// still being reset, before the first command has gone to it.
TEST(FaxStatus, DrawnAndCancelledWhileTheModemIsPrepared) {
  const kw::test::TPtyComPort modem(3);
  ASSERT_TRUE(modem.Ready());
  const int master = modem.Master();
  kw::serial::TFxComPort port;
  // Has to be the number given to the pseudo-terminal above, or the port would not open that one.
  port.SetComNumber(3);
  TFxReceiveFax fax;
  fax.SetComPort(&port);
  fax.SetConstantStatus(true);
  TFxFaxStatus status;
  fax.SetStatusDisplay(&status);
  // Starts as true, so the check at the end also fails if the window is never painted.
  bool commandSent = true;
  TFirstPaint watch;
  watch.onFirst = [&] {
    pollfd fd{master, POLLIN, 0};
    // A timeout of 0 only looks and does not wait: a positive result means that bytes from the
    // port have already arrived at the modem's end.
    commandSent = ::poll(&fd, 1, 0) > 0;
    // The click is left to the event loop, so it does not run inside the paint event. The window
    // as context object drops the timer if the window goes first.
    QTimer::singleShot(0, status.Display(), [&] {
      QTest::mouseClick(status.Display()->findChild<QPushButton*>("fsCancel"), Qt::LeftButton);
    });
  };
  // Has to be in place before StartReceive(), which returns only once the click has cancelled it.
  status.Display()->installEventFilter(&watch);
  EXPECT_EQ(fax.StartReceive(), ecCancelRequested);
  EXPECT_TRUE(watch.painted);
  EXPECT_FALSE(commandSent) << "drawn before the modem was spoken to";
  port.Close();
}

// One format for every time the window shows, before the connection and while it runs.
TEST(FaxStatus, TimesShowAsMinutesAndSeconds) {
  // Minutes are not carried into hours, so 6000 seconds are 100 minutes and the field grows to
  // three digits. 125 is 2 * 60 + 5, and a negative time counts as zero.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "00:00"}, {8, "00:08"}, {42, "00:42"}, {125, "02:05"}, {3599, "59:59"}, {6000, "100:00"}, {-3, "00:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(MinutesSeconds(seconds), text) << seconds;
}

}  // namespace
