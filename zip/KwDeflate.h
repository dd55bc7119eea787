#pragma once
// The deflate compressor of the zip writer: one file in, raw deflate (method 8) out, or the
// decision that the file is better stored (method 0). Hash-chain match finder with a fast
// strategy for levels 1-3 and lazy evaluation for 4-9; each block goes out stored, with the
// fixed codes or with dynamic codes, whichever is shortest.

#include "platform/core/Exception.h"
#include "zip/KwDeflateTrees.h"

#include <cstdint>

namespace kw::zip {

// A recorded match does not repeat the bytes at the current position: a compressor fault,
// never caused by input, but checked because a wrong match would corrupt the archive silently.
class EInvalidMatch : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// What a call decided for the entry.
struct TDeflateResult {
  int64_t CompressedSize = 0;  // bytes handed to WriteOutput
  uint16_t Method = 8;         // 0 when the whole file was stored unchanged
  uint16_t InternalAttr = 1;   // 1 text, 0 binary
  uint16_t LevelBits = 0;      // general purpose flag bits for the level: 4 (1, 2), 2 (8, 9) or 0
};

// The general purpose flag bits that tell the level: 4 for levels 1 and 2, 2 for 8 and 9.
uint16_t DeflateLevelBits(int packLevel);

// Compresses one file read through `streams` at `packLevel` (1 to 9; outside values are taken
// as the nearest). Exceptions of the streams pass through; the output is then unusable.
TDeflateResult Compress(int packLevel, TDeflateTables& tables, TDeflateBuffers& buffers,
                        TDeflateStreams& streams);

}  // namespace kw::zip
