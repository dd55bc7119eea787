#pragma once
// Block coding of the deflate compressor: the code tables, the Huffman trees built per block,
// the choice between a stored, a fixed-code and a dynamic-code block, and the bit output.

#include <cstdint>
#include <memory>

namespace kw::zip {

namespace deflate_format {
inline constexpr int Literals = 256;
inline constexpr int EndBlock = 256;
inline constexpr int LengthCodes = 29;
inline constexpr int LiteralCodes = Literals + 1 + LengthCodes;  // 286
inline constexpr int DistanceCodes = 30;
inline constexpr int BitLengthCodes = 19;
inline constexpr int HeapSize = 2 * LiteralCodes + 1;  // 573
inline constexpr int MaxBits = 15;
inline constexpr int MaxBitLengthBits = 7;
inline constexpr int MinMatch = 3;
inline constexpr int MaxMatch = 258;
inline constexpr unsigned WindowSize = 32768;
inline constexpr unsigned WindowMask = WindowSize - 1;
inline constexpr int LiteralBufferSize = 32768;
inline constexpr int DistanceBufferSize = 32768;
inline constexpr int OutputBufferSize = 1024;
}  // namespace deflate_format

// The fixed codes of the format and the length and distance lookup tables. Built once by the
// writer on first use, then only read.
struct TDeflateTables {
  bool Built = false;
  void Build();  // does nothing when already built

  uint16_t StaticLiteralCode[288];  // bit-reversed
  uint8_t StaticLiteralLen[288];
  uint16_t StaticDistanceCode[deflate_format::DistanceCodes];
  uint8_t StaticDistanceLen[deflate_format::DistanceCodes];
  uint8_t LengthCode[256];  // length - 3 -> length code
  uint8_t DistanceCode[512];  // distance - 1 below 256 directly, else 256 + ((distance - 1) >> 7)
  uint16_t BaseLength[deflate_format::LengthCodes];
  uint16_t BaseDistance[deflate_format::DistanceCodes];

  unsigned DistanceCodeOf(unsigned distanceMinusOne) const {
    return distanceMinusOne < 256 ? DistanceCode[distanceMinusOne]
                                  : DistanceCode[256 + (distanceMinusOne >> 7)];
  }
};

// The working buffers, allocated once per zip pass and shared by every file of it.
struct TDeflateBuffers {
  static constexpr int WindowBytes = 65536;
  // Matches are compared 8 bytes at a time and may read a little past the window's end.
  static constexpr int WindowPadding = 16;

  TDeflateBuffers();

  std::unique_ptr<uint8_t[]> Window;        // two halves of 32768 input bytes
  std::unique_ptr<uint16_t[]> Prev;         // previous position with the same hash, by position & 0x7FFF
  std::unique_ptr<uint16_t[]> Head;         // most recent position of each hash value (0 = none)
  std::unique_ptr<uint8_t[]> LiteralBuf;    // literal bytes and match lengths - 3 of the current block
  std::unique_ptr<uint16_t[]> DistanceBuf;  // match distances - 1 of the current block
  std::unique_ptr<uint8_t[]> FlagBuf;       // one bit per literal entry, lowest first: 1 = match
};

// What the writer supplies: the file's bytes and the sink of compressed bytes.
class TDeflateStreams {
 public:
  virtual ~TDeflateStreams() = default;
  // Up to `count` bytes of the file; 0 at its end. May throw (read errors).
  virtual int ReadInput(uint8_t* buffer, int count) = 0;
  // Takes `count` compressed bytes. May throw (write errors, the user's cancel). The bytes stay
  // the compressor's (they may be its window) and must not be changed.
  virtual void WriteOutput(const uint8_t* buffer, int count) = 0;
};

// Packs bits least significant first and hands them out in pieces of at most 1024 bytes.
class TBitWriter {
 public:
  explicit TBitWriter(TDeflateStreams& streams) : streams_(streams) {}

  void SendBits(uint32_t value, int length) {
    bitBuf_ |= uint64_t(value) << bitCount_;
    bitCount_ += length;
    if (bitCount_ >= 32) SpillWord();
  }
  // Pads the bits to a whole byte.
  void Windup();
  // Aligns, then hands `data` to the output in one piece, bypassing the buffer.
  void WriteDirect(const uint8_t* data, int count);
  // Hands the buffered bytes out.
  void FlushBuffer();
  void PutShort(uint16_t value);
  int64_t Written() const { return written_ + outCount_; }

 private:
  void SpillWord();

