// Phonetic keys, similarity scores, ranking, suggestions and completions.
#include "tests/support/TestSupport.h"
#include "tests/words/spell/SpellTestSupport.h"
#include "words/spell/Dictionary.h"
#include "words/spell/LexLstD3.h"

#include <gtest/gtest.h>

namespace kw::spell::test {
namespace {

struct KeyCase {
  QByteArray word;  // OEM
  QByteArray padded;
  QByteArray unpadded;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.word.toStdString(); }

class PhoneticKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(PhoneticKeys, MatchTheTable) {
  EXPECT_EQ(PhoneticKey(GetParam().word, true), GetParam().padded);
  EXPECT_EQ(PhoneticKey(GetParam().word, false), GetParam().unpadded);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PhoneticKeys,
    testing::Values(KeyCase{"spelling", "S145", "S145"}, KeyCase{"speling", "S145", "S145"},
                    KeyCase{"hugh", "H200", "H2"}, KeyCase{"bob", "B100", "B1"}, KeyCase{"a", "A000", "A"},
                    KeyCase{"don't", QByteArray("D5\0" "3", 4), QByteArray("D5\0" "3", 4)},
                    KeyCase{"bbb", "B100", "B1"},          // the first digit is never compared with the letter
                    KeyCase{"tact", "T230", "T23"},        // c and t differ
                    KeyCase{"\x87\x80" "a", "\xE7" "200", "\xE7" "2"},  // çÇa: ç kept (in ANSI), Ç gives 2
                    KeyCase{"n\xA4o", "N500", "N5"},  // ñ gives 5; never compared with the first letter
                    KeyCase{"mass\xE1" "e", QByteArray("M2\0" "0", 4), QByteArray("M2\0", 3)},  // ß is no table entry
                    KeyCase{"hippopotamus", "H135", "H135"}));

struct ScoreCase {
  const char* s1;
  const char* s2;
  int score;
};

void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.s1 << " / " << c.s2; }

class Scores : public testing::TestWithParam<ScoreCase> {};

TEST_P(Scores, MatchTheLongestCommonSubstringRule) {
  EXPECT_EQ(Similarity(GetParam().s1, GetParam().s2), GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(Rows, Scores,
                         testing::Values(ScoreCase{"spelling", "spelling", 100}, ScoreCase{"a", "a", 0},
                                         ScoreCase{"ab", "ba", 50}, ScoreCase{"abc", "xbc", 66},
                                         ScoreCase{"helo", "help", 75}, ScoreCase{"helo", "hello", 66},
                                         ScoreCase{"xabcd", "abcdx", 20}, ScoreCase{"abc", "xyz", 0},
                                         ScoreCase{"speling", "spelling", 93}));

TEST(SuggestList, EqualScoresKeepTheOrderFoundAndAFullListDropsTies) {
  TSuggestList list;
  list.SetTarget("helo", 3);
  list.AddCandidate("helo", "hell");   // 75
  list.AddCandidate("helo", "hello");  // 66
  list.AddCandidate("helo", "help");   // 75, after hell
  list.AddCandidate("helo", "hallo");  // 44, dropped? the list is full and it ranks last
  EXPECT_EQ(list.Words(), (QByteArrayList{"hell", "help", "hello"}));
  list.AddCandidate("helo", "heli");  // 75: goes before hello, which falls off
  EXPECT_EQ(list.Words(), (QByteArrayList{"hell", "help", "heli"}));
  list.AddCandidate("helo", "held");  // 75, equal to the last entry: dropped
  EXPECT_EQ(list.Words(), (QByteArrayList{"hell", "help", "heli"}));
}

TEST(SuggestList, KeyMatchesComparesTheUnpaddedKey) {
  TSuggestList list;
  list.SetTarget("spelling", 5);
  EXPECT_TRUE(list.KeyMatches("sp"));       // S1
  EXPECT_TRUE(list.KeyMatches("spel"));     // S14
  EXPECT_FALSE(list.KeyMatches("spec"));    // S12
  EXPECT_FALSE(list.KeyMatches("tpel"));    // T14
  EXPECT_EQ(list.MinLength(), 6);
  EXPECT_EQ(list.MaxLength(), 10);
}

class SuggestFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dict.AddDictionaryFile(MakeDictionary(
        dir, {"hello", "help", "hell", "helm", "held", "hello's", "a", "lot", "spelling", "spell", "spellings",
              "spline", "spelunking", "sapling", "to", "day", "today"})));
  }
  QTemporaryDir dir;
  TDictionary dict;
};

