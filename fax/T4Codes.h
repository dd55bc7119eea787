#pragma once
// The Modified Huffman code tables of T.4 (terminating, makeup and extended makeup codes) held
// in line order: the first bit sent is bit 0 of `bits`. Built at compile time, read-only after.

#include <array>
#include <cstdint>

namespace kw::fax {

struct TCode {
  uint16_t bits;   // first transmitted bit in bit 0
  uint8_t length;  // number of bits
};

enum class TRunColor { White = 0, Black = 1 };

constexpr int kMaxRunCode = 2560;  // the longest makeup code
constexpr int kMakeupCodes = 40;   // 64..1728 and the shared 1792..2560

extern const std::array<std::array<TCode, 64>, 2> kTerminatingCodes;
extern const std::array<std::array<TCode, kMakeupCodes>, 2> kMakeupCodeTable;

// Terminating code for a run of 0..63 pixels.
inline const TCode& TerminatingCode(TRunColor color, int run) {
  return kTerminatingCodes[static_cast<int>(color)][run];
}
// Makeup code for run (index + 1) * 64, index 0..39.
inline const TCode& MakeupCode(TRunColor color, int index) {
  return kMakeupCodeTable[static_cast<int>(color)][index];
}

// EOL: eleven 0 bits and a 1; with four fill bits in front it is the 16-bit code 0x8000.
constexpr TCode kEol{0x800, 12};
constexpr TCode kFillEol{0x8000, 16};

}  // namespace kw::fax
