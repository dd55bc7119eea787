/*
 * Finds and ranks words that sound and look like a mistyped one. SetTarget stores the word's
 * padded key and length window; Search walks one file's tree, leaves branches whose path grows too
 * long or whose key disagrees, and hands finished words to AddCandidate, which scores them with
 * Similarity and inserts them by rank. The list is kept between searches, so several files and
 * loose words compete in one ranking. Keys and scores take OEM words, while MatchCase turns the
 * chosen answers into ANSI with the typed capitals.
 */
#include "words/spell/LexLstD3.h"

#include "platform/text/CodePages.h"
#include "words/spell/LexDCTD3.h"
#include "words/spell/WordChars.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace kw::spell {
namespace {

using ByteTable = std::array<unsigned char, 256>;

const ByteTable& OemToAnsiTable() {
  static const ByteTable table = [] {
    ByteTable t{};
    for (int b = 0; b < 256; ++b) t[b] = text::CharToByte(OemChar(static_cast<unsigned char>(b)), text::CodePage::Ansi);
    return t;
  }();
  return table;
}

// Key digit of each character of the ANSI code page; 0 (the zero byte) for the rest.
const ByteTable& KeyTable() {
  static const ByteTable table = [] {
    ByteTable t{};
    // Digits are stored as characters: '0' marks a letter to drop, while the zero byte of an
    // unlisted character still takes a place in a key. Only capitals are filled in here, so a
    // letter must go through UpperAscii before the lookup.
    const char* letters = "01230122022455012623010202";  // A..Z
    for (int i = 0; i < 26; ++i) t['A' + i] = static_cast<unsigned char>(letters[i]);
    const std::pair<char16_t, char> accented[] = {
        {u'Ç', '2'}, {u'ü', '0'}, {u'é', '0'}, {u'â', '0'}, {u'ä', '0'}, {u'à', '0'}, {u'å', '0'},
        {u'ç', '2'}, {u'ê', '0'}, {u'ë', '0'}, {u'è', '0'}, {u'ï', '0'}, {u'î', '0'}, {u'ì', '0'},
        {u'Ä', '0'}, {u'Å', '0'}, {u'É', '0'}, {u'æ', '0'}, {u'Æ', '0'}, {u'ô', '0'}, {u'ö', '0'},
        {u'ò', '0'}, {u'û', '0'}, {u'ù', '0'}, {u'ÿ', '0'}, {u'Ö', '0'}, {u'Ü', '0'}, {u'ƒ', '1'},
        {u'á', '0'}, {u'í', '0'}, {u'ó', '0'}, {u'ú', '0'}, {u'ñ', '5'}, {u'Ñ', '5'}};
    for (const auto& [ch, digit] : accented)
      t[text::CharToByte(ch, text::CodePage::Ansi)] = static_cast<unsigned char>(digit);
    return t;
  }();
  return table;
}

// The OEM (437) lower-case letters at 129..164 and their capitals.
const ByteTable& UpCaseTable() {
  static const ByteTable table = [] {
    ByteTable t{};
    for (int b = 0; b < 256; ++b) t[b] = UpperAscii(static_cast<unsigned char>(b));
    const std::pair<int, int> pairs[] = {
        {129, 154}, {130, 144}, {131, 65}, {132, 142}, {133, 65}, {134, 143}, {135, 128}, {136, 69},
        {137, 69},  {138, 69},  {139, 73}, {140, 73},  {141, 73}, {145, 146}, {147, 79},  {148, 153},
        {149, 79},  {150, 85},  {152, 89}, {160, 65},  {161, 73}, {162, 79},  {163, 85},  {164, 165}};
    // A letter whose capital the page lacks falls back to the plain one: 131 gives 65, 'A', while
    // 130 has its own capital at 144.
    for (const auto& [lower, upper] : pairs) t[lower] = static_cast<unsigned char>(upper);
    return t;
  }();
  return table;
}

// Characters of a word by 1-based position; a position outside the word matches nothing.
int At(QByteArrayView s, int pos, int outside) {
  // Match passes -1 for one word and -2 for the other, so two positions outside never compare
  // equal.
  return pos >= 1 && pos <= s.size() ? static_cast<unsigned char>(s[pos - 1]) : outside;
}

// One pass of a longest-common-substring search on s1[st1..end1] and s2[st2..end2], then the parts
// before and after the match; adds twice each match's length to total.
void Match(QByteArrayView s1, QByteArrayView s2, int16_t st1, int16_t end1, int16_t st2, int16_t end2,
           int16_t& total) {
  if (st1 == end1 || st2 == end2) return;
  int16_t best = 0, b1 = 0, b2 = 0;
  int16_t lim1 = end1, lim2 = end2;
  for (int16_t i = st1; i <= lim1; ++i) {
    for (int16_t j = st2; j <= lim2; ++j) {
      int16_t k = 0;
      if (At(s1, i, -1) == At(s2, j, -2))
        while (i + k <= lim1 && j + k <= lim2 && At(s1, i + k, -1) == At(s2, j + k, -2)) ++k;
      if (k > best) {
        best = k;
        b1 = i;
        b2 = j;
        lim1 = static_cast<int16_t>(end1 - best - 1);
        lim2 = static_cast<int16_t>(end2 - best - 1);
        i = static_cast<int16_t>(i + k);
      }
      j = static_cast<int16_t>(j + k);
    }
  }
  // Also ends the recursion for an empty range, such as 1..0 to the left of a match at position 1,
  // where the loops do not run.
  if (best == 0) return;
  total = static_cast<int16_t>(total + 2 * best);
  Match(s1, s2, st1, static_cast<int16_t>(b1 - 1), st2, static_cast<int16_t>(b2 - 1), total);
  Match(s1, s2, static_cast<int16_t>(b1 + best), end1, static_cast<int16_t>(b2 + best), end2, total);
}

bool IsLowerLetter(unsigned char c) { return OemUpCase(c) != c; }

}  // namespace

