#pragma once
// The .DCT file's layout: a 50-byte signature, the rest of an 83-byte header, then the edges of the
// letter tree, one 32-bit little-endian word each, numbered from 1. An edge word holds the letter
// (bits 24..31), the last-sibling flag (23), the end-of-word flag (22) and the number of the first
// edge of its children (0..21, 0 = none).

#include <QByteArrayView>
#include <cstdint>
#include <string>

namespace kw::spell {

inline constexpr int kHeaderSize = 83;
inline constexpr int kSignatureSize = 50;
inline constexpr uint32_t kMaxEdges = 0x3FFFFF;  // the widest child number
inline constexpr uint32_t kLastSiblingBit = 1u << 23;
inline constexpr uint32_t kWordEndBit = 1u << 22;

// Most edges one suggestion walk of a file, or one prefix completion, reads. A file that passes the
// tree check can still share subtrees so that its paths number in the billions (two edges to one
// run on each of 50 levels); such a walk stops here with what it has found. The real dictionaries
// need a few thousand (the longest seen: 7,223 edges for a 23-letter French word).
inline constexpr int kMaxWalkEdges = 50000;

// The signature: 43 characters of text and 7 zero bytes; readers and the builder share it.
inline constexpr char kSignature[kSignatureSize] = "Kwoffice letter tree dictionary version 1\r\n";
static_assert(std::char_traits<char>::length(kSignature) == 43);
inline QByteArrayView Signature() { return QByteArrayView(kSignature, kSignatureSize); }

inline constexpr bool IsLastSibling(uint32_t edge) { return edge & kLastSiblingBit; }
inline constexpr bool IsWordEnd(uint32_t edge) { return edge & kWordEndBit; }
inline constexpr uint32_t ChildOf(uint32_t edge) { return edge & kMaxEdges; }
inline constexpr unsigned char LetterOf(uint32_t edge) { return static_cast<unsigned char>(edge >> 24); }

inline constexpr uint32_t MakeEdge(unsigned char letter, bool lastSibling, bool wordEnd, uint32_t child) {
  return uint32_t(letter) << 24 | (lastSibling ? kLastSiblingBit : 0) | (wordEnd ? kWordEndBit : 0) |
         (child & kMaxEdges);
}

}  // namespace kw::spell
