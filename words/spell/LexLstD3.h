#pragma once
// The suggestion search: the phonetic key that prunes the walk of the letter tree, the similarity
// score that ranks candidates, the ranked candidate list and the restoration of typed capitals.

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <cstdint>
#include <vector>

namespace kw::spell {

class TDCTFile;

// Four-character key of a word (OEM): its first letter (A..Z upper-cased) and the key digits of
// the letters after it, vowels dropped and repeated digits merged. With `pad`, a key shorter than
// 4 is filled with '0'. Letters outside the key table give a zero byte.
QByteArray PhoneticKey(QByteArrayView word, bool pad);

// 0..100: twice the letters that s1 and s2 share in common substrings, found longest first, over
// their total length.
int16_t Similarity(QByteArrayView s1, QByteArrayView s2);

// Capital of a letter, by the OEM (437) upper-case table; a..z to A..Z; else unchanged.
unsigned char OemUpCase(unsigned char c);

// A word cut to 50 characters, converted between the OEM and the ANSI code page.
QByteArray OemToAnsiWord(QByteArrayView word);
QByteArray AnsiToOemWord(QByteArrayView word);

// Converts every answer (OEM) to ANSI and gives it the capitals of the word as typed (ANSI): all
// capitals when the typed word's second letter (first, for one letter) is not lower case;
// otherwise lower case, with a capital first letter when the typed one has one.
void MatchCase(QByteArrayList& answers, QByteArrayView typed);

struct TSuggestion {
  QByteArray Word;  // at most 50 characters
  int16_t Score = 0;
};

// The ranked candidates, highest score first; equal scores keep the order they were found in.
class TSuggestList {
 public:
  // Sets the target (key, length window) and capacity without searching.
  void SetTarget(QByteArrayView word, int capacity);
  // Walks the subtree of `file` below the first letter of `word` (OEM, lower case, not empty),
  // adding every word whose key agrees with the target's and whose length is within 2 of its.
  // Reads at most kMaxWalkEdges edges. Does not empty the list.
  void Search(TDCTFile& file, int capacity, QByteArrayView word);
  // True when the candidate's unpadded key equals as many leading characters of the target key.
  bool KeyMatches(QByteArrayView candidate) const;
  // Scores the candidate against `word` and inserts it by rank, keeping at most Capacity entries.
  void AddCandidate(QByteArrayView word, QByteArrayView candidate);

  const std::vector<TSuggestion>& Items() const { return items_; }
  QByteArrayList Words() const;
  int Capacity() const { return capacity_; }
  const QByteArray& TargetKey() const { return targetKey_; }
  int MinLength() const { return minLength_; }
  int MaxLength() const { return maxLength_; }
  // Edges the last Search read.
  int EdgesRead() const { return edgesRead_; }

 private:
  // False once the walk has read its kMaxWalkEdges edges.
  bool Walk(uint32_t n, QByteArray& path, QByteArrayView word);

  std::vector<TSuggestion> items_;
  int capacity_ = 0;
  TDCTFile* searchFile_ = nullptr;
  QByteArray targetKey_;
  int minLength_ = 0;
  int maxLength_ = 0;
  int edgesRead_ = 0;
};

}  // namespace kw::spell
