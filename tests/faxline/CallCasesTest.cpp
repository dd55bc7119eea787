// Calls as a user meets them on the simulated line: several faxes in one run, a cancel while page
// data flows, a refused call and one answered on the third ring, sends below 9600 bit/s, and a
// dithered photo page received at two rates and two resolutions.
#include <QDir>
#include <QTemporaryDir>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

#include "FaxLineSupport.h"
#include "fax/FaxComponents.h"
#include "fax/FaxErrors.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kw::fax;
using kw::fax::test::ReadKfx;
using kw::test::TFaxLine;
using kw::test::TRecorder;

namespace {

template <class TFax>
struct TRun {
  explicit TRun(const QString& logFile) {
    port.SetComNumber(1);
    fax.SetComPort(&port);
    fax.SetStationID("KWOFFICE");
    log.FaxHistoryName = logFile;
    fax.SetFaxLog(&log);
    run.Attach(fax);
  }
  // Runs `hook` with every status message after the recorder has seen it.
  void OnStatus(std::function<void(TFxAbstractFax&)> hook) {
    fax.OnFaxStatus = [record = fax.OnFaxStatus, hook](TFxAbstractFax* cp, bool first, bool last) {
      record(cp, first, last);
      hook(*cp);
    };
  }
  QByteArray Log() const { return kw::test::ReadFile(log.FaxHistoryName); }
  kw::serial::TFxComPort port;
  TFax fax;
  TFxFaxLog log;
  TRecorder run;
};

QString OnePage(const QString& dir) { return kw::fax::test::ConvertText(dir, "one page\n"); }

// The far terminal ended its call without error after one page at `bps`.
void ExpectOnePageAt(TFaxLine& line, int bps) {
  const QList<QByteArray> result = line.WaitResult(20000).split(' ');
  ASSERT_GE(result.size(), 4);
  EXPECT_EQ(result[1], "0");
  EXPECT_EQ(result[2], "1");
  EXPECT_EQ(result[3].toInt(), bps);
}

// Two faxes in one run: the second starts without the rate and remote of the first.
TEST(SendRun, SeveralFaxesEachStartWithFreshFigures) {
  QTemporaryDir dir;
  const QString kfx = OnePage(dir.path());
  TFaxLine line({"terminal", "receive", dir.filePath("received.tif"), "--ident", "RECEIVER"});
  TRun<TFxSendFax> send(dir.filePath("KwFaxSnd.LOG"));
  int given = 0;
  send.fax.OnFaxNext = [&](TFxAbstractFax*, QString& phone, QString& faxFile, QString&) {
    if (given++ < 2) phone = "555-1212", faxFile = kfx;
  };
  std::vector<std::pair<int, QString>> atDialling;  // rate and remote ID shown while dialling
  send.OnStatus([&](TFxAbstractFax& fax) {
    if (fax.StatusCode() == 2) atDialling.emplace_back(fax.ConnectBPS(), fax.RemoteID());
  });
  ASSERT_EQ(send.fax.StartTransmit(), 0);
  ASSERT_TRUE(send.run.WaitFinish(240000));
  EXPECT_EQ(send.run.finish, 0) << send.run.FirstError();
  EXPECT_EQ(send.run.logs, (std::vector<TFaxLogCode>{flcTransmitStart, flcTransmitOK, flcTransmitStart, flcTransmitOK}));
  ASSERT_FALSE(atDialling.empty());
  for (const auto& [bps, remote] : atDialling) {
    EXPECT_EQ(bps, 0);
    EXPECT_EQ(remote, "");
  }
  EXPECT_TRUE(send.run.InOrder({2, 40, 5, 2, 40, 5})) << ::testing::PrintToString(send.run.statuses);
  EXPECT_EQ(send.Log().count("finished OK"), 2);
}

// Cancel while the page goes out: the fax ends once, as a cancel, hung up and logged.
TEST(SendRun, CancelDuringPageDataEndsTheFaxAsACancel) {
  QTemporaryDir dir;
  const QString kfx = OnePage(dir.path());
  TFaxLine line({"terminal", "receive", dir.filePath("received.tif")});
  TRun<TFxSendFax> send(dir.filePath("KwFaxSnd.LOG"));
  send.fax.PhoneNumber = "555-1212";
  send.fax.SetFaxFile(kfx);
  bool cancelled = false;
  send.OnStatus([&](TFxAbstractFax& fax) {
    if (fax.StatusCode() == 4 && !cancelled) {
      cancelled = true;
      fax.AbortFax();
    }
  });
  ASSERT_EQ(send.fax.StartTransmit(), 0);
  ASSERT_TRUE(send.run.WaitFinish(240000));
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(send.run.finish, ecCancelRequested);
  EXPECT_TRUE(send.run.errors.empty()) << send.run.FirstError();
  EXPECT_EQ(send.run.logs, (std::vector<TFaxLogCode>{flcTransmitStart, flcTransmitFail}));
  EXPECT_TRUE(send.Log().contains("(Cancel requested)")) << send.Log().constData();
  EXPECT_NE(line.WaitResult(20000).split(' ').value(1), "0") << "the far end got no whole fax";
}

// The same caller twice: refused the first time, answered on the third ring the next.
TEST(ReceiveRun, ARefusedCallThenOneAnsweredOnTheThirdRing) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("in"));
  TFaxLine line({"terminal", "send", kw::test::WhitePageTiff(), "--ident", "CALLER"});
  TRun<TFxReceiveFax> receive(dir.filePath("KwFaxRcv.LOG"));
  receive.fax.SetDestinationDir(dir.filePath("in"));
  receive.fax.SetOneFax(true);
  receive.fax.SetExitOnError(true);
  receive.fax.OnFaxAccept = [](TFxAbstractFax*, bool& accept) { accept = false; };
  ASSERT_EQ(receive.fax.StartReceive(), 0);
  ASSERT_TRUE(receive.run.WaitFinish(120000));
  EXPECT_EQ(receive.run.finish, ecFileRejected);
  EXPECT_EQ(receive.run.logs, std::vector<TFaxLogCode>{flcReceiveSkip});
  EXPECT_TRUE(QDir(dir.filePath("in")).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(receive.Log().startsWith("Receive skipped at ")) << receive.Log().constData();

  receive.port.Close();
  receive.run = TRecorder{};
  receive.run.Attach(receive.fax);
  receive.fax.OnFaxAccept = nullptr;
  receive.fax.SetAnswerOnRing(3);
  ASSERT_EQ(receive.fax.StartReceive(), 0);
  ASSERT_TRUE(receive.run.WaitFinish(240000));
  EXPECT_EQ(receive.run.finish, 0) << receive.run.FirstError();
  EXPECT_EQ(receive.fax.Engine().modem.ringCount, 3);
  EXPECT_EQ(ReadKfx(dir.filePath("in/FAX0001.KFX")).pages.size(), 1);
  EXPECT_TRUE(receive.Log().contains("Receive finished OK at ")) << receive.Log().constData();
}

