#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <QLocale>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "fax/FaxComponents.h"
#include "platform/core/MainThread.h"
#include "tests/support/PtyComPort.h"
#include "tests/support/TestSupport.h"

using namespace kw::fax;

#if defined(__SANITIZE_ADDRESS__)
// A late answer written into a question's returned frame must show as an error.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
#endif

namespace {

// A question asked from a worker thread, as the engine asks, whose handler answers only once the
// engine has gone on without it.
class TLateAnswer {
 public:
  // Called by the handler: returns once the question has come back.
  void Wait() {
    handled_ = true;
    goneOn_.wait();
  }
  // Asks on a worker thread; runs the main thread's events until the handler has run.
  template <typename Ask>
  void Run(Ask ask) {
    std::thread worker([&] {
      ask();
      asked_.set_value();
    });
    while (!handled_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
  }

 private:
  std::promise<void> asked_;
  std::shared_future<void> goneOn_ = asked_.get_future().share();
  bool handled_ = false;
};

// A port on a pseudo-terminal nobody answers on.
struct TIdlePort {
  TIdlePort() {
    EXPECT_TRUE(line.Ready());
    port.SetComNumber(3);
  }
  ~TIdlePort() { port.Close(); }
  kw::test::TPtyComPort line{3};
  kw::serial::TFxComPort port;
};

TEST(FaxComponents, PortChecksRaiseTheirCodes) {
  TFxSendFax fax;
  try {
    fax.StartTransmit();
    FAIL() << "no port";
  } catch (const EFxException& e) {
    EXPECT_EQ(e.ErrorCode(), ecPortNotAssigned);
  }
  TIdlePort idle;
  fax.SetComPort(&idle.port);
  EXPECT_EQ(idle.port.OutSize(), 8192);
  EXPECT_EQ(idle.port.Baud(), 19200);
  idle.port.SetOutSize(4096);
  try {
    fax.StartTransmit();
    FAIL() << "small buffer";
  } catch (const EFxException& e) {
    EXPECT_EQ(e.ErrorCode(), ecOutputBufferTooSmall);
  }
  EXPECT_TRUE(idle.port.Opened()) << "the check opens the port";
}

// A display that only notes what it was shown.
class TNoteStatus : public QObject, public TFxAbstractFaxStatus {
 public:
  explicit TNoteStatus(QObject* owner) : QObject(owner) {}
  void UpdateDisplay(bool, bool) override { ++updates; }
  int updates = 0;
};

TEST(FaxComponents, PortDisplayAndLogAreFoundOnTheOwner) {
  QObject form;
  QObject panel(&form);
  TNoteStatus taken(&form);
  TFxSendFax other;
  other.SetStatusDisplay(&taken);
  TNoteStatus status(&panel);  // inside another object: found depth first
  TFxFaxLog log(&form);
  TIdlePort idle;
  idle.port.setParent(&panel);
  idle.port.SetBaud(2400);
  TFxSendFax fax(&form);
  EXPECT_EQ(fax.ComPort(), &idle.port);
  EXPECT_EQ(idle.port.Baud(), 19200) << "a found port gets the fax settings";
  EXPECT_EQ(idle.port.OutSize(), 8192);
  EXPECT_EQ(fax.StatusDisplay(), &status) << "a display already showing a fax is passed over";
  EXPECT_EQ(status.Fax(), &fax);
  EXPECT_EQ(fax.FaxLog(), &log);
  EXPECT_EQ(log.Fax, &fax);
  fax.Engine().owner->OwnerStatus(true, false, fax.Engine().ReportFacts());
  EXPECT_EQ(status.updates, 1);

  TFxReceiveFax second(&form);
  EXPECT_EQ(second.ComPort(), &idle.port) << "a port serves both directions";
  EXPECT_EQ(second.StatusDisplay(), nullptr) << "every display has its fax";
  EXPECT_EQ(second.FaxLog(), nullptr);
}

TEST(FaxComponents, PartnersMadeAfterTheComponentAreFoundWhenItStarts) {
  QObject form;
  TFxSendFax fax(&form);
  EXPECT_EQ(fax.ComPort(), nullptr);
  QTemporaryDir dir;
  qputenv("KW_COM4", dir.filePath("no-such-device").toLocal8Bit());
  kw::serial::TFxComPort port(&form);
  port.SetComNumber(4);
  TFxFaxLog log(&form);
  TNoteStatus status(&form);
  // The port is found, so the start fails on opening it rather than on a missing port.
  EXPECT_THROW(fax.StartTransmit(), kw::serial::EComPortError);
  EXPECT_EQ(fax.ComPort(), &port);
  EXPECT_EQ(fax.FaxLog(), &log);
  EXPECT_EQ(fax.StatusDisplay(), &status);
}

// The engine asks its owner for faxes as the component answers them.
class TNextProbe : public TFxSendFax {
 public:
  bool Next(QString& phone, QString& faxFile, QString& cover) {
    DoFaxNext(phone, faxFile, cover);
    return !phone.isEmpty();
  }
};

TEST(FaxComponents, SingleFaxIsHandedOutOnceAndOnFaxNextDecides) {
  TNextProbe fax;
  fax.PhoneNumber = "555";
  fax.SetFaxFile("letter.KFX");
  QString phone, file, cover;
  EXPECT_TRUE(fax.Next(phone, file, cover));
  EXPECT_EQ(phone, "555");
  EXPECT_EQ(file, "letter.KFX");
  EXPECT_FALSE(fax.Next(phone, file, cover));
  EXPECT_TRUE(phone.isEmpty() && file.isEmpty() && cover.isEmpty());

  int asked = 0;
  fax.OnFaxNext = [&](TFxAbstractFax*, QString& p, QString& f, QString& c) {
    EXPECT_TRUE(p.isEmpty() && f.isEmpty() && c.isEmpty()) << "emptied before the event";
    if (++asked == 1) p = "777", f = "other.KFX", c = "cover.txt";
  };
  EXPECT_TRUE(fax.Next(phone, file, cover));
  EXPECT_EQ(fax.PhoneNumber, "777");
  EXPECT_EQ(fax.FaxFile(), "other.KFX");
  EXPECT_EQ(fax.CoverFile, "cover.txt");
  EXPECT_FALSE(fax.Next(phone, file, cover)) << "an empty number ends the run";
}

TEST(FaxComponents, PropertiesAreStoredAsTheEngineUsesThem) {
  TFxSendFax fax;
  fax.SetModemInit("s7=60");
  EXPECT_EQ(fax.ModemInit(), "ATS7=60");
  fax.SetModemInit(QString(50, 'a'));
  EXPECT_EQ(fax.ModemInit().size(), 40);
  fax.SetStationID(QStringLiteral("0123456789ABCDEFGHIJKL\x01"));
  EXPECT_EQ(fax.StationID(), "0123456789ABCDEFGHIJ");
  // Digits of other scripts go out as the digits they are.
  fax.SetStationID(QString::fromUtf8("+\u0664\u0669 \u0662\u0662\u0661 \u0665\u0665\u0665\u0661\u0662\u0661\u0662"));
  EXPECT_EQ(fax.StationID(), "+49 221 5551212");
  fax.SetStationID(QString::fromUtf8("\u0968\u0968\u0967 \uFF15\uFF15"));  // Devanagari, full-width
  EXPECT_EQ(fax.StationID(), "221 55");
  fax.SetDetectBusy(false);
  fax.SetBlindDial(true);
  EXPECT_EQ(fax.Engine().modem.builtInInit, "ATE0Q0V1X1S0=0S2=43");
  EXPECT_EQ(fax.DialAttempts(), 3);
  EXPECT_EQ(fax.DialRetryWait(), 60);
  EXPECT_EQ(fax.DialWait(), 60);
  EXPECT_EQ(fax.DialAttempt(), 1);
  EXPECT_EQ(fax.DesiredBPS(), 9600);
  fax.SetDesiredECM(true);
  EXPECT_EQ(fax.Engine().modem.errorCorrectionChar, '1');
}

TEST(FaxComponents, ReceivedFilesAreNamedInTheDestinationFolder) {
  QTemporaryDir dir;
  TFxReceiveFax fax;
  fax.SetDestinationDir(dir.path());
  QFile(dir.filePath("FAX0001.KFX")).open(QIODevice::WriteOnly);
  fax.Engine().AskFaxName();
  EXPECT_EQ(fax.FaxFile(), dir.filePath("FAX0002.KFX"));
  EXPECT_EQ(fax.Engine().call.faxFile, dir.filePath("FAX0002.KFX"));
  fax.OnFaxName = [](TFxAbstractFax*, QString& name) { name = "chosen.KFX"; };
  fax.Engine().owner->OwnerFaxName();
  EXPECT_EQ(fax.FaxFile(), "chosen.KFX");
  bool asked = false;
  EXPECT_TRUE(fax.Engine().owner->OwnerAcceptFax()) << "no handler accepts";
  fax.OnFaxAccept = [&](TFxAbstractFax*, bool& accept) { asked = true, accept = false; };
  EXPECT_FALSE(fax.Engine().owner->OwnerAcceptFax());
  EXPECT_TRUE(asked);
}

// The init speed set before the port opens is the port's speed at once, so the switch to the
// normal speed after the modem's set-up happens.
TEST(FaxComponents, InitBaudSwitchesAClosedPort) {
  TIdlePort idle;
  TFxReceiveFax fax;
  fax.SetComPort(&idle.port);
  fax.SetNormalBaud(38400);
  fax.SetInitBaud(9600);
  EXPECT_EQ(idle.port.Baud(), 9600);
  idle.port.Open();
  SwitchToNormalSpeed(fax.Engine());
  EXPECT_EQ(idle.port.Baud(), 38400);
}

// A port deleted under the component clears the link: the next start finds no port.
TEST(FaxComponents, ADeletedPortIsUnlinked) {
  TFxSendFax fax;
  auto port = std::make_unique<kw::serial::TFxComPort>();
  fax.SetComPort(port.get());
  port.reset();
  EXPECT_EQ(fax.ComPort(), nullptr);
  EXPECT_EQ(fax.Engine().port, nullptr);
  try {
    fax.StartTransmit();
    FAIL() << "no port";
  } catch (const EFxException& e) {
    EXPECT_EQ(e.ErrorCode(), ecPortNotAssigned);
  }
  kw::serial::TFxComPort kept;
  fax.SetComPort(&kept);
  auto other = std::make_unique<kw::serial::TFxComPort>();
  fax.SetComPort(other.get());
  fax.SetComPort(&kept);
  other.reset();
  EXPECT_EQ(fax.ComPort(), &kept) << "a port no longer linked leaves the link alone";
}

// A handler slower than the engine's limit: the engine goes on with the default of each question,
// and the late answer lands nowhere.
TEST(FaxComponents, AnswersAfterTheLimitLeaveTheDefaults) {
  TFxReceiveFax receiver;
  {
    TLateAnswer late;
    receiver.OnFaxAccept = [&](TFxAbstractFax*, bool& accept) { late.Wait(), accept = false; };
    bool accepted = false;
    late.Run([&] { accepted = receiver.Engine().AskAcceptFax(); });
    EXPECT_TRUE(accepted) << "unanswered: accepted";
  }
  {
    TLateAnswer late;
    receiver.OnFaxName = [&](TFxAbstractFax*, QString& name) { late.Wait(), name = "late.KFX"; };
    late.Run([&] { receiver.Engine().AskFaxName(); });
    EXPECT_TRUE(receiver.Engine().call.faxFile.isEmpty()) << "unanswered: no name";
  }
  TFxSendFax sender;
  TLateAnswer late;
  sender.OnFaxNext = [&](TFxAbstractFax*, QString& phone, QString& file, QString&) {
    late.Wait(), phone = "555", file = "late.KFX";
  };
  bool next = true;
  late.Run([&] { next = sender.Engine().AskNextFax(); });
  EXPECT_FALSE(next) << "unanswered: no next fax";
  EXPECT_TRUE(sender.Engine().call.phoneNumber.isEmpty());
}

// Where the port's thread is in the last event of a run, and whether the owner's next step on the
// main thread (its finish handler) got done meanwhile.
struct TTailWatch {
  std::mutex mutex;
  std::condition_variable changed;
  bool inTail = false;
  bool ownerBegan = false;
  bool overlapped = false;
};

constexpr unsigned kEndMessage = 0x7EB0;

// A run that ends at a message of the test's and has a slow last step after its finish, as the
// switch back to the init speed is.
class TEndingEngine : public TFaxEngine {
 public:
  explicit TEndingEngine(TTailWatch& watch) : TFaxEngine(true), watch_(watch) {}
  void Prepare() override {}
  void HandleEvent(unsigned message, int) override {
    if (message != kEndMessage) return;
    FinishFax();
    std::unique_lock lock(watch_.mutex);
    watch_.inTail = true;
    watch_.changed.wait(lock, [&] { return watch_.ownerBegan; });
    // Long enough for an owner let in too early to be done.
    watch_.changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return watch_.overlapped; });
    watch_.inTail = false;
  }

