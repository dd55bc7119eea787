#include "platform/text/CodePages.h"
#include "platform/text/Charsets.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringDecoder>

#include "tests/support/TestSupport.h"

using kw::text::CodePage;

struct CodePageCase {
  CodePage page;
  unsigned char byte;
  char16_t ch;
};

class CodePageTable : public testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageTable, MapsBothWays) {
  const auto& c = GetParam();
  EXPECT_EQ(kw::text::ByteToChar(c.byte, c.page), c.ch);
  bool ok = false;
  EXPECT_EQ(kw::text::CharToByte(c.ch, c.page, &ok), c.byte);
  EXPECT_TRUE(ok);
}

INSTANTIATE_TEST_SUITE_P(Letters, CodePageTable,
                         testing::Values(CodePageCase{CodePage::Ansi, 0x80, u'\x20AC'},
                                         CodePageCase{CodePage::Ansi, 0xDF, u'ß'},
                                         CodePageCase{CodePage::Ansi, 0xE9, u'é'},
                                         CodePageCase{CodePage::Oem, 0x82, u'é'},
                                         CodePageCase{CodePage::Oem, 0xE1, u'ß'},
                                         CodePageCase{CodePage::Oem, 0x9B, u'ø'},
                                         CodePageCase{CodePage::Oem, 0x9D, u'Ø'},
                                         CodePageCase{CodePage::Cp437, 0xDB, u'\x2588'},
                                         CodePageCase{CodePage::Cp437, 0xC4, u'\x2500'},
                                         CodePageCase{CodePage::Cp437, 0x9B, u'¢'}));

TEST(CodePages, UnmappableBecomesQuestionMark) {
  bool ok = true;
  EXPECT_EQ(kw::text::CharToByte(u'\x4E2D', CodePage::Ansi, &ok), '?');
  EXPECT_FALSE(ok);
  EXPECT_EQ(kw::text::UnicodeToOem(QString::fromUtf8("a€😀")), QByteArray("a??"));
}

TEST(CodePages, AnsiOemRoundTripKeepsEveryLanguagesLetters) {
  const QString letters = QString::fromUtf8("ÀÁÂÄÇÈÉÊËÌÍÎÏÑÒÓÔÖÙÚÛÜàáâäçèéêëìíîïñòóôöùúûüßæøåÆØÅ");
  const QByteArray ansi = kw::text::UnicodeToAnsi(letters);
  EXPECT_EQ(kw::text::OemToAnsi(kw::text::AnsiToOem(ansi)), ansi);
  EXPECT_EQ(kw::text::OemToUnicode(kw::text::AnsiToOem(ansi)), letters);
}

// Plain text files read back as they were written, in whichever encoding the file had.
using kw::text::TextEncoding;

struct TextFileCase {
  const char* name;
  const char* text;  // UTF-8
  TextEncoding encoding;
  QByteArray bytes;  // as written
};

class TextFiles : public testing::TestWithParam<TextFileCase> {};

// The text of UTF-8 bytes, a mark in front kept as a character (QString::fromUtf8 drops it).
QString Utf8Text(const char* bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  return utf8(QByteArrayView(bytes));
}

TEST_P(TextFiles, ReadBackAsWritten) {
  const TextFileCase& c = GetParam();
  const QString text = Utf8Text(c.text);
  const QByteArray bytes = kw::text::UnicodeToAnsiOrUtf8(text, c.encoding);
  EXPECT_EQ(bytes.toHex(' '), c.bytes.toHex(' '));
  EXPECT_EQ(kw::text::Utf8OrAnsiToUnicode(bytes), text);
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, TextFiles,
    testing::Values(
        TextFileCase{"Ascii", "plain", TextEncoding::Ansi, "plain"},
        TextFileCase{"WesternStaysAnsi", "Caf\xc3\xa9", TextEncoding::Ansi, "Caf\xe9"},
        // Its ANSI bytes c3 a9 would read back as "é".
        TextFileCase{"AnsiBytesThatAreUtf8", "K\xc3\x83\xc2\xa9", TextEncoding::Ansi, "K\xc3\x83\xc2\xa9"},
        TextFileCase{"AnsiBytesThatAreAMark", "\xc3\xaf\xc2\xbb\xc2\xbf" "a", TextEncoding::Ansi,
                     "\xc3\xaf\xc2\xbb\xc2\xbf" "a"},
        TextFileCase{"BeyondAnsi", "\xe6\x97\xa5", TextEncoding::Ansi, "\xe6\x97\xa5"},
        TextFileCase{"Utf8StaysUtf8", "Caf\xc3\xa9", TextEncoding::Utf8, "Caf\xc3\xa9"},
        TextFileCase{"MarkStays", "Caf\xc3\xa9", TextEncoding::Utf8WithMark, "\xef\xbb\xbf" "Caf\xc3\xa9"},
        // Reading drops one mark: a text beginning with one gets another in front.
        TextFileCase{"LeadingMark", "\xef\xbb\xbfx", TextEncoding::Utf8, "\xef\xbb\xbf\xef\xbb\xbfx"},
        TextFileCase{"LeadingMarkAsAnsi", "\xef\xbb\xbfx", TextEncoding::Ansi, "\xef\xbb\xbf\xef\xbb\xbfx"}),
    [](const testing::TestParamInfo<TextFileCase>& info) { return std::string(info.param.name); });

