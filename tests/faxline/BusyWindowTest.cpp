// A receiver whose window is busy at the moments the engine asks it something or reports to it, and
// one whose modem vanishes while it waits for a call: nothing is lost, and every run ends.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "FaxLineSupport.h"
#include "fax/FaxComponents.h"
#include "fax/FaxErrors.h"
#include "fax/FaxStateMachines.h"
#include "platform/core/MainThread.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kw::fax;
using kw::test::TFaxLine;
using kw::test::TRecorder;

namespace {

// The main thread takes no events until `done` holds (at most a minute): a window that is busy.
bool BusyUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 60000) return false;
    QThread::msleep(5);
  }
  return true;
}

std::unique_ptr<TFaxLine> ScriptedClass1(const char* role, const char* at, const char* action) {
  return std::make_unique<TFaxLine>(QStringLiteral("/usr/bin/python3"),
                                    QStringList{kw::test::SourcePath("tests/peers/fax_class1.py"), role, "--at", at, "--do",
                                                action});
}

// A Class 1 receiver on COM1 that keeps its faxes and its log in a folder of its own.
struct TReceiver {
  TReceiver() {
    port.SetComNumber(1);
    fax.SetComPort(&port);
    fax.SetFaxClass(fcClass1);
    fax.SetDestinationDir(dir.path());
    fax.SetOneFax(true);
    fax.SetExitOnError(true);
    log.FaxHistoryName = dir.filePath("fax.log");
    fax.SetFaxLog(&log);
    run.Attach(fax);
  }
  QByteArray LogText() const { return kw::test::ReadFile(log.FaxHistoryName); }

  QTemporaryDir dir;
  kw::serial::TFxComPort port;
  TFxReceiveFax fax;
  TFxFaxLog log;
  TRecorder run;
};

// The window is busy from the accept question until the engine has named and made the file
// itself: the fax comes in whole under the counter scheme's name, and the log names it.
TEST(BusyWindow, TheEngineNamesTheFaxItselfAndTheFaxComesIn) {
  auto line = ScriptedClass1("call", "none", "silence");
  TReceiver rx;
  bool named = false;
  rx.fax.OnFaxAccept = [&](TFxAbstractFax*, bool& accept) {
    named = BusyUntil([&] { return QFile::exists(rx.dir.filePath("FAX0001.KFX")); });
    accept = true;
  };
  ASSERT_EQ(rx.fax.StartReceive(), 0);
  ASSERT_TRUE(rx.run.WaitFinish(120000));
  EXPECT_TRUE(named) << "the engine waited for the window";
  EXPECT_EQ(rx.run.finish, 0) << ErrorMsg(rx.run.finish).toStdString();
  EXPECT_EQ(rx.run.logs, (std::vector<TFaxLogCode>{flcReceiveStart, flcReceiveOK}));
  EXPECT_EQ(kw::fax::test::ReadKfx(rx.dir.filePath("FAX0001.KFX")).pages.size(), 1);
  EXPECT_EQ(QDir(rx.dir.path()).entryList({"*.KFX"}), QStringList{"FAX0001.KFX"}) << "one file, no second name";
  EXPECT_TRUE(rx.LogText().contains("Receive " + rx.dir.filePath("FAX0001.KFX").toUtf8() + " from")) << rx.LogText().constData();
  EXPECT_TRUE(rx.LogText().contains("finished OK")) << rx.LogText().constData();
}

// The window stays busy while the call fails: the log entries and the error wait for it, in order
// and with the figures of their moment, instead of being dropped.
TEST(BusyWindow, LogEntriesAndErrorsWaitForTheWindow) {
  auto line = ScriptedClass1("call", "page", "silence");
  TReceiver rx;
  rx.fax.Engine().modem.replyTimeout = SecsToTicks(3);
  bool waited = false;
  rx.fax.OnFaxAccept = [&](TFxAbstractFax*, bool& accept) {
    // The start entry, the time-out and the failure entry.
    waited = BusyUntil([&] { return rx.fax.Engine().QueuedReports() >= 3; });
    accept = true;
  };
  ASSERT_EQ(rx.fax.StartReceive(), 0);
  ASSERT_TRUE(rx.run.WaitFinish(120000));
  EXPECT_TRUE(waited) << "the reports were not queued";
  EXPECT_EQ(rx.run.finish, ecTimeout);
  EXPECT_EQ(rx.run.errors, std::vector<int>{ecTimeout});
  EXPECT_EQ(rx.run.logs, (std::vector<TFaxLogCode>{flcReceiveStart, flcReceiveFail}));
  const QByteArray text = rx.LogText();
  EXPECT_TRUE(text.startsWith("Receive " + rx.dir.filePath("FAX0001.KFX").toUtf8())) << text.constData();
  EXPECT_TRUE(text.contains("Receive failed at ")) << text.constData();
  EXPECT_TRUE(text.contains("(" + ErrorMsg(ecTimeout).toUtf8() + ")")) << text.constData();
  EXPECT_EQ(rx.fax.Engine().QueuedReports(), 0);
}