// The letters go through ANSI because the digit table is indexed by it. In "banana" B is kept, the
// vowels drop out and the second n merges with the first, giving "B5", or "B500" when padded.
// Letters after the fourth key character has been found have no effect.
QByteArray PhoneticKey(QByteArrayView word, bool pad) {
  word = CutWord(word);
  QByteArray key;
  if (!word.isEmpty()) {
    const ByteTable& toAnsi = OemToAnsiTable();
    const ByteTable& keys = KeyTable();
    key.append(static_cast<char>(UpperAscii(toAnsi[static_cast<unsigned char>(word[0])])));
    for (qsizetype i = 1; i < word.size() && key.size() < 4; ++i) {
      const auto digit = static_cast<char>(keys[UpperAscii(toAnsi[static_cast<unsigned char>(word[i])])]);
      // Vowels drop out, so letters of one digit merge even across a vowel; the digit after the
      // first letter is never compared with that letter.
      if (digit == '0') continue;
      if (key.size() > 1 && digit == key.back()) continue;
      key.append(digit);
    }
  }
  if (pad)
    while (key.size() < 4) key.append('0');
  return key;
}

// For "teh" and "the" t matches first, then e in what follows; h lies on opposite sides of that e
// and does not count. Two letters counted twice are 4 of 6, so the score is 66 after integer
// division.
int16_t Similarity(QByteArrayView s1, QByteArrayView s2) {
  s1 = CutWord(s1);
  s2 = CutWord(s2);
  if (s1.size() + s2.size() == 0) return 0;
  int16_t total = 0;
  Match(s1, s2, 1, static_cast<int16_t>(s1.size()), 1, static_cast<int16_t>(s2.size()), total);
  return static_cast<int16_t>(total * 100 / (s1.size() + s2.size()));
}

unsigned char OemUpCase(unsigned char c) { return UpCaseTable()[c]; }

QByteArray OemToAnsiWord(QByteArrayView word) { return OemToAnsi(CutWord(word)); }
QByteArray AnsiToOemWord(QByteArrayView word) { return AnsiToOem(CutWord(word)); }

namespace {

// Letter case of the ANSI page's own letters, accented ones too: é is small, É its capital.
bool IsLowerAnsi(unsigned char b) { return QChar(text::ByteToChar(b, text::CodePage::Ansi)).isLower(); }

unsigned char CaseAnsi(unsigned char b, bool upper) {
  const QChar ch(text::ByteToChar(b, text::CodePage::Ansi));
  bool held = false;
  const unsigned char changed = text::CharToByte((upper ? ch.toUpper() : ch.toLower()).unicode(), text::CodePage::Ansi, &held);
  return held ? changed : b;
}

}  // namespace

