/*
 * Turns a list of words into the bytes of a .DCT file. ReadWordList supplies the lines,
 * ConvertWordList makes them sorted, unique OEM words, and BuildDictionary folds these into runs
 * of sibling letters in which equal subtrees are shared. The runs are then numbered from the root
 * outwards, and DctFileOfEdges writes their edges behind the header. BuildDictionary checks the
 * order itself, because the tree builder relies on it.
 */
#include "words/spell/DctBuild.h"

#include "platform/core/Exception.h"
#include "platform/text/CodePages.h"
#include "words/spell/LexEdgD3.h"
#include "words/spell/WordChars.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kw::spell {
namespace {

// A word in the OEM code page when every character has a byte there and is a word character.
std::optional<QByteArray> ToDictionaryWord(QStringView word) {
  QByteArray out;
  out.reserve(word.size());
  for (const QChar c : word) {
    bool ok = false;
    const unsigned char b = OemByte(c.unicode(), &ok);
    // One character that does not fit rejects the whole word; it is never stored shortened.
    if (!ok || !IsWordChar(b)) return std::nullopt;
    out.append(static_cast<char>(b));
  }
  if (out.isEmpty() || out.size() > kMaxWordLength) return std::nullopt;
  return LowerWord(out);
}

struct Entry {
  unsigned char letter;
  bool wordEnd;
  // An index into the builder's runs. It becomes an edge number only in BuildDictionary, once the
  // place of each run is known.
  int child;  // run id, -1 for none
};

// Builds the runs of sibling edges bottom-up, storing each distinct run (with its subtree) once.
class RunBuilder {
 public:
  explicit RunBuilder(const QByteArrayList& words) : words_(words) {}

  // The words from begin up to end share their first depth letters and are all longer than depth.
  // For "car", "cars", "cat" at depth 2 the run is r, which ends a word and has a child run
  // holding s, and t, which ends a word and has no child.
  int Build(qsizetype begin, qsizetype end, int depth) {
    std::vector<Entry> run;
    for (qsizetype i = begin; i < end;) {
      const char letter = words_[i][depth];
      qsizetype j = i;
      while (j < end && words_[j][depth] == letter) ++j;
      // Sorted: the word that ends here, if any, comes first among those sharing this letter.
      const bool wordEnd = words_[i].size() == depth + 1;
      // Skipping a single entry is enough because words are unique; a repeated one would be read
      // past its end at the next depth.
      const qsizetype longer = wordEnd ? i + 1 : i;
      const int child = longer < j ? Build(longer, j, depth + 1) : -1;
      run.push_back({static_cast<unsigned char>(letter), wordEnd, child});
      i = j;
    }
    return Intern(std::move(run));
  }

  const std::vector<std::vector<Entry>>& Runs() const { return runs_; }

 private:
  // Children are interned before their parents, so equal subtrees already have equal ids and
  // comparing one level compares the whole subtree. "cat" and "hat" thus share the runs for a and
  // t and need 4 edges instead of 6.
  int Intern(std::vector<Entry> run) {
    std::string key;
    key.reserve(run.size() * 6);
    for (const Entry& e : run) {
      key.push_back(static_cast<char>(e.letter));
      key.push_back(e.wordEnd ? '1' : '0');
      key.append(reinterpret_cast<const char*>(&e.child), sizeof e.child);
    }
    const auto [it, added] = ids_.try_emplace(std::move(key), int(runs_.size()));
    if (added) runs_.push_back(std::move(run));
    return it->second;
  }

  const QByteArrayList& words_;
  std::vector<std::vector<Entry>> runs_;
  std::unordered_map<std::string, int> ids_;
};

void PutEdge(QByteArray& out, uint32_t edge) {
  // Least significant byte first, whatever the byte order of the machine.
  const char bytes[4] = {char(edge & 0xFF), char(edge >> 8 & 0xFF), char(edge >> 16 & 0xFF), char(edge >> 24)};
  out.append(bytes, 4);
}

}  // namespace

