#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "FaxLineSupport.h"
#include "fax/FaxComponents.h"
#include "fax/FaxErrors.h"
#include "fax/FaxStateMachines.h"
#include "platform/core/MainThread.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kw::fax;
using kw::fax::test::DecodeG3;
using kw::fax::test::FirstDifference;
using kw::fax::test::ReadKfx;
using kw::fax::test::TRaster;
using kw::test::TFaxLine;
using kw::test::TRecorder;

namespace {

const QByteArray kClass2Pages = "Class two, page one\n\fpage two\n\fpage three\n";

TFaxLine ScriptedModem(const QString& fclass, const QStringList& args) {
  return TFaxLine(QStringLiteral("/usr/bin/python3"),
                  QStringList{kw::test::SourcePath("tests/peers/fax_class2.py"), "--fclass", fclass} + args);
}

struct ClassCase {
  const char* name;
  QString fclass;
};

class Class2Dialogue : public ::testing::TestWithParam<ClassCase> {};

// A sender on COM1 of `text` through the scripted modem, whose pages land in dir/modem.
struct TClass2Send {
  TClass2Send(const QString& fclass, const QByteArray& text, const QStringList& options = {})
      : kfx(kw::fax::test::ConvertText(dir.path(), text)) {
    EXPECT_TRUE(QDir(dir.path()).mkdir("modem"));
    line = std::make_unique<TFaxLine>(QStringLiteral("/usr/bin/python3"),
                                      QStringList{kw::test::SourcePath("tests/peers/fax_class2.py"), "--fclass", fclass,
                                                  "send", dir.filePath("modem")} + options);
    port.SetComNumber(1);
    fax.SetComPort(&port);
    fax.PhoneNumber = "1";
    fax.SetFaxFile(kfx);
    run.Attach(fax);
  }
  QTemporaryDir dir;
  QString kfx;
  std::unique_ptr<TFaxLine> line;
  kw::serial::TFxComPort port;
  TFxSendFax fax;
  TRecorder run;
};

// Sending through a Class 2 or 2.0 modem: every page reaches the modem whole, after the eight
// white rows of the header.
TEST_P(Class2Dialogue, SendsThreePages) {
  TClass2Send call(GetParam().fclass, kClass2Pages);
  QTemporaryDir& dir = call.dir;
  const QString& kfx = call.kfx;
  TFxSendFax& fax = call.fax;
  TRecorder& run = call.run;
  ASSERT_EQ(fax.StartTransmit(), 0);
  run.WaitFinish(120000);
  EXPECT_EQ(run.finish, 0) << (run.errors.empty() ? 0 : run.errors.front());
  EXPECT_EQ(fax.FaxClass(), GetParam().fclass == "2.0" ? fcClass2_0 : fcClass2) << "detected";
  EXPECT_EQ(fax.RemoteID(), "REMOTE");
  EXPECT_EQ(run.logs, (std::vector<TFaxLogCode>{flcTransmitStart, flcTransmitOK}));
  const auto sent = ReadKfx(kfx);
  for (int p = 0; p < 3; ++p) {
    const TRaster expected = DecodeG3(sent.pages[p].Joined(), 1728);
    const TRaster got = DecodeG3(kw::test::ReadFile(dir.filePath(QStringLiteral("modem/page%1.g3").arg(p + 1))), 1728);
    ASSERT_EQ(got.height, expected.height + 8) << "page " << p + 1;
    TRaster tail(1728, expected.height);
    std::copy(got.bits.begin() + 8 * 216, got.bits.end(), tail.bits.begin());
    EXPECT_EQ(FirstDifference(expected, tail), "") << "page " << p + 1;
  }
}

// Receiving from a Class 2 modem (bytes in reversed bit order) or a Class 2.0 one: the stored
// pages are the pages sent.
TEST_P(Class2Dialogue, ReceivesThreePages) {
  QTemporaryDir dir;
  const QString kfx = kw::fax::test::ConvertText(dir.path(), kClass2Pages);
  const auto source = ReadKfx(kfx);
  QStringList pages;
  for (int p = 0; p < 3; ++p) {
    pages << dir.filePath(QStringLiteral("src%1.g3").arg(p + 1));
    kw::test::WriteFile(pages.back(), source.pages[p].Joined());
  }
  ASSERT_TRUE(QDir(dir.path()).mkdir("in"));
  TFaxLine line = ScriptedModem(GetParam().fclass, QStringList{"receive"} + pages);
  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxReceiveFax fax;
  fax.SetComPort(&port);
  fax.SetDestinationDir(dir.filePath("in"));
  fax.SetOneFax(true);
  TRecorder run;
  run.Attach(fax);
  ASSERT_EQ(fax.StartReceive(), 0);
  run.WaitFinish(120000);
  EXPECT_EQ(run.finish, 0) << (run.errors.empty() ? 0 : run.errors.front());
  const auto received = ReadKfx(dir.filePath("in/FAX0001.KFX"));
  EXPECT_EQ(received.header.senderId, "SENDER");
  ASSERT_EQ(received.pages.size(), 3);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(received.pages[p].Joined(), source.pages[p].Joined()) << "page " << p + 1;
}

// A Class 2 or 2.0 receiver on COM1 with a log of its own; the modem's caller sends one page.

struct TClass2Receive {
  // `pageData`: the page the caller sends, in stored bit order; none: a page of text.
  TClass2Receive(const QString& fclass, const QStringList& options, const QByteArray& pageData = {}) {
    const QString page = dir.filePath("src1.g3");
    kw::test::WriteFile(page, !pageData.isEmpty() ? pageData
                                                  : ReadKfx(kw::fax::test::ConvertText(dir.path(), "one page\n")).pages[0].Joined());
    EXPECT_TRUE(QDir(dir.path()).mkdir("in"));
    line = std::make_unique<TFaxLine>(QStringLiteral("/usr/bin/python3"),
                                      QStringList{kw::test::SourcePath("tests/peers/fax_class2.py"), "--fclass", fclass,
                                                  "receive", page} + options);
    port.SetComNumber(1);
    fax.SetComPort(&port);
    fax.SetFaxClass(fclass == "2.0" ? fcClass2_0 : fcClass2);
    fax.SetDestinationDir(dir.filePath("in"));
    fax.SetOneFax(true);
    fax.SetExitOnError(true);
    fax.Engine().modem.replyTimeout = SecsToTicks(3);
    log.FaxHistoryName = dir.filePath("KwFaxRcv.LOG");
    fax.SetFaxLog(&log);
    run.Attach(fax);
  }
  QByteArray LogText() const { return kw::test::ReadFile(log.FaxHistoryName); }

