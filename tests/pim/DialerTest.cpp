#include "pim/dialerPlus.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/core/LongAction.h"
#include "platform/serial/ComPort.h"
#include "tests/pim/PimFixture.h"
#include "tests/support/PtyComPort.h"
#include "tests/support/QueuedInput.h"

using kw::ui::mrNo;
using kw::ui::mrOk;

namespace {

// The script, and at every question what the modem got so far and whether COM1 could be opened
// a second time.
class ModemProbe : public kw::ui::TScriptedDialogs {
 public:
  explicit ModemProbe(int master) : master_(master) {}
  int MessageDlg(const QString& text, kw::ui::TMsgDlgType type, kw::ui::TMsgDlgButtons buttons) override {
    received << Drain();
    longAction = kw::core::LongActionRunning();
    kw::serial::TFxComPort second;
    second.SetComNumber(1);
    try {
      second.Open();
      secondOpened = true;
    } catch (const kw::serial::EComPortError&) {
    }
    if (duringQuestion) duringQuestion();
    return TScriptedDialogs::MessageDlg(text, type, buttons);
  }
  // What the modem end has read, without waiting: the dialler drained its writes.
  QByteArray Drain() {
    QByteArray got;
    char buffer[256];
    for (pollfd fd{master_, POLLIN, 0}; ::poll(&fd, 1, 50) > 0;) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, n);
    }
    return got;
  }
  QList<QByteArray> received;
  bool secondOpened = false;
  bool longAction = false;  // at the question: no timed action may start in its wait
  std::function<void()> duringQuestion;  // what the user does while a question is open

 private:
  int master_;
};

// COM1 is a pseudo-terminal whose far end the test reads as the modem.
class DialerTest : public PimTest {
 protected:
  void SetUp() override {
    PimTest::SetUp();
    ASSERT_TRUE(modem_.Ready());
    script_.reset();
    probe_ = std::make_unique<ModemProbe>(modem_.Master());
  }
  void TearDown() override {
    probe_.reset();
    PimTest::TearDown();
  }
  kw::test::TPtyComPort modem_;
  std::unique_ptr<ModemProbe> probe_;
};

TEST_F(DialerTest, WritesTheDialCommandThenHangsUpAfterThePromptWithThePortLocked) {
  TDialer dialer;
  dialer.NumberToDial = "555 1234";
  dialer.DialCommand = "ATDT";
  probe_->AnswerMessage(mrOk);
  EXPECT_EQ(dialer.Dial(), "OK");
  ASSERT_EQ(probe_->received.size(), 1);
  EXPECT_EQ(probe_->received[0], QByteArray("ATDT5551234\r\n"));
  EXPECT_FALSE(probe_->secondOpened);
  EXPECT_TRUE(probe_->longAction);
  EXPECT_FALSE(kw::core::LongActionRunning());
  EXPECT_EQ(probe_->Drain(), QByteArray("ATH\r\n"));
  EXPECT_EQ(probe_->Messages(), QStringList{"Pick up phone, wait until number finishes dialing, click OK"});
  kw::serial::TFxComPort again;  // closed and unlocked
  again.SetComNumber(1);
  EXPECT_NO_THROW(again.Open());
}

