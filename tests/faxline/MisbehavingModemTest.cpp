// Calls through a scripted Class 1 modem that misbehaves at one point of the call: every wait of
// the send and receive machines ends by its own time-out, by the reply it gets, or by Cancel.
#include <QFile>
#include <QTemporaryDir>
#include <tuple>
#include <gtest/gtest.h>

#include "FaxLineSupport.h"
#include "fax/FaxComponents.h"
#include "fax/FaxErrors.h"
#include "fax/FaxStateMachines.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kw::fax;
using kw::test::TFaxLine;
using kw::test::TRecorder;

namespace {

struct MisbehaviourCase {
  const char* name;
  const char* role;  // "call": the far end calls us; "answer": we call it
  const char* at;
  const char* action;
  int code;
  const char* phone = "555-1212";  // the number we dial
  int pages = 1;  // the pages the far end sends
};

int StateOf(TFaxEngine& e) {
  if (auto* send = dynamic_cast<TFaxSendEngine*>(&e)) return send->State();
  if (auto* receive = dynamic_cast<TFaxRecvEngine*>(&e)) return receive->State();
  return 0;
}

// A send or receive component on COM1 through the scripted modem, logging to a file of its own.
struct TScriptedCall {
  TScriptedCall(const char* role, const char* phone, const QString& folder) {
    port.SetComNumber(1);
    if (QByteArray(role) == "call") {
      auto receive = std::make_unique<TFxReceiveFax>();
      receive->SetDestinationDir(folder);
      receive->SetOneFax(true);
      static_cast<TFaxRecvEngine&>(receive->Engine()).rowTimeoutSecs = 5;  // rows here come many a second
      fax = std::move(receive);
    } else {
      auto send = std::make_unique<TFxSendFax>();
      send->PhoneNumber = phone;
      send->SetFaxFile(kw::fax::test::ConvertText(folder, "one page\n"));
      send->SetDialWait(8);
      fax = std::move(send);
    }
    fax->SetComPort(&port);
    fax->SetFaxClass(fcClass1);
    fax->SetExitOnError(true);
    log.FaxHistoryName = folder + QStringLiteral("/fax.log");
    fax->SetFaxLog(&log);
    run.Attach(*fax);
  }
  int Start() {
    auto* send = dynamic_cast<TFxSendFax*>(fax.get());
    return send ? send->StartTransmit() : static_cast<TFxReceiveFax&>(*fax).StartReceive();
  }

