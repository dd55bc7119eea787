/*
 * Sends and receives whole faxes over the simulated line, with a spandsp terminal at the far end,
 * and compares the pages pixel by pixel with the fax file they came from. Each test sets up the
 * terminal first, because that is what COM1 will open, then the port and the component, and
 * attaches the recorder before the start so that no event is missed. Stored pages and history logs
 * are read only after the finish event. The last tests cover a busy number and a modem that stays
 * silent, where the error code, the number of events and the log entry matter.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "FaxLineSupport.h"
#include "fax/FaxComponents.h"
#include "fax/FaxConverter.h"
#include "fax/FaxErrors.h"
#include "platform/core/MainThread.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/PtyComPort.h"
#include "tests/support/TestSupport.h"

using namespace kw::fax;
using kw::fax::test::DecodeG3;
using kw::fax::test::FirstDifference;
using kw::fax::test::ReadKfx;
using kw::fax::test::TRaster;
using kw::test::Rows;
using kw::test::TFaxLine;
using kw::test::TiffPages;
using kw::test::TRecorder;

namespace {

// Two form feeds make three pages. The page counts, loops and status sequences below rely on that
// number, so a page added here must be added there.
const QByteArray kThreePages =
    "First page of the letter\nwith a second line\n\fSecond page\n\n  indented text 12345\n\fThird page, "
    "last one\n~!@#$%^&*()_+{}|:<>?\n";

// One run of the sending test. The name becomes part of the gtest name, so it must be unique and
// hold only letters, digits and underscores; the rate is both what the sender asks for and what
// the far end must report.
struct SendCase {
  const char* name;
  int bps;
  bool fine;
};

class SendThroughLine : public ::testing::TestWithParam<SendCase> {};

// Our sender to spandsp's receiving terminal: the TIFF it stores holds the fax file's pages, each
// after the eight white rows that stand where a header line would be.
TEST_P(SendThroughLine, ThreePagesArriveEqual) {
  const SendCase& c = GetParam();
  QTemporaryDir dir;
  const QString kfx = kw::fax::test::ConvertText(dir.path(), kThreePages, [&](TFxCustomFaxConverter& cvt) {
    cvt.SetResolution(c.fine ? frHigh : frNormal);
  });
  const QString tiff = dir.filePath("received.tif");
  TFaxLine line({"terminal", "receive", tiff, "--ident", "RECEIVER"});
  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxSendFax fax;
  fax.SetComPort(&port);
  fax.PhoneNumber = "555-1212";
  fax.SetFaxFile(kfx);
  fax.SetDesiredBPS(c.bps);
  fax.SetStationID("KWOFFICE");
  TFxFaxLog log;
  log.FaxHistoryName = dir.filePath("KwFaxSnd.LOG");
  fax.SetFaxLog(&log);
  TRecorder run;
  run.Attach(fax);
  ASSERT_EQ(fax.StartTransmit(), 0);
  ASSERT_TRUE(run.WaitFinish(240000));
  EXPECT_EQ(run.finish, 0);
  // gtest evaluates the streamed message only when the check fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(run.errors.empty()) << run.errors.front();
  // This test sets no class itself, so the value comes from the component's own detection.
  EXPECT_EQ(fax.FaxClass(), fcClass1) << "detected";
  // Word 0 is RESULT itself, so the values start at index 1, with the rate at 3 and our station ID
  // at 4. After a timeout the split gives a single empty word, and the size check stops the test
  // before any index is used.
  const QList<QByteArray> result = line.WaitResult(20000).split(' ');
  ASSERT_GE(result.size(), 5);
  EXPECT_EQ(result[1], "0") << "spandsp's completion code";
  EXPECT_EQ(result[2], "3");
  EXPECT_EQ(result[3].toInt(), c.bps);
  EXPECT_EQ(result[4], "KWOFFICE");
  // Other statuses may come between these; only their order is checked.
  EXPECT_TRUE(run.InOrder({1, 2, 40, 4, 5, 43})) << ::testing::PrintToString(run.statuses);

  const auto sent = ReadKfx(kfx);
  const std::vector<TRaster> received = TiffPages({tiff}, dir.path());
  ASSERT_EQ(received.size(), 3u);
  for (int p = 0; p < 3; ++p) {
    const TRaster expected = DecodeG3(sent.pages[p].Joined(), 1728);
    EXPECT_EQ(received[p].height, expected.height + 8) << "page " << p + 1;
    // Skips the eight leading rows: for a page of 1000 rows, rows 8 to 1007 of the received 1008
    // are compared. A page that came too short is compared as white rows instead of being read
    // past its end.
    EXPECT_EQ(FirstDifference(expected, Rows(received[p], 8, expected.height)), "") << "page " << p + 1;
  }

  // The log ends its lines with CR LF. Splitting at LF leaves the CR on each line, which is why
  // the checks below expect it and why a blank line reads as a lone CR.
  const QList<QByteArray> lines = kw::test::ReadFile(log.FaxHistoryName).split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("Transmit " + kfx.toUtf8() + " to 555-1212 started at ")) << lines[0].constData();
  // A Class 1 remote ID keeps its filler spaces.
  EXPECT_TRUE(lines[1].startsWith("Transmit to " + QByteArray(12, ' ') + "RECEIVER finished OK at ")) << lines[1].constData();
  EXPECT_TRUE(lines[1].endsWith(" 0\r")) << "the hang-up code of Class 1";
  EXPECT_EQ(lines[2], "\r");
}

// Both rates at both resolutions. Without the name function gtest would number the cases instead
// of naming them.
INSTANTIATE_TEST_SUITE_P(Rates, SendThroughLine,
                         ::testing::Values(SendCase{"standard_14400", 14400, false}, SendCase{"fine_14400", 14400, true},
                                           SendCase{"standard_9600", 9600, false}, SendCase{"fine_9600", 9600, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// spandsp's sending terminal to our receiver: the fax image it stores holds the pages sent.
TEST(ReceiveThroughLine, ThreePagesAreStoredAsSent) {
  QTemporaryDir dir;
  const QString kfx = kw::fax::test::ConvertText(dir.path(), kThreePages);
  const auto source = ReadKfx(kfx);
  std::vector<TRaster> pages;
  // The expected pages are decoded from the same fax file that the far terminal's TIFF is made
  // from, so both sides of the comparison have one source.
  for (int p = 0; p < 3; ++p) pages.push_back(DecodeG3(source.pages[p].Joined(), 1728));
  const QString all = dir.filePath("all.tif");
  // tiffcp takes its last argument as the output and joins the others in the order given, which is
  // page order.
  kw::test::RunProgram("tiffcp", kw::test::PageTiffs(source, dir.path(), false) + QStringList{all});
  // A new, empty folder, so that the name of the stored fax is known in advance.
  ASSERT_TRUE(QDir(dir.path()).mkdir("in"));

  TFaxLine line({"terminal", "send", all, "--ident", "SENDER"});
  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxReceiveFax fax;
  fax.SetComPort(&port);
  fax.SetDestinationDir(dir.filePath("in"));
  fax.SetOneFax(true);
  fax.SetStationID("KWOFFICE");
  TFxFaxLog log;
  log.FaxHistoryName = dir.filePath("KwFaxRcv.LOG");
  fax.SetFaxLog(&log);
  TRecorder run;
  run.Attach(fax);
  ASSERT_EQ(fax.StartReceive(), 0);
  ASSERT_TRUE(run.WaitFinish(240000));
  EXPECT_EQ(run.finish, 0);
  // value(1) gives an empty array when no result line came, so a timeout shows as a failed
  // comparison and not as an index out of range.
  EXPECT_EQ(line.WaitResult(20000).split(' ').value(1), "0");
  // The pair 24, 26 must occur three times, as the fax has three pages; a run that stopped after
  // two would not match.
  EXPECT_TRUE(run.InOrder({20, 22, 41, 40, 24, 26, 24, 26, 24, 26, 27, 28})) << ::testing::PrintToString(run.statuses);
  EXPECT_TRUE(fax.FaxFile().isEmpty()) << "emptied after the final log entry";

  // Opened by its fixed name, since the component no longer holds the file name once the run has
  // finished.
  const auto received = ReadKfx(dir.filePath("in/FAX0001.KFX"));
  EXPECT_EQ(received.header.senderId.trimmed(), "SENDER");
  ASSERT_EQ(received.pages.size(), 3);
  for (int p = 0; p < 3; ++p)
    EXPECT_EQ(FirstDifference(pages[p], DecodeG3(received.pages[p].Joined(), 1728)), "") << "page " << p + 1;
  const QList<QByteArray> lines = kw::test::ReadFile(log.FaxHistoryName).split('\n');
  ASSERT_GE(lines.size(), 2);
  // Fourteen spaces and the six letters of SENDER fill the 20 characters of a fax station ID, as
  // twelve spaces and RECEIVER do in the sending test.
  EXPECT_TRUE(lines[0].startsWith("Receive " + dir.filePath("in/FAX0001.KFX").toUtf8() + " from " + QByteArray(14, ' ') +
                                  "SENDER started at "))
      << lines[0].constData();
  EXPECT_TRUE(lines[1].startsWith("Receive finished OK at ")) << lines[1].constData();
}

// A number that stays busy fails the fax with its own code, and the run finishes with it.
TEST(SendFailures, BusyNumberEndsWithTheBusyCode) {
  QTemporaryDir dir;
  const QString kfx = kw::fax::test::ConvertText(dir.path(), "one page\n");
  TFaxLine line({"terminal", "receive", dir.filePath("x.tif"), "--busy"});
  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxSendFax fax;
  fax.SetComPort(&port);
  fax.SetFaxClass(fcClass1);
  fax.PhoneNumber = "1";
  fax.SetFaxFile(kfx);
  // Two attempts are the least that show a retry: status 2 has to come back after status 3.
  fax.SetDialAttempts(2);
  fax.SetDialRetryWait(1);
  TRecorder run;
  run.Attach(fax);
  ASSERT_EQ(fax.StartTransmit(), 0);
  ASSERT_TRUE(run.WaitFinish(60000));
  EXPECT_EQ(run.finish, ecFaxBusy);
  EXPECT_TRUE(run.InOrder({2, 3, 2}));
  // Both attempts together leave one failure entry; a busy attempt that is followed by another is
  // not logged as a failed fax.
  EXPECT_EQ(std::count(run.logs.begin(), run.logs.end(), flcTransmitFail), 1);
}

// A terminal with no modem behind it, opened as COM1.
using TSilentModem = kw::test::TPtyComPort;

// A modem that never answers: the start fails with its own code and finishes once.
TEST(SendFailures, SilentModemFailsThePreparation) {
  // Comes before the port, which opens this terminal as COM1.
  TSilentModem modem;
  ASSERT_TRUE(modem.Ready());
  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxSendFax fax;
  fax.SetComPort(&port);
  fax.PhoneNumber = "1";
  // The file does not exist, yet the expected code is the modem's: the silent modem must be what
  // ends the start.
  fax.SetFaxFile("/nonexistent");
  TRecorder run;
  run.Attach(fax);
  // The code is returned by the start and also delivered through the finish event, and both must
  // agree.
  EXPECT_EQ(fax.StartTransmit(), ecFaxNoModem);
  ASSERT_TRUE(run.WaitFinish(5000));
  EXPECT_EQ(run.finish, ecFaxNoModem);
  // Puts the "not finished" mark back. Otherwise the next wait would return true at once on the
  // old code; now only a second finish event within 300 ms can make it true.
  run.finish = INT_MIN;
  EXPECT_FALSE(run.WaitFinish(300)) << "finished once";
}

// The same for a receiver: the failed reception is logged with its reason.
TEST(ReceiveFailures, SilentModemFailsThePreparationAndIsLogged) {
  TSilentModem modem;
  ASSERT_TRUE(modem.Ready());
  QTemporaryDir dir;
  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxReceiveFax fax;
  fax.SetComPort(&port);
  fax.SetDestinationDir(dir.path());
  TFxFaxLog log;
  log.FaxHistoryName = dir.filePath("KwFaxRcv.LOG");
  fax.SetFaxLog(&log);
  TRecorder run;
  run.Attach(fax);
  EXPECT_EQ(fax.StartReceive(), ecFaxNoModem);
  ASSERT_TRUE(run.WaitFinish(5000));
  // Comparing the whole list also rules out a start entry or a second failure entry.
  EXPECT_EQ(run.logs, std::vector<TFaxLogCode>{flcReceiveFail});
  const QByteArray text = kw::test::ReadFile(log.FaxHistoryName);
  EXPECT_TRUE(text.startsWith("Receive failed at ")) << text.constData();
  // The reason is taken from ErrorMsg, so a reworded message does not break the test, while the
  // parentheses around it are part of the log's format.
  EXPECT_TRUE(text.contains("(" + ErrorMsg(ecFaxNoModem).toUtf8() + ")")) << text.constData();
}

}  // namespace
