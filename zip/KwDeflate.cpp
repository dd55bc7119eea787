/*
 * Compresses one input stream to deflate format. Compress prepares the tables and runs a
 * TDeflater, which reads input into a sliding window, finds repeats through hash chains and hands
 * literals and matches to the block coder. When the position nears the end of the buffer, its
 * upper half moves down and the stored positions move with it. Levels 1-3 take matches at once;
 * levels 4-9 first look one byte further. The buffers belong to the caller and are reused, so each
 * run resets what it relies on.
 */
#include "zip/KwDeflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kw::zip {

using namespace deflate_format;

namespace {

// Away from the end of the input, this much lookahead holds a longest match of 258 bytes and the
// bytes needed to hash the string after it.
constexpr unsigned MinLookahead = MaxMatch + MinMatch + 1;  // 262
constexpr unsigned MaxDist = WindowSize - MinLookahead;     // 32506
constexpr unsigned TooFar = 4096;
constexpr unsigned HashMask = 0x7FFF;
// Three shifts of 5 move a byte out of the 15-bit mask, so the rolling hash depends on exactly the
// last three bytes, the shortest match.
constexpr int HashShift = 5;

struct TLevelParameters {
  unsigned GoodLength;  // from this previous match length on, search only a quarter of the chain
  unsigned MaxLazy;     // lazy: longest previous match still worth bettering; fast: insert limit
  unsigned NiceLength;  // stop searching at a match this long
  unsigned MaxChain;
  bool Lazy;
};

// Indexed by level; Compress clamps to 1-9, so row 0 is not reached. Level 6 follows up to 128
// chain entries, but only 32 once the previous match is 8 bytes long.
constexpr TLevelParameters LevelTable[10] = {
    {0, 0, 0, 0, false},          {4, 4, 8, 4, false},       {4, 5, 16, 8, false},
    {4, 6, 32, 32, false},        {4, 4, 16, 16, true},      {8, 16, 32, 32, true},
    {8, 16, 128, 128, true},      {8, 32, 128, 256, true},   {32, 128, 258, 1024, true},
    {32, 258, 258, 4096, true},
};

// memcpy reads at any alignment without undefined behaviour.
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Number of equal leading bytes of two strings, at most MaxMatch.
inline unsigned CommonLength(const uint8_t* a, const uint8_t* b) {
  unsigned n = 0;
  while (n < 256) {
    uint64_t diff = Load64(a + n) ^ Load64(b + n);
    if (diff != 0) {
      // On a little-endian machine the lowest set bit lies in the first differing byte: bit 19
      // gives 19 >> 3 = byte 2.
      static_assert(std::endian::native == std::endian::little);
      return n + unsigned(std::countr_zero(diff) >> 3);
    }
    n += 8;
  }
  // The loop covers 256 bytes; these two tests bring the limit to 258. The comparison knows
  // nothing of the lookahead, so callers cut the result to it.
  if (a[n] != b[n]) return n;
  return a[n + 1] != b[n + 1] ? n + 1 : n + 2;
}

// The state of one call: match finder over the sliding window and the current block.
class TDeflater {
 public:
  TDeflater(int packLevel, const TDeflateTables& tables, TDeflateBuffers& buffers,
            TDeflateStreams& streams)
      : params_(LevelTable[packLevel]),
        packLevel_(packLevel),
        window_(buffers.Window.get()),
        prev_(buffers.Prev.get()),
        head_(buffers.Head.get()),
        streams_(streams),
        bits_(streams),
        block_(tables, buffers, bits_, packLevel) {}

  TDeflateResult Run() {
    TDeflateResult result;
    result.LevelBits = DeflateLevelBits(packLevel_);
    uint16_t internalAttr = 2;
    Start();
    bool storedWhole = params_.Lazy ? DeflateLazy(internalAttr) : DeflateFast(internalAttr);
    // The next file must not find this one's bytes in the window.
    std::memset(window_, 0, TDeflateBuffers::WindowBytes - 1);
    result.CompressedSize = bits_.Written();
    // Zip method 0 is stored, 8 is deflated; the final FlushBlock decides which.
    result.Method = storedWhole ? 0 : 8;
    result.InternalAttr = internalAttr;
    return result;
  }

 private:
  void Start() {
    // Position 0 doubles as "no entry", so the string at 0 is never offered as a match. prev_
    // needs no reset: a chain reaches only entries InsertString has written.
    std::fill_n(head_, WindowSize, uint16_t(0));
    strstart_ = 0;
    blockStart_ = 0;
    int n = streams_.ReadInput(window_, int(WindowSize));
    if (n <= 0) {
      eof_ = true;
      lookahead_ = 0;
      return;
    }
    lookahead_ = unsigned(n);
    KeepLookahead();
    insH_ = window_[0];
    // Primed with the first two bytes; the first InsertString adds the third.
    insH_ = ((insH_ << HashShift) ^ window_[1]) & HashMask;
  }

