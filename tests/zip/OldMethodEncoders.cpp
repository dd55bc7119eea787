/*
 * Packs plain bytes into shrink, implode and reduce-layer streams that a decoder can be tested
 * against. All three encoders send their codes through a BitWriter, whose last partial byte comes
 * out only in Finish, so Finish has to follow the last Put. Shrink works in one pass, growing its
 * dictionary in step with the decoder's. Implode needs two: it first collects tokens and counts
 * their symbols, then writes the code-length trees and the coded tokens. ReduceLayer writes the
 * caller's follower sets and codes each byte by the one before it.
 */
#include "tests/zip/OldMethodEncoders.h"

#include <algorithm>
#include <map>
#include <queue>
#include <unordered_map>

namespace kw::zip::test {

// At most 7 bits are left over between calls, so the accumulator has ample room; bits must stay
// below 32 for the mask's shift. Put(5, 3) then Put(1, 1) leaves 1101 in binary, the later value
// above the earlier one.
void BitWriter::Put(uint32_t value, int bits) {
  acc_ |= uint64_t(value & ((1u << bits) - 1)) << count_;
  count_ += bits;
  while (count_ >= 8) {
    out_.append(static_cast<char>(acc_ & 0xFF));
    acc_ >>= 8;
    count_ -= 8;
  }
}

// The unused high bits of the last byte are zero. The bytes already written are kept, so a further
// Put would extend the same stream.
QByteArray BitWriter::Finish() {
  if (count_ > 0) out_.append(static_cast<char>(acc_ & 0xFF));
  acc_ = 0;
  count_ = 0;
  return out_;
}

// ---- shrink ----

QByteArray Shrink(const QByteArray& data) {
  // Codes have at most 13 bits. 0 to 255 are plain bytes, 256 announces a control code, and
  // dictionary entries start at 257.
  constexpr int MaxCodes = 8192;
  BitWriter out;
  if (data.isEmpty()) return {};
  // A prefix of -1 marks a free code; the search for free codes and the partial clear both rely on
  // it.
  std::vector<int> prefix(MaxCodes, -1);
  std::vector<uint8_t> suffix(MaxCodes, 0);
  std::unordered_map<uint32_t, int> dict;
  int codeBits = 9;
  int freeCode = 257;
  // The reader has to learn of a wider code before it arrives. With 9-bit codes, 600 is sent as
  // 256 and 1 in 9 bits, then 600 in 10. The width never goes back down, not even after a partial
  // clear.
  auto emitCode = [&](int code) {
    while (code >= (1 << codeBits)) {
      out.Put(256, codeBits);
      out.Put(1, codeBits);
      ++codeBits;
    }
    out.Put(static_cast<uint32_t>(code), codeBits);
  };
  auto key = [](int p, uint8_t c) { return uint32_t(p) << 8 | c; };
  // Frees just the codes that no entry has as its prefix. The marks are taken before anything is
  // freed, so in a chain 257, 258, 259 only 259 goes and 258 has to wait for a later clear. The
  // lookup is then rebuilt from the survivors, and freeCode moves to the lowest gap.
  auto partialClear = [&] {
    std::vector<bool> isPrefix(MaxCodes, false);
    for (int c = 257; c < MaxCodes; ++c)
      if (prefix[c] >= 257) isPrefix[prefix[c]] = true;
    dict.clear();
    for (int c = 257; c < MaxCodes; ++c) {
      if (!isPrefix[c]) prefix[c] = -1;
      if (prefix[c] >= 0) dict[key(prefix[c], suffix[c])] = c;
    }
    freeCode = 257;
    while (freeCode < MaxCodes && prefix[freeCode] >= 0) ++freeCode;
  };

  int previous = -1;
  qsizetype i = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  while (i < data.size()) {
    // The entry the decoder makes when it sees the next code: previous string + this first byte.
    if (previous >= 0 && freeCode < MaxCodes) {
      prefix[freeCode] = previous;
      suffix[freeCode] = bytes[i];
      // The entry is added before the search, so the code sent next may be the very entry just
      // made. "aaaa" gives 97, 257, 97: entry 257 is "aa", made and used in the same round.
      dict[key(previous, bytes[i])] = freeCode;
      // After a partial clear the free codes are scattered between surviving entries, which must
      // not be overwritten.
      while (++freeCode < MaxCodes && prefix[freeCode] >= 0) {
      }
    }
    int code = bytes[i];
    qsizetype j = i + 1;
    while (j < data.size()) {
      const auto it = dict.find(key(code, bytes[j]));
      if (it == dict.end()) break;
      code = it->second;
      ++j;
    }
    emitCode(code);
    previous = code;
    i = j;
    // The clear comes after the code that filled the table, so the decoder has added the same last
    // entry before it frees its own leaves.
    if (freeCode >= MaxCodes) {
      out.Put(256, codeBits);
      out.Put(2, codeBits);
      partialClear();
    }
  }
  return out.Finish();
}

// ---- implode ----

namespace {

// Code lengths of at most 16 bits for every symbol (all symbols get a code).
std::vector<int> CodeLengths(std::vector<long> freq) {
  // Joins the two lightest nodes until one root is left; a symbol's code length is its number of
  // ancestors. Nodes from n upwards are the joined ones.
  const int n = static_cast<int>(freq.size());
  // A symbol that never occurs still needs a nonzero length, since the tree bytes store length
  // minus one.
  for (long& f : freq) f += 1;
  while (true) {
    using Node = std::pair<long, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<>> heap;
    std::vector<int> parent(static_cast<size_t>(2 * n), -1);
    for (int s = 0; s < n; ++s) heap.push({freq[static_cast<size_t>(s)], s});
    int next = n;
    while (heap.size() > 1) {
      const Node a = heap.top();
      heap.pop();
      const Node b = heap.top();
      heap.pop();
      parent[static_cast<size_t>(a.second)] = next;
      parent[static_cast<size_t>(b.second)] = next;
      heap.push({a.first + b.first, next++});
    }
    std::vector<int> lengths(static_cast<size_t>(n), 0);
    int longest = 0;
    for (int s = 0; s < n; ++s) {
      int depth = 0;
      for (int p = parent[static_cast<size_t>(s)]; p >= 0; p = parent[static_cast<size_t>(p)]) ++depth;
      lengths[static_cast<size_t>(s)] = depth;
      longest = std::max(longest, depth);
    }
    if (longest <= 16) return lengths;
    // Halving evens out the weights and so flattens the tree: 1 and 1000 become 1 and 501. No
    // weight drops to zero, and the loop repeats until 16 bits are enough.
    for (long& f : freq) f = f / 2 + 1;
  }
}

struct Code {
  uint32_t bits;
  int length;
};

// Canonical codes, shortest first and by symbol within a length; implode writes their complement.
std::vector<Code> Codes(const std::vector<int>& lengths) {
  // Lengths {2, 1, 2} give symbol 1 the code 0, then symbols 0 and 2 the codes 10 and 11 in
  // binary.
  std::vector<Code> codes(lengths.size());
  uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    for (size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] != len) continue;
      codes[s] = {code++, len};
    }
    code <<= 1;
  }
  return codes;
}

