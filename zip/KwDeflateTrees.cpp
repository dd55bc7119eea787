/*
 * Codes one deflate block at a time and writes its bits. The tally methods of TBlockCoder gather
 * literals, matches and frequencies in shared buffers; FlushBlock then builds the literal and
 * distance trees, next the tree that codes their lengths, compares the resulting sizes and sends
 * the cheapest form through TBitWriter. The tables of TDeflateTables must be built before a block
 * is tallied or coded. Building a tree also adds its cost to running bit totals, so the sizes are
 * valid only after the three trees are done, and the state is reset for the next block afterwards.
 */
#include "zip/KwDeflateTrees.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace kw::zip {

using namespace deflate_format;

namespace {

// Extra bits by length code, starting at symbol 257. Together with the base tables these counts
// define the range each code covers, so Build and CompressEntries must use the same ones.
constexpr uint8_t ExtraLengthBits[LengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t ExtraDistanceBits[DistanceCodes] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                      4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                      9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t ExtraBitLengthBits[BitLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 2, 3, 7};
// The order in which the bit-length code lengths are sent.
constexpr uint8_t BitLengthOrder[BitLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr int Rep3To6 = 16;      // repeat the previous length 3-6 times (2 bits)
constexpr int RepZero3To10 = 17;  // a run of 3-10 zero lengths (3 bits)
constexpr int RepZero11To138 = 18;  // a run of 11-138 zero lengths (7 bits)

constexpr int StoredBlock = 0;
constexpr int FixedBlock = 1;
constexpr int DynamicBlock = 2;

// Huffman codes go out from their top bit while SendBits packs from the lowest, so codes are
// stored mirrored: 110 of length 3 becomes 011.
uint16_t ReverseBits(unsigned code, int length) {
  unsigned result = 0;
  for (int i = 0; i < length; ++i) {
    result = (result << 1) | (code & 1);
    code >>= 1;
  }
  return uint16_t(result);
}

// Canonical codes from code lengths, stored bit-reversed for output.
template <typename Len>
void AssignCodes(const Len* lengths, uint16_t* codes, int count, const uint16_t* blCount) {
  uint16_t nextCode[MaxBits + 1];
  unsigned code = 0;
  nextCode[0] = 0;
  // The first code of each length follows the last one of the length before, shifted left. Lengths
  // 2, 1, 3, 3 give the counts 1, 1, 2 and the first codes 0, 10 and 110, so the symbols get 10,
  // 0, 110 and 111. blCount[0] must be 0, or every code would be shifted.
  for (int bits = 1; bits <= MaxBits; ++bits) {
    code = (code + blCount[bits - 1]) << 1;
    nextCode[bits] = uint16_t(code);
  }
  for (int n = 0; n < count; ++n) {
    int len = lengths[n];
    if (len != 0) codes[n] = ReverseBits(nextCode[len]++, len);
  }
}

}  // namespace

void TDeflateTables::Build() {
  if (Built) return;
  int length = 0;
  int code = 0;
  // Codes 0 to 27 fill the slots 0 to 255. For instance code 8 has one extra bit and covers 8 and
  // 9, the lengths 11 and 12.
  for (; code < LengthCodes - 1; ++code) {
    BaseLength[code] = uint16_t(length);
    for (int n = 0; n < (1 << ExtraLengthBits[code]); ++n) LengthCode[length++] = uint8_t(code);
  }
  // Length 258 (255 after the offset) has a code of its own without extra bits.
  BaseLength[code] = 255;
  // Must follow the loop, which has put code 27 into this slot.
  LengthCode[255] = uint8_t(code);

  int dist = 0;
  for (code = 0; code < 16; ++code) {
    BaseDistance[code] = uint16_t(dist);
    for (int n = 0; n < (1 << ExtraDistanceBits[code]); ++n) DistanceCode[dist++] = uint8_t(code);
  }
  // From code 16 on each code spans a multiple of 128 distances, so one slot serves 128 of them.
  // dist goes from 256 to 2 here: a distance - 1 of 256 is looked up at 256 + 2, which holds code
  // 16 with base 256.
  dist >>= 7;
  for (; code < DistanceCodes; ++code) {
    BaseDistance[code] = uint16_t(dist << 7);
    for (int n = 0; n < (1 << (ExtraDistanceBits[code] - 7)); ++n)
      DistanceCode[256 + dist++] = uint8_t(code);
  }

  uint16_t blCount[MaxBits + 1] = {};
  // Symbols 286 and 287 are not sent but must be counted, as they shift the 9-bit codes: with 152
  // codes of 8 bits the first 9-bit code is (48 + 152) * 2 = 400, without the two it would be 396.
  for (int n = 0; n < 288; ++n) {
    StaticLiteralLen[n] = n < 144 ? 8 : n < 256 ? 9 : n < 280 ? 7 : 8;
    blCount[StaticLiteralLen[n]]++;
  }
  AssignCodes(StaticLiteralLen, StaticLiteralCode, 288, blCount);
  for (int n = 0; n < DistanceCodes; ++n) {
    StaticDistanceLen[n] = 5;
    StaticDistanceCode[n] = ReverseBits(unsigned(n), 5);
  }
  Built = true;
}

TDeflateBuffers::TDeflateBuffers()
    : Window(new uint8_t[WindowBytes + WindowPadding]()),
      Prev(new uint16_t[WindowSize]()),
      Head(new uint16_t[WindowSize]()),
      LiteralBuf(new uint8_t[LiteralBufferSize]()),
      DistanceBuf(new uint16_t[DistanceBufferSize]()),
      FlagBuf(new uint8_t[LiteralBufferSize / 8]()) {}

// ---- bit output

void TBitWriter::SpillWord() {
  // SendBits calls this with at least 32 bits pending. Flushing first keeps room for four bytes;
  // what stays in bitBuf_ is under 32 bits, which leaves room for the next code.
  if (outCount_ > OutputBufferSize - 4) FlushBuffer();
  uint32_t word = uint32_t(bitBuf_);
  out_[outCount_] = uint8_t(word);
  out_[outCount_ + 1] = uint8_t(word >> 8);
  out_[outCount_ + 2] = uint8_t(word >> 16);
  out_[outCount_ + 3] = uint8_t(word >> 24);
  outCount_ += 4;
  bitBuf_ >>= 32;
  bitCount_ -= 32;
}

// The unused high bits of the last byte are zero. bitCount_ may drop below 0 in the loop, hence
// the reset after it.
void TBitWriter::Windup() {
  while (bitCount_ > 0) {
    if (outCount_ == OutputBufferSize) FlushBuffer();
    out_[outCount_++] = uint8_t(bitBuf_);
    bitBuf_ >>= 8;
    bitCount_ -= 8;
  }
  bitBuf_ = 0;
  bitCount_ = 0;
}

// Low byte first. The caller has to align with Windup before, since the value bypasses bitBuf_.
void TBitWriter::PutShort(uint16_t value) {
  assert(bitCount_ == 0);
  if (outCount_ > OutputBufferSize - 2) FlushBuffer();
  out_[outCount_++] = uint8_t(value);
  out_[outCount_++] = uint8_t(value >> 8);
}

// written_ grows by what outCount_ loses, so Written() gives the same value before and after.
void TBitWriter::FlushBuffer() {
  if (outCount_ == 0) return;
  streams_.WriteOutput(out_, outCount_);
  written_ += outCount_;
  outCount_ = 0;
}

void TBitWriter::WriteDirect(const uint8_t* data, int count) {
  // Pending bits and buffered bytes come earlier in the stream, so they must leave before `data`.
  Windup();
  FlushBuffer();
  if (count == 0) return;
  streams_.WriteOutput(data, count);
  written_ += count;
}

// ---- blocks

TBlockCoder::TBlockCoder(const TDeflateTables& tables, TDeflateBuffers& buffers, TBitWriter& bits,
                         int packLevel)
    : tables_(tables),
      buffers_(buffers),
      bits_(bits),
      packLevel_(packLevel),
      ldesc_{&ltree_, tables.StaticLiteralLen, ExtraLengthBits, Literals + 1, LiteralCodes, MaxBits},
      ddesc_{&dtree_, tables.StaticDistanceLen, ExtraDistanceBits, 0, DistanceCodes, MaxBits},
      bldesc_{&bltree_, nullptr, ExtraBitLengthBits, 0, BitLengthCodes, MaxBitLengthBits} {
  InitBlock();
}

// Only the leaf frequencies are cleared, as BuildTree sets those of inner nodes itself. EndBlock
// starts at 1 because each coded block ends with it once. anyBlockOut_ is left alone: it holds for
// the whole file.
void TBlockCoder::InitBlock() {
  std::fill_n(ltree_.Freq, LiteralCodes, 0u);
  std::fill_n(dtree_.Freq, DistanceCodes, 0u);
  std::fill_n(bltree_.Freq, BitLengthCodes, 0u);
  ltree_.Freq[EndBlock] = 1;
  optLen_ = 0;
  staticLen_ = 0;
  lastLit_ = 0;
  lastDist_ = 0;
  lastFlags_ = 0;
  flags_ = 0;
  flagBit_ = 0;
}

// Ends a block early when it is mostly literals yet its output already looks like less than
// half of its input: the statistics have probably changed.
bool TBlockCoder::BlockLooksDone(int64_t blockInput) const {
  // A rough size: 8 bits for each entry, plus 5 and the extra bits for each distance. With 4096
  // entries, 1000 of them matches of distance code 10 (4 extra bits), that is 32768 + 9000 bits or
  // 5221 bytes, so the block ends from 10444 input bytes on.
  uint64_t outLength = uint64_t(lastLit_) * 8;
  for (int code = 0; code < DistanceCodes; ++code)
    outLength += uint64_t(dtree_.Freq[code]) * (5 + ExtraDistanceBits[code]);
  outLength >>= 3;
  return lastDist_ < lastLit_ / 2 && int64_t(outLength) < blockInput / 2;
}

// Binary when bytes 0-6 and 128-255 outweigh a quarter of bytes 7-127 (16-bit sums, as the
// attribute has always been computed).
uint16_t TBlockCoder::DecideFileType() const {
  // Counts only bytes sent as literals, not those covered by matches. With 40 text bytes the limit
  // is 10: 11 binary ones give 0, 10 give 1.
  uint16_t binary = 0;
  uint16_t text = 0;
  for (int n = 0; n < 7; ++n) binary = uint16_t(binary + ltree_.Freq[n]);
  for (int n = 7; n < 128; ++n) text = uint16_t(text + ltree_.Freq[n]);
  for (int n = 128; n < Literals; ++n) binary = uint16_t(binary + ltree_.Freq[n]);
  return binary > (text >> 2) ? 0 : 1;
}

// Sifts the node at k down until neither child is smaller. Equal frequencies are ordered by depth,
// which joins shallow subtrees first and keeps codes short.
void TBlockCoder::PqDownHeap(const THuffmanTree& tree, int k) {
  auto smaller = [&](int n, int m) {
    return tree.Freq[n] < tree.Freq[m] || (tree.Freq[n] == tree.Freq[m] && depth_[n] <= depth_[m]);
  };
  int v = heap_[k];
  int j = k << 1;
  while (j <= heapLen_) {
    if (j < heapLen_ && smaller(heap_[j + 1], heap_[j])) j++;
    if (smaller(v, heap_[j])) break;
    heap_[k] = heap_[j];
    k = j;
    j <<= 1;
  }
  heap_[k] = v;
}

// Builds one tree from its frequencies and leaves lengths, codes and MaxCode. heap_ serves twice:
// from index 1 up it is the priority queue, from its end down it collects the nodes in the order
// they leave the queue. GenBitLengths relies on that second part.
void TBlockCoder::BuildTree(TTreeDesc& desc) {
  THuffmanTree& tree = *desc.Tree;
  int maxCode = -1;
  heapLen_ = 0;
  heapMax_ = HeapSize;
  for (int n = 0; n < desc.Elems; ++n) {
    if (tree.Freq[n] != 0) {
      heap_[++heapLen_] = maxCode = n;
      depth_[n] = 0;
    } else {
      tree.Len[n] = 0;
    }
  }
  // The format needs at least two codes in a tree; dummy codes of frequency 1 are not sent.
  while (heapLen_ < 2) {
    // A block without matches gets distance codes 0 and 1 of one bit each. GenBitLengths will add
    // their cost though they are not sent, so it is taken off beforehand; the unsigned totals may
    // wrap below zero until then.
    int added = heap_[++heapLen_] = maxCode < 2 ? ++maxCode : 0;
    tree.Freq[added] = 1;
    depth_[added] = 0;
    optLen_--;
    if (desc.StaticLen) staticLen_ -= desc.StaticLen[added];
  }
  desc.MaxCode = maxCode;

  // Entries past the middle have no children, so sifting the first half is enough to make a heap.
  for (int n = heapLen_ / 2; n >= 1; --n) PqDownHeap(tree, n);

  int node = desc.Elems;
  do {
    int n = heap_[1];
    heap_[1] = heap_[heapLen_--];
    PqDownHeap(tree, 1);
    int m = heap_[1];
    heap_[--heapMax_] = n;
    heap_[--heapMax_] = m;
    tree.Freq[node] = tree.Freq[n] + tree.Freq[m];
    depth_[node] = uint8_t(std::max(depth_[n], depth_[m]) + 1);
    tree.Dad[n] = tree.Dad[m] = uint16_t(node);
    heap_[1] = node++;
    PqDownHeap(tree, 1);
  } while (heapLen_ >= 2);
  // The root goes in last and so lies at heapMax_, where GenBitLengths starts.
  heap_[--heapMax_] = heap_[1];

  GenBitLengths(desc);
  GenCodes(tree, maxCode);
}

// Lengths from the tree, limited to the descriptor's maximum; adds the block's cost.
void TBlockCoder::GenBitLengths(TTreeDesc& desc) {
  THuffmanTree& tree = *desc.Tree;
  const int maxLength = desc.MaxLength;
  std::fill_n(blCount_, MaxBits + 1, uint16_t(0));
  int overflow = 0;

  tree.Len[heap_[heapMax_]] = 0;  // the root
  int h = heapMax_ + 1;
  for (; h < HeapSize; ++h) {
    int n = heap_[h];
    // Parents left the queue after their children, so walking up from the root finds the parent's
    // length already set.
    int bits = tree.Len[tree.Dad[n]] + 1;
    if (bits > maxLength) {
      bits = maxLength;
      overflow++;
    }
    tree.Len[n] = uint16_t(bits);
    if (n > desc.MaxCode) continue;  // an inner node
    blCount_[bits]++;
    int xbits = n >= desc.ExtraBase ? desc.ExtraBits[n - desc.ExtraBase] : 0;
    uint32_t f = tree.Freq[n];
    optLen_ += uint64_t(f) * unsigned(bits + xbits);
    if (desc.StaticLen) staticLen_ += uint64_t(f) * unsigned(desc.StaticLen[n] + xbits);
  }
  if (overflow == 0) return;

  // Move leaves up from the deepest level above the limit until the code fits again.
  do {
    // A leaf at this level moves one down and takes an overflowing leaf as its sibling; the
    // latter's old partner moves up a level. With limit 7 and the nearest leaf at 5, level 5 loses
    // one, level 6 gains two and level 7 loses one. That settles two overflowing nodes, hence the
    // step of 2.
    int bits = maxLength - 1;
    while (blCount_[bits] == 0) bits--;
    blCount_[bits]--;
    blCount_[bits + 1] += 2;
    blCount_[maxLength]--;
    overflow -= 2;
  } while (overflow > 0);

  // Give the lengths out again, longest to the least frequent leaves.
  h = HeapSize;
  for (int bits = maxLength; bits != 0; --bits) {
    int n = blCount_[bits];
    while (n != 0) {
      int m = heap_[--h];
      // Inner nodes are skipped without using up a length.
      if (m > desc.MaxCode) continue;
      if (tree.Len[m] != bits) {
        // The first pass charged the old length, so only the difference is added. staticLen_ does
        // not depend on these lengths.
        optLen_ += (int64_t(bits) - tree.Len[m]) * int64_t(tree.Freq[m]);
        tree.Len[m] = uint16_t(bits);
      }
      n--;
    }
  }
}

void TBlockCoder::GenCodes(THuffmanTree& tree, int maxCode) {
  AssignCodes(tree.Len, tree.Code, maxCode + 1, blCount_);
}

// Walks the run-length coding of a tree's code lengths: `put(code, count)` for `count` plain
// lengths, or a repeat code with its count. (Not "emit": Qt's headers make that word a macro.)
template <typename Put>
static void WalkCodeLengths(const THuffmanTree& tree, int maxCode, Put put) {
  int prevLen = -1;
  int nextLen = tree.Len[0];
  int count = 0;
  int maxCount = 7;
  int minCount = 4;
  if (nextLen == 0) {
    maxCount = 138;
    minCount = 3;
  }
  for (int n = 0; n <= maxCode; ++n) {
    int curLen = nextLen;
    // 0xFFFF matches no real length and so forces out the last run.
    nextLen = n + 1 <= maxCode ? tree.Len[n + 1] : 0xFFFF;
    // Eight lengths of 5 show the limits: at 7 the run is cut and sent as one plain 5 and a repeat
    // of 6. The eighth then starts a new count, which is below 3 and goes out plain.
    if (++count < maxCount && curLen == nextLen) continue;
    if (count < minCount) {
      put(curLen, count, 0);
    } else if (curLen != 0) {
      // Code 16 repeats the length before it, so a new value must be sent plain once first.
      if (curLen != prevLen) {
        put(curLen, 1, 0);
        count--;
      }
      put(Rep3To6, 1, count - 3);
    } else if (count <= 10) {
      put(RepZero3To10, 1, count - 3);
    } else {
      put(RepZero11To138, 1, count - 11);
    }
    count = 0;
    prevLen = curLen;
    if (nextLen == 0) {
      maxCount = 138;
      minCount = 3;
    } else if (curLen == nextLen) {
      maxCount = 6;
      minCount = 3;
    } else {
      maxCount = 7;
      minCount = 4;
    }
  }
}

// Counts exactly the symbols SendTree will send, as both use the same walk; the bit-length tree is
// built from these counts.
void TBlockCoder::ScanTree(const THuffmanTree& tree, int maxCode) {
  WalkCodeLengths(tree, maxCode, [&](int code, int times, int) { bltree_.Freq[code] += times; });
}

void TBlockCoder::SendTree(const THuffmanTree& tree, int maxCode) {
  WalkCodeLengths(tree, maxCode, [&](int code, int times, int extra) {
    for (int i = 0; i < times; ++i) SendCode(bltree_, code);
    if (code >= Rep3To6) bits_.SendBits(unsigned(extra), ExtraBitLengthBits[code]);
  });
}

// Returns the index in sending order of the last bit-length code to send (at least 3).
int TBlockCoder::BuildBitLengthTree() {
  // Needs the final lengths of both trees, so they must be built before this.
  ScanTree(ltree_, ldesc_.MaxCode);
  ScanTree(dtree_, ddesc_.MaxCode);
  BuildTree(bldesc_);
  int maxIndex = BitLengthCodes - 1;
  for (; maxIndex >= 3; --maxIndex)
    if (bltree_.Len[BitLengthOrder[maxIndex]] != 0) break;
  // Adds the header: 3 bits per length sent and 14 for the three counts. The run-length symbols
  // themselves were charged by BuildTree.
  optLen_ += 3 * (uint64_t(maxIndex) + 1) + 5 + 5 + 4;
  return maxIndex;
}

// The counts are sent less their minimum: EndBlock ensures at least 257 literal codes, and
// BuildTree's dummy codes at least two distance codes.
void TBlockCoder::SendAllTrees(int lcodes, int dcodes, int blcodes) {
  bits_.SendBits(unsigned(lcodes - 257), 5);
  bits_.SendBits(unsigned(dcodes - 1), 5);
  bits_.SendBits(unsigned(blcodes - 4), 4);
  for (int rank = 0; rank < blcodes; ++rank) bits_.SendBits(bltree_.Len[BitLengthOrder[rank]], 3);
  SendTree(ltree_, lcodes - 1);
  SendTree(dtree_, dcodes - 1);
}

template <typename LenT>
static void CompressEntries(const TDeflateTables& tables, const TDeflateBuffers& buffers,
                            unsigned lastLit, TBitWriter& bits, const uint16_t* lcode,
                            const LenT* llen, const uint16_t* dcode, const LenT* dlen) {
  unsigned dx = 0;
  unsigned flag = 0;
  for (unsigned lx = 0; lx < lastLit; ++lx) {
    // Each flag byte serves eight entries. dx moves only on matches, as literals have no entry in
    // DistanceBuf.
    if ((lx & 7) == 0) flag = buffers.FlagBuf[lx >> 3];
    unsigned lc = buffers.LiteralBuf[lx];
    if ((flag & 1) == 0) {
      bits.SendBits(lcode[lc], llen[lc]);
    } else {
      unsigned code = tables.LengthCode[lc];
      unsigned sym = code + Literals + 1;
      // The extra bits sit above the code, in one call. Length 14 gives lc 11, code 9 with base 10
      // and symbol 266; with the fixed codes its extra bit 1 is shifted by 7 and 8 bits go out.
      bits.SendBits(lcode[sym] | ((lc - tables.BaseLength[code]) << llen[sym]),
                    llen[sym] + ExtraLengthBits[code]);
      unsigned dist = buffers.DistanceBuf[dx++];
      code = tables.DistanceCodeOf(dist);
      bits.SendBits(dcode[code] | ((dist - tables.BaseDistance[code]) << dlen[code]),
                    dlen[code] + ExtraDistanceBits[code]);
    }
    flag >>= 1;
  }
  bits.SendBits(lcode[EndBlock], llen[EndBlock]);
}

bool TBlockCoder::FlushBlock(const uint8_t* data, int64_t storedLength, bool last,
                             uint16_t& internalAttr) {
  // Stores the last, partly filled flag byte. AdvanceFlag ends a block at 32767 entries, so
  // lastFlags_ is at most 4095 and the slot exists.
  buffers_.FlagBuf[lastFlags_] = flags_;
  // Must run before BuildTree, which gives literal 0 a frequency of 1 in a block without entries
  // and would turn that block from text to binary.
  if (internalAttr == 2) internalAttr = DecideFileType();

  BuildTree(ldesc_);
  BuildTree(ddesc_);
  int maxBlIndex = BuildBitLengthTree();

  // The 3 bits are the block header, the 7 round up to whole bytes.
  int64_t optBytes = int64_t((optLen_ + 3 + 7) >> 3);
  int64_t staticBytes = int64_t((staticLen_ + 3 + 7) >> 3);
  if (staticBytes <= optBytes) optBytes = staticBytes;

  bool storedWhole = false;
  // The block's input must still be in the window to be copied; a file whose only block has
  // slid out is coded instead (the format cannot hold a stored block over 65535 bytes anyway).
  bool canCopy = data != nullptr && storedLength <= 0xFFFF;
  // No block header is written here, so this is allowed only while the file has no other block.
  if (last && !anyBlockOut_ && canCopy && storedLength <= optBytes) {
    bits_.WriteDirect(data, int(storedLength));
    storedWhole = true;
  } else if (canCopy && storedLength + 4 <= optBytes) {
    // The 4 bytes in the test are the two length words: 100 input bytes are stored when coding
    // takes 104 or more. Windup must follow the header bits because the length words start on a
    // byte boundary.
    bits_.SendBits(unsigned((StoredBlock << 1) + (last ? 1 : 0)), 3);
    bits_.Windup();
    bits_.PutShort(uint16_t(storedLength));
    bits_.PutShort(uint16_t(~storedLength));
    bits_.WriteDirect(data, int(storedLength));
  } else if (staticBytes == optBytes) {
    bits_.SendBits(unsigned((FixedBlock << 1) + (last ? 1 : 0)), 3);
    CompressEntries(tables_, buffers_, lastLit_, bits_, tables_.StaticLiteralCode,
                    tables_.StaticLiteralLen, tables_.StaticDistanceCode, tables_.StaticDistanceLen);
  } else {
    bits_.SendBits(unsigned((DynamicBlock << 1) + (last ? 1 : 0)), 3);
    SendAllTrees(ldesc_.MaxCode + 1, ddesc_.MaxCode + 1, maxBlIndex + 1);
    CompressEntries(tables_, buffers_, lastLit_, bits_, ltree_.Code, ltree_.Len, dtree_.Code,
                    dtree_.Len);
  }
  anyBlockOut_ = true;
  // Only now may the counts go, since CompressEntries reads lastLit_ and the trees.
  InitBlock();
  if (last) {
    bits_.Windup();
    bits_.FlushBuffer();
  }
  return storedWhole;
}

}  // namespace kw::zip
