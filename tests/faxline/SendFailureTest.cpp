/*
 * Runs a fax call that is meant to fail, with both ends in one process. The test thread drives the
 * sender and pumps its messages, while a second thread answers the call and plays the receiver
 * command by command. In each round the receiver reads the sender's frames, lets the training pass
 * and answers with one final frame that decides how the call ends. A stop flag links the two
 * threads.
 */
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <climits>
#include <gtest/gtest.h>
#include <thread>

#include "FaxLineSupport.h"
#include "fax/FaxComponents.h"
#include "fax/FaxFrames.h"
#include "fax/FaxModem.h"
#include "platform/core/MainThread.h"
#include "tests/fax/FaxTestSupport.h"

using namespace kw::fax;
using kw::test::NextFrame;
using kw::test::NextLine;
using kw::test::TFaxLine;
using kw::test::TLineEnd;

namespace {

// Reads the caller's frames up to the final one; false when none came.
bool ReadToFinal(TFaxEngine& e) {
  // The first receive command must already have been answered with CONNECT. Each pass reads one
  // frame and asks for another only if it was not the final one, so on success no receive is
  // pending and the caller may transmit.
  for (int i = 0; i < 8; ++i) {
    const QByteArray raw = NextFrame(e, 20000);
    if (raw.isEmpty()) return false;
    e.modem.reply = raw;
    HandleFrame(e);
    if (NextLine(e) != "OK") return false;
    if (e.modem.finalFrame) return true;
    SendFRH(e);
    if (NextLine(e) != "CONNECT") return false;
  }
  return false;
}

void SendFinal(TFaxEngine& e, uint8_t fcf) {
  SendFTH(e);
  if (NextLine(e) != "CONNECT") return;
  SendFinalFrame(e, fcf);
  // Takes up the result of the sent frame, which the next command would otherwise read as its own
  // answer.
  NextLine(e);
}

enum class TRemote { HangsUp, RefusesTraining };

// A remote station played with our own routines on the second modem of a joined line.
void PlayRemote(TRemote how, std::atomic<bool>& stop) {
  TLineEnd remote(2, false);
  TFaxEngine& e = remote.engine;
  if (!InitializeModem(e) || !ModemCommandSync(e, "AT+FCLASS=1")) return;
  QueryModulations(e, false);
  if (NextLine(e, 30000) != "RING") return;
  SendModemCommand(e, "ATA");
  if (NextLine(e) != "CONNECT") return;
  e.call.stationId = "REMOTE";
  SendCSI(e);
  NextLine(e);
  SendDISDCS(e, true);
  NextLine(e);
  // Hanging up needs one round. A refusal is repeated for up to eight, and the return below ends
  // the thread once the sender's frames stop coming.
  for (int round = 0; round < 8 && !stop; ++round) {
    SendFRH(e);
    if (NextLine(e) != "CONNECT" || !ReadToFinal(e)) return;
    DelayMs(3500);  // the caller's training, at any rate, is over by then
    SendFinal(e, how == TRemote::HangsUp ? (fcfDCN | 1) : (fcfFTT | 1));
    if (how == TRemote::HangsUp) break;
  }
  SendModemCommand(e, "ATH");
  NextLine(e);
}

struct FailureCase {
  const char* name;
  TRemote remote;
  int code;
};

class SendFailure : public ::testing::TestWithParam<FailureCase> {};

// A remote that hangs up and one that refuses every training end the fax with their own codes.
TEST_P(SendFailure, EndsWithItsOwnCode) {
  QTemporaryDir dir;
  const QString kfx = kw::fax::test::ConvertText(dir.path(), "one page\n");
  TFaxLine line({"pair"});
  std::atomic<bool> stop{false};
  std::thread remote([&] { PlayRemote(GetParam().remote, stop); });
  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxSendFax fax;
  fax.SetComPort(&port);
  fax.SetFaxClass(fcClass1);
  fax.SetDesiredBPS(14400);
  fax.PhoneNumber = "2";
  fax.SetFaxFile(kfx);
  // INT_MIN means no code yet, so a call still unfinished after 180000 ms fails the comparison
  // below.
  int finish = INT_MIN;
  std::vector<int> errors;
  fax.OnFaxFinish = [&](TFxAbstractFax*, int code) { finish = code; };
  fax.OnFaxError = [&](TFxAbstractFax*, int code) { errors.push_back(code); };
  ASSERT_EQ(fax.StartTransmit(), 0);
  QElapsedTimer clock;
  clock.start();
  while (finish == INT_MIN && clock.elapsed() < 180000) {
    kw::core::ProcessMessages();
    QThread::msleep(5);
  }
  stop = true;
  // The thread holds a reference to the flag, so it must end before this scope does. It looks at
  // the flag only between rounds, so the join may have to wait out a read.
  remote.join();
  EXPECT_EQ(finish, GetParam().code);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Remotes, SendFailure,
                         ::testing::Values(FailureCase{"remote_hangs_up", TRemote::HangsUp, ecFaxRemoteHangup},
                                           FailureCase{"training_refused", TRemote::RefusesTraining, ecFaxTrainError}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