 private:
  TTailWatch& watch_;
};

class TFinishOwner : public TFaxOwner {
 public:
  std::optional<TNextFax> OwnerNextFax() override { return std::nullopt; }
  void OwnerStatus(bool, bool, const TFaxReportFacts&) override {}
  void OwnerLog(TFaxLogCode, const TFaxReportFacts&) override {}
  QString OwnerFaxName() override { return {}; }
  bool OwnerAcceptFax() override { return true; }
  void OwnerError(int, const TFaxReportFacts&) override {}
  void OwnerFinish(int) override { onFinish(); }
  std::function<void()> onFinish;
};

// An owner that starts the next run or unbinds the engine as soon as it hears of the finish waits
// for the port's thread to leave the run's last event: the engine never runs on two threads at
// once, nor after its end.
TEST(FaxEngineRuns, TheOwnerStepAfterAFinishWaitsForTheLastEvent) {
  for (const bool restart : {true, false}) {
    SCOPED_TRACE(restart ? "next run" : "engine dropped");
    TIdlePort idle;
    idle.port.Open();
    TTailWatch watch;
    TFinishOwner owner;
    auto engine = std::make_unique<TEndingEngine>(watch);
    engine->owner = &owner;
    engine->port = &idle.port;
    bool finished = false;
    owner.onFinish = [&] {
      {
        std::lock_guard lock(watch.mutex);
        watch.ownerBegan = true;
      }
      watch.changed.notify_all();
      if (restart) {
        EXPECT_EQ(engine->StartFax(), 0);
      } else {
        engine->Unbind();  // as the component's end does before the engine goes
        engine.reset();
      }
      {
        std::lock_guard lock(watch.mutex);
        watch.overlapped = watch.inTail;
      }
      watch.changed.notify_all();
      finished = true;
    };
    ASSERT_EQ(engine->StartFax(), 0);
    idle.port.PostEvent(kEndMessage, 0);
    ASSERT_TRUE(kw::core::WaitWhile([&] { return !finished; }, 10000));
    EXPECT_FALSE(watch.overlapped);
  }
}

