// Our engine against efax, a fax program of its own, on the two ends of one simulated line: our
// sender to `efax -r`, and `efax -t` to our receiver.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "FaxLineSupport.h"
#include "fax/FaxComponents.h"
#include "fax/FaxConverter.h"
#include "fax/FaxUnpack.h"
#include "tests/fax/FaxTestSupport.h"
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

// Pages that take efax more than a second each at 9600 bit/s: it divides by the whole seconds a
// page took.
const QByteArray kEfaxPages =
    "To efax, page one: The quick brown fox jumps over the lazy dog.\nwith a second line, 0123456789 "
    "0123456789\nand a third: ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklm\n\fpage two: 12345 67890 abcde "
    "fghij klmno pqrstu\n\n  indented text 12345 67890 abcde fghij klmno pqrst\n\tafter a tab: "
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n\fpage three, the last: ~!@#$%^&*()_+{}|:<>? 0123456789\nThe quick "
    "brown fox jumps over the lazy dog. THE QUICK BROWN FOX\nEnd of the letter, with best regards, "
    "0123456789.\n";

// Three pages, the last a full page of text: its tail is still in the modem (and the pseudo-terminal)
// for more than ten seconds after the last block left the port.
QByteArray WithFullLastPage() {
  QByteArray text = kEfaxPages;
  for (int line = 0; line < 45; ++line)
    text += "Line " + QByteArray::number(line + 4) + " of the last page: the quick brown fox jumps over the lazy dog.\n";
  return text;
}

// `top` with `bottom` below it.
TRaster Stack(TRaster top, const TRaster& bottom) {
  top.height += bottom.height;
  top.bits.insert(top.bits.end(), bottom.bits.begin(), bottom.bits.end());
  return top;
}

// What our unpacker shows of a page (cut at its last black column) against the whole page.
std::string ShownDifference(const TRaster& expected, const TFaxBitmap& shown) {
  if (shown.height != expected.height || shown.width > expected.width)
    return QStringLiteral("shown %1 x %2, expected %3 x %4")
        .arg(shown.width).arg(shown.height).arg(expected.width).arg(expected.height).toStdString();
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      if (expected.Pixel(x, y) != (x < shown.width && shown.IsBlack(x, y)))
        return QStringLiteral("first difference at %1,%2").arg(x).arg(y).toStdString();
  return {};
}

// efax on the line's second modem, its messages (commands and replies included) kept for failures.
class TEfax {
 public:
  explicit TEfax(const QStringList& args) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("efax"), QStringList{"-d", qEnvironmentVariable("KW_COM2"), "-v", "ewinc"} + args);
  }
  ~TEfax() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  // Waits until efax prints `text`; false when it did not within `ms`.
  bool WaitFor(const QByteArray& text, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!output_.contains(text) && clock.elapsed() < ms && process_.state() != QProcess::NotRunning) {
      process_.waitForReadyRead(100);
      output_ += process_.readAll();
    }
    return output_.contains(text);
  }
  // efax's exit code (0 = the fax went through), or -1 when it did not end within `ms`.
  int Finish(int ms) {
    const bool ended = process_.state() == QProcess::NotRunning || process_.waitForFinished(ms);
    output_ += process_.readAll();
    return ended && process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  bool Running() const { return process_.state() != QProcess::NotRunning; }
  const QByteArray& Output() const { return output_; }

 private:
  QProcess process_;
  QByteArray output_;
};

// One line for the program: each call ends with both modems on hook, so the next test dials anew.
class Efax : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { line_ = std::make_unique<TFaxLine>(QStringList{"pair"}); }
  static void TearDownTestSuite() { line_.reset(); }
  static std::unique_ptr<TFaxLine> line_;
};

std::unique_ptr<TFaxLine> Efax::line_;