// A caller whose first training fails the check is told so (FTT), trains again at the next lower
// rate and the page arrives.
TEST(ReceiveRun, ASpoiltTrainingIsRetriedAtALowerRate) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("in"));
  TFaxLine line({"terminal", "send", kw::test::WhitePageTiff(), "--ident", "CALLER", "--spoil-training"});
  TRun<TFxReceiveFax> receive(dir.filePath("KwFaxRcv.LOG"));
  receive.fax.SetDestinationDir(dir.filePath("in"));
  receive.fax.SetOneFax(true);
  receive.fax.SetExitOnError(true);
  ASSERT_EQ(receive.fax.StartReceive(), 0);
  ASSERT_TRUE(receive.run.WaitFinish(240000));
  EXPECT_EQ(receive.run.finish, 0) << receive.run.FirstError();
  ExpectOnePageAt(line, 7200);  // one step below the 9600 first tried
  EXPECT_EQ(ReadKfx(dir.filePath("in/FAX0001.KFX")).pages.size(), 1);
}

struct SlowCase {
  const char* name;
  int bps;
  QStringList lineOptions;
};

class SendBelow9600 : public ::testing::TestWithParam<SlowCase> {};

// Slow rates, and a modem that keeps the frame check sequence of the frames it hands over.
TEST_P(SendBelow9600, OnePageArrives) {
  const SlowCase& c = GetParam();
  QTemporaryDir dir;
  const QString kfx = OnePage(dir.path());
  TFaxLine line(QStringList{"terminal", "receive", dir.filePath("received.tif")} + c.lineOptions);
  TRun<TFxSendFax> send(dir.filePath("KwFaxSnd.LOG"));
  send.fax.PhoneNumber = "555-1212";
  send.fax.SetFaxFile(kfx);
  send.fax.SetDesiredBPS(c.bps);
  ASSERT_EQ(send.fax.StartTransmit(), 0);
  ASSERT_TRUE(send.run.WaitFinish(240000));
  EXPECT_EQ(send.run.finish, 0) << send.run.FirstError();
  ExpectOnePageAt(line, c.bps);
}