class FaxLogTest : public ::testing::Test {
 protected:
  QString Log() const { return dir_.filePath("KWFAX.HIS"); }
  QTemporaryDir dir_;
};

TEST_F(FaxLogTest, ReceiveEntriesAndCodesOfTheOtherDirection) {
  TFxReceiveFax fax;
  TFxFaxLog log;
  log.FaxHistoryName = Log();
  fax.SetFaxLog(&log);
  EXPECT_EQ(log.Fax, &fax);
  fax.SetFaxFile(QStringLiteral("Größe čřě ря.KFX"));
  fax.Engine().call.remoteId = "      CAF\xC9  \x07ID";
  fax.Engine().owner->OwnerLog(flcReceiveStart, fax.Engine().ReportFacts());
  fax.Engine().call.errorCode = ecTimeout;
  fax.Engine().owner->OwnerLog(flcReceiveFail, fax.Engine().ReportFacts());
  EXPECT_TRUE(fax.FaxFile().isEmpty()) << "emptied after the final entry";
  fax.Engine().owner->OwnerLog(flcTransmitStart, fax.Engine().ReportFacts());  // not a receive code: the file is opened, nothing written
  QFile file(Log());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> got = file.readAll().split('\n');
  ASSERT_EQ(got.size(), 5);
  EXPECT_TRUE(got[0].startsWith(QStringLiteral("Receive Größe čřě ря.KFX from       CAFÉ  ?ID started at ").toUtf8()))
      << got[0].constData();
  EXPECT_TRUE(got[1].startsWith("Receive failed at ")) << got[1].constData();
  EXPECT_EQ(got[2], "  (Fatal time out)\r");
  EXPECT_EQ(got[3], "\r");
  EXPECT_EQ(got[4], "");
}