  TDeflateStreams& streams_;
  uint64_t bitBuf_ = 0;
  int bitCount_ = 0;
  uint8_t out_[deflate_format::OutputBufferSize];
  int outCount_ = 0;
  int64_t written_ = 0;
};

// One node array of a Huffman tree: leaves first, then the inner nodes made while building.
struct THuffmanTree {
  uint32_t Freq[deflate_format::HeapSize];
  uint16_t Code[deflate_format::HeapSize];
  uint16_t Dad[deflate_format::HeapSize];
  uint16_t Len[deflate_format::HeapSize];
};

// The entries of the current block and everything needed to code it.
class TBlockCoder {
 public:
  TBlockCoder(const TDeflateTables& tables, TDeflateBuffers& buffers, TBitWriter& bits,
              int packLevel);

  // Record a literal or a match; true when the block should end here. `blockInput` is the
  // number of input bytes the block has taken so far.
  bool TallyLiteral(uint8_t literal, int64_t blockInput) {
    buffers_.LiteralBuf[lastLit_++] = literal;
    ltree_.Freq[literal]++;
    return AdvanceFlag(0, blockInput);
  }
  bool TallyMatch(unsigned distance, unsigned length, int64_t blockInput) {
    unsigned lc = length - deflate_format::MinMatch;
    unsigned dist = distance - 1;
    buffers_.LiteralBuf[lastLit_++] = uint8_t(lc);
    buffers_.DistanceBuf[lastDist_++] = uint16_t(dist);
    ltree_.Freq[tables_.LengthCode[lc] + deflate_format::Literals + 1]++;
    dtree_.Freq[tables_.DistanceCodeOf(dist)]++;
    return AdvanceFlag(1, blockInput);
  }

  // Codes the block whose input is `data` (null when it has slid out of the window) of
  // `storedLength` bytes. `internalAttr` 2 is decided from this block. Returns true when the
  // whole file was written unchanged (method 0).
  bool FlushBlock(const uint8_t* data, int64_t storedLength, bool last, uint16_t& internalAttr);

 private:
  struct TTreeDesc {
    THuffmanTree* Tree;
    const uint8_t* StaticLen;  // null for the bit-length tree
    const uint8_t* ExtraBits;
    int ExtraBase;
    int Elems;
    int MaxLength;
    int MaxCode = -1;
  };

  bool AdvanceFlag(unsigned bit, int64_t blockInput) {
    flags_ |= uint8_t(bit << flagBit_);
    if (++flagBit_ == 8) {
      buffers_.FlagBuf[lastFlags_++] = flags_;
      flags_ = 0;
      flagBit_ = 0;
    }
    if (packLevel_ > 2 && (lastLit_ & 0xFFF) == 0 && BlockLooksDone(blockInput)) return true;
    return lastLit_ == deflate_format::LiteralBufferSize - 1 || lastDist_ == deflate_format::DistanceBufferSize;
  }
  bool BlockLooksDone(int64_t blockInput) const;
  void InitBlock();
  uint16_t DecideFileType() const;
  void BuildTree(TTreeDesc& desc);
  void GenBitLengths(TTreeDesc& desc);
  void GenCodes(THuffmanTree& tree, int maxCode);
  void PqDownHeap(const THuffmanTree& tree, int k);
  void ScanTree(const THuffmanTree& tree, int maxCode);
  void SendTree(const THuffmanTree& tree, int maxCode);
  int BuildBitLengthTree();
  void SendAllTrees(int lcodes, int dcodes, int blcodes);
  void CompressBlock(const uint16_t* lcode, const uint8_t* llen, const uint16_t* dcode,
                     const uint8_t* dlen);
  void SendCode(const THuffmanTree& tree, unsigned c) { bits_.SendBits(tree.Code[c], tree.Len[c]); }

  const TDeflateTables& tables_;
  TDeflateBuffers& buffers_;
  TBitWriter& bits_;
  int packLevel_;

  THuffmanTree ltree_;
  THuffmanTree dtree_;
  THuffmanTree bltree_;
  TTreeDesc ldesc_;
  TTreeDesc ddesc_;
  TTreeDesc bldesc_;
  int heap_[deflate_format::HeapSize];
  int heapLen_ = 0;
  int heapMax_ = 0;
  uint8_t depth_[deflate_format::HeapSize];
  uint16_t blCount_[deflate_format::MaxBits + 1];

  unsigned lastLit_ = 0;
  unsigned lastDist_ = 0;
  unsigned lastFlags_ = 0;
  uint8_t flags_ = 0;
  int flagBit_ = 0;
  uint64_t optLen_ = 0;     // bits of the block with dynamic trees, trees included
  uint64_t staticLen_ = 0;  // bits of the block with the fixed codes
  bool anyBlockOut_ = false;
};

}  // namespace kw::zip