void PutCode(BitWriter& out, const Code& code) {
  // BitWriter puts low bits first, but these codes are read from their top bit, so they go out one
  // bit at a time. Code 10 is complemented to 01 and sent as 0, then 1.
  const uint32_t complement = ~code.bits & ((1u << code.length) - 1);
  for (int b = code.length - 1; b >= 0; --b) out.Put((complement >> b) & 1, 1);
}

QByteArray TreeBytes(const std::vector<int>& lengths) {
  // Each byte holds a run: the repeat count minus one in the high four bits, the code length minus
  // one in the low four. 64 codes of 6 bits become 3, F5, F5, F5, F5, where the leading 3 is the
  // number of run bytes minus one.
  QByteArray runs;
  size_t s = 0;
  while (s < lengths.size()) {
    int repeat = 1;
    while (s + static_cast<size_t>(repeat) < lengths.size() && repeat < 16 &&
           lengths[s + static_cast<size_t>(repeat)] == lengths[s])
      ++repeat;
    runs.append(static_cast<char>((repeat - 1) << 4 | (lengths[s] - 1)));
    s += static_cast<size_t>(repeat);
  }
  return QByteArray(1, static_cast<char>(runs.size() - 1)) + runs;
}

struct Token {
  int literal;  // -1 for a match
  int distance;
  int length;
};

}  // namespace

