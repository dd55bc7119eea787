// TDictionary: known words across files, user words and exclusions; the user dictionary file.
#include "tests/support/TestSupport.h"
#include "tests/words/spell/SpellTestSupport.h"
#include "words/spell/Dictionary.h"

#include <QFile>
#include <gtest/gtest.h>

namespace kw::spell::test {
namespace {

using kw::test::ReadFile;
using kw::test::WriteFile;

class DictionaryFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dict.AddDictionaryFile(MakeDictionary(dir, {"dog", "cat", "hello", "help", "a", "I"}, "english.dct")));
  }
  QString Path(const QString& name) const { return dir.filePath(name); }

  QTemporaryDir dir;
  TDictionary dict;
};

TEST_F(DictionaryFixture, KnownWordsFollowTheLookupRules) {
  struct Row {
    const char* word;
    bool known;
  };
  const Row rows[] = {
      {"dog", true},   {"DOG", true},   {"Dog", true},   {"dog's", true}, {"DOG'S", true}, {"a", true},
      {"i", true},     {"'s", false},   {"dogs", false}, {"do", false},   {"", false},     {"cat's's", false},
  };
  for (const Row& row : rows) EXPECT_EQ(dict.IsKnown(row.word), row.known) << row.word;
  EXPECT_TRUE(dict.Opened());
}

TEST_F(DictionaryFixture, ExclusionBeatsDictionaryAndUserWords) {
  ASSERT_TRUE(dict.AddUserWord("Kwoffice"));
  WriteFile(Path("excl.txt"), "Kwoffice\r\nDOG\r\n");
  EXPECT_TRUE(dict.LoadExclusionList("excl.txt"));  // found in the dictionary folder
  EXPECT_FALSE(dict.IsKnown("dog"));
  EXPECT_FALSE(dict.IsKnown("kwoffice"));
  EXPECT_TRUE(dict.IsKnown("cat"));
  EXPECT_FALSE(dict.LoadExclusionList(Path("missing.txt")));
  EXPECT_TRUE(dict.IsKnown("dog"));  // the old list is dropped
}

TEST_F(DictionaryFixture, AddUserWordStoresLowerCaseOnlyWhenUnknown) {
  EXPECT_FALSE(dict.AddUserWord("Hello"));
  EXPECT_FALSE(dict.Modified());
  EXPECT_TRUE(dict.AddUserWord("Zebra"));
  EXPECT_TRUE(dict.AddUserWord("Apple"));
  EXPECT_FALSE(dict.AddUserWord("ZEBRA"));
  EXPECT_TRUE(dict.Modified());
  EXPECT_EQ(dict.UserWords(), (QByteArrayList{"apple", "zebra"}));
  EXPECT_TRUE(dict.IsKnown("Zebra's"));
  EXPECT_TRUE(dict.AddUserWord(QByteArray(60, 'q')));
  EXPECT_TRUE(dict.UserWords().contains(QByteArray(50, 'q')));
}

TEST_F(DictionaryFixture, UserDictionarySavedSortedBesideTheDictionary) {
  EXPECT_FALSE(dict.LoadUserDictionary("english.usr"));
  EXPECT_EQ(dict.UserFileName(), Path("english.usr"));
  dict.AddUserWord("Hello");  // known: not added
  dict.AddUserWord("mango");
  dict.AddUserWord("Berry");
  dict.SaveUserDictionary();
  EXPECT_FALSE(dict.Modified());
  EXPECT_EQ(ReadFile(Path("english.usr")), "berry\r\nmango\r\n");
}

TEST_F(DictionaryFixture, LoadingDropsDuplicatesIgnoringCaseAndSorts) {
  WriteFile(Path("my.usr"), "zulu\r\nAlpha\nalpha\r\n\r\nmike\r\n");
  EXPECT_TRUE(dict.LoadUserDictionary(Path("my.usr")));
  EXPECT_EQ(dict.UserWords(), (QByteArrayList{"Alpha", "mike", "zulu"}));
  EXPECT_EQ(dict.UserFileSize(), QFile(Path("my.usr")).size());
  EXPECT_TRUE(dict.IsKnown("ALPHA"));
}

TEST_F(DictionaryFixture, SaveKeepsWordsAnotherProgramAppended) {
  WriteFile(Path("english.usr"), "mango\r\n");
  ASSERT_TRUE(dict.LoadUserDictionary("english.usr"));
  dict.AddUserWord("kiwi");
  QFile other(Path("english.usr"));
  ASSERT_TRUE(other.open(QIODevice::Append));
  other.write("papaya\r\n");
  other.close();
  dict.SaveUserDictionary();
  EXPECT_EQ(ReadFile(Path("english.usr")), "kiwi\r\nmango\r\npapaya\r\n");
  dict.SaveUserDictionary();  // merging the file's own words again changes nothing
  EXPECT_EQ(ReadFile(Path("english.usr")), "kiwi\r\nmango\r\npapaya\r\n");
}

TEST_F(DictionaryFixture, CloseFilesSavesUnsavedWords) {
  dict.LoadUserDictionary("english.usr");
  dict.AddUserWord("quince");
  dict.CloseFiles();
  EXPECT_FALSE(dict.Opened());
  EXPECT_EQ(ReadFile(Path("english.usr")), "quince\r\n");
  EXPECT_FALSE(dict.IsKnown("dog"));
}

TEST_F(DictionaryFixture, SameFileNameOpensOnce) {
  QTemporaryDir other;
  const QString copy = MakeDictionary(other, {"zebra"}, "ENGLISH.DCT");
  EXPECT_TRUE(dict.AddDictionaryFile(copy));
  EXPECT_TRUE(dict.AddDictionaryFile(Path("english.dct")));
  EXPECT_EQ(dict.Files().size(), 1u);
  EXPECT_FALSE(dict.IsKnown("zebra"));
}

TEST_F(DictionaryFixture, WordsOfEveryOpenFileAreKnown) {
  EXPECT_TRUE(dict.AddDictionaryFile(MakeDictionary(dir, {"zebra"}, "extra.dct")));
  EXPECT_FALSE(dict.AddDictionaryFile(Path("missing.dct")));
  EXPECT_EQ(dict.Files().size(), 2u);
  EXPECT_TRUE(dict.IsKnown("zebra"));
  EXPECT_TRUE(dict.IsKnown("dog"));
}

TEST_F(DictionaryFixture, CorruptFileIsNotSwallowed) {
  EXPECT_THROW(dict.AddDictionaryFile(WriteBytes(dir, "bad.dct", QByteArray(100, 'x'))), TEDictionaryCorrupt);
}

TEST(Dictionary, OnlyOneAtATime) {
  EXPECT_FALSE(DictionaryInUse());
  QStringList reported;
  SetDictionaryInUseReporter([&](const QString& message) { reported << message; });
  {
    TDictionary first;
    EXPECT_TRUE(DictionaryInUse());
    EXPECT_TRUE(reported.isEmpty());
    try {
      TDictionary second;
      FAIL() << "a second dictionary was created";
    } catch (const TEDictionaryInUse& e) {
      EXPECT_EQ(e.Message(), "Multiple Dictionaries not supported.");
      EXPECT_EQ(reported, QStringList{"Programmer Error. Only one dictionary\robject can be initialized at once."})
          << "told before it is refused";
    }
    EXPECT_TRUE(DictionaryInUse());
  }
  EXPECT_FALSE(DictionaryInUse());
  SetDictionaryInUseReporter({});
}

}  // namespace
}  // namespace kw::spell::test
