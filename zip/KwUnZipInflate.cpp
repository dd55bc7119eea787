// Inflate (deflate streams of RFC 1951) on the decoder's window and bit routines.
#include "zip/KwUnZipDecompress.h"

namespace kw::zip {

namespace {

constexpr int LiteralLookupBits = 9;
constexpr int DistanceLookupBits = 6;

// Lengths of codes 257..287; 286 and 287 must not occur.
constexpr uint16_t LengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                     35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint8_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                     3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
// Distances of codes 0..29; 30 and 31 of the fixed code must not occur.
constexpr uint16_t DistanceBase[32] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,
                                       49,  65,  97,  129, 193, 257,  385,  513,  769,  1025, 1537,
                                       2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0, 0};
constexpr uint8_t DistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3,  3,  4,  4,  5,  5,  6,  6,
                                       7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99};
// Order of the code length code lengths.
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

}  // namespace

// position is the window's write index, passed by reference to the block decoders and carried from
// block to block, so a match can reach back into an earlier block's output. Block type 3, a
// decoder returning false and a TDataError all give false, before either flush.
bool TUnzipDecoder::Inflate() {
  int position = 0;
  try {
    uint32_t last = 0;
    do {
      last = ReadBits(1);
      const uint32_t type = ReadBits(2);
      bool ok = false;
      switch (type) {
        case 0: ok = InflateStored(position); break;
        case 1: ok = InflateFixed(position); break;
        case 2: ok = InflateDynamic(position); break;
        default: ok = false; break;
      }
      if (!ok) return false;
    } while (!last);
  } catch (const TDataError&) {
    return false;
  }
  FlushWindow(position);
  Flush();
  return true;
}

bool TUnzipDecoder::InflateStored(int& position) {
  // Stored data starts on a byte boundary, so the rest of the current byte is dropped: with 13
  // bits buffered, 5 go and 8 stay.
  DumpBits(bitCount_ & 7);
  const uint32_t length = ReadBits(16);
  // The length is followed by its complement: 5 comes as 0x0005 and 0xFFFA, and inverting the
  // second gives 5 again. The mask is needed because ~ also sets the upper 16 bits.
  if (length != (~ReadBits(16) & 0xFFFF)) return false;
  for (uint32_t i = 0; i < length; ++i) PutWindow(static_cast<uint8_t>(ReadBits(8)), position);
  return true;
}

bool TUnzipDecoder::InflateCodes(const THuffTable& lit, const THuffTable& dist, int& position) {
  while (true) {
    const THuffEntry& e = Decode(lit);
    if (e.Op == 16) {
      PutWindow(static_cast<uint8_t>(e.Value), position);
      continue;
    }
    if (e.Op == 15) return true;
    // Any other Op is the number of extra bits to add to the base: Value 13 with Op 1 gives 13 or
    // 14. They must be read before the distance code, which follows them in the stream.
    const int length = static_cast<int>(e.Value + (e.Op ? ReadBits(e.Op) : 0));
    const THuffEntry& d = Decode(dist);
    // Usable distance codes have at most 13 extra bits, so a larger Op is no distance and the
    // block is refused.
    if (d.Op > 13) return false;
    const int distance = static_cast<int>(d.Value + (d.Op ? ReadBits(d.Op) : 0));
    CopyMatch(distance, length, position);
  }
}

bool TUnzipDecoder::InflateFixed(int& position) {
  // Built at the first fixed block and kept for later ones. The test of fixedLit_ stands for both
  // tables, so they must be filled together.
  if (fixedLit_.Entries.empty()) {
    uint8_t lengths[288];
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    BuildHuffman(lengths, 288, 257, LengthBase, LengthExtra, LiteralLookupBits, fixedLit_);
    uint8_t distances[32];
    for (uint8_t& l : distances) l = 5;
    BuildHuffman(distances, 30, 0, DistanceBase, DistanceExtra, DistanceLookupBits, fixedDist_);
  }
  return InflateCodes(fixedLit_, fixedDist_, position);
}

bool TUnzipDecoder::InflateDynamic(int& position) {
  const int literals = static_cast<int>(ReadBits(5)) + 257;
  const int distances = static_cast<int>(ReadBits(5)) + 1;
  const int lengthCodes = static_cast<int>(ReadBits(4)) + 4;
  // The 5-bit fields could reach 288 and 32; these limits keep total within the 316 slots of
  // lengths.
  if (literals > 286 || distances > 30) return false;

  uint8_t codeLengths[19] = {};
  for (int i = 0; i < lengthCodes; ++i) codeLengths[CodeLengthOrder[i]] = static_cast<uint8_t>(ReadBits(3));
  THuffTable lengthTable;
  if (BuildHuffman(codeLengths, 19, 19, nullptr, nullptr, 7, lengthTable) != HuffComplete) return false;

  uint8_t lengths[286 + 30] = {};
  // Both sets of lengths form one sequence, so a repeat may run from the literal lengths into the
  // distance lengths.
  const int total = literals + distances;
  int i = 0;
  uint8_t previous = 0;
  while (i < total) {
    const uint32_t symbol = Decode(lengthTable).Value;
    if (symbol < 16) {
      lengths[i++] = previous = static_cast<uint8_t>(symbol);
      continue;
    }
    int repeat = 0;
    uint8_t value = 0;
    if (symbol == 16) {
      if (i == 0) return false;
      repeat = 3 + static_cast<int>(ReadBits(2));
      value = previous;
    } else if (symbol == 17) {
      repeat = 3 + static_cast<int>(ReadBits(3));
    } else {
      repeat = 11 + static_cast<int>(ReadBits(7));
    }
    if (i + repeat > total) return false;
    while (repeat-- > 0) lengths[i++] = value;
    // After a run of zeros, a following symbol 16 repeats zero, not the last nonzero length.
    previous = value;
  }
  // Without a code for 256 the block could never end.
  if (lengths[256] == 0) return false;

  THuffTable lit;
  THuffTable dist;
  if (BuildHuffman(lengths, literals, 257, LengthBase, LengthExtra, LiteralLookupBits, lit) != HuffComplete) return false;
  if (BuildHuffman(lengths + literals, distances, 0, DistanceBase, DistanceExtra, DistanceLookupBits, dist) != HuffComplete)
    return false;
  return InflateCodes(lit, dist, position);
}

}  // namespace kw::zip