TEST_F(SuggestFixture, RanksCandidatesByScore) {
  // spelling 93, spellings 87, sapling 85, spell 66, spline 46; spelunking is too long.
  EXPECT_EQ(dict.Suggest("speling", 10), (QByteArrayList{"spelling", "spellings", "sapling", "spell", "spline"}));
  EXPECT_EQ(dict.Suggest("speling", 2), (QByteArrayList{"spelling", "spellings"}));
}

TEST_F(SuggestFixture, SplitsComeFirstAndAloneWhenTheyFill) {
  EXPECT_EQ(dict.Suggest("alot", 3), (QByteArrayList{"a lot"}));  // "alot" shares no key with a word
  EXPECT_EQ(dict.Suggest("today", 1), (QByteArrayList{"to day"}));  // no search: today itself is not offered
  EXPECT_EQ(dict.Suggest("today", 2), (QByteArrayList{"to day", "today"}));
}

TEST_F(SuggestFixture, UserWordsNeedOnlyAMatchingKey) {
  dict.AddUserWord("splendiferous");  // S145, 13 letters against 7: outside the length window
  const QByteArrayList answers = dict.Suggest("speling", 10);
  EXPECT_TRUE(answers.contains("splendiferous"));
  EXPECT_FALSE(answers.contains("spelunking"));  // S145: key agrees, but too long
}

TEST_F(SuggestFixture, AnswersTakeTheTypedCapitals) {
  // Key H400: help (H41), helm (H45) and held (H43) disagree.
  EXPECT_EQ(dict.Suggest("HELO", 3), (QByteArrayList{"HELL", "HELLO"}));
  EXPECT_EQ(dict.Suggest("Helo", 3), (QByteArrayList{"Hell", "Hello"}));
  EXPECT_EQ(dict.Suggest("hELO", 3), (QByteArrayList{"HELL", "HELLO"}));
  EXPECT_EQ(dict.Suggest("helo", 3), (QByteArrayList{"hell", "hello"}));
  EXPECT_TRUE(dict.Suggest("", 3).isEmpty());
}

TEST_F(SuggestFixture, CompletesInStoredOrderWithoutThePrefix) {
  EXPECT_EQ(dict.CompletePrefix("hel", 10), (QByteArrayList{"held", "hell", "hello", "hello's", "helm", "help"}));
  EXPECT_EQ(dict.CompletePrefix("Hel", 2), (QByteArrayList{"Held", "Hell"}));
  EXPECT_EQ(dict.CompletePrefix("hello", 10), (QByteArrayList{"hello's"}));
  EXPECT_TRUE(dict.CompletePrefix("hex", 10).isEmpty());
  EXPECT_TRUE(dict.CompletePrefix("help", 10).isEmpty());
}

// A tree of `levels` runs below the root edge `first`, each run of `letters` whose edges all lead
// to the next run: letters^levels paths in a few hundred bytes. With `wordEnds`, the edges of the
// last run end words.
QByteArray SharedSubtreeFile(char first, QByteArrayView letters, int levels, bool wordEnds) {
  const auto width = uint32_t(letters.size());
  std::vector<uint32_t> edges{MakeEdge(first, true, false, 2)};
  for (int level = 0; level < levels; ++level) {
    const bool last = level + 1 == levels;
    const uint32_t next = last ? 0 : uint32_t(edges.size()) + width + 1;
    for (uint32_t i = 0; i < width; ++i)
      edges.push_back(MakeEdge(letters[i], i + 1 == width, last && wordEnds, next));
  }
  return DctFileOfEdges(edges);
}

