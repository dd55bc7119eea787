/*
 * Decodes one zip entry at a time: compressed bytes are pulled from the source in pieces, and
 * output gathers in a buffer that Flush hands to the sink. BuildHuffman turns code lengths into a
 * table that Decode walks in one or two steps. CopyMatch repeats earlier bytes within a circular
 * window, which FlushWindow empties into the output buffer. Reset has to come before each Run,
 * since it sets the source and sink and clears what the last entry left behind.
 */
#include "zip/KwUnZipDecompress.h"

#include "zip/kzZipObj.h"

#include <algorithm>
#include <cstring>

namespace kw::zip {

THuffResult BuildHuffman(const uint8_t* lengths, int count, int simpleCount, const uint16_t* base,
                         const uint8_t* extra, int lookupBits, THuffTable& table) {
  constexpr int MaxBits = 16;
  int lengthCount[MaxBits + 1] = {};
  int codes = 0;
  int maxLength = 0;
  for (int i = 0; i < count; ++i) {
    if (lengths[i] > MaxBits) return HuffBadLengths;
    if (lengths[i] == 0) continue;
    ++lengthCount[lengths[i]];
    ++codes;
    maxLength = std::max<int>(maxLength, lengths[i]);
  }
  // `left` counts the codes still free at each length. Lengths 1, 2, 2 bring it to 1, then 0:
  // complete. Lengths 1, 1, 1 bring it to -1, more codes than the bits can tell apart.
  int left = 1;
  for (int len = 1; len <= MaxBits; ++len) {
    left = left * 2 - lengthCount[len];
    if (left < 0) return HuffBadLengths;
  }
  THuffResult result = left > 0 ? HuffIncomplete : HuffComplete;
  if (codes == 0 || (codes == 1 && maxLength == 1)) result = HuffComplete;

  // First canonical code of each length.
  int nextCode[MaxBits + 1] = {};
  for (int len = 1, code = 0; len <= MaxBits; ++len) {
    // Lengths 1, 2, 2 give the first codes 0 and (0 + 1) << 1 = 2, so the three codes are 0, 10
    // and 11.
    code = (code + (len > 1 ? lengthCount[len - 1] : 0)) << 1;
    nextCode[len] = code;
  }

  const int rootBits = lookupBits;
  const int rootSize = 1 << rootBits;
  table.LookupBits = rootBits;
  table.Entries.assign(static_cast<size_t>(rootSize), THuffEntry{99, static_cast<uint8_t>(rootBits), 0});

  // Reversed codes, and the widest sub-table each root slot needs.
  std::vector<uint32_t> reversed(static_cast<size_t>(count), 0);
  std::vector<int> subBits(static_cast<size_t>(rootSize), 0);
  for (int i = 0; i < count; ++i) {
    const int len = lengths[i];
    if (len == 0) continue;
    const uint32_t code = static_cast<uint32_t>(nextCode[len]++);
    uint32_t rev = 0;
    // A code's first bit arrives lowest in the bit buffer, so the code is mirrored to serve as an
    // index: 10 becomes 01.
    for (int b = 0; b < len; ++b) rev |= ((code >> b) & 1u) << (len - 1 - b);
    reversed[static_cast<size_t>(i)] = rev;
    if (len > rootBits) {
      int& bits = subBits[rev & static_cast<uint32_t>(rootSize - 1)];
      bits = std::max(bits, len - rootBits);
    }
  }
  for (int slot = 0; slot < rootSize; ++slot) {
    if (subBits[static_cast<size_t>(slot)] == 0) continue;
    const int bits = subBits[static_cast<size_t>(slot)];
    // The link holds an index, not a pointer, because the resize below may move the entries.
    const auto offset = static_cast<uint32_t>(table.Entries.size());
    table.Entries[static_cast<size_t>(slot)] = THuffEntry{static_cast<uint8_t>(16 + bits), static_cast<uint8_t>(rootBits), offset};
    table.Entries.resize(table.Entries.size() + (size_t(1) << bits), THuffEntry{99, 0, 0});
  }

  for (int i = 0; i < count; ++i) {
    const int len = lengths[i];
    if (len == 0) continue;
    THuffEntry entry{};
    if (i < simpleCount) {
      entry.Op = (i == 256 && simpleCount == 257) ? 15 : 16;
      entry.Value = static_cast<uint32_t>(i);
    } else {
      entry.Op = extra[i - simpleCount];
      entry.Value = base[i - simpleCount];
    }
    const uint32_t rev = reversed[static_cast<size_t>(i)];
    if (len <= rootBits) {
      entry.Bits = static_cast<uint8_t>(len);
      // The bits above a short code belong to what follows it, so each slot ending in the code
      // gets the entry: length 2 with reversed code 1 fills 1, 5, 9 and so on.
      for (uint32_t slot = rev; slot < static_cast<uint32_t>(rootSize); slot += 1u << len)
        table.Entries[slot] = entry;
      continue;
    }
    const THuffEntry& link = table.Entries[rev & static_cast<uint32_t>(rootSize - 1)];
    const int bits = link.Op - 16;
    entry.Bits = static_cast<uint8_t>(len - rootBits);
    for (uint32_t slot = rev >> rootBits; slot < (1u << bits); slot += 1u << (len - rootBits))
      table.Entries[link.Value + slot] = entry;
  }
  return result;
}

TUnzipDecoder::TUnzipDecoder()
    : window_(new uint8_t[WindowBytes]), in_(new uint8_t[BufferBytes]), out_(new uint8_t[BufferBytes]) {}

void TUnzipDecoder::Reset(TUnzipSource& source, TUnzipSink& sink, int64_t compressed, int64_t uncompressed,
                          uint16_t bitFlag) {
  source_ = &source;
  sink_ = &sink;
  inPtr_ = in_.get();
  inCount_ = 0;
  compressedLeft_ = compressed;
  compressedSize_ = compressed;
  uncompressed_ = uncompressed;
  bitFlag_ = bitFlag;
  bitBuf_ = 0;
  bitCount_ = 0;
  phantomBytes_ = 0;
  endOfInput_ = false;
  outCount_ = 0;
  bytesWritten_ = 0;
  windowWrapped_ = false;
  // A match may reach back before the entry's first byte and must find zeros there, not the
  // previous entry's output.
  std::memset(window_.get(), 0, WindowBytes);
}

bool TUnzipDecoder::Supports(int method) { return (method >= 0 && method <= 6) || method == 8; }

bool TUnzipDecoder::Run(int method) {
  switch (method) {
    case 0: return Unstore();
    case 1: return Unshrink();
    case 2:
    case 3:
    case 4:
    case 5: return Unreduce(method - 1);
    case 6: return Explode();
    case 8: return Inflate();
    default: return false;
  }
}

bool TUnzipDecoder::Refill() {
  const int n = source_->ReadPiece(in_.get(), PieceSize);
  inPtr_ = in_.get();
  inCount_ = n;
  return n > 0;
}

bool TUnzipDecoder::ReadBitsOrEnd(int n, uint32_t& value) {
  while (bitCount_ < n) {
    const int c = ReadByte();
    if (c < 0) {
      endOfInput_ = true;
      return false;
    }
    bitBuf_ |= uint64_t(c) << bitCount_;
    bitCount_ += 8;
  }
  value = static_cast<uint32_t>(bitBuf_ & ((uint64_t(1) << n) - 1));
  DumpBits(n);
  return true;
}

void TUnzipDecoder::Flush() {
  if (outCount_ == 0) return;
  // Checked before the write, so the sink gets no byte past the stated size: with 20000 expected
  // and 16000 written, a buffer of 5000 is refused whole.
  if (bytesWritten_ + outCount_ > uncompressed_)
    throw EBiggerThanUncompressed(QStringLiteral("File is larger than uncompressed size!"));
  sink_->WriteOutput(out_.get(), outCount_);
  bytesWritten_ += outCount_;
  outCount_ = 0;
}

void TUnzipDecoder::FlushWindow(int n) {
  int done = 0;
  while (done < n) {
    // From an empty buffer, a full window goes out as 16000 and 16000, with 768 left waiting for a
    // later Flush.
    const int k = std::min(n - done, PieceSize - outCount_);
    std::memcpy(out_.get() + outCount_, window_.get() + done, static_cast<size_t>(k));
    outCount_ += k;
    done += k;
    if (outCount_ >= PieceSize) Flush();
  }
}

const THuffEntry& TUnzipDecoder::Decode(const THuffTable& table, bool inverted) {
  const uint64_t flip = inverted ? ~uint64_t(0) : 0;
  // The full root width is asked for even when the code is shorter, so the last codes may draw on
  // the zero bytes that NeedBits supplies past the end.
  NeedBits(table.LookupBits);
  const THuffEntry* e = &table.Entries[(bitBuf_ ^ flip) & ((1u << table.LookupBits) - 1)];
  // 99 is above 16 too; without the second test it would pass for a link to an 83-bit sub-table.
  if (e->Op > 16 && e->Op != 99) {
    DumpBits(table.LookupBits);
    const int bits = e->Op - 16;
    NeedBits(bits);
    e = &table.Entries[e->Value + ((bitBuf_ ^ flip) & ((1u << bits) - 1))];
  }
  if (e->Op == 99) throw TDataError();
  DumpBits(e->Bits);
  return *e;
}

void TUnzipDecoder::CopyMatch(int distance, int length, int& position) {
  int from = (position - distance) & (SlideSize - 1);
  uint8_t* w = window_.get();
  while (length > 0) {
    const int n = std::min(length, SlideSize - std::max(from, position));
    if (from >= position + n || from + n <= position) {
      std::memcpy(w + position, w + from, static_cast<size_t>(n));
    } else {
      // The ranges overlap, so bytes are copied upwards one by one: distance 1 repeats the last
      // byte, reading what this loop has just written.
      for (int i = 0; i < n; ++i) w[position + i] = w[from + i];
    }
    from += n;
    position += n;
    length -= n;
    if (position == SlideSize) {
      FlushWindow(position);
      position = 0;
      windowWrapped_ = true;
    }
    if (from == SlideSize) from = 0;
  }
}

bool TUnzipDecoder::Unstore() {
  while (true) {
    // Stored data goes straight into the output buffer, bypassing ReadByte and the window.
    const int n = source_->ReadPiece(out_.get(), PieceSize);
    if (n == 0) return true;
    outCount_ = n;
    Flush();
  }
}

}  // namespace kw::zip