INSTANTIATE_TEST_SUITE_P(Rates, SendBelow9600,
                         ::testing::Values(SlowCase{"at_2400", 2400, {}},
                                           SlowCase{"at_4800_frames_without_fcs", 4800, {"--no-fcs"}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PhotoCase {
  const char* name;
  int bps;
  bool fine;
  QStringList lineOptions;
};

class PhotoPage : public ::testing::TestWithParam<PhotoCase> {};

// A strip of a photo dithered by netpbm (mid-grey, its densest coding: about 520 bytes a row,
// 2.4 times the raster) from spandsp arrives row for row. Every row takes as long as a row of the
// whole photo page does, and the page lasts longer than a page may go without an end of row: a row
// the receiver failed to see would end it. The number of rows a page may have is bounded apart, by
// the page length the caller announces (Class2Dialogue.TheLongestLegalPageOfTheLongestCodingArrivesWhole).
TEST_P(PhotoPage, ArrivesRowForRow) {
  const PhotoCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("in"));
  const QByteArray grey = kw::test::RunProgram(QStringLiteral("pgmmake"), {"0.5", "1728", "64"}).out;
  const QByteArray dithered = kw::test::RunProgram(QStringLiteral("pamditherbw"), {"-fs"}, grey).out;
  const QByteArray pbm = kw::test::RunProgram(QStringLiteral("pamtopnm"), {}, dithered).out;
  const QString tiff = dir.filePath("photo.tif");
  kw::test::WriteFile(tiff, kw::test::RunProgram(QStringLiteral("pnmtotiff"),
                                                 {"-g3", "-xresolution", "204", "-yresolution", c.fine ? "196" : "98"}, pbm)
                                .out);
  TFaxLine line(QStringList{"terminal", "send", tiff, "--ident", "PHOTO"} + c.lineOptions);
  TRun<TFxReceiveFax> receive(dir.filePath("KwFaxRcv.LOG"));
  receive.fax.SetDestinationDir(dir.filePath("in"));
  receive.fax.SetOneFax(true);
  receive.fax.SetExitOnError(true);
  receive.fax.SetDesiredBPS(c.bps);
  ASSERT_EQ(receive.fax.StartReceive(), 0);
  ASSERT_TRUE(receive.run.WaitFinish(240000));
  EXPECT_EQ(receive.run.finish, 0) << ErrorMsg(receive.run.finish).toStdString();
  ExpectOnePageAt(line, c.bps);
  const auto received = ReadKfx(dir.filePath("in/FAX0001.KFX"));
  ASSERT_EQ(received.pages.size(), 1);
  EXPECT_EQ(received.pages[0].header.pageFlags & pfHighResolution, c.fine ? pfHighResolution : 0);
  const QByteArray data = received.pages[0].Joined();
  EXPECT_GT(data.size(), int64_t(kRowTimeLimitSecs) * c.bps / 8) << "shorter than a page may go without a row";
  EXPECT_EQ(kw::fax::test::FirstDifference(kw::fax::test::ParsePbm(pbm, 1728), kw::fax::test::DecodeG3(data, 1728)), "");
}

INSTANTIATE_TEST_SUITE_P(RatesAndResolutions, PhotoPage,
                         ::testing::Values(PhotoCase{"standard_9600", 9600, false, {"--modems", "v27,v29"}},
                                           PhotoCase{"fine_9600", 9600, true, {"--modems", "v27,v29"}},
                                           PhotoCase{"standard_14400", 14400, false, {}},
                                           PhotoCase{"fine_14400", 14400, true, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