  void FillWindow() {
    unsigned more = TDeflateBuffers::WindowBytes - lookahead_ - strstart_;
    // The slide starts at 32768 + 32506 = 65274 and leaves strstart_ at 32506, so every position
    // within MaxDist is still in the buffer.
    if (strstart_ >= WindowSize + MaxDist) {
      std::memcpy(window_, window_ + WindowSize, WindowSize);
      matchStart_ -= WindowSize;
      strstart_ -= WindowSize;
      blockStart_ -= int64_t(WindowSize);
      auto slide = [](uint16_t* table) {
        // Positions that fall out of the window become 0, which ends their chain.
        for (unsigned n = 0; n < WindowSize; ++n)
          table[n] = uint16_t(table[n] >= WindowSize ? table[n] - WindowSize : 0);
      };
      slide(head_);
      slide(prev_);
      more += WindowSize;
    }
    if (eof_) return;
    int n = streams_.ReadInput(window_ + strstart_ + lookahead_, int(more));
    if (n <= 0)
      eof_ = true;
    else
      lookahead_ += unsigned(n);
  }

  // Also at the end of the file, so that the window slides and a match never reads past it.
  void KeepLookahead() {
    if (lookahead_ >= MinLookahead) return;
    // A short read is not the end of the input; only a result of 0 or less is.
    do FillWindow();
    while (lookahead_ < MinLookahead && !eof_);
  }

  // Enters the string at `pos` into the hash chains; returns the former chain start.
  unsigned InsertString(unsigned pos) {
    // Adds just the third byte of the string, so positions must be entered one after another;
    // after a jump the hash has to be primed again.
    insH_ = ((insH_ << HashShift) ^ window_[pos + MinMatch - 1]) & HashMask;
    unsigned chainStart = head_[insH_];
    prev_[pos & WindowMask] = uint16_t(chainStart);
    head_[insH_] = uint16_t(pos);
    return chainStart;
  }

  // Returns the longest length found, or prevLength_ if nothing beats it, and sets matchStart_
  // only for a better match. The caller must pass a nonzero start within MaxDist.
  unsigned LongestMatch(unsigned curMatch) {
    unsigned chain = params_.MaxChain;
    if (prevLength_ >= params_.GoodLength) chain >>= 2;
    const uint8_t* scan = window_ + strstart_;
    unsigned best = prevLength_;
    // At position 40000 the limit is 40000 - 32506 = 7494; with no more than MaxDist behind, it is
    // 0, which also stops at the end-of-chain mark.
    const unsigned limit = strstart_ > MaxDist ? strstart_ - MaxDist : 0;
    const unsigned nice = params_.NiceLength;
    const uint16_t scanStart = Load16(scan);
    uint16_t scanEnd = Load16(scan + best - 1);
    do {
      const uint8_t* match = window_ + curMatch;
      // Fetched early: walking the chain is bound by memory latency.
      const unsigned next = prev_[curMatch & WindowMask];
      // A candidate can beat `best` only if it also agrees at bytes best - 1 and best, so testing
      // those two first rejects most losers cheaply. best is at least 2, which keeps the index
      // valid.
      if (Load16(match + best - 1) == scanEnd && Load16(match) == scanStart) {
        unsigned len = CommonLength(scan, match);
        if (len > best) {
          matchStart_ = curMatch;
          best = len;
          if (len >= nice) break;
          scanEnd = Load16(scan + best - 1);
        }
      }
      curMatch = next;
    } while (curMatch > limit && --chain != 0);
    return best;
  }

  void CheckMatch(unsigned start, unsigned match, unsigned length) const {
    if (std::memcmp(window_ + start, window_ + match, length) != 0)
      throw EInvalidMatch(QString::asprintf("Start: %d, Match: %d, Length: %d", int(start),
                                            int(match), int(length)));
  }

  bool FlushBlock(bool last, uint16_t& internalAttr) {
    // Once the block's start has slid away its raw bytes are gone, and the coder gets null with
    // the length.
    const uint8_t* data = blockStart_ >= 0 ? window_ + blockStart_ : nullptr;
    bool stored = block_.FlushBlock(data, int64_t(strstart_) - blockStart_, last, internalAttr);
    blockStart_ = strstart_;
    return stored;
  }

  int64_t BlockInput() const { return int64_t(strstart_) - blockStart_; }

