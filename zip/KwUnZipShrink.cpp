// Unshrink (method 1): LZW with 9- to 13-bit codes, at most 8192 codes, first free code 257;
// code 256 announces a control code (1 widens the codes, 2 frees the leaf codes).
#include "zip/KwUnZipDecompress.h"

#include <cstring>

namespace kw::zip {

namespace {

constexpr int MaxCodes = 8192;
constexpr int FirstFree = 257;
constexpr int MaxCodeBits = 13;
constexpr int16_t FreeCode = -1;

}  // namespace

void TUnzipDecoder::PartialClear(int& freeCode) {
  // Codes that are the prefix of another code stay; the leaves become free.
  std::vector<bool> isPrefix(MaxCodes, false);
  for (int code = FirstFree; code < MaxCodes; ++code)
    if (prefix_[code] != FreeCode && prefix_[code] >= FirstFree) isPrefix[prefix_[code]] = true;
  for (int code = FirstFree; code < MaxCodes; ++code)
    if (!isPrefix[code]) prefix_[code] = FreeCode;
  freeCode = FirstFree;
  while (freeCode < MaxCodes && prefix_[freeCode] != FreeCode) ++freeCode;
}

bool TUnzipDecoder::Unshrink() {
  prefix_.assign(MaxCodes + 1, FreeCode);
  suffix_.assign(MaxCodes, 0);
  stack_.assign(MaxCodes, 0);
  for (int code = 0; code < 256; ++code) {
    prefix_[code] = 0;
    suffix_[code] = static_cast<uint8_t>(code);
  }
  int codeBits = 9;
  int freeCode = FirstFree;
  uint32_t code = 0;
  if (!ReadBitsOrEnd(codeBits, code)) return true;
  if (code > 255) return false;
  int previous = static_cast<int>(code);
  OutByte(static_cast<uint8_t>(code));

  while (ReadBitsOrEnd(codeBits, code)) {
    if (code == 256) {
      uint32_t control = 0;
      if (!ReadBitsOrEnd(codeBits, control)) break;
      if (control == 1) {
        if (++codeBits > MaxCodeBits) return false;
      } else if (control == 2) {
        PartialClear(freeCode);
      }
      continue;
    }
    // Build the string backwards on the stack. The one free code that may come is the code being
    // defined now (previous string + its own first byte); any other is damage.
    int top = MaxCodes;
    int walk = static_cast<int>(code);
    const bool defining = prefix_[walk] == FreeCode;
    if (defining) {
      if (walk != freeCode) return false;
      walk = previous;
      --top;  // the first byte goes here once it is known
    }
    while (walk >= FirstFree) {
      if (top == 0 || prefix_[walk] == FreeCode) return false;  // a chain that cycles or breaks
      stack_[--top] = suffix_[walk];
      walk = prefix_[walk];
    }
    if (top == 0) return false;
    stack_[--top] = static_cast<uint8_t>(walk);
    const uint8_t first = static_cast<uint8_t>(walk);
    if (defining) stack_[MaxCodes - 1] = first;

    const int length = MaxCodes - top;
    if (outCount_ + length < PieceSize) {
      std::memcpy(out_.get() + outCount_, stack_.data() + top, static_cast<size_t>(length));
      outCount_ += length;
    } else {
      for (int i = top; i < MaxCodes; ++i) OutByte(stack_[i]);
    }

    if (freeCode < MaxCodes) {
      prefix_[freeCode] = static_cast<int16_t>(previous);
      suffix_[freeCode] = first;
      while (++freeCode < MaxCodes && prefix_[freeCode] != FreeCode) {
      }
    }
    previous = static_cast<int>(code);
  }
  Flush();
  return true;
}

}  // namespace kw::zip