// The window is busy from the first status it takes after the start until the caller has ended
// the whole call: the line's dialogue never waits for it, the fax comes in whole, and the reports
// and the finish reach the window afterwards, in their order.
TEST(BusyWindow, AWindowBusyThroughAWholeCallLosesNothing) {
  TFaxLine line({"terminal", "send", kw::test::WhitePageTiff(), "--ident", "CALLER"});
  TReceiver rx;
  bool started = false;
  QByteArray callerResult;
  std::vector<TFaxLogCode> logsWhenFinished;
  rx.fax.OnFaxStatus = [&, record = rx.fax.OnFaxStatus](TFxAbstractFax* cp, bool first, bool last) {
    record(cp, first, last);
    if (started && callerResult.isEmpty()) callerResult = line.WaitResult(240000);  // takes no events
  };
  rx.fax.OnFaxFinish = [&, record = rx.fax.OnFaxFinish](TFxAbstractFax* cp, int code) {
    logsWhenFinished = rx.run.logs;
    record(cp, code);
  };
  ASSERT_EQ(rx.fax.StartReceive(), 0);
  started = true;
  ASSERT_TRUE(rx.run.WaitFinish(240000));
  EXPECT_EQ(callerResult.split(' ').value(1), "0") << callerResult.constData();
  EXPECT_EQ(rx.run.finish, 0) << ErrorMsg(rx.run.finish).toStdString();
  EXPECT_EQ(logsWhenFinished, (std::vector<TFaxLogCode>{flcReceiveStart, flcReceiveOK})) << "the finish came before a log entry";
  EXPECT_EQ(kw::fax::test::ReadKfx(rx.dir.filePath("FAX0001.KFX")).pages.size(), 1);
  EXPECT_TRUE(rx.LogText().contains("Receive finished OK")) << rx.LogText().constData();
}

// A sender on COM1 whose window hands out `count` copies of a one-page fax, one at a time, to a
// receiving terminal; `given` counts the questions.
struct TListSender {
  explicit TListSender(int count, std::function<void()> beforeAnswer = {}) {
    port.SetComNumber(1);
    fax.SetComPort(&port);
    fax.OnFaxNext = [this, count, beforeAnswer](TFxAbstractFax*, QString& phone, QString& faxFile, QString&) {
      if (beforeAnswer) beforeAnswer();
      if (given++ < count) phone = "555-1212", faxFile = kfx;
    };
  }
  QTemporaryDir dir;
  const QString kfx = kw::fax::test::ConvertText(dir.path(), "one page\n");
  TFaxLine line{QStringList{"terminal", "receive", dir.filePath("received.tif")}};
  kw::serial::TFxComPort port;
  TFxSendFax fax;
  int given = 0;
};

// The window hands out faxes one at a time and is slow about the second, while the engine waits
// for it or once it has begun: the second fax goes out all the same, not dropped as "no more".
class BusyNextFax : public ::testing::TestWithParam<bool> {};

TEST_P(BusyNextFax, TheNextFaxGoesOutWhateverTheWindowTakes) {
  const bool busyInsideTheAnswer = GetParam();
  TListSender send(2, [&] {
    if (send.given == 1 && busyInsideTheAnswer) QThread::msleep(3000);
  });
  TRecorder run;
  run.Attach(send.fax);
  send.fax.OnFaxLog = [&, record = send.fax.OnFaxLog](TFxAbstractFax* cp, TFaxLogCode code) {
    if (record) record(cp, code);
    if (code == flcTransmitOK && !busyInsideTheAnswer) QThread::msleep(3000);  // busy before the question
  };
  ASSERT_EQ(send.fax.StartTransmit(), 0);
  ASSERT_TRUE(run.WaitFinish(240000));
  EXPECT_EQ(run.finish, 0) << ErrorMsg(run.finish).toStdString();
  EXPECT_EQ(send.given, 3) << "the window was asked until it had no more";
  EXPECT_EQ(run.logs, (std::vector<TFaxLogCode>{flcTransmitStart, flcTransmitOK, flcTransmitStart, flcTransmitOK}));
}

INSTANTIATE_TEST_SUITE_P(Moments, BusyNextFax, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "InsideTheAnswer" : "BeforeTheQuestion"); });