  kw::serial::TFxComPort port;
  TFxFaxLog log;
  TRecorder run;
  std::unique_ptr<TFxAbstractFax> fax;
};

class Misbehaving : public ::testing::TestWithParam<MisbehaviourCase> {};

TEST_P(Misbehaving, ModemEndsTheCallWithItsCode) {
  const MisbehaviourCase& c = GetParam();
  QTemporaryDir dir;
  TFaxLine line(QStringLiteral("/usr/bin/python3"),
                {kw::test::SourcePath("tests/peers/fax_class1.py"), c.role, "--at", c.at, "--do", c.action, "--pages",
                 QString::number(c.pages)});
  TScriptedCall call(c.role, c.phone, dir.path());
  ASSERT_EQ(call.Start(), 0);
  ASSERT_TRUE(call.run.WaitFinish(150000)) << "still in state " << StateOf(call.fax->Engine());
  EXPECT_EQ(call.run.finish, c.code) << ErrorMsg(call.run.finish).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Points, Misbehaving,
    ::testing::Values(MisbehaviourCase{"TrainingThenSilence", "call", "training", "cut", ecFaxTrainError},
                      MisbehaviourCase{"TrainingThenBareNoCarrier", "call", "training", "cutnc", ecFaxTrainError},
                      MisbehaviourCase{"TrainingEndSplitAcrossReads", "call", "training", "lateetx", 0},
                      MisbehaviourCase{"TrainingWithoutEnd", "call", "training", "flood", ecFaxTrainError},
                      MisbehaviourCase{"HangUpOnAnswer", "call", "ata", "hangup", ecFaxRemoteHangup},
                      MisbehaviourCase{"SilenceForThePage", "call", "page", "silence", ecTimeout},
                      MisbehaviourCase{"NoiseForThePage", "call", "page", "noisepage", ecFaxPageTooLong},
                      MisbehaviourCase{"GarbageForThePostPageMessage", "call", "eop", "garbage", ecTimeout},
                      MisbehaviourCase{"GarbageWhileDialling", "answer", "atd", "garbage", ecTimeout},
                      MisbehaviourCase{"GarbageForTheTrainingAnswer", "answer", "cfr", "garbage", ecTimeout},
                      MisbehaviourCase{"SilenceForTheTrainingAnswer", "answer", "cfr", "silence", ecTimeout},
                      MisbehaviourCase{"ShortFramesForTheTrainingAnswer", "answer", "cfr", "shortframes", ecTimeout},
                      MisbehaviourCase{"HangUpAfterThePage", "answer", "mcf", "hangup", ecFaxRemoteHangup},
                      MisbehaviourCase{"HangUpForTheSettings", "call", "dcs", "hangup", ecFaxRemoteHangup},
                      MisbehaviourCase{"HangUpForThePage", "call", "page", "hangup", ecFaxRemoteHangup},
                      MisbehaviourCase{"HangUpForThePostPageMessage", "call", "eop", "hangup", ecFaxRemoteHangup},
                      MisbehaviourCase{"NoCarrierForThePostPageMessage", "call", "eop", "nocarrier", ecFaxRemoteHangup},
                      // Listened to late (a busy machine): the caller's repeat is heard.
                      MisbehaviourCase{"PostPageMessageHeardOnlyAtItsEnd", "call", "eop", "cutframe", 0},
                      // The caller missed our answer and says its command again.
                      MisbehaviourCase{"CommandRepeatedForTheTraining", "call", "training", "fcerror", 0},
                      MisbehaviourCase{"CommandRepeatedForThePage", "call", "page", "fcerror", 0},
                      MisbehaviourCase{"CommandRepeatedForTheNextPage", "call", "page2", "fcerror", 0, "555-1212", 2},
                      // Listened for the page too late: RTN has the caller train and send it again.
                      MisbehaviourCase{"PageMissedThenSentAgain", "call", "page", "missedpage", 0},
                      // A caller that answers RTN with EOP for ever is let go after a few.
                      MisbehaviourCase{"PageNeverSent", "call", "page", "missedpages", ecFaxPageError},
                      MisbehaviourCase{"EndOfFaxRepeatedForTheGoodbye", "call", "dcn", "missedmcf", 0},
                      // The fax is in and logged: a caller gone before our second MCF fails nothing.
                      MisbehaviourCase{"EndOfFaxRepeatedThenHangUp", "call", "dcn", "missedmcfgone", 0},
                      MisbehaviourCase{"HangUpForTheTrainingAnswer", "answer", "cfr", "hangup", ecFaxRemoteHangup},
                      MisbehaviourCase{"NoCarrierWhileDialling", "answer", "atd", "nocarrier", ecFaxNoCarrier},
                      MisbehaviourCase{"NumberTooLongIsNotDialled", "answer", "atd", "hangup", ecBadArgument,
                                       "0123456789012345678901234567890123456789-1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where a call waits on the far end, in call order; the scripted modem misbehaves there.
struct TWaitPoint {
  const char* name;
  const char* role;
  const char* at;
};

enum class TFarEnd { Quiet, Dead, Garbage, Cancel, Vanish };

const char* FarEndName(TFarEnd f) {
  switch (f) {
    case TFarEnd::Quiet: return "Quiet";
    case TFarEnd::Dead: return "Dead";
    case TFarEnd::Garbage: return "Garbage";
    case TFarEnd::Cancel: return "Cancel";
    case TFarEnd::Vanish: return "Vanish";
  }
  return "";
}

// With Cancel the modem goes dead at the point, so nothing but the Cancel can end the wait.
const char* ScriptAction(TFarEnd f) {
  switch (f) {
    case TFarEnd::Quiet: return "quiet";
    case TFarEnd::Garbage: return "garbage";
    case TFarEnd::Vanish: return "vanish";
    default: return "silence";
  }
}

void PrintTo(const TWaitPoint& p, std::ostream* os) { *os << p.name; }
void PrintTo(TFarEnd f, std::ostream* os) { *os << FarEndName(f); }

class EveryWaitEnds : public ::testing::TestWithParam<std::tuple<TWaitPoint, TFarEnd>> {};

// However the far end fails, and whenever Cancel comes, the call ends: a result, the line hung up,
// the port let go and the call in the log.
TEST_P(EveryWaitEnds, WithResultHangUpAndLogEntry) {
  const auto& [point, farEnd] = GetParam();
  QTemporaryDir dir;
  TFaxLine line(QStringLiteral("/usr/bin/python3"), {kw::test::SourcePath("tests/peers/fax_class1.py"), point.role,
                                                     "--at", point.at, "--do", ScriptAction(farEnd)});
  TScriptedCall call(point.role, "555-1212", dir.path());
  TFaxEngine& engine = call.fax->Engine();
  engine.modem.replyTimeout = SecsToTicks(5);  // the waits end sooner; the far end answers at once or never
  engine.modem.dialWait = SecsToTicks(8);
  ASSERT_EQ(call.Start(), 0);
  ASSERT_TRUE(line.WaitLine("RESULT point", 120000)) << "the call never reached " << point.at;
  if (farEnd == TFarEnd::Cancel) call.fax->AbortFax();
  ASSERT_TRUE(call.run.WaitFinish(150000)) << "still in state " << StateOf(engine);

  const bool receiving = QByteArray(point.role) == "call";
  const bool faxWasIn = receiving && QByteArray(point.at) == "dcn";  // only the goodbye is missing
  // A fax already in whole is done, whatever ends its goodbye: a Cancel there too.
  if (faxWasIn) EXPECT_EQ(call.run.finish, 0) << ErrorMsg(call.run.finish).toStdString();
  else if (farEnd == TFarEnd::Cancel) EXPECT_EQ(call.run.finish, ecCancelRequested) << ErrorMsg(call.run.finish).toStdString();
  else if (farEnd == TFarEnd::Vanish) EXPECT_EQ(call.run.finish, ecFaxModemGone) << ErrorMsg(call.run.finish).toStdString();
  else EXPECT_LT(call.run.finish, 0);
  EXPECT_FALSE(engine.call.active) << "the engine still holds the port";
  if (farEnd != TFarEnd::Vanish) {  // a vanished modem hears no hang-up and its device is gone
    EXPECT_TRUE(line.WaitLine("ONHOOK", 10000)) << "the line was not hung up";
    call.port.Close();
    kw::serial::TFxComPort again;
    again.SetComNumber(1);
    EXPECT_NO_THROW(again.Open());
  }

  const TFaxLogCode end = faxWasIn ? flcReceiveOK : receiving ? flcReceiveFail : flcTransmitFail;
  ASSERT_FALSE(call.run.logs.empty());
  EXPECT_EQ(call.run.logs.back(), end);
  QFile logFile(call.log.FaxHistoryName);
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  const QByteArray text = logFile.readAll();
  EXPECT_TRUE(text.contains(faxWasIn ? "finished OK" : "failed at")) << text.constData();
  if (faxWasIn) {
    EXPECT_FALSE(text.contains("failed at")) << "a whole fax logged as failed too: " << text.constData();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Waits, EveryWaitEnds,
    ::testing::Combine(::testing::Values(TWaitPoint{"Answer", "call", "ata"}, TWaitPoint{"CallerSettings", "call", "dcs"},
                                         TWaitPoint{"Training", "call", "training"}, TWaitPoint{"Page", "call", "page"},
                                         TWaitPoint{"PostPage", "call", "eop"}, TWaitPoint{"Goodbye", "call", "dcn"},
                                         TWaitPoint{"Dial", "answer", "atd"}, TWaitPoint{"TrainingAnswer", "answer", "cfr"},
                                         TWaitPoint{"PageAnswer", "answer", "mcf"}),
                       ::testing::Values(TFarEnd::Quiet, TFarEnd::Dead, TFarEnd::Garbage, TFarEnd::Cancel,
                                         TFarEnd::Vanish)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + FarEndName(std::get<1>(info.param));
    });

}  // namespace