QByteArray Implode(const QByteArray& data, bool literalTree, bool dictionary8k) {
  // The distance bits sent plainly leave 64 values for the coded upper part either way: 4096 / 64
  // or 8192 / 128.
  const int lowBits = dictionary8k ? 7 : 6;
  const int window = dictionary8k ? 8192 : 4096;
  const int minimum = literalTree ? 3 : 2;
  // Length code 63 is followed by an extra byte, which adds up to 255.
  const int longest = minimum + 63 + 255;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  const qsizetype n = data.size();

  std::vector<Token> tokens;
  std::map<uint32_t, std::vector<qsizetype>> seen;
  for (qsizetype i = 0; i < n;) {
    int bestLength = 0;
    int bestDistance = 0;
    if (i + minimum <= n) {
      // With a minimum of 2 the third byte stays out of the key, or pairs followed by different
      // bytes would not be found.
      const uint32_t key = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | (minimum == 3 ? bytes[i + 2] : 0u);
      auto& positions = seen[key];
      // Newest positions come first, so the first one outside the window ends the search, and
      // equal lengths keep the shorter distance. 64 candidates bound the time spent on repetitive
      // data.
      for (auto it = positions.rbegin(); it != positions.rend() && it - positions.rbegin() < 64; ++it) {
        const qsizetype from = *it;
        if (i - from > window) break;
        int length = 0;
        while (i + length < n && length < longest && bytes[from + length] == bytes[i + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = static_cast<int>(i - from);
        }
      }
      // Only token starts are recorded, not the positions inside a match; that may cost
      // compression but never correctness.
      positions.push_back(i);
    }
    if (bestLength >= minimum) {
      tokens.push_back({-1, bestDistance, bestLength});
      i += bestLength;
    } else {
      tokens.push_back({bytes[i], 0, 0});
      ++i;
    }
  }

  std::vector<long> literalFreq(256, 0), lengthFreq(64, 0), distanceFreq(64, 0);
  for (const Token& t : tokens) {
    if (t.literal >= 0) {
      ++literalFreq[static_cast<size_t>(t.literal)];
      continue;
    }
    ++lengthFreq[static_cast<size_t>(std::min(t.length - minimum, 63))];
    ++distanceFreq[static_cast<size_t>((t.distance - 1) >> lowBits)];
  }
  const std::vector<int> literalLengths = CodeLengths(literalFreq);
  const std::vector<int> lengthLengths = CodeLengths(lengthFreq);
  const std::vector<int> distanceLengths = CodeLengths(distanceFreq);
  const std::vector<Code> literalCodes = Codes(literalLengths);
  const std::vector<Code> lengthCodes = Codes(lengthLengths);
  const std::vector<Code> distanceCodes = Codes(distanceLengths);

  QByteArray out;
  if (literalTree) out += TreeBytes(literalLengths);
  out += TreeBytes(lengthLengths) + TreeBytes(distanceLengths);
  BitWriter bits;
  for (const Token& t : tokens) {
    if (t.literal >= 0) {
      bits.Put(1, 1);
      if (literalTree)
        PutCode(bits, literalCodes[static_cast<size_t>(t.literal)]);
      else
        bits.Put(static_cast<uint32_t>(t.literal), 8);
      continue;
    }
    bits.Put(0, 1);
    const int d = t.distance - 1;
    // Distance 300 with the 8K dictionary is sent as 299: low 7 bits 43, then the code for 2.
    // Length 70 with a minimum of 3 leaves 67, sent as code 63 and an extra byte of 4.
    bits.Put(static_cast<uint32_t>(d & ((1 << lowBits) - 1)), lowBits);
    PutCode(bits, distanceCodes[static_cast<size_t>(d >> lowBits)]);
    const int length = t.length - minimum;
    PutCode(bits, lengthCodes[static_cast<size_t>(std::min(length, 63))]);
    if (length >= 63) bits.Put(static_cast<uint32_t>(length - 63), 8);
  }
  return out + bits.Finish();
}

// ---- reduce ----

namespace {

// Even a set of one takes an index bit; 3 followers take 2 bits and 32 take 5.
int IndexBits(size_t n) {
  int bits = 1;
  while ((size_t(1) << bits) < n) ++bits;
  return bits;
}

}  // namespace

QByteArray ReduceLayer(const FollowerSets& sets, const QByteArray& bytes) {
  BitWriter out;
  // The count has 6 bits and the format allows 32 followers at most; larger sets are not checked
  // here, so callers have to keep to that.
  for (int value = 255; value >= 0; --value) {
    const auto& set = sets[static_cast<size_t>(value)];
    out.Put(static_cast<uint32_t>(set.size()), 6);
    for (uint8_t follower : set) out.Put(follower, 8);
  }
  uint8_t last = 0;
  for (char ch : bytes) {
    const auto c = static_cast<uint8_t>(ch);
    const auto& set = sets[last];
    // An empty set has no flag bit, just the plain byte. Otherwise 0 introduces an index and 1 a
    // plain byte that is not in the set.
    if (set.empty()) {
      out.Put(c, 8);
    } else {
      const auto it = std::find(set.begin(), set.end(), c);
      if (it == set.end()) {
        out.Put(1, 1);
        out.Put(c, 8);
      } else {
        out.Put(0, 1);
        out.Put(static_cast<uint32_t>(it - set.begin()), IndexBits(set.size()));
      }
    }
    last = c;
  }
  return out.Finish();
}

}  // namespace kw::zip::test