TEST_F(FaxLogTest, SendEntriesCarryTheHangupCodeAndAnEmptyNameLogsNothing) {
  TFxSendFax fax;
  TFxFaxLog log;
  fax.SetFaxLog(&log);
  log.FaxHistoryName.clear();
  EXPECT_NO_THROW(fax.Engine().owner->OwnerLog(flcTransmitStart, fax.Engine().ReportFacts()));
  log.FaxHistoryName = Log();
  fax.PhoneNumber = "555-1212";
  fax.SetFaxFile("/tmp/letter.KFX");
  fax.Engine().owner->OwnerLog(flcTransmitStart, fax.Engine().ReportFacts());
  fax.Engine().modem.hangupCode = 50;
  fax.Engine().owner->OwnerLog(flcTransmitOK, fax.Engine().ReportFacts());
  QFile file(Log());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> got = file.readAll().split('\n');
  ASSERT_EQ(got.size(), 4);
  EXPECT_TRUE(got[0].startsWith("Transmit /tmp/letter.KFX to 555-1212 started at ")) << got[0].constData();
  EXPECT_TRUE(got[1].startsWith("Transmit to  finished OK at ")) << got[1].constData();
  EXPECT_TRUE(got[1].endsWith(" 50\r"));
  EXPECT_EQ(got[2], "\r");
}

