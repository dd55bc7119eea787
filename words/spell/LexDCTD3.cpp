/*
 * Loads a letter-tree dictionary into memory and answers lookups from it. The constructor checks
 * signature and size, keeps the edge bytes and runs TreeCheck over them before a caller gets the
 * object. Later steps lean on that order: a sibling scan stops only at a matching letter or a
 * last-sibling flag, and child numbers are followed as edge numbers. A lookup starts at edge 1,
 * scans a run for the letter and steps down to that edge's child run. Damage is reported by
 * exceptions, an unknown word by false.
 */
#include "words/spell/LexDCTD3.h"

#include "words/spell/WordChars.h"

#include <QFile>
#include <algorithm>
#include <vector>

namespace kw::spell {
namespace {

// Built from single bytes, the value does not depend on the machine's byte order or alignment.
// Bytes 05 00 C0 61 give 0x61C00005: letter 'a', last sibling, word end, child 5.
uint32_t EdgeAt(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Longest path below every run of a tree held in memory, found once per edge. A path that comes
// back to an edge still being measured is a cycle; one longer than a word can be is damage.
class TreeCheck {
 public:
  TreeCheck(const QByteArray& edges, uint32_t count)
      : edges_(reinterpret_cast<const unsigned char*>(edges.constData())),
        count_(count),
        height_(count + 1, 0),
        busy_(count + 1, false) {}

  void Run() {
    const uint32_t count = count_;
    // RunHeight steps from edge to edge until it meets this flag or a known height, so a flag on
    // the final edge keeps it inside the arrays.
    if (!IsLastSibling(Edge(count)))
      throw TEDictionaryCorrupt(QStringLiteral("the last edge %1 does not end its run").arg(count));
    // Must come before the descent, which uses child numbers as indexes unchecked.
    for (uint32_t n = 1; n <= count; ++n) {
      const uint32_t child = ChildOf(Edge(n));
      if (child > count)
        throw TEDictionaryCorrupt(QStringLiteral("edge %1 names child %2 beyond the last edge %3")
                                      .arg(n).arg(child).arg(count));
    }
    RunHeight(1, 1);
  }

 private:
  // Number of letters on the longest path through the run that starts at edge n.
  int RunHeight(uint32_t n, int depth) {
    if (depth > kMaxWordLength)
      throw TEDictionaryCorrupt(QStringLiteral("a path below edge %1 is longer than %2 letters or cyclic")
                                    .arg(n).arg(kMaxWordLength));
    uint32_t end = n;
    bool tailKnown = false;
    std::vector<int> heights;
    for (;; ++end) {
      // A run can be entered at different edges, so the scan may run into a part measured earlier.
      if (height_[end] != 0) {
        tailKnown = true;
        break;
      }
      if (busy_[end]) throw TEDictionaryCorrupt(QStringLiteral("the tree loops back to edge %1").arg(end));
      busy_[end] = true;
      const uint32_t child = ChildOf(Edge(end));
      heights.push_back(1 + (child != 0 ? RunHeight(child, depth + 1) : 0));
      busy_[end] = false;
      if (IsLastSibling(Edge(end))) break;
    }
    // Edges n.. are new; a run's tail is a run too, so each gets the height of the tail it starts.
    int best = tailKnown ? height_[end] : 0;
    // Going backwards gives running maxima: new heights 2, 5, 1 with no known tail are stored as
    // 5, 5, 1.
    for (size_t i = heights.size(); i-- > 0;) {
      best = std::max(best, heights[i]);
      height_[n + i] = static_cast<uint8_t>(best);
    }
    // Catches a stored height reused deeper down: a run of height 30 fits at depth 5, but at depth
    // 25 its paths reach 54 letters.
    if (height_[n] + depth - 1 > kMaxWordLength)
      throw TEDictionaryCorrupt(QStringLiteral("a path below edge %1 is longer than %2 letters")
                                    .arg(n).arg(kMaxWordLength));
    return height_[n];
  }

  uint32_t Edge(uint32_t n) const { return EdgeAt(edges_ + 4 * (n - 1)); }

  const unsigned char* edges_;
  uint32_t count_;
  std::vector<uint8_t> height_;  // by edge number; 0 = not measured yet
  std::vector<bool> busy_;
};

}  // namespace

TDCTFile::TDCTFile(const QString& fileName) : fileName_(fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) throw EFOpenError(QStringLiteral("Dictionary not found : ") + fileName);
  header_ = file.read(kHeaderSize);
  if (header_.size() != kHeaderSize) throw EInOutError(QStringLiteral("Read beyond end of file: ") + fileName);
  if (QByteArrayView(header_).first(kSignatureSize) != Signature())
    throw TEDictionaryCorrupt(QStringLiteral("%1 has no dictionary signature").arg(fileName));
  const qint64 edgeBytes = file.size() - kHeaderSize;
  if (edgeBytes % 4 != 0) throw TEDictionaryCorrupt(QStringLiteral("%1 ends inside an edge").arg(fileName));
  // A file without edges must stop here, because TreeCheck begins by reading the last edge.
  if (edgeBytes == 0 || edgeBytes / 4 > kMaxEdges)
    throw TEDictionaryCorrupt(QStringLiteral("%1 holds %2 edges").arg(fileName).arg(edgeBytes / 4));
  edges_ = file.read(edgeBytes);
  if (edges_.size() != edgeBytes)
    throw EInOutError(QStringLiteral("Cannot read ") + fileName + QStringLiteral(": ") + file.errorString());
  edgeCount_ = uint32_t(edgeBytes / 4);
  CheckTree();
}

void TDCTFile::CheckTree() const { TreeCheck(edges_, edgeCount_).Run(); }

uint32_t TDCTFile::ReadEdge(uint32_t n) const {
  if (n < 1 || n > edgeCount_)
    throw TEDictionaryCorrupt(QStringLiteral("edge %1 is outside %2").arg(n).arg(fileName_));
  return EdgeAt(reinterpret_cast<const unsigned char*>(edges_.constData()) + 4 * (n - 1));
}

uint32_t TDCTFile::FindSibling(uint32_t n, unsigned char letter) const {
  for (;; ++n) {
    const uint32_t edge = ReadEdge(n);
    if (LetterOf(edge) == letter || IsLastSibling(edge)) return edge;
  }
}

bool TDCTFile::FindWord(QByteArrayView word) const {
  word = CutWord(word);
  uint32_t n = 1;
  for (qsizetype i = 0; i < word.size(); ++i) {
    const auto letter = static_cast<unsigned char>(word[i]);
    const uint32_t edge = FindSibling(n, letter);
    if (LetterOf(edge) != letter) return false;
    // The flag decides at the last letter, so a mere beginning of longer words is not found.
    if (i + 1 == word.size()) return IsWordEnd(edge);
    n = ChildOf(edge);
    if (n == 0) return false;
  }
  // Reached only for an empty word.
  return false;
}

}  // namespace kw::spell