// A standard-resolution fax at 14400 bit/s with a text cover page and a header line: efax stores
// each page as it came, eight white rows and the header line first.
TEST_F(Efax, ReceivesWhatWeSend) {
  QTemporaryDir dir;
  const QString kfx = kw::fax::test::ConvertText(dir.path(), WithFullLastPage());
  const QString cover = dir.filePath("cover.txt");
  // The last line is longer than a cover line may be, and its limit falls inside a letter.
  const QByteArray longLine = QStringLiteral("á").repeated(200).toUtf8();
  kw::test::WriteFile(cover, "Cover page for $R\r\n\r\nfrom $F with $N pages.\r\n" + longLine + "\r\n");
  // efax waits for the modem to answer by itself on the first ring.
  TEfax efax({"-iS0=1", "-w", "-l", "+1 555 0100", "-r", dir.filePath("efax")});
  ASSERT_TRUE(efax.WaitFor("waiting for activity", 30000)) << efax.Output().constData();

  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxSendFax fax;
  fax.SetComPort(&port);
  fax.PhoneNumber = "555-0100";
  fax.SetFaxFile(kfx);
  fax.CoverFile = cover;
  fax.SetHeaderLine("$F to $R page $P of $N");
  fax.SetHeaderSender("Kwoffice");
  fax.SetHeaderRecipient("efax");
  fax.SetDesiredBPS(14400);
  fax.SetStationID("KWOFFICE");
  TRecorder run;
  run.Attach(fax);
  ASSERT_EQ(fax.StartTransmit(), 0);
  ASSERT_TRUE(run.WaitFinish(120000));
  EXPECT_EQ(run.finish, 0) << run.FirstError();
  EXPECT_EQ(efax.Finish(30000), 0) << efax.Output().constData();
  EXPECT_EQ(fax.RemoteID().trimmed(), "+1 555 0100");
  EXPECT_EQ(fax.ConnectBPS(), 14400);
  EXPECT_TRUE(efax.Output().contains("KWOFFICE")) << "our station ID";

  QStringList stored;
  for (int p = 1; p <= 4; ++p) stored << dir.filePath(QStringLiteral("efax.%1").arg(p, 3, 10, QChar('0')));
  const std::vector<TRaster> received = TiffPages(stored, dir.path());
  ASSERT_EQ(received.size(), 4u) << efax.Output().constData();
  // The header line in the small font, after eight white rows; a text cover page in the standard font.
  const auto header = [](int page) {
    return kw::fax::test::ExpectedTextPage({"Kwoffice to efax page " + QByteArray::number(page) + " of 4"}, false,
                                           false, 1728, 50, 8);
  };
  const TRaster coverPage =
      Stack(header(1), kw::fax::test::ExpectedTextPage({"Cover page for efax", "", "from Kwoffice with 4 pages.",
                                                        QByteArray(127, '\xA0')},  // á in the font
                                                       true, false, 1728, 50, 0));
  EXPECT_EQ(FirstDifference(coverPage, received[0]), "") << "the cover page";
  const auto sent = ReadKfx(kfx);
  for (int p = 1; p < 4; ++p) {
    const TRaster top = header(p + 1);
    const TRaster body = DecodeG3(sent.pages[p - 1].Joined(), 1728);
    EXPECT_EQ(received[p].height, top.height + body.height) << "page " << p + 1;
    EXPECT_EQ(FirstDifference(top, Rows(received[p], 0, top.height)), "") << "header of page " << p + 1;
    EXPECT_EQ(FirstDifference(body, Rows(received[p], top.height, body.height)), "") << "page " << p + 1;
  }
}

// A fine-resolution fax from efax: the fax image we store holds the pages it read, and our own
// unpacker shows them. efax gets bitmaps (it misreads netpbm's G3 TIFFs) and a blank header line,
// which it sends as 20 white rows.
TEST_F(Efax, SendsToUs) {
  QTemporaryDir dir;
  const auto source = ReadKfx(kw::fax::test::ConvertText(dir.path(), kEfaxPages));
  constexpr int kHeaderRows = 20;
  std::vector<TRaster> pages;
  QStringList bitmaps;
  for (int p = 0; p < 3; ++p) {
    const QByteArray page = source.pages[p].Joined();
    pages.push_back(Stack(TRaster(1728, kHeaderRows), DecodeG3(page, 1728)));
    bitmaps << dir.filePath(QStringLiteral("page%1.pbm").arg(p + 1));
    kw::test::WriteFile(bitmaps.back(), kw::test::RunProgram("g3topbm", {"-reversebits"}, page).out);
  }
  ASSERT_TRUE(QDir(dir.path()).mkdir("in"));

  kw::serial::TFxComPort port;
  port.SetComNumber(1);
  TFxReceiveFax fax;
  fax.SetComPort(&port);
  fax.SetDestinationDir(dir.filePath("in"));
  fax.SetOneFax(true);
  fax.SetStationID("KWOFFICE");
  TRecorder run;
  run.Attach(fax);
  ASSERT_EQ(fax.StartReceive(), 0);
  TEfax efax(QStringList{"-l", "+1 555 0199", "-h", " ", "-t", "555-0101"} + bitmaps);
  QElapsedTimer clock;
  clock.start();
  while (!run.WaitFinish(1000) && efax.Running() && clock.elapsed() < 120000) {
  }
  const bool finished = run.finish != INT_MIN;
  EXPECT_EQ(efax.Finish(finished ? 30000 : 0), 0) << efax.Output().constData();
  ASSERT_TRUE(finished) << ::testing::PrintToString(run.statuses);
  EXPECT_EQ(run.finish, 0) << run.FirstError();
  EXPECT_TRUE(efax.Output().contains("KWOFFICE")) << "our station ID";

  const QString kfx = dir.filePath("in/FAX0001.KFX");
  const auto received = ReadKfx(kfx);
  EXPECT_EQ(received.header.senderId.trimmed(), "+1 555 0199");
  ASSERT_EQ(received.pages.size(), 3) << efax.Output().constData();
  for (int p = 0; p < 3; ++p) {
    EXPECT_TRUE(received.pages[p].header.pageFlags & pfHighResolution) << "page " << p + 1;
    EXPECT_EQ(FirstDifference(pages[p], DecodeG3(received.pages[p].Joined(), 1728)), "") << "page " << p + 1;
    std::unique_ptr<TUnpackRecord> unp;
    ASSERT_EQ(UnpCreate(unp, nullptr, {}), 0);
    TFaxBitmap bitmap;
    ASSERT_EQ(UnpPageToBitmap(*unp, kfx, p + 1, false, &bitmap), 0) << "page " << p + 1;
    EXPECT_EQ(ShownDifference(pages[p], bitmap), "") << "our unpacker, page " << p + 1;
    EXPECT_EQ(unp->badCodes, 0) << "page " << p + 1;
  }
}

}  // namespace
