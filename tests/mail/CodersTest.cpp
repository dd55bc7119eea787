// Quoted-printable, base64, uuencoding and encoded header words.
#include <gmock/gmock.h>

#include <iconv.h>

#include "mail/msCoders.h"
#include "mail/msErrors.h"
#include "platform/text/Charsets.h"
#include "tests/support/TestSupport.h"

using namespace kw::mail;

namespace {

TStrings Encode(const QByteArray& data) {
  TStrings lines;
  TQuotedPrintable::Encode(data, lines);
  return lines;
}

TEST(QuotedPrintable, CutsLongParagraphsBeforeABlank) {
  const QByteArray a65(65, 'a');
  EXPECT_EQ(Encode(a65), (TStrings{a65 + "=", ""}));
  const QByteArray a70(70, 'a');
  EXPECT_EQ(Encode(a70), (TStrings{a65 + "=", "aaaaa"}));
  QByteArray blank40 = a70;
  blank40[39] = ' ';
  EXPECT_EQ(Encode(blank40), (TStrings{QByteArray(39, 'a') + "=", " " + QByteArray(30, 'a')}));
}

TEST(QuotedPrintable, QuotesControlsEqualsAndEightBitBytes) {
  // A blank at the end of a line goes encoded: readers drop it.
  EXPECT_EQ(Encode("a=b\tc \xe9 "), (TStrings{"a=3Db=09c =E9=20"}));
  // Only CR LF ends a paragraph; a lone CR or LF is a byte of the text (LF LF is no paragraph end).
  EXPECT_EQ(Encode("a\r\nb\n\rc\r\rd\n\ne"), (TStrings{"a", "b=0A=0Dc=0D=0Dd=0A=0Ae"}));
  EXPECT_EQ(Encode("a\r\n\r\nb\n"), (TStrings{"a", "", "b=0A"}));
  // A line "." or one starting "From " goes encoded: stores and transports change them.
  EXPECT_EQ(Encode(".\r\nFrom me\r\n.x"), (TStrings{"=2E", "=46rom me", ".x"}));
  EXPECT_EQ(Encode(""), TStrings{});
}

// However many bytes go as "=XX", no encoded line passes 76 characters (RFC 2045), soft break
// included, and the text comes back whole; DEL goes encoded as the controls do.
TEST(QuotedPrintable, NoLineIsLongerThan76Characters) {
  EXPECT_EQ(Encode("a\x7f b"), TStrings{"a=7F b"});
  const QByteArray e9(200, '\xe9');
  const QByteArray texts[] = {e9,
                              QByteArray("\xe9\xe9 ").repeated(60),
                              "From " + e9,
                              QByteArray(64, '=') + ' ',
                              QByteArray(30, 'a') + QByteArray(40, '\x7f'),
                              QByteArray("x\xe9 y\tz").repeated(40) + "\r\n" + QByteArray(64, '\x01')};
  for (const QByteArray& text : texts) {
    const TStrings lines = Encode(text);
    for (const QByteArray& line : lines) {
      EXPECT_LE(line.size(), 76) << line.toStdString();
      EXPECT_FALSE(line.contains('\x7f'));
    }
    EXPECT_EQ(TQuotedPrintable::Decode(lines), text + "\r\n");
  }
  EXPECT_EQ(Encode(e9).first(), QByteArray("=E9").repeated(25) + "=") << "a line is filled, not cut short";
}

TEST(QuotedPrintable, DecodesSoftBreaksAndKeepsBadEscapes) {
  EXPECT_EQ(TQuotedPrintable::Decode({"ends with =3D"}), "ends with =\r\n");
  EXPECT_EQ(TQuotedPrintable::Decode({"joined=", "line"}), "joinedline\r\n");
  EXPECT_EQ(TQuotedPrintable::Decode({"=ZZ=4=e9"}), "=ZZ=4\xe9\r\n");
  EXPECT_EQ(TQuotedPrintable::Decode({"eof\x1a"}), "eof\x1a");
  const QByteArray longLine(20000, 'x');  // no line is cut
  EXPECT_EQ(TQuotedPrintable::Decode({longLine}), longLine + "\r\n");
}

TEST(QuotedPrintable, RoundTripsALongParagraph) {
  QByteArray text;
  for (int i = 0; i < 5000; ++i) text += "word\xe9= ";
  EXPECT_EQ(TQuotedPrintable::Decode(Encode(text + "\r\nnext")), text + "\r\nnext\r\n");
}

TEST(Base64, EncodesAndDecodesLines) {
  EXPECT_EQ(EncodeBase64Line(QByteArray(57, 'z')).size(), 76);
  EXPECT_EQ(EncodeBase64Line("ab"), "YWI=");
  EXPECT_EQ(DecodeBase64Line("YWI="), "ab");
  EXPECT_EQ(DecodeBase64Line("YQ=="), "a");
  EXPECT_EQ(DecodeBase64Line("YWJj"), "abc");
  EXPECT_EQ(DecodeBase64Line("YWJjZA"), "abcd");  // a group cut short
  EXPECT_THROW(DecodeBase64Line("YW Jj"), EMessageParserError);
  try {
    DecodeBase64Line("YW*j");
  } catch (const EMessageParserError& e) {
    EXPECT_EQ(e.Message(), "Invalid Character");
  }
}

TEST(Base64, AppendsWholeGroupsAndPaddingInsideALine) {
  const QByteArray bytes = QByteArray::fromRawData("\0\x10\x83\x10\x51\x87\xff\xfe", 8);
  QByteArray out = "kept";
  TBase64Decoder decoder;
  decoder.Append(bytes.toBase64() + bytes.toBase64(), out);
  const QByteArray expected = "kept" + bytes + QByteArray(1, '\0') + bytes;  // "=" mid-line is a zero, not an end
  EXPECT_EQ(out, expected);
  // A body's characters outside the alphabet are passed over (blanks that mailers leave at line ends).
  decoder.Append("YWJj ZG*Vm \t", out);
  decoder.Finish(out);
  EXPECT_EQ(out, expected + "abcdef");
}

// RFC 2045 lines need not hold whole groups: python's email joins them before decoding.
TEST(Base64, AGroupRunsOnToTheNextLine) {
  QByteArray data;
  for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 7);
  const QByteArray text = data.toBase64();
  for (const int width : {75, 73, 4, 1}) {
    SCOPED_TRACE(width);
    QByteArray out;
    TBase64Decoder decoder;
    for (qsizetype at = 0; at < text.size(); at += width) decoder.Append(QByteArrayView(text).sliced(at, std::min<qsizetype>(width, text.size() - at)), out);
    decoder.Finish(out);
    EXPECT_EQ(out, data);
  }
  // Lines each padded on their own, as some mailers write them, still end where their fill says.
  QByteArray out;
  TBase64Decoder decoder;
  for (const char* line : {"YQ==", "YmM=", "ZA"}) decoder.Append(line, out);
  decoder.Finish(out);
  EXPECT_EQ(out, "abcd");
}