TEST(CodePages, ReadingTellsTheEncodingToKeep) {
  struct {
    QByteArray bytes;
    TextEncoding encoding;
    const char* text;
  } const cases[] = {
      {"plain", TextEncoding::Ansi, "plain"},
      {"Caf\xe9", TextEncoding::Ansi, "Caf\xc3\xa9"},
      {"Caf\xc3\xa9", TextEncoding::Utf8, "Caf\xc3\xa9"},
      {"\xef\xbb\xbf" "Caf\xc3\xa9", TextEncoding::Utf8WithMark, "Caf\xc3\xa9"},
      {"\xef\xbb\xbf" "Caf\xe9", TextEncoding::Ansi, "\xc3\xaf\xc2\xbb\xc2\xbf" "Caf\xc3\xa9"},  // no UTF-8 after the mark
  };
  for (const auto& c : cases) {
    TextEncoding found = TextEncoding::Utf8;
    EXPECT_EQ(kw::text::Utf8OrAnsiToUnicode(c.bytes, &found), QString::fromUtf8(c.text)) << c.bytes.toHex().toStdString();
    EXPECT_EQ(found, c.encoding) << c.bytes.toHex().toStdString();
  }
}

// Random texts drawn from the characters where the encodings meet: ASCII, the ANSI page's letters
// and the bytes UTF-8 is made of, the mark, letters beyond ANSI and beyond the 16-bit plane.
TEST(CodePages, EveryTextReadsBackInEveryEncoding) {
  QRandomGenerator random(20261215);
  const char32_t pool[] = {U'a', U'=', U'\r', U'\n', 0x80, 0x81, 0x8D, 0xA0, 0xA9, 0xBB, 0xBF, 0xC3, 0xC2, 0xE9, 0xEF,
                           0x20AC, 0x2122, 0xFEFF, 0xFFFD, 0x65E5, 0x0159, 0x1F600};
  for (int round = 0; round < 20000; ++round) {
    QString text;
    const int length = random.bounded(8);
    for (int i = 0; i < length; ++i) {
      const char32_t c = random.bounded(4) == 0 ? char32_t(random.bounded(1, 0x110000)) : pool[random.bounded(int(std::size(pool)))];
      if (c >= 0xD800 && c < 0xE000) continue;  // not a character
      text += QString::fromUcs4(&c, 1);
    }
    for (TextEncoding encoding : {TextEncoding::Ansi, TextEncoding::Utf8, TextEncoding::Utf8WithMark}) {
      const QByteArray bytes = kw::text::UnicodeToAnsiOrUtf8(text, encoding);
      ASSERT_EQ(kw::text::Utf8OrAnsiToUnicode(bytes), text) << text.toUtf8().toHex(' ').toStdString();
    }
  }
}

TEST(Charsets, ACombiningSetGivesItsLastLetter) {
  EXPECT_EQ(kw::text::DecodeCharset("Vi\xEAt", "windows-1258"), QString::fromUtf8("Viêt"));
  EXPECT_EQ(kw::text::DecodeCharset("Vi\xEA", "windows-1258"), QString::fromUtf8("Viê"));
}

// A unit a wide set does not allow (a lone surrogate, a number past the last letter) is one
// replacement letter: the letters after it, and the line breaks, are read as written.
TEST(Charsets, AFaultyUnitOfAWideSetLeavesTheRestInStep) {
  const struct {
    QByteArray bytes;
    const char* set;
    QString text;
  } cases[] = {
      {QByteArray("a\0\0\xD8" "b\0\r\0\n\0\x0D\x01", 12), "utf-16le", QStringLiteral("a\uFFFDb\r\n\u010D")},
      {QByteArray("\0a\xDC\0\0b\x0D\x0A", 8), "UTF-16BE", QStringLiteral("a\uFFFDb\u0D0A")},
      {QByteArray("\xFE\xFF\0a\xD8\0\0b\x01\x0D", 10), "utf-16", QStringLiteral("a\uFFFDb\u010D")},
      {QByteArray("a\0\0\0\0\0\x11\0b\0\0\0", 12), "UTF-32LE", QStringLiteral("a\uFFFDb")},
      {QByteArray("a\0b", 3), "utf-16le", QStringLiteral("a\uFFFD")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kw::text::DecodeCharset(c.bytes, c.set), c.text) << c.set << ' ' << c.bytes.toHex().toStdString();
}
