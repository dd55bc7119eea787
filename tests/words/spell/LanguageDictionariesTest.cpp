// The dictionaries the build makes from Debian's word lists: they hold exactly the kept words of
// their list, and their suggestions are those of a scan of the whole list under the same rules.
#include "platform/text/CodePages.h"
#include "tests/words/spell/SpellTestSupport.h"
#include "words/spell/Dictionary.h"
#include "words/spell/LexLstD3.h"
#include "words/spell/WordChars.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

namespace kw::spell::test {
namespace {

struct Misspelling {
  const char* typed;     // UTF-8
  const char* intended;  // UTF-8; the score ranks it among the first 10
};

struct Language {
  const char* dictionary;  // file name in AppDir/Dict
  const char* list;        // word list in KW_WORDLIST_DIR
  const char* package;
  std::vector<Misspelling> misspellings;
};

void PrintTo(const Language& l, std::ostream* os) { *os << l.dictionary; }

const Language kLanguages[] = {
    {"english.dct", "american-english", "wamerican",
     {{"speling", "spelling"}, {"recieve", "receive"}, {"definately", "definitely"}, {"occured", "occurred"},
      {"untill", "until"}, {"wierd", "weird"}, {"goverment", "government"}, {"Tommorow", "Tomorrow"},
      {"ACOMMODATE", "ACCOMMODATE"}, {"beleive", "believe"}, {"neccessary", "necessary"}}},
    {"dutch.dct", "dutch", "wdutch", {{"onmiddelijk", "onmiddellijk"}}},
    {"french.dct", "french", "wfrench", {{"developement", "développement"}}},
    {"german.dct", "ngerman", "wngerman", {{"Fahrad", "Fahrrad"}}},
    {"italian.dct", "italian", "witalian", {{"aqua", "acqua"}}},
    {"norwegia.dct", "bokmaal", "wnorwegian", {{"hvordann", "hvordan"}}},
    {"spanish.dct", "spanish", "wspanish", {{"espanol", "español"}}},
};

QString DictionaryPath(const Language& language) { return QStringLiteral(KW_APPDIR "Dict/") + language.dictionary; }

// Known by the rules of the lookup, asked of the sorted words of the list.
bool KnownInList(const QByteArrayList& words, QByteArrayView word) {
  QByteArray w = LowerWord(CutWord(word));
  if (w.endsWith("'s")) w.chop(2);
  return std::binary_search(words.begin(), words.end(), w);
}

// Suggest by scanning every word of the list: splits into two known words, then the words with the
// same first letter, a length within 2, at least two letters and an agreeing key, ranked by score
// (ties in list order).
QByteArrayList ScanSuggest(const QByteArrayList& words, QByteArrayView typed, int n) {
  const QByteArray w = LowerWord(AnsiToOemWord(typed));
  QByteArrayList answers;
  for (qsizetype i = 1; i < w.size() && answers.size() < n; ++i)
    if (KnownInList(words, w.first(i)) && KnownInList(words, w.sliced(i))) answers.append(w.first(i) + ' ' + w.sliced(i));
  const QByteArray target = PhoneticKey(w, true);
  std::vector<std::pair<int, QByteArray>> ranked;
  for (const QByteArray& c : words) {
    if (c.size() < 2 || c[0] != w[0] || c.size() < w.size() - 2 || c.size() > w.size() + 2) continue;
    const QByteArray key = PhoneticKey(c, false);
    if (target.first(key.size()) != key) continue;
    ranked.emplace_back(Similarity(w, c), c);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [score, c] : ranked)
    if (answers.size() < n) answers.append(c);
  MatchCase(answers, typed);
  return answers;
}

// One test per language, so each list is read and converted once.
class LanguageDictionary : public testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    const QString list = QStringLiteral(KW_WORDLIST_DIR "/") + GetParam().list;
    ASSERT_TRUE(QFile::exists(list)) << "the word list of Debian's " << GetParam().package << " is missing";
    ASSERT_TRUE(QFile::exists(DictionaryPath(GetParam()))) << "the build made no " << GetParam().dictionary;
    words = ConvertWordList(ReadWordList(list));
    ASSERT_TRUE(dict.AddDictionaryFile(DictionaryPath(GetParam())));
  }

  QByteArrayList words;
  TDictionary dict;
};

TEST_P(LanguageDictionary, HoldsTheKeptWordsOfItsListAndSuggestsAsAScanOfIt) {
  ASSERT_GT(words.size(), 50000);
  const QByteArrayList dump = DumpWords(*dict.Files().front());
  ASSERT_EQ(dump.size(), words.size());
  ASSERT_TRUE(dump == words) << "the tree differs from the sorted converted list";

  int unknown = 0;
  for (const QByteArray& word : words)
    if (!dict.IsKnown(word) && ++unknown <= 10) ADD_FAILURE() << "unknown: " << word.toStdString();
  EXPECT_EQ(unknown, 0);

  // Altered words: known only where the list (by the lookup's rules) says so.
  int altered = 0, alteredUnknown = 0, wrong = 0;
  for (qsizetype i = 0; i < words.size(); i += 3) {
    const QByteArray& word = words[i];
    QByteArray swapped = word;
    swapped.back() = swapped.back() == 'q' ? 'x' : 'q';
    for (const QByteArray& a : {word + "q", word.sliced(1), swapped}) {
      if (a.isEmpty()) continue;
      const bool known = dict.IsKnown(a);
      ++altered;
      if (!known) ++alteredUnknown;
      if (known != KnownInList(words, a) && ++wrong <= 10) ADD_FAILURE() << "altered word " << a.toStdString();
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(alteredUnknown, altered * 9 / 10);

  for (const Misspelling& m : GetParam().misspellings) {
    const QByteArray typed = text::UnicodeToAnsi(QString::fromUtf8(m.typed));
    const QByteArrayList answers = dict.Suggest(typed, 10);
    EXPECT_EQ(answers, ScanSuggest(words, typed, 10)) << m.typed;
    EXPECT_TRUE(answers.contains(text::UnicodeToAnsi(QString::fromUtf8(m.intended))))
        << m.typed << ": " << answers.join(", ").toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageDictionary, testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.package); });

}  // namespace
}  // namespace kw::spell::test