struct UUCase {
  QByteArray data;
  QByteArray line;
};
void PrintTo(const UUCase& c, std::ostream* os) { *os << c.line.toStdString(); }
class UUEncode : public testing::TestWithParam<UUCase> {};

TEST_P(UUEncode, MatchesTheLine) {
  EXPECT_EQ(UUEncodeLine(GetParam().data), GetParam().line);
  EXPECT_EQ(UUDecodeLine(GetParam().line), GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(Lines, UUEncode,
                         testing::Values(UUCase{"Cat", "#0V%T"}, UUCase{"C", "!0P"}, UUCase{"Ca", "\"0V$"},
                                         UUCase{"", "`"},
                                         UUCase{QByteArray(45, '\0'), "M" + QByteArray(60, '`')}));

TEST(UUDecode, TreatsBlankAsZeroAndRefusesOtherCharacters) {
  EXPECT_EQ(UUDecodeLine("#0V%T"), UUDecodeLine("#0V%T   "));
  EXPECT_EQ(UUDecodeLine("!    "), QByteArray(1, '\0'));
  EXPECT_THROW(UUDecodeLine("#0v%t"), EMessageParserError);
  // A 14-byte line whose last group is cut short by the end of the line.
  const QByteArray fourteen = "0123456789abcd";
  EXPECT_EQ(UUDecodeLine(UUEncodeLine(fourteen)), fourteen);
  EXPECT_EQ(UUEncodeLine(fourteen).size(), 1 + 19);
}

TEST(UUBegin, RecognisesOpeningLinesAndNames) {
  EXPECT_TRUE(IsUUBegin("begin 644 file.txt"));
  EXPECT_TRUE(IsUUBegin("BEGIN 600 \"my file.txt\""));
  EXPECT_FALSE(IsUUBegin("begin 64"));
  EXPECT_FALSE(IsUUBegin("beginning of the text"));
  EXPECT_EQ(UUFileName("begin 644 my file.txt \t"), "my file.txt");  // as python's uu reads it
  EXPECT_EQ(UUFileName("begin 600 \"my file.txt\""), "my file.txt");
  EXPECT_EQ(UUFileName("begin 600 \"open"), "");
}

struct WordCase {
  const char* intent;
  QByteArray value;
  QByteArray decoded;
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.intent; }
class HeaderWords : public testing::TestWithParam<WordCase> {};

TEST_P(HeaderWords, Decode) { EXPECT_EQ(DecodeHeaderWords(GetParam().value), GetParam().decoded); }

INSTANTIATE_TEST_SUITE_P(
    Values, HeaderWords,
    testing::Values(
        WordCase{"plain text keeps underscores", "john_doe@example.com", "john_doe@example.com"},
        WordCase{"Q word underscore is a blank", "=?iso-8859-1?Q?caf=E9_au_lait?=", "caf\xe9 au lait"},
        WordCase{"lower-case q with text starting with =", "=?utf-8?q?=C3=A9t=C3=A9?=", "\xc3\xa9t\xc3\xa9"},
        WordCase{"B word", "=?utf-8?B?w6l0w6k=?=", "\xc3\xa9t\xc3\xa9"},
        WordCase{"blank after a word goes", "=?us-ascii?Q?Hello?= world", "Helloworld"},
        WordCase{"blank between two words goes", "=?us-ascii?Q?a?= =?us-ascii?Q?b?=", "ab"},
        WordCase{"underscore outside the word stays", "x_y =?us-ascii?Q?a_b?=", "x_y a b"},
        WordCase{"unended word stays as written", "Hello =?utf-8?Q?broken", "Hello =?utf-8?Q?broken"},
        WordCase{"=? that starts no word stays", "Is 1+1 =? 2, asked Ann", "Is 1+1 =? 2, asked Ann"},
        WordCase{"=? before a real word stays", "a =? b =?us-ascii?Q?x?=", "a =? b x"},
        WordCase{"decoded line breaks become blanks", "=?utf-8?q?hi=0D=0ABcc:_spy@evil.org?=", "hi  Bcc: spy@evil.org"},
        WordCase{"decoded NUL becomes a blank", "=?utf-8?B?YQBi?=", "a b"},
        WordCase{"decoded =? is not decoded again", "=?us-ascii?Q?=3D=3Fx?=", "=?x"},
        WordCase{"bad base64 stays as written", "=?a?B?*?=", "=?a?B?*?="}));

TEST(HeaderWords, EncodeUtf8InWordsOfWholeCharacters) {
  EXPECT_EQ(EncodeUtf8HeaderWords("Plain text, ASCII only"), "Plain text, ASCII only");
  EXPECT_EQ(EncodeUtf8HeaderWords("Gr\xc3\xbc\xc3\x9f""e"), "=?utf-8?B?R3LDvMOfZQ==?=");
  EXPECT_EQ(EncodeUtf8HeaderWords("tab\there"), "=?utf-8?B?dGFiCWhlcmU=?=");
  // 100 characters of three bytes and one of four: several words, none longer than 75 characters,
  // none holding part of a character, together the whole text.
  const QByteArray text = QStringLiteral("漢").repeated(100).toUtf8() + QStringLiteral("🎉").toUtf8();
  const QList<QByteArray> words = EncodeUtf8HeaderWords(text).split(' ');
  ASSERT_GT(words.size(), 1);
  QByteArray joined;
  for (const QByteArray& word : words) {
    EXPECT_LE(word.size(), 75);
    ASSERT_TRUE(word.startsWith("=?utf-8?B?") && word.endsWith("?="));
    const QByteArray bytes = QByteArray::fromBase64(word.mid(10, word.size() - 12));
    EXPECT_FALSE(QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter)) << word.toStdString();
    joined += bytes;
  }
  EXPECT_EQ(joined, text);
}

TEST(HeaderWords, CutsAt255AndEncodesIso2022Jp) {
  EXPECT_EQ(DecodeHeaderWords(QByteArray(300, 'x')).size(), 255);
  // UTF-8 is cut after a whole letter; a text in a code page of one byte a letter anywhere.
  const QByteArray zhe = QStringLiteral("ж").repeated(130).toUtf8();
  EXPECT_EQ(DecodeHeaderWords("=?utf-8?B?" + zhe.toBase64() + "?="), zhe.left(254));
  EXPECT_EQ(DecodeHeaderWords(QByteArray(300, '\xe9')).size(), 255);
  const QByteArray jis = "\x1b$B%F%9%H\x1b(B";
  const QByteArray word = EncodeHeaderWord(jis);
  EXPECT_TRUE(word.startsWith("=?ISO-2022-JP?B?"));
  EXPECT_TRUE(word.endsWith("?="));
  EXPECT_EQ(DecodeHeaderWords(word), jis);
  EXPECT_EQ(EncodeHeaderWord("Plain"), "Plain");
}

// `text` in the character set `charset`, as a mailer in that language writes it.
QByteArray InCharset(const QString& text, const char* charset) {
  const iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  QByteArray in = text.toUtf8();
  QByteArray out(in.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size();
  size_t outLeft = out.size();
  const bool whole = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                     iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  return whole ? out.left(outPtr - out.data()) : QByteArray();
}

// A long encoded word in a double-byte or stateful set is cut after a whole letter of that set,
// also when plain text or a word of another set comes first, and reads back as the text's start.
struct CutCase {
  const char* charset;
  const char* lead;  // text before the word, shifting where 255 falls
  QString letters;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.charset << " after \"" << c.lead << '"'; }
class HeaderWordCut : public testing::TestWithParam<CutCase> {};

TEST_P(HeaderWordCut, EndsAfterAWholeLetter) {
  const CutCase& c = GetParam();
  const QString text = c.letters.repeated(200 / c.letters.size());
  const QByteArray bytes = InCharset(text, c.charset);
  ASSERT_FALSE(bytes.isEmpty()) << "no converter for " << c.charset;
  const QByteArray lead = c.lead;
  const QByteArray decoded = DecodeHeaderWords(lead + "=?" + c.charset + "?B?" + bytes.toBase64() + "?=");
  ASSERT_LE(decoded.size(), 255);
  ASSERT_TRUE(decoded.startsWith(lead));
  const QString read = kw::text::DecodeCharset(decoded.mid(lead.size()), c.charset);
  EXPECT_FALSE(read.contains(QChar::ReplacementCharacter)) << read.toStdString();
  EXPECT_TRUE(text.startsWith(read)) << read.toStdString();
  // As many letters as fit: one more would pass 255 bytes.
  const qsizetype oneMore = read.size() + (text[read.size()].isHighSurrogate() ? 2 : 1);
  EXPECT_GT(lead.size() + InCharset(text.left(oneMore), c.charset).size(), 255);
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, HeaderWordCut,
    testing::Values(CutCase{"Shift_JIS", "", QStringLiteral("報告書")}, CutCase{"Shift_JIS", "a", QStringLiteral("aﾃ報")},
                    CutCase{"GB2312", "", QStringLiteral("报告")}, CutCase{"GBK", "x ", QStringLiteral("報告")},
                    CutCase{"GB18030", "", QStringLiteral("报😀")}, CutCase{"Big5", "", QStringLiteral("報告")},
                    CutCase{"EUC-KR", "", QStringLiteral("보고서")}, CutCase{"EUC-JP", "", QStringLiteral("報ｱ告")},
                    CutCase{"ISO-2022-JP", "a", QStringLiteral("報告書")},
                    CutCase{"ISO-2022-JP", "", QStringLiteral("報a告")}));

// A long ISO-2022-JP header goes out as one word that closes within the field and ends in ASCII.
TEST(HeaderWords, LongIso2022JpWordClosesWithinTheField) {
  const QString text = QStringLiteral("報告書").repeated(60);
  const QByteArray word = EncodeHeaderWord(InCharset(text, "ISO-2022-JP"));
  ASSERT_LE(word.size(), 255);
  ASSERT_TRUE(word.startsWith("=?ISO-2022-JP?B?") && word.endsWith("?=")) << word.toStdString();
  const QByteArray bytes = QByteArray::fromBase64(word.mid(16, word.size() - 18));
  EXPECT_TRUE(bytes.endsWith("\x1b(B"));
  const QString read = kw::text::DecodeCharset(bytes, "iso-2022-jp");
  EXPECT_GT(read.size(), 80);
  EXPECT_TRUE(text.startsWith(read)) << read.toStdString();
}

// A hostile header of a hundred thousand words: each word used to rebuild the rest of the value,
// which froze the program for half an hour.
TEST(HeaderWords, ManyThousandWordsAreReadInOnePass) {
  EXPECT_EQ(DecodeHeaderWords(QByteArray("=?utf-8?q?ab?= ").repeated(100000)), QByteArray("ab").repeated(128).left(255));
  EXPECT_EQ(DecodeHeaderWords(QByteArray("=?utf-8?q??= ").repeated(100000) + "end"), "end");
}

TEST(Lines, SplitLikeTheStringList) {
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (TStrings{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n"), (TStrings{"a"}));
  EXPECT_EQ(SplitLines("a\r\n\r\n"), (TStrings{"a", ""}));
  EXPECT_EQ(JoinLines({"a", ""}), "a\r\n\r\n");
}

}  // namespace
