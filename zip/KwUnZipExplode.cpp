// Explode (method 6): Shannon-Fano coded literals (with three trees) or plain bytes (two trees),
// and matches in a 4K or 8K dictionary.
#include "zip/KwUnZipDecompress.h"

namespace kw::zip {

bool TUnzipDecoder::ReadImplodeTree(int count, int lookupBits, THuffTable& table) {
  uint8_t lengths[256] = {};
  // At the end of the data ReadByte gives -1, so the count becomes 0 and is refused. Whole bytes
  // are taken past the bit buffer, so the trees must be read before the first ReadBits.
  const int bytes = ReadByte() + 1;
  if (bytes <= 0) return false;
  int filled = 0;
  for (int i = 0; i < bytes; ++i) {
    const int b = ReadByte();
    if (b < 0) return false;
    // A byte of 0x35 gives length 6 to the next four codes.
    const int length = (b & 0x0F) + 1;
    const int repeat = (b >> 4) + 1;
    if (filled + repeat > count) return false;
    for (int k = 0; k < repeat; ++k) lengths[filled++] = static_cast<uint8_t>(length);
  }
  if (filled != count) return false;
  // With simpleCount equal to count, every code is a plain value and the null base and extra are
  // not touched.
  return BuildHuffman(lengths, count, count, nullptr, nullptr, lookupBits, table) == HuffComplete;
}

bool TUnzipDecoder::Explode() {
  const bool literalTree = bitFlag_ & 0x04;
  const int lowBits = (bitFlag_ & 0x02) ? 7 : 6;
  const int minimumMatch = literalTree ? 3 : 2;
  const int distanceLookup = compressedSize_ > 200000 ? 8 : 7;
  THuffTable literals;
  THuffTable lengths;
  THuffTable distances;
  if (literalTree && !ReadImplodeTree(256, 9, literals)) return false;
  if (!ReadImplodeTree(64, 7, lengths) || !ReadImplodeTree(64, distanceLookup, distances)) return false;
  int position = 0;
  try {
    int64_t left = uncompressed_;
    while (left > 0) {
      if (ReadBits(1) == 1) {
        const uint32_t c = literalTree ? Decode(literals, true).Value : ReadBits(8);
        PutWindow(static_cast<uint8_t>(c), position);
        --left;
        continue;
      }
      const uint32_t low = ReadBits(lowBits);
      const uint32_t high = Decode(distances, true).Value;
      // With 6 low bits, high 2 and low 5 give 2 * 64 + 5 + 1 = 134.
      const int distance = static_cast<int>((high << lowBits | low) + 1);
      uint32_t length = Decode(lengths, true).Value;
      if (length == 63) length += ReadBits(8);
      // The last match may run past the entry's size, so it is cut to what is left.
      const int count = static_cast<int>(std::min<int64_t>(length + minimumMatch, left));
      CopyMatch(distance, count, position);
      left -= count;
    }
  } catch (const TDataError&) {
    return false;
  }
  // PutWindow and CopyMatch empty only a full window; the last `position` bytes still have to go
  // out.
  FlushWindow(position);
  Flush();
  return true;
}

}  // namespace kw::zip
