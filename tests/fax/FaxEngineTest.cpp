/*
 * Exercises the fax engine without a modem: the tests fill in an engine's state, call the free
 * functions that work on it, and read the state back. They cover the choice of speed, received
 * frames, modem replies and dial strings, the header line, names for received files and the
 * reading and writing of KFX files. A file is opened first, then a page is sought, its header read
 * and its data taken block by block. Receiving runs the other way, from creating the file through
 * starting, flushing and ending a page to closing it.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/text/CodePages.h"
#include "fax/FaxComponents.h"
#include "fax/FaxEngine.h"
#include "fax/FaxEngineFiles.h"
#include "fax/FaxFrames.h"
#include "fax/FaxModem.h"
#include "fax/FaxConverter.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kw::fax;

namespace {

// The empty overrides make the abstract engine usable as plain state: nothing happens between two
// calls of the functions under test. The flag chooses between a sending and a receiving engine.
class TEngine : public TFaxEngine {
 public:
  explicit TEngine(bool sender = true) : TFaxEngine(sender) {}
  void Prepare() override {}
  void HandleEvent(unsigned, int) override {}
};

// An owner that names received files as the component does by default.
class TNamingOwner : public TFaxOwner {
 public:
  explicit TNamingOwner(QString folder) : folder_(std::move(folder)) {}
  std::optional<TNextFax> OwnerNextFax() override { return std::nullopt; }
  void OwnerStatus(bool, bool, const TFaxReportFacts&) override {}
  void OwnerLog(TFaxLogCode, const TFaxReportFacts&) override {}
  // Scheme 1 takes the first free number in the folder, starting with FAX0001.KFX. When no number
  // is free the name is empty, which CreateReceivedFile has to report as an error.
  QString OwnerFaxName() override { return ReceivedFileName(1, folder_, QStringLiteral("KFX"), QDate::currentDate()); }
  bool OwnerAcceptFax() override { return true; }
  void OwnerError(int code, const TFaxReportFacts&) override { errors.push_back(code); }
  void OwnerFinish(int) override {}
  std::vector<int> errors;

 private:
  QString folder_;
};

// Appends the frame check sequence low byte first, the order in which HandleFrame expects to find
// it at the end of a frame.
QByteArray WithFcs(const QByteArray& body) {
  const uint16_t fcs = FrameCheckSequence(body);
  return body + char(fcs & 0xFF) + char(fcs >> 8);
}

struct DcsCase {
  uint8_t rateByte;
  int speed;
  const char* text;
};

class DcsDecoding : public ::testing::TestWithParam<DcsCase> {};

// Each DCS rate code means its own rate, as T.30 codes it (V.17 at 12000 and 14400 included).
TEST_P(DcsDecoding, GivesTheRateItCodes) {
  TEngine e(false);
  // Bit 0x02 lies outside the rate bits, which are covered by the mask 0x3C, so setting it must
  // not change the decoded rate.
  DecodeCapabilities(e, false, GetParam().rateByte | 0x02, 0x88);
  EXPECT_EQ(e.modem.connectionSpeed, GetParam().speed);
  EXPECT_EQ(e.modem.modulationText, GetParam().text);
}

// 9600 and 7200 each appear under two codes. The speed alone cannot tell these apart, so the text
// has to differ: 0x04 gives "96" and 0x24 gives "97".
INSTANTIATE_TEST_SUITE_P(Codes, DcsDecoding,
                         ::testing::Values(DcsCase{0x00, 2400, "24"}, DcsCase{0x08, 4800, "48"}, DcsCase{0x0C, 7200, "72"},
                                           DcsCase{0x04, 9600, "96"}, DcsCase{0x28, 12000, "121"},
                                           DcsCase{0x20, 14400, "145"}, DcsCase{0x24, 9600, "97"}, DcsCase{0x2C, 7200, "73"}));

TEST(Capabilities, OurDcsCodesEveryRateAsT30AndDecodesBack) {
  // Modulation indexes run from 1 to 6. The entry at 0 is a filler that lets the index be used
  // directly.
  const uint8_t expected[] = {0, 0x00, 0x08, 0x0C, 0x04, 0x28, 0x20};
  for (int index = 1; index <= 6; ++index) {
    TEngine tx;
    tx.modem.modulationIndex = index;
    const auto fif = CapabilityBytes(tx, false);
    EXPECT_EQ(fif[1] & 0x3C, expected[index]) << index;
    // A fresh engine decodes the bytes, so the index can come only from them and not from state
    // left by the sender.
    TEngine rx(false);
    DecodeCapabilities(rx, false, fif[1], fif[2]);
    EXPECT_EQ(rx.modem.modulationIndex, index);
  }
}

TEST(Capabilities, DisChoosesTheFastestCommonRateUpToTheDesiredOne) {
  TEngine e;
  e.modem.localModulations = {false, true, true, true, true, true, true};
  e.modem.desiredSpeed = 9600;
  // The second argument says that the bytes are a DIS, a list of abilities, and not a DCS. The
  // same rate bits 0x2C mean 7200 in a DCS but allow up to 14400 here. The desired speed of 9600
  // then limits the choice to index 4.
  DecodeCapabilities(e, true, 0x0C | 0x20, 0xF9);
  EXPECT_EQ(e.modem.modulationIndex, 4);
  e.modem.desiredSpeed = 14400;
  DecodeCapabilities(e, true, 0x0C | 0x20, 0xF9);
  EXPECT_EQ(e.modem.connectionSpeed, 14400);
  DecodeCapabilities(e, true, 0x0C, 0xF9);  // V.27 ter and V.29 only
  EXPECT_EQ(e.modem.connectionSpeed, 9600);
  // A desired speed below the slowest rate does not leave the engine without one: 2400 is the
  // floor.
  e.modem.desiredSpeed = 1200;
  DecodeCapabilities(e, true, 0x2C, 0xF9);
  EXPECT_EQ(e.modem.connectionSpeed, 2400);
  // FallBack walks down the rates both sides have, and ends below 2400.
  e.modem.desiredSpeed = 14400;
  DecodeCapabilities(e, true, 0x2C, 0xF9);
  int steps = 0;
  while (FallBack(e)) ++steps;
  // From 14400 the steps lead to 12000, 9600, 7200, 4800 and 2400. The sixth call finds nothing
  // lower and returns false, which ends the loop.
  EXPECT_EQ(steps, 5);
}

TEST(Capabilities, ScanTimeGivesTheMinimumRowBytes) {
  TEngine e;
  // 9600 bits per second for 20 ms are 192 bits, so a row needs at least 24 bytes.
  DecodeCapabilities(e, false, 0x04, 0x88 | 0x00);  // 20 ms at 9600
  EXPECT_EQ(e.modem.minLineBytes, 24);
  DecodeCapabilities(e, false, 0x04, 0x88 | 0x70);  // 0 ms
  EXPECT_EQ(e.modem.minLineBytes, 0);
  // The second number must stay below a tenth of the first: 14 of 150 passes and 15 does not. With
  // nothing received the training counts as failed, though no byte was wrong.
  EXPECT_TRUE(TrainingGood(150, 14));
  EXPECT_FALSE(TrainingGood(150, 15));
  EXPECT_FALSE(TrainingGood(0, 0));
}

TEST(Frames, RemoteIdIsReversedBoundedAndPrintable) {
  TEngine e;
  // The ID travels last character first, so "4321" and 16 blanks become 16 blanks and "1234". The
  // padding moves to the front and is kept.
  e.modem.reply = WithFcs(QByteArray::fromHex("FF0343") + "4321" + QByteArray(16, ' '));
  HandleFrame(e);
  EXPECT_EQ(e.call.remoteId, QByteArray(16, ' ') + "1234");
  EXPECT_EQ(e.call.statusCode, 41);
  // A short FIF gives a short ID, never bytes from beyond the frame; control bytes show as "?".
  e.modem.reply = WithFcs(QByteArray::fromHex("FF1343") + QByteArray("9\r\n\x07", 4));
  HandleFrame(e);
  EXPECT_EQ(e.call.remoteId, "???9");
  EXPECT_TRUE(e.modem.finalFrame);
}

// Modems that keep the frame check sequence hand over address, control, FCF and FIF alone.
TEST(Frames, FramesAreTakenWithOrWithoutTheirFcs) {
  TEngine e;
  TReceivedFrame frame;
  EXPECT_FALSE(ParseReceivedFrame(QByteArray::fromHex("FF13"), &frame)) << "no FCF";
  e.modem.reply = QByteArray::fromHex("FF13FA");
  EXPECT_EQ(HandleFrame(e).error, ecCancelRequested);
  e.modem.reply = WithFcs(QByteArray::fromHex("FF13FA"));
  EXPECT_EQ(HandleFrame(e).error, ecCancelRequested);
  e.modem.reply = QByteArray::fromHex("FF1344");
  EXPECT_TRUE(HandleFrame(e).negative);
  // If the last two bytes were always dropped as a check sequence, this frame would lose two
  // blanks, and the reversed ID would be two characters short at its front.
  e.modem.reply = QByteArray::fromHex("FF0340") + "4321" + QByteArray(16, ' ');
  HandleFrame(e);
  EXPECT_EQ(e.call.remoteId, QByteArray(16, ' ') + "1234");
}

TEST(Frames, DisThatCannotTakeThePageIsIncompatible) {
  TEngine e;
  e.modem.pageHeader.pageFlags = pfHighResolution;
  // The two frames differ only in bit 0x40 of the second FIF byte. Without it the remote side
  // cannot take the high-resolution page, and with it the same page is accepted.
  e.modem.reply = WithFcs(QByteArray::fromHex("FF1380000C00"));
  EXPECT_EQ(HandleFrame(e).error, ecFaxIncompatible);
  e.modem.reply = WithFcs(QByteArray::fromHex("FF1380004C00"));
  EXPECT_EQ(HandleFrame(e).error, 0);
  EXPECT_EQ(e.call.statusCode, 40);
}

TEST(ModemText, RepliesAreParsedAsTheModemSaysThem) {
  // The highest class in the list wins: 2.0 before 2, and 2 before 1. The form "1.0" counts as
  // class 1, and a modem that offers only 0 has no usable fax class.
  EXPECT_EQ(FaxClassFromReply("0,1,2,2.0"), fcClass2_0);
  EXPECT_EQ(FaxClassFromReply("+FCLASS: (0,1,2)"), fcClass2);
  EXPECT_EQ(FaxClassFromReply("0,1,1.0"), fcClass1);
  EXPECT_EQ(FaxClassFromReply("0"), fcUnknown);
  EXPECT_EQ(StripReplyPrefix("  +FCON: 1,5 \r"), "1,5");
  EXPECT_EQ(CleanStationID("\"  555 1212\"  "), "555 1212");
  EXPECT_EQ(ParseHangupCode("+FHS:50"), 50);
  // A hangup reply without a number gives 0 rather than an error.
  EXPECT_EQ(ParseHangupCode("+FHNG"), 0);
  TEngine e;
  // The tuple holds busy before blind, while SetDialOptions takes blind first. Only the X digit of
  // the init string depends on the two.
  for (auto [busy, blind, x] : {std::tuple{false, true, '1'}, {false, false, '2'}, {true, true, '3'}, {true, false, '4'}}) {
    SetDialOptions(e, blind, busy);
    EXPECT_EQ(e.modem.builtInInit, QByteArray("ATE0Q0V1X") + x + "S0=0S2=43");
  }
}

TEST(ModemText, DialStringKeepsDialCharactersOnly) {
  TEngine e;
  e.modem.dialPrefix = "9,";
  // A semicolon or carriage return would end the dial command early, and the text after the return
  // would reach the modem as a command of its own. Brackets, blanks and dashes are dropped as
  // well.
  e.call.phoneNumber = "(555) 12-12;\rATH0";
  const QByteArray dial = DialCommand(e);
  EXPECT_TRUE(dial.startsWith("ATDT9,55512"));
  EXPECT_FALSE(dial.contains(';'));
  EXPECT_FALSE(dial.contains('\r'));
  e.modem.toneDial = false;
  EXPECT_TRUE(DialCommand(e).startsWith("ATDP"));
}

// A number is kept whole; one of more dial characters than a modem takes is not dialled at all.
TEST(ModemText, ANumberTooLongToDialIsKeptWholeAndRefused) {
  TEngine e;
  // The string has 43 characters, but the brackets and the blank are not dialled, so 4 + 36 = 40
  // count against the limit.
  const QByteArray fits = "(0049) " + QByteArray(36, '1');  // 40 dial characters
  e.SetNextFax(fits, QString(), QString());
  EXPECT_TRUE(DialNumberFits(e));
  const QByteArray tooLong = fits + "2";
  e.SetNextFax(tooLong, QString(), QString());
  // SetNextFax stores the number uncut and does not refuse it. The limit shows only in
  // DialNumberFits, so that check has to come before dialling.
  EXPECT_EQ(e.call.phoneNumber, tooLong);
  EXPECT_FALSE(DialNumberFits(e));
}

TEST(HeaderLine, TagsAreReplacedOnceAndUnknownTokensDropped) {
  TEngine e;
  // The ID itself contains a tag. Inserted values are not scanned again, so the "$F" in it must
  // come out unchanged below.
  e.call.stationId = "ID $F";
  e.call.headerSender = QStringLiteral("Sender");
  e.call.coverPages = 1;
  e.call.pageCount = 3;
  e.call.currentPage = 1;
  e.call.onCoverPage = true;
  // The total is 1 cover page and 3 document pages. On the cover the number is 1; on document page
  // 1 it is 1 + 1 = 2.
  EXPECT_EQ(ExpandHeaderLine(e, "$P of $N"), "1 of 4");
  e.call.onCoverPage = false;
  EXPECT_EQ(ExpandHeaderLine(e, "$p of $n"), "2 of 4");
  EXPECT_EQ(ExpandHeaderLine(e, "Page $Page"), "Page 2");
  // A token runs from the dollar sign to the next blank and is dropped whole when unknown, with
  // the blanks around it kept. "$$D" is one such token, not a dollar sign before a date.
  EXPECT_EQ(ExpandHeaderLine(e, "a $X b $ c $$D d"), "a  b  c  d");
  EXPECT_EQ(ExpandHeaderLine(e, "$I from $F"), "ID $F from Sender");
  EXPECT_EQ(StatusMsg(43), QString());
  EXPECT_EQ(StatusMsg(3), "Busy, waiting until redial...");
}

// Fields and lines meet as letters: the expansion is UTF-8 cut after a whole letter, also for a
// line in the Windows code page.
TEST(HeaderLine, ExpansionIsCutAfterAWholeLetter) {
  TEngine e;
  e.call.headerRecipient = QStringLiteral("Jiří Čermák ") + QString(130, QChar(0x010D));
  const QByteArray dear = ExpandHeaderLine(e, "Dear  $R");
  EXPECT_LE(dear.size(), kMaxHeaderLineBytes);
  // The added letters take two bytes each. A letter that would cross the limit is left out whole,
  // which can leave one byte unused but not more.
  EXPECT_GE(dear.size(), kMaxHeaderLineBytes - 1);
  // Starts with the other value, so the check below shows that the decoder really recognised
  // UTF-8.
  kw::text::TextEncoding found = kw::text::TextEncoding::Ansi;
  const QString text = kw::text::Utf8OrAnsiToUnicode(dear, &found);
  EXPECT_EQ(found, kw::text::TextEncoding::Utf8);
  EXPECT_TRUE(text.startsWith(QStringLiteral("Dear  Jiří Čermák čč"))) << text.toStdString();
  // Counts the small letters that fit after the fixed text. The capital in the name is U+010C, a
  // different character, and does not disturb the count.
  EXPECT_EQ(text.count(QChar(0x010D)), (kMaxHeaderLineBytes - QByteArray("Dear  Jiří Čermák ").size()) / 2);
  e.call.headerRecipient = QStringLiteral("Čermák");
  // The bytes FC and DF are not valid UTF-8 here and are read in the Windows code page, while the
  // recipient is Unicode. The literal is split before the "e" because the hex escape would
  // otherwise take it as another digit.
  EXPECT_EQ(kw::text::Utf8OrAnsiToUnicode(ExpandHeaderLine(e, "Gr\xFC\xDF" "e $R")), QStringLiteral("Grüße Čermák"));
}

// $T prints the time as the log does: no time zone on every page.
TEST(HeaderLine, TimeIsPrintedAsTheLogPrintsIt) {
  TFxSendFax fax;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const QDateTime before = QDateTime::currentDateTime();
    const QByteArray time = ExpandHeaderLine(fax.Engine(), "$T");
    const QByteArray entry = FaxLogEntry(fax, flcTransmitOK, QDateTime::currentDateTime());
    // The header line and the log entry read the clock separately. They are compared only when the
    // whole attempt fell within one second.
    if (before.time().second() != QTime::currentTime().second()) continue;  // a second went by
    EXPECT_FALSE(time.contains("UTC")) << time.constData();
    EXPECT_TRUE(entry.endsWith(" " + time + " 0\r\n\r\n")) << entry.constData() << " | " << time.constData();
    return;
  }
}

TEST(ReceivedNames, CounterSchemeTakesTheFirstFreeNumberAndFailsWhenAllAreTaken) {
  QTemporaryDir dir;
  for (int n = 1; n <= 3; ++n) QFile(dir.filePath(QStringLiteral("FAX%1.KFX").arg(n, 4, 10, QLatin1Char('0')))).open(QIODevice::WriteOnly);
  EXPECT_EQ(ReceivedFileName(1, dir.path(), "KFX", QDate(2026, 3, 14)), dir.filePath("FAX0004.KFX"));
  // Scheme 2 starts the name with month and day, here 0314, and counts the day's faxes after it,
  // so the FAX files do not use up its numbers.
  EXPECT_EQ(ReceivedFileName(2, dir.path(), "KFX", QDate(2026, 3, 14)), dir.filePath("03140001.KFX"));
  // A folder, or a link to nowhere, of that name would fail the fax or send it elsewhere.
  QDir(dir.path()).mkdir("03140001.KFX");
  // QFile::exists follows links and answers false for one whose target is missing, so the search
  // for a free name cannot rely on it alone.
  ASSERT_TRUE(QFile::link(dir.filePath("gone/fax"), dir.filePath("03140002.KFX")));
  EXPECT_EQ(ReceivedFileName(2, dir.path(), "KFX", QDate(2026, 3, 14)), dir.filePath("03140003.KFX"));
  for (int n = 4; n <= 9999; ++n) QFile(dir.filePath(QStringLiteral("FAX%1.KFX").arg(n, 4, 10, QLatin1Char('0')))).open(QIODevice::WriteOnly);
  EXPECT_EQ(ReceivedFileName(1, dir.path(), "KFX", QDate(2026, 3, 14)), QString());
}

// A KFX file of pages with the given records (length-prefixed) or plain data.
QByteArray MakeKfx(const QList<QByteArray>& pages, bool lengthPrefixed) {
  TKfxFileHeader header;
  header.pageCount = static_cast<uint16_t>(pages.size());
  QByteArray file = header.Serialize();
  for (const QByteArray& data : pages) {
    TKfxPageHeader page;
    page.pageFlags = lengthPrefixed ? pfLengthPrefixed : 0;
    // The length covers the page data only, including any length words in front of the rows but
    // not the page header. The next page header follows directly after the data.
    page.pageDataLength = static_cast<uint32_t>(data.size());
    file += page.Serialize() + data;
  }
  return file;
}

class EngineFiles : public ::testing::Test {
 protected:
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Members are destroyed in reverse order, so the engine goes before the folder whose files it
  // may still hold open.
  QTemporaryDir dir_;
  TEngine e_;
};

TEST_F(EngineFiles, OpeningAddsTheExtensionAndChecksTheSignature) {
  Write("LETTER.KFX", MakeKfx({"abc"}, false));
  EXPECT_EQ(OpenFaxFile(e_, dir_.filePath("LETTER")), 0);
  EXPECT_EQ(e_.modem.fileName, dir_.filePath("LETTER.KFX"));
  EXPECT_EQ(WithExtension("/a.x/letter", "KFX"), "/a.x/letter.KFX");
  EXPECT_EQ(WithExtension("/a/letter.txt", "KFX"), "/a/letter.txt");
  // The text is long enough to fill a file header, so the refusal must come from the signature.
  // The two-byte file after it tests the other way to fail, a header that cannot be read in full.
  EXPECT_EQ(OpenFaxFile(e_, Write("note.txt", "just some text, not a fax at all, long enough to fill a header......")), ecFaxBadFormat);
  EXPECT_EQ(OpenFaxFile(e_, Write("tiny.txt", "KF")), ecFaxBadFormat);
  EXPECT_EQ(OpenFaxFile(e_, dir_.filePath("missing.KFX")), ecFileNotFound);
}

// A name as long as the file system takes, in a path longer than 255 characters, is converted
// under that name and reaches the engine whole: nothing is cut, so no older file is sent.
TEST_F(EngineFiles, ALongPathIsWrittenAndOpenedWhole) {
  const QString folder = dir_.filePath(QString(200, u'f'));
  ASSERT_TRUE(QDir().mkpath(folder));
  // 251 letters and ".KFX" make a name of 255 characters. Together with the folder of 200 the path
  // is well above 255, while each part of it still fits.
  const QString kfx = folder + u'/' + QString(251, u'n') + QStringLiteral(".KFX");
  EXPECT_EQ(kw::fax::test::ConvertText(dir_.path(), "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\n",
                                       [&](TFxCustomFaxConverter& c) { c.SetOutFileName(kfx); }),
            kfx);
  ASSERT_TRUE(QFile::exists(kfx));
  EXPECT_TRUE(QDir(folder).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".part")).isEmpty());
  TFxSendFax fax;
  fax.SetFaxFile(kfx);
  EXPECT_EQ(fax.FaxFile(), kfx);
  EXPECT_EQ(OpenFaxFile(e_, fax.FaxFile()), 0);
  EXPECT_EQ(e_.modem.fileName, kfx);
}

TEST_F(EngineFiles, PagesAreFoundAndReadBlockByBlock) {
  ASSERT_EQ(OpenFaxFile(e_, Write("two.KFX", MakeKfx({QByteArray(5000, 'a'), QByteArray(10, 'b')}, false))), 0);
  // Pages are counted from 1, so 0 is out of range just as 3 is in a file of two pages.
  EXPECT_EQ(SeekToPage(e_, 0), ecReadBeyondEof);
  EXPECT_EQ(SeekToPage(e_, 3), ecReadBeyondEof);
  ASSERT_EQ(SeekToPage(e_, 1), 0);
  ASSERT_EQ(ReadPageHeader(e_), 0);
  // ReadPageBlock takes the end of the page from this field. It has to be set from the page header
  // before the first block: of 5000 bytes, 4096 come first and then 904, and the header of page 2
  // stays unread.
  e_.call.pageLength = e_.modem.pageHeader.pageDataLength;
  ASSERT_EQ(ReadPageBlock(e_), 0);
  EXPECT_EQ(e_.modem.bytesRead, 4096);
  ASSERT_EQ(ReadPageBlock(e_), 0);
  EXPECT_EQ(e_.modem.bytesRead, 904) << "the last block stops at the page end";
  ASSERT_EQ(SeekToPage(e_, 2), 0);
  ASSERT_EQ(ReadPageHeader(e_), 0);
  EXPECT_EQ(e_.modem.pageHeader.pageDataLength, 10u);
}

TEST_F(EngineFiles, ShortLengthPrefixedRowsArePaddedToTheMinimum) {
  // The length word is stored low byte first: 03 00 announces the three bytes of the row.
  ASSERT_EQ(OpenFaxFile(e_, Write("rows.KFX", MakeKfx({QByteArray::fromHex("0300") + "xyz"}, true))), 0);
  ASSERT_EQ(SeekToPage(e_, 1), 0);
  ASSERT_EQ(ReadPageHeader(e_), 0);
  EXPECT_TRUE(e_.modem.lengthWordPage);
  e_.modem.minLineBytes = 24;
  ASSERT_EQ(ReadPageBlock(e_), 0);
  EXPECT_EQ(e_.modem.bytesRead, 24);
  // The count follows the file, 2 bytes of length word and 3 of data, and not the 24 bytes to be
  // sent. The end of the page could not be found from a count that included the padding.
  EXPECT_EQ(e_.call.bytesThisPage, 5);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(e_.modem.dataBuffer.data()), 24), "xyz" + QByteArray(21, '\0'));
}

TEST_F(EngineFiles, ReceivedPagesAreStoredWithTheirHeaders) {
  TEngine rx(false);
  TNamingOwner owner(dir_.path());
  rx.owner = &owner;
  // The ID is set before the file is created, and it comes back below as the sender ID in the file
  // header.
  rx.call.remoteId = "REMOTE";
  ASSERT_EQ(CreateReceivedFile(rx), 0);
  EXPECT_EQ(rx.call.faxFile, dir_.filePath("FAX0001.KFX"));
  rx.modem.fineResolution = true;
  ASSERT_EQ(StartReceivedPage(rx), 0);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(StoreDataByte(rx, static_cast<uint8_t>(i)), 0);
  // Storing a byte only fills a buffer that is written in blocks, so the rest has to be flushed
  // before the page is ended. The page length then comes to the full 10000.
  ASSERT_EQ(FlushReceiveBuffer(rx), 0);
  ASSERT_EQ(EndReceivedPage(rx), 0);
  CloseFaxFile(rx);

  TEngine reader;
  ASSERT_EQ(OpenFaxFile(reader, rx.call.faxFile), 0);
  EXPECT_EQ(reader.modem.fileHeader.pageCount, 1);
  EXPECT_EQ(reader.modem.fileHeader.senderId, "REMOTE") << "the ID at its own length";
  ASSERT_EQ(SeekToPage(reader, 1), 0);
  ASSERT_EQ(ReadPageHeader(reader), 0);
  EXPECT_EQ(reader.modem.pageHeader.pageDataLength, 10000u);
  EXPECT_EQ(reader.modem.pageHeader.pageFlags, pfHighResolution);
}

TEST_F(EngineFiles, ClassTwoBytesAreReversedAndAPageHasACap) {
  TEngine rx(false);
  TNamingOwner owner(dir_.path());
  rx.owner = &owner;
  // In this class the bits of each received byte are turned round before storing, so 01 becomes
  // 80.
  rx.call.faxClass = fcClass2;
  ASSERT_EQ(CreateReceivedFile(rx), 0);
  ASSERT_EQ(StoreDataByte(rx, 0x01), 0);
  EXPECT_EQ(rx.modem.dataBuffer[0], 0x80);
  // Setting the counter to the cap spares the test from storing a whole page of that size; the
  // next byte has to be refused.
  rx.call.bytesThisPage = kMaxReceivedPage;
  EXPECT_EQ(StoreDataByte(rx, 0), ecFaxPageTooLong);
}

TEST_F(EngineFiles, NoFreeNameIsAnErrorNotAReplacedFile) {
  TEngine rx(false);
  TNamingOwner owner(dir_.path());
  rx.owner = &owner;
  for (int n = 1; n <= 9999; ++n) QFile(dir_.filePath(QStringLiteral("FAX%1.KFX").arg(n, 4, 10, QLatin1Char('0')))).open(QIODevice::WriteOnly);
  EXPECT_EQ(CreateReceivedFile(rx), ecFaxNamesExhausted);
  // The engine must not fall back to a fixed name in the current folder when the owner gives none.
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("NONAME.KFX")));
}

}  // namespace

namespace {

// A page may have the rows of the longest page of the length its caller announced, at the upper
// tolerance of the resolution: each row with its end of line, and the six that end the page. The
// ends of line are counted as netpbm's coder writes them, for the page of the most rows and the
// longest coding of every row (alternate pels).
TEST(PageRows, EveryRowOfTheLongestLegalPageIsCounted) {
  struct {
    TPageLength length;
    bool fine;
    int rows;
  } cases[] = {{plA4, false, 1143}, {plA4, true, 2287}, {plB4, false, 1401}, {plB4, true, 2803}};
  for (const auto& c : cases) {
    EXPECT_GE(MaxPageRows(c.length, c.fine), c.rows + 7) << c.rows;
    // The bound may exceed the rows by two percent at most, so it stays useful as a limit. For
    // 1143 rows it has to lie between 1150 and 1172.
    EXPECT_LE(MaxPageRows(c.length, c.fine), c.rows * 102 / 100 + 7) << c.rows;
  }
  EXPECT_EQ(MaxPageRows(plUnlimited, true), 0) << "no length announced: no bound";

  const QByteArray pbm = kw::test::RunProgram(QStringLiteral("pbmmake"), {"-gray", "1728", "2803"}).out;
  const QByteArray g3 = kw::test::RunProgram(QStringLiteral("pbmtog3"), {"-reversebits"}, pbm).out;
  // 1728 pels are 864 pairs of 9 bits, or 972 bytes a row. Staying above 960 shows that the coder
  // really wrote the longest form.
  ASSERT_GT(g3.size(), 2803 * 960) << "alternate pels: 9 bits a pair";
  TRowCounter rows;
  // An end of line is longer than a byte and may begin at any bit, so the counter has to carry its
  // state from one byte to the next.
  for (const char ch : g3) rows.Take(static_cast<uint8_t>(ch));
  EXPECT_EQ(rows.Rows(), 2803 + 7);
  EXPECT_LE(rows.Rows(), MaxPageRows(plB4, true));
}

}  // namespace
