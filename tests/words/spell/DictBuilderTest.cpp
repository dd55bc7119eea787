// The dictionary builder's conversion of word lists and its files, read back by the reader.
#include "tests/support/TestSupport.h"
#include "tests/words/spell/SpellTestSupport.h"
#include "words/spell/DctBuild.h"

#include <QFile>
#include <gtest/gtest.h>

namespace kw::spell::test {
namespace {

TEST(DictBuilder, ConvertsWordsAsTheDictionaryHoldsThem) {
  const QStringList list = QString::fromUtf8(
                               "Hello\nhello\nété\nÉcole\nNaïve\nStraße\nÀ-propos\nœuvre\nco-op\nit's\ndog's\ndog\n"
                               "x'''\nàla\nÅngström\n1st\n" +
                               QByteArray(51, 'z'))
                               .split('\n');
  EXPECT_EQ(ConvertWordList(list),
            (QByteArrayList{"1st", "dog", "dog's", "hello", "na\x8Bve", "stra\xE1" "e", "x'''",
                            "\x82t\x82",      // été
                            "\x85la",         // àla
                            "\x8Fngstr\x94m", // Ångström
                            "\x90" "cole",    // École
                            "\x90t\x82",      // Été, the capital variant of été
                            "\xB7la",         // Àla
                            "\xB9uvre",       // Œuvre
                            "\xBAuvre"}));    // œuvre
}

TEST(DictBuilder, ReadsUtf8AndLatin1Lists) {
  QTemporaryDir dir;
  kw::test::WriteFile(dir.filePath("utf8"), "gr\xC3\xB8nn\r\nbl\xC3\xA5\n");
  kw::test::WriteFile(dir.filePath("latin1"), "gr\xF8nn\nbl\xE5\n\n");
  const QStringList expected{QString::fromUtf8("grønn"), QString::fromUtf8("blå")};
  EXPECT_EQ(ReadWordList(dir.filePath("utf8")), expected);
  EXPECT_EQ(ReadWordList(dir.filePath("latin1")), expected);
  EXPECT_THROW(ReadWordList(dir.filePath("missing")), kw::Exception);
}

TEST(DictBuilder, RefusesWhatAFileCannotHold) {
  EXPECT_THROW(BuildDictionary({}), kw::Exception);
  EXPECT_THROW(BuildDictionary({"b", "a"}), kw::Exception);
  EXPECT_THROW(BuildDictionary({"a", "a"}), kw::Exception);
  EXPECT_THROW(BuildDictionary({QByteArray(51, 'a')}), kw::Exception);
}

TEST(DictBuilder, SortsSiblingsByByteAndSharesEqualSubtrees) {
  QTemporaryDir dir;
  // 16 words over 4 letters: a tree would need 4 + 16 edges; equal subtrees stored once need 8.
  QStringList words;
  for (const char* a : {"b", "a", "c", "z"})
    for (const char* b : {"z", "\xC3\xA9", "a", "b"}) words << QString::fromUtf8(a) + QString::fromUtf8(b);
  TDCTFile file(MakeDictionary(dir, words));
  EXPECT_EQ(file.EdgeCount(), 8u);
  const QByteArrayList dump = DumpWords(file);
  EXPECT_EQ(dump.size(), 16);
  EXPECT_TRUE(std::is_sorted(dump.begin(), dump.end()));
  EXPECT_EQ(dump.first(), "aa");
  EXPECT_EQ(dump.last(), "z\x82");  // é is byte 130 in code page 850, after z
}

TEST(DictBuilder, ProgramWritesTheFile) {
  QTemporaryDir dir;
  kw::test::WriteFile(dir.filePath("list"), "zebra\nApple\n");
  const auto result = kw::test::RunProgram(KW_BINARY_DIR "/tools/dictbuilder/dictbuilder",
                                           {dir.filePath("list"), dir.filePath("out/x.dct")});
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  TDCTFile file(dir.filePath("out/x.dct"));
  EXPECT_EQ(DumpWords(file), (QByteArrayList{"apple", "zebra"}));
  const auto missing = kw::test::RunProgram(KW_BINARY_DIR "/tools/dictbuilder/dictbuilder",
                                            {dir.filePath("none"), dir.filePath("y.dct")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_FALSE(QFile::exists(dir.filePath("y.dct")));
}

}  // namespace
}  // namespace kw::spell::test