// The modem takes nothing (its line is stopped): Escape in a window ends the wait for it at once,
// the dial is cancelled without a word, and the port is free again.
TEST_F(DialerTest, EscapeEndsTheWaitForAModemThatTakesNothing) {
  const int line = ::open(QFile::encodeName(modem_.Path()).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(line, 0);
  ASSERT_EQ(::tcflow(line, TCOOFF), 0);
  QWidget window;
  window.show();
  TDialer dialer;
  dialer.NumberToDial = "5551234";
  dialer.DialCommand = "ATDT";
  bool pressed = false;
  QTimer::singleShot(0, &window, [&] {
    pressed = kw::core::LongActionRunning();
    kw::test::QueueKey(&window, Qt::Key_Escape);
  });
  EXPECT_EQ(dialer.Dial(), "");
  ::tcflow(line, TCOON);
  ::close(line);
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(probe_->Messages().isEmpty()) << probe_->Messages().join('\n').toStdString();
  EXPECT_FALSE(kw::core::LongActionRunning());
  kw::serial::TFxComPort again;
  again.SetComNumber(1);
  EXPECT_NO_THROW(again.Open());
}

// Exit while the "pick up" question is open cancels nothing left to cancel: the modem is still
// hung up once the user answers, or it would stay off the hook on the line.
TEST_F(DialerTest, ACloseDuringThePickUpQuestionStillHangsTheModemUp) {
  QWidget window;
  window.show();
  TDialer dialer;
  dialer.NumberToDial = "5551234";
  dialer.DialCommand = "ATDT";
  // The modem is slow to take the hang-up: the line is stopped until the dialler waits for it.
  const int line = ::open(QFile::encodeName(modem_.Path()).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(line, 0);
  probe_->duringQuestion = [&window, line] {
    window.close();
    ::tcflow(line, TCOOFF);
    QTimer::singleShot(0, [line] { ::tcflow(line, TCOON); });
  };
  probe_->AnswerMessage(mrOk);
  EXPECT_EQ(dialer.Dial(), "OK");
  ::tcflow(line, TCOON);
  ::close(line);
  EXPECT_EQ(probe_->Drain(), QByteArray("ATH\r\n"));
}

struct NumberCase {
  const char* name;
  QString number;
  std::optional<QString> sent;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class DialNumbers : public testing::TestWithParam<NumberCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, DialNumbers,
    testing::Values(NumberCase{"BlanksRemoved", " 555 12 34 ", QString("5551234")},
                    NumberCase{"DialCharacters", "+1,,W*70#P9t", QString("+1,,W*70#P9t")},
                    NumberCase{"SemicolonRefused", "5551234;ATZ", std::nullopt},
                    NumberCase{"CarriageReturnRefused", "555\rATH", std::nullopt},
                    NumberCase{"LettersRefused", "555-CALL", std::nullopt},
                    NumberCase{"SeparatorsRemoved", "+1 (555) 555-01.23", QString("+15555550123")},
                    NumberCase{"OnlySeparatorsRefused", "(-)", std::nullopt},
                    NumberCase{"OtherScriptsDigits", QString::fromUtf16(u"\u0665\u0665"), QString("55")},
                    NumberCase{"FullWidthDigits", QString::fromUtf16(u"\uFF10\uFF12\uFF12\uFF11\uFF0F\uFF11"), QString("0221/1")},
                    NumberCase{"SlashPauses", "0221/123456", QString("0221/123456")},
                    NumberCase{"FullWidthSemicolonRefused", QString::fromUtf16(u"555\uFF1BATZ"), std::nullopt},
                    NumberCase{"OnlyBlanksRefused", "   ", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(DialNumbers, Cases) { EXPECT_EQ(DialString(GetParam().number), GetParam().sent); }

TEST_F(DialerTest, UnsafeNumberIsRefusedInTheLanguageAndNothingIsSent) {
  TDialer dialer;
  dialer.NumberToDial = "5551234;S0=1";
  dialer.DialCommand = "ATDT";
  dialer.Language = dlGerman;
  probe_->AnswerMessage(mrOk);
  EXPECT_EQ(dialer.Dial(), "DIALERROR");
  EXPECT_EQ(probe_->Messages().value(0),
            QString::fromUtf8("Kann die angegebene Nummer nicht erreichen\r\n\"5551234;S0=1\""));
  EXPECT_TRUE(probe_->received.value(0).isEmpty());
  EXPECT_TRUE(probe_->Drain().isEmpty());
}

TEST_F(DialerTest, ConfirmationDeclinedAndPortMissingInTheirLanguage) {
  TDialer dialer;
  dialer.NumberToDial = "5551234";
  dialer.DialCommand = "ATDP";
  dialer.Confirm = true;
  dialer.Language = dlGerman;
  probe_->AnswerMessage(mrNo);
  EXPECT_EQ(dialer.Dial(), "");
  EXPECT_EQ(probe_->Messages(), QStringList{QString::fromUtf8("Wollen Sie die Nummer 5551234 wählen ?")});
  EXPECT_TRUE(probe_->Drain().isEmpty());

  dialer.Confirm = false;
  dialer.Language = dlDutch;
  dialer.ComPort = dpCOM2;
  qputenv("KW_COM2", (dir_.path() + "/no-such-modem").toUtf8());
  probe_->AnswerMessage(mrOk);
  EXPECT_EQ(dialer.Dial(), "COMOPENERROR");
  EXPECT_EQ(probe_->Messages().last(), "Kan  COM2 niet openen");
  qunsetenv("KW_COM2");
}

TEST_F(DialerTest, ContactDialUsesTheStoredPortAndPulseDialling) {
  // Settings line 7 = 1: pulse dialling; line 6 = 0: COM1.
  const QString memo = QString::fromUtf8(Sql("SELECT Memo1 FROM refdocs WHERE RecordName = 'SetupRecord'"));
  QStringList lines = memo.split("\r\n");
  ASSERT_GT(lines.size(), 8);
  lines[6] = "0";
  lines[7] = "1";
  kw::test::WriteFile(dir_.path() + "/memo.txt", lines.join("\r\n").toUtf8());
  Sql("UPDATE refdocs SET Memo1 = CAST(readfile('" + dir_.path() + "/memo.txt') AS TEXT) WHERE RecordName = 'SetupRecord';");
  TDialer dialer;
  probe_->AnswerMessage(mrOk);
  DialContact(dialer, "555 9876", 0);
  EXPECT_EQ(dialer.Language, dlDutch);
  ASSERT_EQ(probe_->received.size(), 1);
  EXPECT_EQ(probe_->received[0], QByteArray("ATDP5559876\r\n"));
  EXPECT_EQ(probe_->Messages(), QStringList{"Pak de telefoon op"});

  DialContact(dialer, "", 1);
  EXPECT_EQ(probe_->Messages().last(), "No Phone number for this Contact");
}

}  // namespace