// Exit while the engine waits for the window's next fax: the port closes, nothing more is sent.
TEST(BusyNextFax, ClosingThePortEndsTheWait) {
  TListSender send(2);
  bool closed = false;
  send.fax.OnFaxLog = [&](TFxAbstractFax*, TFaxLogCode code) {
    if (code != flcTransmitOK || closed) return;
    closed = true;
    send.port.Close();  // as Exit does, while the engine goes on to ask for the next fax
  };
  ASSERT_EQ(send.fax.StartTransmit(), 0);
  ASSERT_TRUE(kw::core::WaitWhile([&] { return !closed; }, 240000));
  EXPECT_FALSE(send.port.Opened());
  EXPECT_EQ(send.given, 1) << "a fax was handed out after the port closed";
}

// The modem's line vanishes while the receiver waits for a call: the run ends with a reason the
// user can read, the failure is logged and the port's thread no longer wakes for the line.
TEST(VanishedModem, EndsTheWaitForACallWithItsReason) {
  auto line = ScriptedClass1("answer", "none", "silence");  // never rings
  TReceiver rx;
  ASSERT_EQ(rx.fax.StartReceive(), 0);
  auto& engine = static_cast<TFaxRecvEngine&>(rx.fax.Engine());
  ASSERT_TRUE(kw::core::WaitWhile([&] { return engine.State() != 8; }, 60000)) << "never waited for a call";
  line.reset();  // the modem's side of the line closes
  ASSERT_TRUE(rx.run.WaitFinish(60000)) << "still in state " << engine.State();
  EXPECT_EQ(rx.run.finish, ecFaxModemGone);
  EXPECT_EQ(rx.run.errors, std::vector<int>{ecFaxModemGone});
  EXPECT_FALSE(ErrorMsg(ecFaxModemGone).isEmpty());
  EXPECT_TRUE(rx.LogText().contains("(" + ErrorMsg(ecFaxModemGone).toUtf8() + ")")) << rx.LogText().constData();
  EXPECT_FALSE(engine.call.active);
  EXPECT_TRUE(rx.port.LineGone());

  // Idle: a timer of two ticks takes a few rounds of the port's thread, not thousands.
  std::atomic<bool> fired{false};
  rx.port.RegisterEventHandler([&](kw::serial::TFxComPort&, unsigned message, int) {
    if (message == kw::serial::tmTimer) fired = true;
  });
  const int timer = rx.port.AddTimerTrigger();
  const uint64_t before = rx.port.DispatcherRounds();
  rx.port.SetTimerTrigger(timer, 2, true);
  ASSERT_TRUE(kw::core::WaitWhile([&] { return !fired; }, 10000));
  EXPECT_LT(rx.port.DispatcherRounds() - before, 20u);
}

}  // namespace

namespace {

struct StallCase {
  const char* name;
  bool send;
  int status;  // the status at which the window stalls
};

class WindowStall : public ::testing::TestWithParam<StallCase> {};

// The window stalls for 3 s as the caller's DCS comes in (receiving) or the remote's CSI (sending):
// the line's dialogue goes on meanwhile, and the fax goes through.
TEST_P(WindowStall, TheFaxGoesThrough) {
  const StallCase& c = GetParam();
  QTemporaryDir dir;
  TFaxLine line(c.send ? QStringList{"terminal", "receive", dir.filePath("in.tif")}
                       : QStringList{"terminal", "send", kw::test::WhitePageTiff(), "--ident", "CALLER"});
  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  std::unique_ptr<TFxAbstractFax> fax;
  if (c.send) {
    auto send = std::make_unique<TFxSendFax>();
    send->PhoneNumber = "1";
    send->SetFaxFile(kw::fax::test::ConvertText(dir.path(), "one page\n"));
    fax = std::move(send);
  } else {
    auto receive = std::make_unique<TFxReceiveFax>();
    receive->SetDestinationDir(dir.path());
    receive->SetOneFax(true);
    fax = std::move(receive);
  }
  fax->SetComPort(&port);
  fax->SetFaxClass(fcClass1);
  fax->SetExitOnError(true);
  TRecorder run;
  run.Attach(*fax);
  bool stalled = false;
  fax->OnFaxStatus = [&, record = fax->OnFaxStatus](TFxAbstractFax* cp, bool first, bool last) {
    record(cp, first, last);
    if (!stalled && cp->StatusCode() == c.status) {
      stalled = true;
      QThread::sleep(3);
    }
  };
  ASSERT_EQ(c.send ? static_cast<TFxSendFax&>(*fax).StartTransmit() : static_cast<TFxReceiveFax&>(*fax).StartReceive(), 0);
  ASSERT_TRUE(run.WaitFinish(240000));
  EXPECT_TRUE(stalled);
  EXPECT_EQ(run.finish, 0) << ErrorMsg(run.finish).toStdString();
  EXPECT_EQ(line.WaitResult(20000).split(' ').value(1), "0");
}

INSTANTIATE_TEST_SUITE_P(Moments, WindowStall,
                         ::testing::Values(StallCase{"ReceiveAtTheCallersSettings", false, 40},
                                           StallCase{"SendAtTheRemotesId", true, 41}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
