// Text buffers: word scanning, selection and replacement in a control, word count.
#include "tests/words/spell/SpellTestSupport.h"
#include "words/spell/AbsBuff.h"

#include <gtest/gtest.h>

namespace kw::spell::test {
namespace {

QByteArrayList Words(TAbsBuffer& buffer) {
  QByteArrayList words;
  for (QByteArray w = buffer.GetNextWord(); !w.isEmpty(); w = buffer.GetNextWord()) words.append(w);
  return words;
}

struct ScanCase {
  const char* name;
  QString text;
  bool html;
  QByteArrayList words;  // OEM
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class Scanning : public testing::TestWithParam<ScanCase> {};

TEST_P(Scanning, GivesTheWords) {
  FakeEdit edit(GetParam().text);
  TCEBuffer buffer(edit);
  buffer.SetSupportHTML(GetParam().html);
  EXPECT_EQ(Words(buffer), GetParam().words);
}

const QString k50(50, QLatin1Char('k'));
const QString k49(49, QLatin1Char('k'));

INSTANTIATE_TEST_SUITE_P(
    Rows, Scanning,
    testing::Values(
        ScanCase{"plain", "Hello, world 42", false, {"Hello", "world", "42"}},
        ScanCase{"apostrophe", "don't stop", false, {"don't", "stop"}},
        ScanCase{"tags_read", "<b>bold</b> text", false, {"b", "bold", "b", "text"}},
        ScanCase{"tags_skipped", "<b>bold</b> text", true, {"bold", "text"}},
        ScanCase{"unclosed_tag", "one <a href", true, {"one"}},
        ScanCase{"empty", "", false, {}},
        ScanCase{"separators_only", " ,.;-\r\n", false, {}},
        ScanCase{"run_of_49_is_a_word", "a " + k49 + " b", false, {"a", k49.toLatin1(), "b"}},
        ScanCase{"run_of_50_is_skipped", "a " + k50 + "kkk b", false, {"a", "b"}},
        ScanCase{"run_of_50_at_the_end", "a " + k50, false, {"a"}},
        ScanCase{"accents_in_oem", QString::fromUtf8("café Straße Øl"), false,
                 {"caf\x82", "Stra\xE1" "e", "\x9Dl"}},
        ScanCase{"no_ansi_byte_separates", QString::fromUtf8("word\u2603word"), false, {"word", "word"}},
        ScanCase{"typographic_apostrophe", QString::fromUtf8("It isn\u2019t O\u2019Brien\u2019s."), false,
                 {"It", "isn't", "O'Brien's"}},
        // Letters the page cannot hold keep the word whole (and never match a dictionary word).
        ScanCase{"letters_beyond_the_page", QString::fromUtf8("Dvo\u0159\u00E1k \u0141\u00F3d\u017A \U0001D400x"), false,
                 {"Dvo\xBC\xA0k", "\xBC\xA2" "d\xBC", "\xBC\xBCx"}},
        ScanCase{"every_letter_is_a_word_char", QString::fromUtf8("ÀB Œuvre cœur ŸÊ µm"), false,
                 {"\xB7" "B", "\xB9" "uvre", "c\xBA" "ur", "\xBB\xD2", "m"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Buffer, MarksNumbersAndPositions) {
  FakeEdit edit("Hello, world 42");
  TCEBuffer buffer(edit);
  EXPECT_EQ(buffer.GetNextWord(), "Hello");
  EXPECT_FALSE(buffer.AllDigits());
  EXPECT_EQ(buffer.WordStart(), 1);
  EXPECT_EQ(buffer.WordEnd(), 6);
  EXPECT_EQ(buffer.GetNextWord(), "world");
  buffer.SelectWord();
  EXPECT_EQ(edit.SelStart(), 7);
  EXPECT_EQ(edit.SelLength(), 5);
  EXPECT_EQ(buffer.GetNextWord(), "42");
  EXPECT_TRUE(buffer.AllDigits());
  EXPECT_EQ(buffer.GetLineTop(), 240);
}

TEST(Buffer, WordTextIsTheWordAsTheControlHoldsIt) {
  FakeEdit edit(QString::fromUtf8("so Dvo\u0159\u00E1k isn\u2019t"));
  TCEBuffer buffer(edit);
  buffer.GetNextWord();
  EXPECT_EQ(buffer.GetNextWord(), "Dvo\xBC\xA0k");
  EXPECT_EQ(buffer.WordText(), QString::fromUtf8("Dvo\u0159\u00E1k"));
  buffer.GetNextWord();
  EXPECT_EQ(buffer.WordText(), QString::fromUtf8("isn\u2019t"));
}

TEST(Buffer, ReplaceWordGoesOnAfterTheNewText) {
  FakeEdit edit("teh cat and teh dog");
  TCEBuffer buffer(edit);
  EXPECT_EQ(buffer.GetNextWord(), "teh");
  buffer.ReplaceWord("the big");
  EXPECT_EQ(edit.Text(), "the big cat and teh dog");
  EXPECT_EQ(edit.focusCount, 1);
  EXPECT_TRUE(buffer.GetModified());
  EXPECT_EQ(buffer.GetNextWord(), "cat");
  EXPECT_EQ(buffer.GetNextWord(), "and");
  EXPECT_EQ(buffer.GetNextWord(), "teh");
  buffer.ReplaceWord(QString::fromUtf8("thé"));
  EXPECT_EQ(edit.Text(), QString::fromUtf8("the big cat and thé dog"));
  EXPECT_EQ(buffer.GetNextWord(), "dog");
  EXPECT_EQ(buffer.GetNextWord(), "");
}

TEST(Buffer, ReadsAControlThatGrewPastItsFirstSizeWhole) {
  FakeEdit edit("start");
  TCEBuffer buffer(edit);
  EXPECT_EQ(buffer.GetNextWord(), "start");
  QString grown = "start";
  for (int i = 0; i < 3000; ++i) grown += " word" + QString::number(i);
  grown += " last";
  edit.SetText(grown);
  buffer.LoadText();
  buffer.BackToWordStart();
  EXPECT_EQ(buffer.TextLength(), grown.size() + 1);
  const QByteArrayList words = Words(buffer);
  ASSERT_EQ(words.size(), 3001);
  EXPECT_EQ(words.first(), "word0");
  EXPECT_EQ(words.last(), "last");
}

TEST(Buffer, BackToWordStartFindsTheWordAnEditCut) {
  FakeEdit edit("alpha beta gamma");
  TCEBuffer buffer(edit);
  buffer.GetNextWord();
  buffer.GetNextWord();  // beta; position after it
  edit.SetText("alpha betamax gamma");
  buffer.LoadText();
  buffer.BackToWordStart();
  EXPECT_EQ(buffer.GetNextWord(), "betamax");
  edit.SetText("al");  // shrank below the position
  buffer.LoadText();
  buffer.BackToWordStart();
  EXPECT_EQ(buffer.GetNextWord(), "");
}

TEST(Buffer, CountsWordsAndUniqueWordsIgnoringCase) {
  FakeEdit edit("The cat saw THE dog; the 2 dogs saw 2 cats. " + k50);
  TCEBuffer buffer(edit);
  buffer.GetNextWord();  // the count starts from the top all the same
  int words = -1, unique = -1;
  buffer.CountWords(words, unique);
  EXPECT_EQ(words, 11);
  EXPECT_EQ(unique, 7);  // the cat saw dog 2 dogs cats

  // Letters the page lacks tell words apart as well: Dvořák and Dvołák are two words.
  FakeEdit foreign("Dvořák Dvołák dvořák DVOŘÁK");
  TCEBuffer foreignBuffer(foreign);
  foreignBuffer.CountWords(words, unique);
  EXPECT_EQ(words, 4);
  EXPECT_EQ(unique, 3);  // Dvořák (dvořák), Dvołák, DVOŘÁK: only A..Z change case, as for é and É
}

TEST(Buffer, CountStoppedByTheWindowGivesZero) {
  FakeEdit edit("one two three four");
  TCEBuffer buffer(edit);
  int words = -1, unique = -1, calls = 0;
  buffer.CountWords(words, unique, [&](int w, int u) {
    ++calls;
    EXPECT_EQ(w, calls);
    return w < 2;
  });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(words, 0);
  EXPECT_EQ(unique, 0);
}

TEST(Buffer, PlainTextBufferScansItsSource) {
  TPCharBuffer buffer(QByteArray("plain text\0hidden", 17));
  EXPECT_EQ(Words(buffer), (QByteArrayList{"plain", "text"}));
  EXPECT_FALSE(buffer.GetModified());
}

}  // namespace
}  // namespace kw::spell::test