QStringList ReadWordList(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw kw::Exception(QStringLiteral("Cannot read ") + path);
  const QByteArray data = file.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(data);
  // One invalid sequence makes the whole file Latin-1; the two encodings are never mixed within a
  // list.
  if (utf8.hasError()) text = QString::fromLatin1(data);
  QStringList words;
  for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    // Trimming also removes the CR of a CR LF line end.
    line = line.trimmed();
    if (!line.isEmpty()) words.append(line.toString());
  }
  return words;
}

QByteArrayList ConvertWordList(const QStringList& words) {
  QSet<QByteArray> kept;
  for (const QString& word : words) {
    const std::optional<QByteArray> converted = ToDictionaryWord(word);
    if (!converted) continue;
    kept.insert(*converted);
    const QChar first = word.front();
    // Lookups fold only A..Z, so a capital "É" would not find "é"; both forms of such a word are
    // stored. Plain small letters need no variant.
    if (first.unicode() < 0x80 || !first.isLower()) continue;
    if (const auto variant = ToDictionaryWord(first.toUpper() + word.mid(1)))
      kept.insert(*variant);
  }
  QByteArrayList sorted;
  sorted.reserve(kept.size());
  // Done after the loop because the base word may come later in the list: "dog's" stays only if
  // "dog" was kept.
  for (const QByteArray& word : kept)
    if (!word.endsWith("'s") || kept.contains(word.chopped(2))) sorted.append(word);
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

QByteArray BuildDictionary(const QByteArrayList& words) {
  if (words.isEmpty()) throw kw::Exception(QStringLiteral("No words for the dictionary"));
  for (qsizetype i = 0; i < words.size(); ++i) {
    if (words[i].isEmpty() || words[i].size() > kMaxWordLength)
      throw kw::Exception(QStringLiteral("Word %1 is empty or longer than %2").arg(i + 1).arg(kMaxWordLength));
    // Strictly less, so this catches repeated words as well as misplaced ones.
    if (i > 0 && !(words[i - 1] < words[i]))
      throw kw::Exception(QStringLiteral("Word %1 is out of order or repeated").arg(i + 1));
  }
  RunBuilder builder(words);
  const int root = builder.Build(0, words.size(), 0);
  const auto& runs = builder.Runs();

  // The root run comes first (edge 1); the others in the order a walk from the root meets them.
  std::vector<int> order{root};
  std::vector<bool> placed(runs.size(), false);
  placed[root] = true;
  // The list grows while it is walked, hence the index instead of an iterator. A shared run is
  // placed only the first time it is met.
  for (size_t k = 0; k < order.size(); ++k)
    for (const Entry& e : runs[order[k]])
      if (e.child >= 0 && !placed[e.child]) {
        placed[e.child] = true;
        order.push_back(e.child);
      }
  std::vector<uint32_t> start(runs.size(), 0);
  // Numbering starts at 1 because 0 in an edge means no child. A root run of two edges takes 1 and
  // 2, and the next run starts at 3.
  uint64_t next = 1;
  for (const int id : order) {
    start[id] = uint32_t(next);
    next += runs[id].size();
  }
  if (next - 1 > kMaxEdges) throw kw::Exception(QStringLiteral("The words need more than %1 edges").arg(kMaxEdges));

  std::vector<uint32_t> edges;
  edges.reserve(next - 1);
  // A second pass is needed because edges point to runs further on, whose start must already be
  // known.
  for (const int id : order) {
    const std::vector<Entry>& run = runs[id];
    for (size_t i = 0; i < run.size(); ++i) {
      const Entry& e = run[i];
      edges.push_back(MakeEdge(e.letter, i + 1 == run.size(), e.wordEnd, e.child >= 0 ? start[e.child] : 0));
    }
  }
  return DctFileOfEdges(edges);
}

// Edge n lies at kHeaderSize + 4 * (n - 1); the header after the signature is filled with zeros.
QByteArray DctFileOfEdges(const std::vector<uint32_t>& edges) {
  QByteArray out(Signature().data(), kSignatureSize);
  out.append(kHeaderSize - kSignatureSize, '\0');
  out.reserve(kHeaderSize + 4 * qsizetype(edges.size()));
  for (const uint32_t edge : edges) PutEdge(out, edge);
  return out;
}

}  // namespace kw::spell
