// Calls through a scripted Class 1 modem that misbehaves at one point of the call: every wait of
// the send and receive machines ends by its own time-out or by the reply it gets, never by Cancel.
#include <QTemporaryDir>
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
};

int StateOf(TFaxEngine& e) {
  if (auto* send = dynamic_cast<TFaxSendEngine*>(&e)) return send->State();
  if (auto* receive = dynamic_cast<TFaxRecvEngine*>(&e)) return receive->State();
  return 0;
}

class Misbehaving : public ::testing::TestWithParam<MisbehaviourCase> {};

TEST_P(Misbehaving, ModemEndsTheCallWithItsCode) {
  const MisbehaviourCase& c = GetParam();
  QTemporaryDir dir;
  TFaxLine line(QStringLiteral("/usr/bin/python3"),
                {kw::test::SourcePath("tests/peers/fax_class1.py"), c.role, "--at", c.at, "--do", c.action});
  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxFaxLog log;
  TRecorder run;
  const bool receiving = QByteArray(c.role) == "call";
  std::unique_ptr<TFxAbstractFax> fax;
  if (receiving) {
    auto receive = std::make_unique<TFxReceiveFax>();
    receive->SetDestinationDir(dir.path());
    receive->SetOneFax(true);
    fax = std::move(receive);
  } else {
    auto send = std::make_unique<TFxSendFax>();
    send->PhoneNumber = c.phone;
    send->SetFaxFile(kw::fax::test::ConvertText(dir.path(), "one page\n"));
    send->SetDialWait(8);
    fax = std::move(send);
  }
  fax->SetComPort(&port);
  fax->SetFaxClass(fcClass1);
  fax->SetExitOnError(true);
  log.FaxHistoryName = dir.filePath("fax.log");
  fax->SetFaxLog(&log);
  run.Attach(*fax);
  auto* send = dynamic_cast<TFxSendFax*>(fax.get());
  ASSERT_EQ(send ? send->StartTransmit() : static_cast<TFxReceiveFax&>(*fax).StartReceive(), 0);
  ASSERT_TRUE(run.WaitFinish(150000)) << "still in state " << StateOf(fax->Engine());
  EXPECT_EQ(run.finish, c.code) << ErrorMsg(run.finish).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Points, Misbehaving,
    ::testing::Values(MisbehaviourCase{"TrainingThenSilence", "call", "training", "cut", ecFaxTrainError},
                      MisbehaviourCase{"TrainingThenBareNoCarrier", "call", "training", "cutnc", ecFaxTrainError},
                      MisbehaviourCase{"TrainingEndSplitAcrossReads", "call", "training", "lateetx", 0},
                      MisbehaviourCase{"HangUpOnAnswer", "call", "ata", "hangup", ecFaxRemoteHangup},
                      MisbehaviourCase{"SilenceForThePage", "call", "page", "silence", ecTimeout},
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
                      MisbehaviourCase{"HangUpForTheTrainingAnswer", "answer", "cfr", "hangup", ecFaxRemoteHangup},
                      MisbehaviourCase{"NoCarrierWhileDialling", "answer", "atd", "nocarrier", ecFaxNoCarrier},
                      MisbehaviourCase{"NumberTooLongIsNotDialled", "answer", "atd", "hangup", ecBadArgument,
                                       "0123456789012345678901234567890123456789-1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