  // Levels 1-3: take every match at once; enter its strings only when it is short.
  bool DeflateFast(uint16_t& internalAttr) {
    // Stays at 2 throughout, so a search must find at least 3 bytes to count.
    prevLength_ = MinMatch - 1;
    while (lookahead_ != 0) {
      unsigned chainStart = InsertString(strstart_);
      unsigned length = 0;
      if (chainStart != 0 && strstart_ - chainStart <= MaxDist)
        length = std::min(LongestMatch(chainStart), lookahead_);
      bool full;
      if (length >= MinMatch) {
        CheckMatch(strstart_, matchStart_, length);
        full = block_.TallyMatch(strstart_ - matchStart_, length, BlockInput());
        lookahead_ -= length;
        // At level 1 the limit is 4: a 4-byte match enters its other three strings, a longer one
        // skips them and primes the hash again from the two bytes at the new position.
        if (length <= params_.MaxLazy) {
          for (unsigned i = 1; i < length; ++i) InsertString(++strstart_);
          strstart_++;
        } else {
          strstart_ += length;
          insH_ = window_[strstart_];
          insH_ = ((insH_ << HashShift) ^ window_[strstart_ + 1]) & HashMask;
        }
      } else {
        full = block_.TallyLiteral(window_[strstart_], BlockInput());
        lookahead_--;
        strstart_++;
      }
      if (full) FlushBlock(false, internalAttr);
      KeepLookahead();
    }
    return FlushBlock(true, internalAttr);
  }

  // Levels 4-9: a match is taken only when the next position does not start a longer one.
  bool DeflateLazy(uint16_t& internalAttr) {
    unsigned length = MinMatch - 1;
    bool matchAvailable = false;
    while (lookahead_ != 0) {
      unsigned chainStart = InsertString(strstart_);
      prevLength_ = length;
      unsigned prevMatch = matchStart_;
      length = MinMatch - 1;
      // A previous match of MaxLazy or more is good enough: the search is skipped, length stays 2
      // and the previous match is taken below.
      if (chainStart != 0 && prevLength_ < params_.MaxLazy && strstart_ - chainStart <= MaxDist) {
        length = std::min(LongestMatch(chainStart), lookahead_);
        // Three bytes from farther than 4096 back tend to cost more as a match than as literals.
        if (length == MinMatch && strstart_ - matchStart_ > TooFar) length = MinMatch - 1;
      }
      // With 5 bytes found at position 100 and 4 at 101, the match at 100 is taken. With 6 at 101,
      // byte 100 goes out as a literal and the 6 become the new candidate.
      if (prevLength_ >= MinMatch && length <= prevLength_) {
        CheckMatch(strstart_ - 1, prevMatch, prevLength_);
        bool full = block_.TallyMatch(strstart_ - 1 - prevMatch, prevLength_, BlockInput());
        lookahead_ -= prevLength_ - 1;
        // The match began one byte back, and its first two strings are already entered, so the
        // count starts at 2. For 5 bytes at 100, strstart_ goes from 101 to 105.
        for (unsigned i = 2; i < prevLength_; ++i) InsertString(++strstart_);
        strstart_++;
        matchAvailable = false;
        length = MinMatch - 1;
        if (full) FlushBlock(false, internalAttr);
      } else if (matchAvailable) {
        // The flush comes before strstart_ advances, so the byte now held back belongs to the next
        // block.
        if (block_.TallyLiteral(window_[strstart_ - 1], BlockInput())) FlushBlock(false, internalAttr);
        strstart_++;
        lookahead_--;
      } else {
        matchAvailable = true;
        strstart_++;
        lookahead_--;
      }
      KeepLookahead();
    }
    // The input ended with one byte still held back. A full block needs no flush of its own here,
    // as the final one follows.
    if (matchAvailable) block_.TallyLiteral(window_[strstart_ - 1], BlockInput());
    return FlushBlock(true, internalAttr);
  }

  const TLevelParameters& params_;
  const int packLevel_;
  uint8_t* const window_;
  uint16_t* const prev_;
  uint16_t* const head_;
  TDeflateStreams& streams_;
  // Must stay declared before block_, whose constructor receives it.
  TBitWriter bits_;
  TBlockCoder block_;

  unsigned strstart_ = 0;
  int64_t blockStart_ = 0;  // negative once the block's start has slid out of the window
  unsigned matchStart_ = 0;
  unsigned lookahead_ = 0;
  unsigned prevLength_ = MinMatch - 1;
  unsigned insH_ = 0;
  bool eof_ = false;
};

}  // namespace

// The zip header's flag bits for the deflate level: 4 marks fast, 2 maximum and 0 normal
// compression.
uint16_t DeflateLevelBits(int packLevel) {
  if (packLevel <= 2) return 4;
  if (packLevel >= 8) return 2;
  return 0;
}

TDeflateResult Compress(int packLevel, TDeflateTables& tables, TDeflateBuffers& buffers,
                        TDeflateStreams& streams) {
  // Keeps the LevelTable index valid: 0 becomes 1 and 12 becomes 9.
  packLevel = std::clamp(packLevel, 1, 9);
  tables.Build();
  TDeflater deflater(packLevel, tables, buffers, streams);
  return deflater.Run();
}

}  // namespace kw::zip