TEST_F(FaxLogTest, AFileThatCannotBeWrittenRaisesAndSkipsTheEvent) {
  TFxSendFax fax;
  TFxFaxLog log;
  log.FaxHistoryName = dir_.filePath("missing/folder/KWFAX.HIS");
  fax.SetFaxLog(&log);
  bool eventCalled = false;
  fax.OnFaxLog = [&](TFxAbstractFax*, TFaxLogCode) { eventCalled = true; };
  EXPECT_THROW(fax.Engine().owner->OwnerLog(flcTransmitStart, fax.Engine().ReportFacts()), EInOutError);
  EXPECT_FALSE(eventCalled);
}

// A log that cannot be written is told of at the first entry of each fax, not at every entry.
TEST_F(FaxLogTest, ALogThatCannotBeWrittenIsToldOnceAFax) {
  TFxReceiveFax fax;
  TFxFaxLog log;
  log.FaxHistoryName = dir_.filePath("missing/KWFAX.HIS");
  fax.SetFaxLog(&log);
  const auto raises = [&](TFaxLogCode code) {
    try {
      fax.Engine().owner->OwnerLog(code, fax.Engine().ReportFacts());
    } catch (const EInOutError&) {
      return true;
    }
    return false;
  };
  // A refused call is a fax of its own with no start entry.
  const std::vector<bool> told = {raises(flcReceiveStart), raises(flcReceiveOK), raises(flcReceiveStart),
                                  raises(flcReceiveFail),  raises(flcReceiveSkip), raises(flcReceiveSkip)};
  EXPECT_EQ(told, (std::vector<bool>{true, false, true, false, true, true}));
}

// A log that cannot take entries (no folder, a FIFO or a folder in its place) never holds the
// window, and the error names the log.
TEST_F(FaxLogTest, ALogThatCannotBeWrittenIsNamedAndHoldsNothing) {
  ASSERT_EQ(::mkfifo(dir_.filePath("fifo.LOG").toLocal8Bit().constData(), 0600), 0);
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.LOG"));
  for (const QString& path : {dir_.filePath("missing/KWFAX.HIS"), dir_.filePath("fifo.LOG"), dir_.filePath("folder.LOG")}) {
    SCOPED_TRACE(path.toStdString());
    TFxSendFax fax;
    TFxFaxLog log;
    log.FaxHistoryName = path;
    fax.SetFaxLog(&log);
    try {
      fax.Engine().owner->OwnerLog(flcTransmitStart, fax.Engine().ReportFacts());
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
  }
}

// An entry the window takes late carries the time the engine reported it.
TEST_F(FaxLogTest, AnEntryTakenLateCarriesTheTimeOfItsEvent) {
  TFxReceiveFax fax;
  TFxFaxLog log;
  log.FaxHistoryName = Log();
  fax.SetFaxLog(&log);
  TFaxReportFacts facts = fax.Engine().ReportFacts();
  facts.at = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
  fax.Engine().owner->OwnerLog(flcReceiveOK, facts);
  const QByteArray entry = kw::test::ReadFile(Log());
  EXPECT_TRUE(entry.contains(QLocale::system().toString(facts.at.date(), QLocale::ShortFormat).toUtf8() + " " +
                             FaxTimeText(facts.at.time()).toUtf8()))
      << entry.constData();
}

}  // namespace
