#include <QDir>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "FaxLineSupport.h"
#include "fax/FaxFrames.h"
#include "fax/FaxModem.h"
#include "tests/support/PtyComPort.h"

using namespace kw::fax;
using kw::test::NextFrame;
using kw::test::NextLine;
using kw::test::TFaxLine;
using kw::test::TLineEnd;

namespace {

// Reads frames after a CONNECT until the final one, asking for each next frame as the engine does.
std::vector<TReceivedFrame> ReadFramesToFinal(TFaxEngine& e) {
  std::vector<TReceivedFrame> frames;
  for (int i = 0; i < 8; ++i) {
    const QByteArray raw = NextFrame(e);
    TReceivedFrame frame;
    if (!ParseReceivedFrame(raw, &frame)) {
      ADD_FAILURE() << "frame refused: " << raw.toHex().constData();
      return frames;
    }
    frames.push_back(frame);
    e.modem.reply = raw;
    e.modem.replyComplete = e.modem.frameComplete = true;
    HandleFrame(e);
    EXPECT_EQ(NextLine(e), "OK");
    if (frame.control & 0x10) return frames;
    SendFRH(e);
    EXPECT_EQ(NextLine(e), "CONNECT");
  }
  ADD_FAILURE() << "no final frame";
  return frames;
}

struct DialogueCase {
  const char* name;
  QStringList line;
  void (*run)(TLineEnd& end);
};

class ModemDialogue : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(ModemDialogue, AgainstTheSpandspModem) {
  TFaxLine line(GetParam().line);
  TLineEnd end(1);
  // The engine's built-in initialisation turns echo off; every case but the reset starts from it.
  if (std::string(GetParam().name) != "reset") ASSERT_TRUE(InitializeModem(end.engine));
  GetParam().run(end);
}

const DialogueCase kDialogues[] = {
    {"reset", {"terminal", "receive", "/dev/null"},
     [](TLineEnd& end) {
       // The modem echoes: the echo is an information line, and the OK after it completes the exchange.
       EXPECT_TRUE(ModemCommandSync(end.engine, "ATZ"));
       EXPECT_EQ(end.engine.modem.reply, "ATZ");
       EXPECT_TRUE(ModemCommandSync(end.engine, end.engine.modem.builtInInit));
       EXPECT_TRUE(InitializeModem(end.engine));
       EXPECT_TRUE(end.engine.modem.modemInitialised);
     }},
    {"class_query", {"terminal", "receive", "/dev/null"},
     [](TLineEnd& end) {
       end.engine.call.faxClass = fcDetect;
       EXPECT_TRUE(DetectFaxClass(end.engine));
       EXPECT_EQ(end.engine.call.faxClass, fcClass1);
     }},
    {"class1_capabilities", {"terminal", "receive", "/dev/null"},
     [](TLineEnd& end) {
       for (bool sending : {true, false}) {
         QueryModulations(end.engine, sending);
         EXPECT_EQ(end.engine.modem.modulationIndex, 6);
         for (int i = 1; i <= 6; ++i) EXPECT_TRUE(end.engine.modem.localModulations[i]) << i;
       }
     }},
    {"error_reply", {"terminal", "receive", "/dev/null"},
     [](TLineEnd& end) {
       EXPECT_FALSE(ModemCommandSync(end.engine, "AT+FCLASS=2"));
       EXPECT_TRUE(end.engine.modem.reply.contains("ERROR"));
     }},
    {"dial_and_hang_up", {"terminal", "receive", "/dev/null", "--ident", "FAR 1"},
     [](TLineEnd& end) {
       TFaxEngine& e = end.engine;
       ASSERT_TRUE(ModemCommandSync(e, "AT+FCLASS=1"));
       QueryModulations(e, true);
       e.modem.desiredSpeed = 14400;
       e.call.phoneNumber = "555-1212";
       SendModemCommand(e, DialCommand(e));
       EXPECT_EQ(NextLine(e), "CONNECT");
       const std::vector<TReceivedFrame> frames = ReadFramesToFinal(e);
       ASSERT_FALSE(frames.empty());
       EXPECT_EQ(frames.back().fcf & 0xFE, fcfDIS);
       EXPECT_EQ(e.call.remoteId.trimmed(), "FAR 1");
       EXPECT_EQ(e.modem.modulationIndex, 6) << "the remote offers V.17";
       SendModemCommand(e, "ATH0");
       EXPECT_EQ(NextLine(e), "OK");
     }},
    {"busy", {"terminal", "receive", "/dev/null", "--busy"},
     [](TLineEnd& end) {
       ASSERT_TRUE(ModemCommandSync(end.engine, "AT+FCLASS=1"));
       end.engine.call.phoneNumber = "1";
       SendModemCommand(end.engine, DialCommand(end.engine));
       EXPECT_EQ(NextLine(end.engine), "BUSY");
     }},
    {"no_answer", {"terminal", "receive", "/dev/null", "--no-answer"},
     [](TLineEnd& end) {
       ASSERT_TRUE(ModemCommandSync(end.engine, "AT+FCLASS=1"));
       end.engine.call.phoneNumber = "1";
       SendModemCommand(end.engine, DialCommand(end.engine));
       EXPECT_EQ(NextLine(end.engine), "NO ANSWER");
     }},
    {"answer", {"terminal", "send", kw::test::WhitePageTiff(), "--ident", "CALLER"},
     [](TLineEnd& end) {
       TFaxEngine& e = end.engine;
       ASSERT_TRUE(ModemCommandSync(e, "AT+FCLASS=1"));
       EXPECT_EQ(NextLine(e, 20000), "RING");
       SendModemCommand(e, "ATA");
       EXPECT_EQ(NextLine(e), "CONNECT");
       e.call.stationId = "ANSWERER";
       SendCSI(e);
       EXPECT_EQ(NextLine(e), "CONNECT") << "a frame without the final bit keeps the carrier";
       SendDISDCS(e, true);
       EXPECT_EQ(NextLine(e), "OK");
       SendFRH(e);
       EXPECT_EQ(NextLine(e), "CONNECT");
       const std::vector<TReceivedFrame> frames = ReadFramesToFinal(e);
       ASSERT_FALSE(frames.empty());
       EXPECT_EQ(e.call.remoteId.trimmed(), "CALLER");
       EXPECT_EQ(frames.back().fcf & 0xFE, fcfDCS);
       SendModemCommand(e, "ATH");
       EXPECT_EQ(NextLine(e), "OK");
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ModemDialogue, ::testing::ValuesIn(kDialogues),
                         [](const auto& info) { return std::string(info.param.name); });

// COM1 as a pseudo-terminal whose other side the test plays instead of a modem.
using TPlayedModem = kw::test::TPtyComPort;

// A modem that never answers: every synchronous exchange runs into its time-out and detection fails.
TEST(SilentModem, TimesOutAndDetectsNoClass) {
  const TPlayedModem modem;
  ASSERT_TRUE(modem.Ready());
  TLineEnd end(1);
  end.engine.modem.replyTimeout = 18;  // one second
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(ModemCommandSync(end.engine, "ATZ"));
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_FALSE(DetectFaxClass(end.engine));
  EXPECT_EQ(end.engine.call.faxClass, fcUnknown);
}

// A modem that never stops talking: every 20 ms another capability line. The modulation query
// takes what it heard and ends within twice the reply time-out.
TEST(ChattyModem, TheModulationQueryEnds) {
  const TPlayedModem modem;
  ASSERT_TRUE(modem.Ready());
  const int master = modem.Master();
  std::atomic<bool> stop = false;
  std::atomic<bool> talkedOut = false;
  std::thread talker([&] {
    QElapsedTimer clock;
    clock.start();
    char discard[256];
    while (!stop && !talkedOut) {
      while (::read(master, discard, sizeof discard) > 0) {
      }
      static const char kLine[] = "\r\n+FTM: 24,48,72,96\r\n";
      [[maybe_unused]] const ssize_t written = ::write(master, kLine, sizeof kLine - 1);  // a full buffer drops it
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      talkedOut = clock.elapsed() >= 20000;
    }
  });
  {
    TLineEnd end(1);
    end.engine.modem.replyTimeout = 18;  // one second
    QueryModulations(end.engine, true);
    // Its own reply time-out ended it while the modem still talked, not the modem's falling silent.
    EXPECT_FALSE(talkedOut);
    EXPECT_EQ(end.engine.modem.modulationIndex, 4);
  }
  stop = true;
  talker.join();
}

// Our frames through two spandsp modems joined as one line: what one sends the other hands over
// unchanged with a good FCS, at every rate of a DCS, DLE bytes and CR LF included.
TEST(HdlcFrames, RoundTripThroughTwoModemsAtEveryRate) {
  TFaxLine line({"pair"});
  TLineEnd caller(1), answerer(2, false);
  ASSERT_TRUE(InitializeModem(caller.engine));
  ASSERT_TRUE(InitializeModem(answerer.engine));
  ASSERT_TRUE(ModemCommandSync(caller.engine, "AT+FCLASS=1"));
  ASSERT_TRUE(ModemCommandSync(answerer.engine, "AT+FCLASS=1"));
  caller.engine.call.phoneNumber = "2";
  SendModemCommand(caller.engine, DialCommand(caller.engine));
  ASSERT_EQ(NextLine(answerer.engine, 20000), "RING");
  SendModemCommand(answerer.engine, "ATA");
  ASSERT_EQ(NextLine(answerer.engine), "CONNECT");
  ASSERT_EQ(NextLine(caller.engine), "CONNECT");

  TFaxEngine& tx = answerer.engine;
  TFaxEngine& rx = caller.engine;
  for (int index = 1; index <= 6; ++index) {
    tx.modem.modulationIndex = index;
    tx.modem.fineResolution = index % 2 == 0;
    tx.modem.scanTimeIndex = 5;
    QByteArray frame = QByteArray::fromHex("FF0383");
    for (uint8_t b : CapabilityBytes(tx, false)) frame.append(static_cast<char>(b));
    for (char c : frame) tx.port->PutChar(static_cast<uint8_t>(c));
    EndFrame(tx);
    // The receiving modem reports the carrier of each further frame once that frame comes.
    if (index > 1) EXPECT_EQ(NextLine(rx), "CONNECT");
    EXPECT_EQ(NextLine(tx), "CONNECT");

    const QByteArray raw = NextFrame(rx);
    TReceivedFrame got;
    ASSERT_TRUE(ParseReceivedFrame(raw, &got)) << index << ": " << raw.toHex().constData();
    EXPECT_EQ(got.fcf, 0x83);
    rx.modem.reply = raw;
    HandleFrame(rx);
    EXPECT_EQ(rx.modem.modulationIndex, index);
    EXPECT_EQ(rx.modem.modulationText, ModulationText(index));
    EXPECT_EQ(rx.modem.connectionSpeed, ModulationSpeed(index));
    EXPECT_EQ(rx.modem.fineResolution, index % 2 == 0);
    EXPECT_EQ(NextLine(rx), "OK");
    SendFRH(rx);
  }
  // A final frame whose bytes hold DLE, CR and LF.
  tx.port->PutString(QByteArray::fromHex("FF1343") + QByteArray("\x10\x10\x10\x10\r\n\x10\x10", 8));
  EndFrame(tx);
  EXPECT_EQ(NextLine(rx), "CONNECT");
  const QByteArray raw = NextFrame(rx);
  TReceivedFrame got;
  ASSERT_TRUE(ParseReceivedFrame(raw, &got)) << raw.toHex().constData();
  EXPECT_EQ(raw.left(raw.size() - 2), QByteArray::fromHex("FF1343") + QByteArray("\x10\x10\r\n\x10", 5));
  EXPECT_EQ(NextLine(tx), "OK");
}

struct RateCase {
  int speed;
  int index;
};

class DcsRate : public ::testing::TestWithParam<RateCase> {};

// Our DCS and training at a rate, read by spandsp's own fax terminal: it confirms the training (CFR)
// and reports the rate it trained at.
TEST_P(DcsRate, SpandspTerminalTrainsAtTheRateWeAnnounce) {
  const RateCase& c = GetParam();
  TFaxLine line({"terminal", "receive", QDir::tempPath() + QStringLiteral("/kw-dcs-%1.tif").arg(::getpid())});
  TLineEnd end(1);
  TFaxEngine& e = end.engine;
  e.modem.desiredSpeed = c.speed;
  e.call.stationId = "KWOFFICE";
  ASSERT_TRUE(InitializeModem(e));
  ASSERT_TRUE(ModemCommandSync(e, "AT+FCLASS=1"));
  QueryModulations(e, true);
  e.call.phoneNumber = "1";
  SendModemCommand(e, DialCommand(e));
  ASSERT_EQ(NextLine(e), "CONNECT");
  ReadFramesToFinal(e);
  ASSERT_EQ(e.modem.modulationIndex, c.index);
  DelayMs(200);
  SendFTH(e);
  ASSERT_EQ(NextLine(e), "CONNECT");
  SendTSI(e);
  ASSERT_EQ(NextLine(e), "CONNECT");
  SendDISDCS(e, false);
  ASSERT_EQ(NextLine(e), "OK");
  SendModemCommandQuick(e, "AT+FTM=" + e.modem.modulationText);
  ASSERT_EQ(NextLine(e), "CONNECT");
  SendTraining(e);
  ASSERT_EQ(NextLine(e), "OK");
  DelayMs(200);
  SendFRH(e);
  ASSERT_EQ(NextLine(e), "CONNECT");
  e.modem.trainingConfirmed = false;
  ReadFramesToFinal(e);
  EXPECT_TRUE(e.modem.trainingConfirmed) << "no CFR";
  DelayMs(200);
  SendFTH(e);
  ASSERT_EQ(NextLine(e), "CONNECT");
  SendFinalFrame(e, fcfDCN);
  EXPECT_EQ(NextLine(e), "OK");
  const QList<QByteArray> result = line.WaitResult(15000).split(' ');
  ASSERT_GE(result.size(), 4);
  EXPECT_EQ(result[3].toInt(), c.speed);
}

INSTANTIATE_TEST_SUITE_P(Rates, DcsRate, ::testing::Values(RateCase{9600, 4}, RateCase{12000, 5}, RateCase{14400, 6}),
                         [](const auto& info) { return std::to_string(info.param.speed); });

}  // namespace