TEST(WalkBound, CompletionStopsOnATreeWhereNoWordEnds) {
  // 2^48 paths and not one word: the walk used to follow every one of them.
  QTemporaryDir dir;
  const QByteArray bytes = SharedSubtreeFile('a', "ab", 48, false);
  ASSERT_EQ(bytes.size(), 83 + 4 * 97);
  TDictionary dict;
  ASSERT_TRUE(dict.AddDictionaryFile(WriteBytes(dir, "shared.dct", bytes)));
  EXPECT_TRUE(dict.CompletePrefix("a", 10).isEmpty());
  EXPECT_TRUE(dict.CompletePrefix("ab", 255).isEmpty());
}

TEST(WalkBound, SuggestionWalkStopsOnEveryVowelCombination) {
  // Vowels drop out of the key, so every one of the 5^24 paths agrees with it.
  QTemporaryDir dir;
  TDictionary dict;
  ASSERT_TRUE(dict.AddDictionaryFile(WriteBytes(dir, "vowels.dct", SharedSubtreeFile('b', "aeiou", 24, true))));
  const QByteArray word = "b" + QByteArray(24, 'a');
  TSuggestList list;
  list.Search(*dict.Files().front(), 10, word);
  EXPECT_EQ(list.EdgesRead(), kMaxWalkEdges + 1);
  ASSERT_EQ(list.Items().size(), 10u);
  EXPECT_EQ(list.Items().front().Word, word);  // what the walk found before the bound stays ranked
  EXPECT_EQ(dict.Suggest(word, 3).first(), word);
}

TEST(WalkBound, RealDictionaryWalksStayFarBelowTheBound) {
  const QString english = QStringLiteral(KW_APPDIR "Dict/english.dct");
  TDCTFile file(english);
  for (const QByteArray word : {"internationalisaton", "schrodengers", "abcdefghijklmnopqrstuvwxy"}) {
    TSuggestList list;
    list.Search(file, 10, word);
    EXPECT_LT(list.EdgesRead(), kMaxWalkEdges / 5) << word.constData();
  }
}

struct CaseMatch {
  const char* typed;  // Windows-1252
  QByteArrayList expected;
};

class MatchCaseTable : public testing::TestWithParam<CaseMatch> {};

// Accented letters have their case as the letters they are: é small, É its capital.
TEST_P(MatchCaseTable, FollowsTheTypedWordsFirstTwoLetters) {
  QByteArrayList answers{"\x82t\x82", "na\x8Bve", "d\x82j\x85"};  // été, naïve, déjà in code page 850
  MatchCase(answers, GetParam().typed);
  EXPECT_EQ(answers, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Words, MatchCaseTable,
    testing::Values(CaseMatch{"Et", {"\xC9t\xE9", "Na\xEFve", "D\xE9j\xE0"}},
                    CaseMatch{"N\xC9", {"\xC9T\xC9", "NA\xCFVE", "D\xC9J\xC0"}},
                    CaseMatch{"d\xE9ja", {"\xE9t\xE9", "na\xEFve", "d\xE9j\xE0"}},   // an accented second letter is small
                    CaseMatch{"\xC9t\xE9", {"\xC9t\xE9", "Na\xEFve", "D\xE9j\xE0"}},
                    CaseMatch{"x", {"\xE9t\xE9", "na\xEFve", "d\xE9j\xE0"}}));

TEST(MatchCase, ALetterWithoutCapitalInThePageStays) {
  QByteArrayList answers{"stra\xE1" "e"};  // straße in code page 850
  MatchCase(answers, "ST");
  EXPECT_EQ(answers, QByteArrayList{"STRA\xDF" "E"});
}

}  // namespace
}  // namespace kw::spell::test
