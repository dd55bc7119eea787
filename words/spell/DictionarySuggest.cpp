// The suggestion operations of TDictionary: splits, ranked candidates and prefix completion.
#include "words/spell/Dictionary.h"
#include "words/spell/LexLstD3.h"
#include "words/spell/WordChars.h"

namespace kw::spell {
namespace {

// Adds to `out` (until it holds `limit` words) every word of the file below edge n, in stored
// order, reading at most `budget` more edges (counted down). False once the budget is spent.
bool Collect(TDCTFile& file, uint32_t n, QByteArray& path, int limit, int& budget, QByteArrayList& out) {
  for (; n != 0; ++n) {
    if (out.size() >= limit) return true;
    if (--budget < 0) return false;
    const uint32_t edge = file.ReadEdge(n);
    path.append(static_cast<char>(LetterOf(edge)));
    if (IsWordEnd(edge)) out.append(path);
    if (ChildOf(edge) != 0 && !Collect(file, ChildOf(edge), path, limit, budget, out)) return false;
    path.chop(1);
    if (IsLastSibling(edge)) return true;
  }
  return true;
}

}  // namespace

QByteArrayList TDictionary::SplitWords(QByteArrayView word, int n) {
  QByteArrayList answers;
  for (qsizetype i = 1; i < word.size() && answers.size() < n; ++i) {
    const QByteArrayView left = word.first(i), right = word.sliced(i);
    if (IsKnown(left) && IsKnown(right)) answers.append(left.toByteArray() + ' ' + right.toByteArray());
  }
  return answers;
}

QByteArrayList TDictionary::Suggest(QByteArrayView ansiWord, int n) {
  const QByteArray word = LowerWord(AnsiToOemWord(ansiWord));
  if (word.isEmpty()) return {};
  QByteArrayList answers = SplitWords(word, n);
  if (answers.size() < n) {
    TSuggestList list;
    list.SetTarget(word, n - int(answers.size()));
    for (const auto& file : files_) list.Search(*file, n - int(answers.size()), word);
    // User words have no length window.
    for (const QByteArray& user : userWords_)
      if (list.KeyMatches(user)) list.AddCandidate(word, user);
    answers += list.Words();
  }
  MatchCase(answers, CutWord(ansiWord));
  return answers;
}

QByteArrayList TDictionary::CompletePrefix(QByteArrayView ansiPrefix, int n) {
  if (files_.empty()) return {};
  TDCTFile& file = *files_.front();
  QByteArray prefix = AnsiToOemWord(ansiPrefix);
  const QByteArray lower = LowerWord(prefix);
  uint32_t next = 1;
  for (qsizetype i = 0; i < lower.size(); ++i) {
    const auto letter = static_cast<unsigned char>(lower[i]);
    const uint32_t edge = file.FindSibling(next, letter);
    if (LetterOf(edge) != letter) return {};
    next = ChildOf(edge);
    if (next == 0) return {};
  }
  QByteArrayList answers;
  int budget = kMaxWalkEdges;
  Collect(file, next, prefix, n, budget, answers);
  MatchCase(answers, CutWord(ansiPrefix));
  return answers;
}

}  // namespace kw::spell
