#pragma once
// The decompressors of the zip reader: one entry's data from a piece source into an output sink,
// through the shared input, bit and output routines.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kw::zip {

// Where the compressed bytes come from: the archive, piece by piece (decrypted, across parts).
class TUnzipSource {
 public:
  virtual ~TUnzipSource() = default;
  // Fills `buffer` with the next piece of at most `length` bytes and returns its size; 0 when the
  // entry's data are used up. Raises the zip exceptions (premature end, cancel).
  virtual int ReadPiece(uint8_t* buffer, int length) = 0;
};

// Where the decompressed bytes go (file, CRC, progress).
class TUnzipSink {
 public:
  virtual ~TUnzipSink() = default;
  virtual void WriteOutput(const uint8_t* data, int length) = 0;
};

// One Huffman decoding table set: a root table of 2^lookup entries and sub-tables behind it.
struct THuffEntry {
  uint8_t Op;     // 16 literal, 15 end of block, 99 invalid, >16 link to (Op-16)-bit sub-table, else extra bits
  uint8_t Bits;   // bits this entry consumes
  uint32_t Value; // symbol value or base, or index of the sub-table
};

struct THuffTable {
  std::vector<THuffEntry> Entries;
  int LookupBits = 0;
};

enum THuffResult { HuffComplete = 0, HuffIncomplete = 1, HuffBadLengths = 2, HuffNoMemory = 3 };

// Builds a decoding table for `count` codes with the given bit lengths (0 = unused). Codes below
// `simpleCount` are plain values (op 16, or 15 for 256 when simpleCount is 257); the others take
// base[i - simpleCount] and extra[i - simpleCount] (extra 99 marks a code that must not occur).
// Codes are read least significant bit first. A table with no codes, or with a single code of
// one bit, counts as complete (its unused entries are invalid).
THuffResult BuildHuffman(const uint8_t* lengths, int count, int simpleCount, const uint16_t* base,
                         const uint8_t* extra, int lookupBits, THuffTable& table);

class TUnzipDecoder {
 public:
  static constexpr int WindowBytes = 32780;
  static constexpr int BufferBytes = 16001;
  static constexpr int PieceSize = 16000;
  static constexpr int SlideSize = 32768;

  TUnzipDecoder();

  // Resets the per-entry state. `compressed` excludes the encryption header.
  void Reset(TUnzipSource& source, TUnzipSink& sink, int64_t compressed, int64_t uncompressed, uint16_t bitFlag);

  // Runs the method's decompressor. Returns true when it ended normally (output flushed), false
  // when the data were bad (what was flushed before stays). Raises the source's and sink's
  // exceptions and EBiggerThanUncompressed.
  bool Run(int method);
  static bool Supports(int method);

  bool Unstore();
  bool Inflate();
  bool Unshrink();
  // Factor 1 to 4 (methods 2 to 5).
  bool Unreduce(int factor);
  bool Explode();

  int64_t BytesWritten() const { return bytesWritten_; }

 private:
  // Bad data inside a method: ends it without flushing.
  struct TDataError {};

  int ReadByte() {
    if (--compressedLeft_ < 0) {
      compressedLeft_ = -1;
      return -1;
    }
    if (inCount_ == 0 && !Refill()) return -1;
    --inCount_;
    return *inPtr_++;
  }
  bool Refill();
  // Whole bytes into the bit buffer until `n` bits are held; past the end of the data zero bytes
  // come in, and too many of them are bad data.
  void NeedBits(int n) {
    while (bitCount_ < n) {
      int c = ReadByte();
      if (c < 0) {
        endOfInput_ = true;
        if (++phantomBytes_ > 4) throw TDataError();
        c = 0;
      }
      bitBuf_ |= uint64_t(c) << bitCount_;
      bitCount_ += 8;
    }
  }
  void DumpBits(int n) {
    bitBuf_ >>= n;
    bitCount_ -= n;
  }
  uint32_t ReadBits(int n) {
    NeedBits(n);
    const uint32_t v = static_cast<uint32_t>(bitBuf_ & ((uint64_t(1) << n) - 1));
    DumpBits(n);
    return v;
  }
  // Like ReadBits, but reports the end of the data instead of feeding zeros.
  bool ReadBitsOrEnd(int n, uint32_t& value);
  void OutByte(uint8_t b) {
    out_[outCount_++] = b;
    if (outCount_ >= PieceSize) Flush();
  }
  void FlushWindow(int n);
  void Flush();
  // Decodes one symbol with a table; bad codes are TDataError. Explode's codes come complemented.
  const THuffEntry& Decode(const THuffTable& table, bool inverted = false);
  // The window byte at `distance` back from `position`; zero before the start of the data.
  void CopyMatch(int distance, int length, int& position);
  void PutWindow(uint8_t b, int& position) {
    window_[position++] = b;
    if (position == SlideSize) {
      FlushWindow(position);
      position = 0;
      windowWrapped_ = true;
    }
  }

  bool InflateStored(int& position);
  bool InflateCodes(const THuffTable& lit, const THuffTable& dist, int& position);
  bool InflateFixed(int& position);
  bool InflateDynamic(int& position);
  // Explode's tree in its compressed form: false when the lengths do not cover exactly `count` codes.
  bool ReadImplodeTree(int count, int lookupBits, THuffTable& table);
  void PartialClear(int& freeCode);

  std::unique_ptr<uint8_t[]> window_;
  std::unique_ptr<uint8_t[]> in_;
  std::unique_ptr<uint8_t[]> out_;

  TUnzipSource* source_ = nullptr;
  TUnzipSink* sink_ = nullptr;
  const uint8_t* inPtr_ = nullptr;
  int inCount_ = 0;
  int64_t compressedLeft_ = 0;
  int64_t compressedSize_ = 0;
  int64_t uncompressed_ = 0;
  uint16_t bitFlag_ = 0;
  uint64_t bitBuf_ = 0;
  int bitCount_ = 0;
  int phantomBytes_ = 0;
  bool endOfInput_ = false;
  int outCount_ = 0;
  int64_t bytesWritten_ = 0;
  bool windowWrapped_ = false;
  std::vector<int16_t> prefix_;   // unshrink: prefix of each code, -1 when free
  std::vector<uint8_t> suffix_;   // unshrink: last byte of each code's string
  std::vector<uint8_t> stack_;    // unshrink: a string being reversed
  THuffTable fixedLit_;
  THuffTable fixedDist_;
};

}  // namespace kw::zip
