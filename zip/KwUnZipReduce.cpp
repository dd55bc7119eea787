// Unreduce (methods 2 to 5): bytes coded by follower sets, then expanded by the marker byte 144
// (144 0 is a plain 144; 144 V starts a match whose length and distance V and the next bytes give).
#include "zip/KwUnZipDecompress.h"

namespace kw::zip {

namespace {

constexpr uint8_t Marker = 144;
constexpr int MaxFollowers = 32;

// Bits of an index into a follower set of n entries.
int IndexBits(int n) {
  int bits = 1;
  while ((1 << bits) < n) ++bits;
  return bits;
}

}  // namespace

// factor must be 1 to 4. It splits V: factor 2 leaves the low 6 bits for the length and the top 2
// for the distance. The loop ends when left, the output still owed, reaches zero.
bool TUnzipDecoder::Unreduce(int factor) {
  static constexpr uint8_t LengthMask[5] = {0, 127, 63, 31, 15};
  const uint8_t lengthMask = LengthMask[factor];
  const int distanceShift = 8 - factor;
  try {
    uint8_t followers[256][MaxFollowers];
    int followerCount[256];
    for (int value = 255; value >= 0; --value) {
      const int n = static_cast<int>(ReadBits(6));
      if (n > MaxFollowers) return false;
      followerCount[value] = n;
      for (int i = 0; i < n; ++i) followers[value][i] = static_cast<uint8_t>(ReadBits(8));
    }

    enum { Plain, AfterMarker, LengthByte, DistanceByte } state = Plain;
    int64_t left = uncompressed_;
    int position = 0;
    uint8_t last = 0;
    int length = 0;
    uint8_t v = 0;
    while (left > 0) {
      uint8_t c = 0;
      const int n = followerCount[last];
      // An empty set has no flag bit in the stream, so n must be tested first or every later read
      // would be one bit off.
      if (n == 0 || ReadBits(1) == 1)
        c = static_cast<uint8_t>(ReadBits(8));
      else {
        const uint32_t index = ReadBits(IndexBits(n));
        // With n = 5 the index takes 3 bits, so 5 to 7 can come but name no follower.
        if (index >= static_cast<uint32_t>(n)) return false;
        c = followers[last][index];
      }
      // The next set is chosen by the last decoded byte, marker and match bytes included, not by
      // the last byte written.
      last = c;
      switch (state) {
        case Plain:
          if (c == Marker) {
            state = AfterMarker;
            break;
          }
          PutWindow(c, position);
          --left;
          break;
        case AfterMarker:
          if (c == 0) {
            PutWindow(Marker, position);
            --left;
            state = Plain;
            break;
          }
          v = c;
          length = v & lengthMask;
          state = length == lengthMask ? LengthByte : DistanceByte;
          break;
        case LengthByte:
          length += c;
          state = DistanceByte;
          break;
        case DistanceByte: {
          // With factor 2, V = 69 and c = 10, the length is 5 and the distance (1 << 8) + 10 + 1 =
          // 267; 5 + 3 = 8 bytes are copied unless fewer are left.
          const int distance = ((v >> distanceShift) << 8) + c + 1;
          const int count = static_cast<int>(std::min<int64_t>(length + 3, left));
          CopyMatch(distance, count, position);
          left -= count;
          state = Plain;
          break;
        }
      }
    }
    FlushWindow(position);
  } catch (const TDataError&) {
    return false;
  }
  Flush();
  return true;
}

}  // namespace kw::zip