void MatchCase(QByteArrayList& answers, QByteArrayView typed) {
  for (QByteArray& answer : answers) answer = OemToAnsi(answer);
  if (typed.isEmpty()) return;
  const auto second = static_cast<unsigned char>(typed.size() > 1 ? typed[1] : typed[0]);
  const bool allCapitals = !IsLowerAnsi(second);
  const bool firstCapital = !IsLowerAnsi(static_cast<unsigned char>(typed[0]));
  for (QByteArray& answer : answers) {
    // Lower-casing also takes away capitals the stored word had. Typed "Teh" turns "the" into
    // "The", and "TEh" turns it into "THE".
    for (char& c : answer) c = static_cast<char>(CaseAnsi(static_cast<unsigned char>(c), allCapitals));
    if (!allCapitals && firstCapital && !answer.isEmpty())
      answer[0] = static_cast<char>(CaseAnsi(static_cast<unsigned char>(answer[0]), true));
  }
}

void TSuggestList::SetTarget(QByteArrayView word, int capacity) {
  capacity_ = capacity;
  targetKey_ = PhoneticKey(word, true);
  // Five letters give a window of 3 to 7; for one or two letters the lower limit is below 1 and
  // excludes nothing.
  minLength_ = int(CutWord(word).size()) - 2;
  maxLength_ = int(CutWord(word).size()) + 2;
}

bool TSuggestList::KeyMatches(QByteArrayView candidate) const {
  const QByteArray key = PhoneticKey(candidate, false);
  // Only the target is padded. Against "B500" the keys "B" and "B5" agree, but "B53" does not,
  // because the padding stands against its extra digit.
  return QByteArrayView(targetKey_).first(std::min(key.size(), targetKey_.size())) == key;
}

void TSuggestList::AddCandidate(QByteArrayView word, QByteArrayView candidate) {
  TSuggestion item{CutWord(candidate).toByteArray(), Similarity(word, candidate)};
  const auto lower = std::find_if(items_.begin(), items_.end(),
                                  [&](const TSuggestion& s) { return s.Score < item.Score; });
  // With capacity 2 and scores 80 and 66, a 75 goes between them and the 66 falls off; a 60 finds
  // neither a lower score nor room and is dropped.
  if (lower != items_.end()) {
    items_.insert(lower, std::move(item));
    if (int(items_.size()) > capacity_) items_.pop_back();
    return;
  }
  if (items_.empty() || int(items_.size()) < capacity_) items_.push_back(std::move(item));
}

QByteArrayList TSuggestList::Words() const {
  QByteArrayList words;
  for (const TSuggestion& s : items_) words.append(s.Word);
  return words;
}

void TSuggestList::Search(TDCTFile& file, int capacity, QByteArrayView word) {
  SetTarget(word, capacity);
  searchFile_ = &file;
  edgesRead_ = 0;
  const auto first = static_cast<unsigned char>(word[0]);
  const uint32_t edge = file.FindSibling(1, first);
  // The first letter must be met exactly, and its own edge is not offered as a word, so a file
  // yields no one-letter candidates.
  if (LetterOf(edge) != first || ChildOf(edge) == 0) return;
  QByteArray path(1, static_cast<char>(first));
  Walk(ChildOf(edge), path, word);
}

bool TSuggestList::Walk(uint32_t n, QByteArray& path, QByteArrayView word) {
  for (;; ++n) {
    if (++edgesRead_ > kMaxWalkEdges) return false;
    const uint32_t edge = searchFile_->ReadEdge(n);
    path.append(static_cast<char>(LetterOf(edge)));
    // Adding letters only extends a key at its end, so a path that disagrees now cannot agree
    // further down. The lower length limit is tested only when adding, since short paths still
    // lead to longer words.
    if (path.size() <= maxLength_ && KeyMatches(path)) {
      if (IsWordEnd(edge) && path.size() >= minLength_) AddCandidate(word, path);
      if (ChildOf(edge) != 0 && !Walk(ChildOf(edge), path, word)) return false;
    }
    path.chop(1);
    if (IsLastSibling(edge)) return true;
  }
}

}  // namespace kw::spell
