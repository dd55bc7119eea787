// The phone button on the main window, COM1 a pseudo-terminal whose far end is the modem. The
// user's keys, clicks and the window manager's close come through the window system's queue, as
// real ones do: a wait that held them back would keep them until after the dial.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "controls/ExtPage.h"
#include "platform/core/LongAction.h"
#include "platform/serial/ComPort.h"
#include "tests/shell/SuiteFixture.h"
#include "tests/support/PtyComPort.h"
#include "tests/support/QueuedInput.h"

namespace {

// Runs `atQuestion` when the dial asks its question, then answers it as scripted.
class QuestionHook : public kw::ui::TScriptedDialogs {
 public:
  int MessageDlg(const QString& text, kw::ui::TMsgDlgType type, kw::ui::TMsgDlgButtons buttons) override {
    if (atQuestion) std::exchange(atQuestion, {})();
    return TScriptedDialogs::MessageDlg(text, type, buttons);
  }
  std::function<void()> atQuestion;
};

class DialerWindow : public SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    ASSERT_TRUE(modem_.Ready());
    line_ = ::open(QFile::encodeName(modem_.Path()).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line_, 0);
    StoreLine(6, "0");  // COM1
    StoreLine(7, "0");  // tone
    const auto added = kw::test::RunProgram(
        "sqlite3", {app_ + "Data/kwoffice.db",
                    "INSERT INTO contacts (RecordNumber, LastName, PhoneNumber) VALUES (1, 'Ann', '5551234')"});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    script_.reset();
    hook_ = std::make_unique<QuestionHook>();
    Start();
    MnForm->MnPageControl->SetActivePage(MnForm->CbTabSheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MnForm));
  }
  void TearDown() override {
    ::tcflow(line_, TCOON);
    ::close(line_);
    Stop();
    hook_.reset();
    SuiteTest::TearDown();
  }

  // The modem takes nothing more until Resume.
  void StopLine() { ASSERT_EQ(::tcflow(line_, TCOOFF), 0); }
  void ResumeLine() { ::tcflow(line_, TCOON); }

  // What the modem end has read so far.
  QByteArray Received() {
    QByteArray got;
    char buffer[256];
    for (pollfd fd{modem_.Master(), POLLIN, 0}; ::poll(&fd, 1, 50) > 0;) {
      const ssize_t n = ::read(modem_.Master(), buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, n);
    }
    return got;
  }

  static QToolButton* PhoneButton() { return MnForm->CbTabSheet->findChild<QToolButton*>("CbBtnPhone"); }

  static void PortIsFree() {
    kw::serial::TFxComPort again;
    again.SetComNumber(1);
    EXPECT_NO_THROW(again.Open());
  }

  kw::test::TPtyComPort modem_;
  int line_ = -1;
  std::unique_ptr<QuestionHook> hook_;
};

struct CancelCase {
  const char* name;
  std::function<void()> give;
  bool closes;
  friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

class DialerCancel : public DialerWindow, public testing::WithParamInterface<CancelCase> {};

// The modem takes nothing: the user's cancel, given while the dial waits for it, ends the dial at
// once without a word (no "Unable to dial number" after the wait's limit), the port is free, and
// Exit or a close then closes the window.
TEST_P(DialerCancel, EndsTheWaitForTheModemAtOnce) {
  StopLine();
  kw::test::QueueClick(PhoneButton());
  GetParam().give();
  kw::test::DeliverQueuedInput();
  EXPECT_EQ(hook_->Messages(), QStringList());
  EXPECT_FALSE(kw::core::LongActionRunning());
  PortIsFree();
  if (GetParam().closes) EXPECT_TRUE(QTest::qWaitFor([] { return !MnForm->isVisible(); }));
  else EXPECT_TRUE(MnForm->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Given, DialerCancel,
                         testing::Values(CancelCase{"Escape", [] { kw::test::QueueKey(MnForm, Qt::Key_Escape); }, false},
                                         CancelCase{"ExitButton", [] { kw::test::QueueClick(MnForm->MnBtnExit); }, true},
                                         CancelCase{"WindowManagerClose", [] { kw::test::QueueClose(MnForm); }, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A click on the Calendar tab while the modem is slow to take the hang-up is dropped: the tab does
// not change after the dial, and the modem is still hung up.
TEST_F(DialerWindow, AClickDuringTheHangUpIsNeverDeliveredAfter) {
  hook_->AnswerMessage(kw::ui::mrOk);
  hook_->atQuestion = [this] {
    StopLine();
    const QRect tab = MnForm->MnPageControl->GetTabRect(MnForm->ClTabSheet->TabIndex());
    kw::test::QueueClick(MnForm->MnPageControl, tab.center());
    // The modem takes the hang-up once the wait for it runs.
    QTimer::singleShot(0, [this] { ResumeLine(); });
  };
  kw::test::QueueClick(PhoneButton());
  kw::test::DeliverQueuedInput();
  EXPECT_EQ(hook_->Messages(), QStringList{"Pick up phone, wait until number finishes dialing, click OK"});
  EXPECT_EQ(MnForm->MnPageControl->ActivePage(), MnForm->CbTabSheet);
  EXPECT_EQ(Received(), QByteArray("ATDT5551234\r\nATH\r\n"));
  EXPECT_FALSE(kw::core::LongActionRunning());
}

}  // namespace