  QTemporaryDir dir;
  std::unique_ptr<TFaxLine> line;
  kw::serial::TFxComPort port;
  TFxReceiveFax fax;
  TFxFaxLog log;
  TRecorder run;
};

// A far end whose station ID holds a modem's result word ("COURRIER 33", "ERROR", "OK") is only a
// name: the fax goes out and comes in, and the ID is kept. Our own ID with a quote reaches the
// modem as one string.
TEST_P(Class2Dialogue, StationIdsHoldingResultWordsAreNames) {
  const QString id = "COURRIER 33 ERROR OK";
  {
    TClass2Send send(GetParam().fclass, "one page\n", {"--ident", id});
    send.fax.SetStationID("1 \"2\" 3");
    ASSERT_EQ(send.fax.StartTransmit(), 0);
    ASSERT_TRUE(send.run.WaitFinish(120000));
    EXPECT_EQ(send.run.finish, 0) << ErrorMsg(send.run.finish).toStdString();
    EXPECT_EQ(send.fax.RemoteID(), id);
    EXPECT_TRUE(QFile::exists(send.dir.filePath("modem/page1.g3")));
  }
  TClass2Receive call(GetParam().fclass, {"--caller-ident", id});
  call.fax.SetStationID("1 \"2\" 3");
  ASSERT_EQ(call.fax.StartReceive(), 0);
  ASSERT_TRUE(call.run.WaitFinish(120000));
  EXPECT_EQ(call.run.finish, 0) << ErrorMsg(call.run.finish).toStdString();
  EXPECT_EQ(ReadKfx(call.dir.filePath("in/FAX0001.KFX")).header.senderId.trimmed(), id.toLatin1());
}


// A page that turns into noise ends once it has taken longer than a page can: the call fails,
// the line is hung up and the failure logged.
TEST_P(Class2Dialogue, APageOfNoiseEndsAsFailed) {
  TClass2Receive call(GetParam().fclass, {"--noise-page"});
  static_cast<TFaxRecvEngine&>(call.fax.Engine()).rowTimeoutSecs = 4;
  ASSERT_EQ(call.fax.StartReceive(), 0);
  ASSERT_TRUE(call.run.WaitFinish(120000)) << "the page never ended";
  EXPECT_EQ(call.run.finish, ecFaxPageTooLong) << ErrorMsg(call.run.finish).toStdString();
  EXPECT_TRUE(call.line->WaitLine("ONHOOK", 10000)) << "the line was not hung up";
  EXPECT_EQ(call.run.logs, (std::vector<TFaxLogCode>{flcReceiveStart, flcReceiveFail}));
  EXPECT_TRUE(call.LogText().contains("(" + ErrorMsg(ecFaxPageTooLong).toUtf8() + ")")) << call.LogText().constData();
}

// The page of the most rows with the longest coding of every row (alternate pels, 9 bits a pair:
// fine B4, 2.7 MB) arrives row for row when the caller announced B4; with no length announced a
// longer page (4400 rows, 4.3 MB) arrives too. Announced as A4, the B4 page has more rows than an
// A4 page can: it ends as too long, what came kept as it came. A resolution finer than fine has no
// row bound of ours: its A4 page of more rows than a fine one arrives whole.
TEST_P(Class2Dialogue, TheLongestLegalPageOfTheLongestCodingArrivesWhole) {
  struct {
    const char* dcs;
    int rows;
    int finish;
  } cases[] = {{"1,5,0,1,0,0,0,0", 2803, 0}, {"1,5,0,2,0,0,0,0", 4400, 0}, {"1,5,0,0,0,0,0,0", 2803, ecFaxPageTooLong},
               {"2,5,0,0,0,0,0,0", 2400, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dcs);
    const QByteArray pbm = kw::test::RunProgram(QStringLiteral("pbmmake"), {"-gray", "1728", QString::number(c.rows)}).out;
    const QByteArray g3 = kw::test::RunProgram(QStringLiteral("pbmtog3"), {"-reversebits"}, pbm).out;
    ASSERT_GT(g3.size(), int64_t(c.rows) * 960);
    TClass2Receive call(GetParam().fclass, {"--dcs", c.dcs}, g3);
    ASSERT_EQ(call.fax.StartReceive(), 0);
    ASSERT_TRUE(call.run.WaitFinish(240000));
    EXPECT_EQ(call.run.finish, c.finish) << ErrorMsg(call.run.finish).toStdString();
    const auto received = ReadKfx(call.dir.filePath("in/FAX0001.KFX"));
    ASSERT_EQ(received.pages.size(), 1);
    const QByteArray data = received.pages[0].Joined();
    if (c.finish == 0) {
      EXPECT_EQ(FirstDifference(kw::fax::test::ParsePbm(pbm, 1728), DecodeG3(data, 1728)), "");
    } else {
      EXPECT_TRUE(g3.startsWith(data)) << "what came is kept as it came";
      TRowCounter rows;
      for (const char ch : data) rows.Take(static_cast<uint8_t>(ch));
      EXPECT_EQ(rows.Rows(), MaxPageRows(plA4, true) + 1);
    }
  }
}

// Runs the main thread's messages until the component shows `status`; false when it did not come.
bool WaitStatus(TFxAbstractFax& fax, int status, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (fax.StatusCode() != status && clock.elapsed() < ms) {
    kw::core::ProcessMessages();
    QThread::msleep(5);
  }
  return fax.StatusCode() == status;
}

// A Class 2 fax the remote confirmed whole is sent when the modem then vanishes or the user cancels
// at the goodbye, and one received whole is kept when the user cancels at the modem's goodbye:
// each is logged OK and reported as such, so that nobody sends it twice.
TEST(Class2Goodbye, AFaxInWholeIsDoneWhateverEndsTheGoodbye) {
  for (const bool vanish : {true, false}) {
    SCOPED_TRACE(vanish ? "modem vanishes" : "user cancels");
    TClass2Send send("2", "one page\n", {"--silent-after-last-pts"});
    ASSERT_EQ(send.fax.StartTransmit(), 0);
    ASSERT_TRUE(WaitStatus(send.fax, 7, 60000));
    if (vanish) send.line->CloseInput();
    else send.fax.AbortFax();
    ASSERT_TRUE(send.run.WaitFinish(60000));
    EXPECT_EQ(send.run.finish, 0) << ErrorMsg(send.run.finish).toStdString();
    EXPECT_EQ(send.run.logs, (std::vector<TFaxLogCode>{flcTransmitStart, flcTransmitOK}));
  }
  TClass2Receive receive("2", {"--silent-last-fdr"});
  receive.fax.Engine().modem.replyTimeout = SecsToTicks(60);  // the goodbye ends by the cancel only
  ASSERT_EQ(receive.fax.StartReceive(), 0);
  ASSERT_TRUE(WaitStatus(receive.fax, 27, 60000));
  receive.fax.AbortFax();
  ASSERT_TRUE(receive.run.WaitFinish(60000));
  EXPECT_EQ(receive.run.finish, 0) << ErrorMsg(receive.run.finish).toStdString();
  EXPECT_TRUE(receive.run.errors.empty()) << receive.run.FirstError();
  EXPECT_EQ(receive.run.logs, (std::vector<TFaxLogCode>{flcReceiveStart, flcReceiveOK}));
  EXPECT_EQ(ReadKfx(receive.dir.filePath("in/FAX0001.KFX")).pages.size(), 1);
}

// A fax that came in whole is a success also when the modem never finishes the last AT+FDR, and
// when the modem is unplugged there: the fax is received and logged once.
TEST_P(Class2Dialogue, AWholeFaxWithoutTheModemsGoodbyeIsReceivedOk) {
  for (const bool vanish : {false, true}) {
    SCOPED_TRACE(vanish ? "modem vanishes" : "modem silent");
    TClass2Receive call(GetParam().fclass, {vanish ? "--vanish-last-fdr" : "--silent-last-fdr"});
    ASSERT_EQ(call.fax.StartReceive(), 0);
    ASSERT_TRUE(call.run.WaitFinish(120000));
    EXPECT_EQ(call.run.finish, 0) << ErrorMsg(call.run.finish).toStdString();
    EXPECT_TRUE(call.run.errors.empty()) << call.run.FirstError();
    EXPECT_EQ(call.run.logs, (std::vector<TFaxLogCode>{flcReceiveStart, flcReceiveOK}));
    EXPECT_FALSE(call.LogText().contains("failed")) << call.LogText().constData();
    if (!vanish) {
      EXPECT_TRUE(call.line->WaitLine("ONHOOK", 10000)) << "the line was not hung up";
    }
    EXPECT_EQ(ReadKfx(call.dir.filePath("in/FAX0001.KFX")).pages.size(), 1);
  }
}

// A caller that rings while the modem is set up for calls is no set-up failure: its call is taken.
TEST_P(Class2Dialogue, ARingWhileTheModemIsSetUpIsNoFailure) {
  TClass2Receive call(GetParam().fclass, {"--ring-in-setup"});
  ASSERT_EQ(call.fax.StartReceive(), 0);
  ASSERT_TRUE(call.run.WaitFinish(120000));
  EXPECT_EQ(call.run.finish, 0) << ErrorMsg(call.run.finish).toStdString();
  EXPECT_EQ(call.run.logs, (std::vector<TFaxLogCode>{flcReceiveStart, flcReceiveOK}));
}

INSTANTIATE_TEST_SUITE_P(Classes, Class2Dialogue,
                         ::testing::Values(ClassCase{"class2", "2"}, ClassCase{"class2_0", "2.0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sends `kfx` as a modem of `faxClass` through the scripted modem started with `modemArgs` (the
// modem stores the pages it gets); `setup` sets the sender up further. What the component reported.
TRecorder SendThroughScriptedModem(TFaxClass faxClass, const QString& kfx, const QStringList& modemArgs,
                                   const std::function<void(TFxSendFax&)>& setup = {}) {
  TFaxLine line = ScriptedModem(faxClass == fcClass2_0 ? "2.0" : "2", modemArgs);
  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxSendFax fax;
  fax.SetComPort(&port);
  fax.SetFaxClass(faxClass);
  fax.PhoneNumber = "1";
  fax.SetFaxFile(kfx);
  if (setup) setup(fax);
  TRecorder run;
  run.Attach(fax);
  EXPECT_EQ(fax.StartTransmit(), 0);
  EXPECT_TRUE(run.WaitFinish(120000));
  return run;
}

// A text cover in a folder whose name holds ".kfx" is sent as text, before the fax's page.
TEST(Class2Send, ATextCoverInAFolderNamedLikeAFaxIsSentAsText) {
  QTemporaryDir dir;
  const QString kfx = kw::fax::test::ConvertText(dir.path(), "one page\n");
  ASSERT_TRUE(QDir(dir.path()).mkdir("modem"));
  ASSERT_TRUE(QDir(dir.path()).mkdir("covers.kfx"));
  kw::test::WriteFile(dir.filePath("covers.kfx/cover.txt"), "To whom it may concern\n");
  const TRecorder run = SendThroughScriptedModem(fcClass2, kfx, {"send", dir.filePath("modem")}, [&](TFxSendFax& fax) {
    fax.CoverFile = dir.filePath("covers.kfx/cover.txt");
  });
  EXPECT_EQ(run.finish, 0) << ErrorMsg(run.finish).toStdString();
  EXPECT_TRUE(QFile::exists(dir.filePath("modem/page2.g3"))) << "the cover and the page";
}

struct NoCarrierCase {
  const char* name;
  TFaxClass faxClass;
  const char* at;
  int code;
};

class Class2NoCarrier : public ::testing::TestWithParam<NoCarrierCase> {};

// NO CARRIER after the dial or after AT+FDT ends the send at once with its own reason.
TEST_P(Class2NoCarrier, EndsTheSendWithItsReason) {
  const NoCarrierCase& c = GetParam();
  QTemporaryDir dir;
  const QString kfx = kw::fax::test::ConvertText(dir.path(), "one page\n");
  ASSERT_TRUE(QDir(dir.path()).mkdir("modem"));
  const TRecorder run = SendThroughScriptedModem(
      c.faxClass, kfx, {"send", dir.filePath("modem"), "--no-carrier-at", c.at},
      [](TFxSendFax& fax) { fax.SetDialWait(600); });  // only the reply may end the wait
  EXPECT_EQ(run.finish, c.code) << ErrorMsg(run.finish).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Points, Class2NoCarrier,
                         ::testing::Values(NoCarrierCase{"Class2AfterDial", fcClass2, "atd", ecFaxNoCarrier},
                                           NoCarrierCase{"Class20AfterDial", fcClass2_0, "atd", ecFaxNoCarrier},
                                           NoCarrierCase{"Class2AfterFdt", fcClass2, "fdt", ecFaxRemoteHangup},
                                           NoCarrierCase{"Class20AfterFdt", fcClass2_0, "fdt", ecFaxRemoteHangup}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page the remote keeps refusing is sent again twice, then the fax fails mid-session after AT+FKS.
TEST(Class2Errors, ARefusedPageEndsTheFaxAfterTheRetries) {
  QTemporaryDir dir;
  const QString kfx = kw::fax::test::ConvertText(dir.path(), "one page\n");
  ASSERT_TRUE(QDir(dir.path()).mkdir("modem"));
  const TRecorder run = SendThroughScriptedModem(fcClass2, kfx, {"send", dir.filePath("modem"), "--page-status", "2,2,2"});
  EXPECT_EQ(run.finish, ecFaxSessionError);
}

// A Class 2.0 modem answers a refused page with ERROR; the page is asked about and sent again,
// and the fax goes on with the next page.
TEST(Class2Errors, APageRefusedOnceIsSentAgainByAClass20Modem) {
  QTemporaryDir dir;
  const QString kfx = kw::fax::test::ConvertText(dir.path(), "page one\n\fpage two\n");
  ASSERT_TRUE(QDir(dir.path()).mkdir("modem"));
  const TRecorder run = SendThroughScriptedModem(fcClass2_0, kfx, {"send", dir.filePath("modem"), "--page-status", "2"});
  EXPECT_EQ(run.finish, 0) << run.FirstError();
  // The modem stores every transfer: the refused page, the same page again, then page two.
  const QByteArray refused = kw::test::ReadFile(dir.filePath("modem/page1.g3"));
  EXPECT_FALSE(refused.isEmpty());
  EXPECT_EQ(kw::test::ReadFile(dir.filePath("modem/page2.g3")), refused);
  const auto sent = ReadKfx(kfx);
  const TRaster second = DecodeG3(kw::test::ReadFile(dir.filePath("modem/page3.g3")), 1728);
  ASSERT_EQ(second.height, DecodeG3(sent.pages[1].Joined(), 1728).height + 8);
  EXPECT_FALSE(QFile::exists(dir.filePath("modem/page4.g3")));
}

// A page the modem reports as bad ends the fax with the page-end code, keeping the pages before it.
TEST(Class2Errors, ABadReceivedPageKeepsThePagesBefore) {
  QTemporaryDir dir;
  const QString kfx = kw::fax::test::ConvertText(dir.path(), kClass2Pages);
  const auto source = ReadKfx(kfx);
  QStringList pages;
  for (int p = 0; p < 3; ++p) {
    pages << dir.filePath(QStringLiteral("src%1.g3").arg(p + 1));
    kw::test::WriteFile(pages.back(), source.pages[p].Joined());
  }
  ASSERT_TRUE(QDir(dir.path()).mkdir("in"));
  TFaxLine line = ScriptedModem("2.0", QStringList{"receive"} + pages + QStringList{"--page-status", "1,2"});
  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxReceiveFax fax;
  fax.SetComPort(&port);
  fax.SetFaxClass(fcClass2_0);
  fax.SetDestinationDir(dir.filePath("in"));
  fax.SetExitOnError(true);
  TRecorder run;
  run.Attach(fax);
  ASSERT_EQ(fax.StartReceive(), 0);
  run.WaitFinish(120000);
  EXPECT_EQ(run.finish, ecFaxPageError);
  const auto received = ReadKfx(dir.filePath("in/FAX0001.KFX"));
  ASSERT_GE(received.pages.size(), 1);
  EXPECT_EQ(received.pages[0].Joined(), source.pages[0].Joined());
}

struct FailedReceiveCase {
  const char* name;
  QStringList modemOptions;
  bool folderMade;
  bool nameGiven;
  int code;  // 0: any I/O code
};

class FailedReceive : public ::testing::TestWithParam<FailedReceiveCase> {};

// A call that fails is logged as failed with its reason, also when no file could be made for it,
// and the component names no file afterwards.
TEST_P(FailedReceive, IsLoggedWithItsReason) {
  const FailedReceiveCase& c = GetParam();
  QTemporaryDir dir;
  const QString page = dir.filePath("src1.g3");
  kw::test::WriteFile(page, ReadKfx(kw::fax::test::ConvertText(dir.path(), "one page\n")).pages[0].Joined());
  if (c.folderMade) ASSERT_TRUE(QDir(dir.path()).mkdir("in"));
  TFaxLine line = ScriptedModem("2.0", QStringList{"receive", page} + c.modemOptions);
  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxReceiveFax fax;
  fax.SetComPort(&port);
  fax.SetFaxClass(fcClass2_0);
  fax.SetDestinationDir(dir.filePath("in"));
  fax.SetExitOnError(true);
  if (!c.nameGiven) fax.OnFaxName = [](TFxAbstractFax*, QString& name) { name.clear(); };
  TFxFaxLog log;
  log.FaxHistoryName = dir.filePath("KwFaxRcv.LOG");
  fax.SetFaxLog(&log);
  TRecorder run;
  run.Attach(fax);
  ASSERT_EQ(fax.StartReceive(), 0);
  ASSERT_TRUE(run.WaitFinish(120000));
  if (c.code != 0) EXPECT_EQ(run.finish, c.code);
  else EXPECT_LT(run.finish, 0);
  EXPECT_EQ(run.logs, std::vector<TFaxLogCode>{flcReceiveFail});
  const QByteArray text = kw::test::ReadFile(log.FaxHistoryName);
  EXPECT_TRUE(text.startsWith("Receive failed at ")) << text.constData();
  EXPECT_TRUE(text.contains("(" + ErrorMsg(run.finish).toUtf8() + ")")) << text.constData();
  EXPECT_EQ(fax.FaxFile(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedReceive,
    ::testing::Values(FailedReceiveCase{"FolderMissing", {}, false, true, 0},
                      FailedReceiveCase{"NoFreeName", {}, true, false, ecFaxNamesExhausted},
                      FailedReceiveCase{"DataCall", {"--data-call"}, true, true, ecFaxDataCall}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
