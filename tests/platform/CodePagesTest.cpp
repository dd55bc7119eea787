#include "platform/text/CodePages.h"
#include "platform/text/Charsets.h"

#include <gtest/gtest.h>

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

TEST(Charsets, ACombiningSetGivesItsLastLetter) {
  EXPECT_EQ(kw::text::DecodeCharset("Vi\xEAt", "windows-1258"), QString::fromUtf8("Viêt"));
  EXPECT_EQ(kw::text::DecodeCharset("Vi\xEA", "windows-1258"), QString::fromUtf8("Viê"));
}
