// The deflate compressor: every output inflates back through zlib, Info-ZIP unzip and 7z.

#include "tests/support/TestSupport.h"
#include "zip/KwDeflate.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kw::zip {
namespace {

using kw::test::HaveProgram;
using kw::test::RandomBytes;
using kw::test::ReadFile;
using kw::test::RunProgram;

// Reads from memory in pieces of at most `maxRead` bytes; collects the output.
class TMemoryStreams : public TDeflateStreams {
 public:
  // The default limit of 1 << 30 is above the size of any input used here, so without a second
  // argument a read is bounded only by the buffer offered and the bytes left.
  explicit TMemoryStreams(const QByteArray& input, int maxRead = 1 << 30)
      : input_(input), maxRead_(maxRead) {}

  int ReadInput(uint8_t* buffer, int count) override {
    // The smallest of the three limits wins. Once all input is consumed the last one is 0, and
    // that zero-length read is how the compressor learns of the end.
    int n = std::min({count, maxRead_, int(input_.size() - pos_)});
    std::memcpy(buffer, input_.constData() + pos_, size_t(n));
    pos_ += n;
    return n;
  }
  void WriteOutput(const uint8_t* buffer, int count) override {
    // No single write may exceed 64 KiB. The check records a failure without throwing, so the
    // bytes are still collected and the later comparisons run too.
    EXPECT_LE(count, 65536);
    output.append(reinterpret_cast<const char*>(buffer), count);
  }

  QByteArray output;

 private:
  QByteArray input_;
  int maxRead_;
  int pos_ = 0;
};

struct TCompressed {
  TDeflateResult Result;
  QByteArray Data;
};

// One set of tables serves all calls, while the buffers and streams are new each time, so nothing
// held in those carries over from one input to the next.
TCompressed Deflate(const QByteArray& input, int level, int maxRead = 1 << 30) {
  static TDeflateTables tables;
  TDeflateBuffers buffers;
  TMemoryStreams streams(input, maxRead);
  TDeflateResult result = Compress(level, tables, buffers, streams);
  return {result, streams.output};
}

// Raw inflate through zlib; fails the test on a bad stream or trailing bytes.
QByteArray InflateRaw(const QByteArray& data, qsizetype expectedSize) {
  z_stream z{};
  // Negative window bits tell zlib to expect raw deflate data with no zlib header or checksum; 15
  // stands for the full 32 KiB window.
  if (inflateInit2(&z, -15) != Z_OK) {
    ADD_FAILURE() << "inflateInit2";
    return {};
  }
  // The spare byte exposes a stream that yields too much: one byte extra survives the truncation
  // and spoils the caller's comparison, and more than that keeps inflate from reaching the end. It
  // also gives an empty file a non-empty output buffer.
  QByteArray out(expectedSize + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  // All input and all output space are present, so a single call must reach the final block.
  // Z_STREAM_END is the only result that proves it did.
  int rc = inflate(&z, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END) << (z.msg ? z.msg : "");
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the last block";
  out.truncate(qsizetype(z.total_out));
  inflateEnd(&z);
  return out;
}

// Words in random order: text that compresses like prose.
QByteArray PseudoText(int size, quint32 seed) {
  static const char* words[] = {"the ", "archive ", "window ", "letter ", "deflate ", "of ",
                                "a ", "zip ", "file\r\n", "and ", "compressed ", "Kwoffice "};
  // The same seed gives the same text on every run, so sizes and block types asserted on it are
  // repeatable.
  QRandomGenerator random(seed);
  QByteArray text;
  while (text.size() < size) text += words[random.bounded(int(std::size(words)))];
  text.truncate(size);
  return text;
}

struct TNamedInput {
  QString Name;
  QByteArray Data;
};

// The list is built on the first call and shared afterwards. Its order matters at the end:
// ShortReadsStillGiveAValidStream takes the last element, so an input appended here becomes the
// one that test uses.
const std::vector<TNamedInput>& EdgeInputs() {
  static const std::vector<TNamedInput> inputs = [] {
    std::vector<TNamedInput> v;
    v.push_back({"empty", {}});
    v.push_back({"one-byte", "x"});
    v.push_back({"two-bytes", "xy"});
    // 258 is the longest match deflate can express, so these runs lie at that length, just past
    // it, and at twice it.
    v.push_back({"run-258", QByteArray(258, 'a')});
    v.push_back({"run-259", QByteArray(259, 'a')});
    v.push_back({"run-516-after-literal", "b" + QByteArray(516, 'a')});
    v.push_back({"ten-distinct", "0123456789"});
    // The distance between the two copies of r is its own 300 bytes plus the filler: 300 + 32206 =
    // 32506, 300 + 32207 = 32507 and 300 + 32468 = 32768. The fillers have seeds of their own, so
    // r is the only long repeat.
    QByteArray r = RandomBytes(300, 7);
    // A repeat exactly at the farthest allowed distance, one just beyond, and one a window away.
    v.push_back({"far-match-32506", r + RandomBytes(32206, 8) + r + RandomBytes(500, 9)});
    v.push_back({"far-match-32507", r + RandomBytes(32207, 10) + r + RandomBytes(500, 11)});
    v.push_back({"far-match-32768", r + RandomBytes(32468, 12) + r});
    v.push_back({"incompressible-100k", RandomBytes(100000, 13)});
    v.push_back({"zeros-100k", QByteArray(100000, '\0')});
    v.push_back({"text-300k", PseudoText(300000, 14)});
    QByteArray mixed;
    // Text and noise alternate, 6 * (20000 + 15000) = 210000 bytes, so the best coding changes
    // several times within one stream.
    for (int i = 0; i < 6; ++i) mixed += PseudoText(20000, 20 + i) + RandomBytes(15000, 30 + i);
    v.push_back({"mixed-210k", mixed});
    // These last four inputs are read from the machine that runs the test, so they are only
    // checked by round trips and never against fixed sizes or symbols.
    v.push_back({"licence", ReadFile("/usr/share/common-licenses/GPL-3")});
    v.push_back({"words-200k", ReadFile("/usr/share/dict/words").left(200000)});
    v.push_back({"header", ReadFile("/usr/include/stdlib.h")});
    QByteArray program = ReadFile("/usr/bin/cmake");
    v.push_back({"executable-200k", program.left(200000)});
    return v;
  }();
  return inputs;
}

class DeflateLevel : public ::testing::TestWithParam<int> {};

TEST_P(DeflateLevel, EveryInputInflatesByteExactThroughZlib) {
  int level = GetParam();
  for (const TNamedInput& input : EdgeInputs()) {
    SCOPED_TRACE(input.Name.toStdString());
    TCompressed c = Deflate(input.Data, level);
    EXPECT_EQ(c.Result.CompressedSize, c.Data.size());
    // The level bits are expected even when the file ends up stored.
    EXPECT_EQ(c.Result.LevelBits, DeflateLevelBits(level));
    // Method 0 means the whole file is kept without any deflate framing, so there is nothing to
    // inflate and the bytes are compared directly.
    if (c.Result.Method == 0) {
      EXPECT_TRUE(c.Data == input.Data) << "a stored file is its bytes unchanged";
      continue;
    }
    EXPECT_EQ(c.Result.Method, 8);
    EXPECT_TRUE(InflateRaw(c.Data, input.Data.size()) == input.Data);
  }
}

TEST_P(DeflateLevel, ShortReadsStillGiveAValidStream) {
  const QByteArray& input = EdgeInputs().back().Data;
  for (int maxRead : {1, 100, 4000}) {
    // One byte per read makes a call for every input byte, hence the shorter 3000-byte input
    // there. The result goes straight to InflateRaw, so the input has to be one that really
    // compresses: a stored result would be plain bytes, not a stream.
    TCompressed c = Deflate(input.left(maxRead == 1 ? 3000 : 80000), GetParam(), maxRead);
    // 80000 only sizes the output buffer; for the 3000-byte case it is simply larger than needed.
    EXPECT_TRUE(InflateRaw(c.Data, 80000) == input.left(maxRead == 1 ? 3000 : 80000)) << maxRead;
  }
}

// The upper bound of Range is exclusive, so this runs levels 1 to 9.
INSTANTIATE_TEST_SUITE_P(Levels, DeflateLevel, ::testing::Range(1, 10));

TEST(Deflate, EmptyFileIsStoredAsTextWithNoBytes) {
  TCompressed c = Deflate({}, 6);
  EXPECT_EQ(c.Result.Method, 0);
  EXPECT_EQ(c.Result.CompressedSize, 0);
  // Bit 0 of the internal attributes marks a text file. With no bytes to say otherwise, an empty
  // file counts as text.
  EXPECT_EQ(c.Result.InternalAttr, 1);
}

TEST(Deflate, SmallFileWithoutRepeatsIsStoredWhole) {
  // Ten different digits offer no match, and any block header would only add bytes, so even level
  // 9 keeps them as they are.
  TCompressed c = Deflate("0123456789", 9);
  EXPECT_EQ(c.Result.Method, 0);
  EXPECT_EQ(c.Data, QByteArray("0123456789"));
}

TEST(Deflate, IncompressibleFileOfSeveralBlocksUsesStoredBlocks) {
  QByteArray input = RandomBytes(100000, 40);
  TCompressed c = Deflate(input, 6);
  // Unlike the ten digits above, this file stays method 8 although it does not shrink: the stored
  // blocks lie inside a deflate stream.
  EXPECT_EQ(c.Result.Method, 8);
  EXPECT_EQ(c.Result.InternalAttr, 0);
  // Stored blocks cost 5 bytes each over the data.
  EXPECT_LE(c.Data.size(), input.size() + 50);
  EXPECT_TRUE(InflateRaw(c.Data, input.size()) == input);
}

TEST(Deflate, ZerosSlideTheWindowAndShrinkToLongMatches) {
  QByteArray input(100000, '\0');
  for (int level : {1, 4, 9}) {
    TCompressed c = Deflate(input, level);
    EXPECT_EQ(c.Result.Method, 8);
    EXPECT_LT(c.Data.size(), 460) << level;  // 388 matches of 258 bytes and some
    // Zero bytes count as binary, so the text bit stays clear.
    EXPECT_EQ(c.Result.InternalAttr, 0);
  }
}

TEST(Deflate, LevelBitsOfTheFlag) {
  // Indexed by level; entry 0 is a filler, as the loop starts at 1. In the zip flag word 4 means
  // fast, 2 means maximum and 0 means normal compression.
  const uint16_t expected[10] = {0, 4, 4, 0, 0, 0, 0, 0, 2, 2};
  for (int level = 1; level <= 9; ++level) {
    EXPECT_EQ(DeflateLevelBits(level), expected[level]) << level;
    EXPECT_EQ(Deflate("abcabcabcabc", level).Result.LevelBits, expected[level]) << level;
  }
}

TEST(Deflate, TextAndBinaryAreToldApartByTheFirstBlock) {
  EXPECT_EQ(Deflate(PseudoText(5000, 3), 6).Result.InternalAttr, 1);
  QByteArray binary = PseudoText(5000, 3);
  // Every third byte becomes a value from 0x80 to 0xE3, which puts about 1667 high bytes among the
  // 5000.
  for (int i = 0; i < binary.size(); i += 3) binary[i] = char(0x80 + i % 100);
  EXPECT_EQ(Deflate(binary, 6).Result.InternalAttr, 0);
  // Text after 40000 binary bytes: only the first block decides.
  EXPECT_EQ(Deflate(RandomBytes(40000, 5) + PseudoText(100000, 6), 6).Result.InternalAttr, 0);
}

// ---- what the coded stream holds: block types and matches, read back with a small decoder

struct TStreamSymbols {
  // Types as in the stream: 0 stored, 1 fixed codes, 2 codes of its own. Stored blocks add nothing
  // to BlockEntries, so the two vectors can differ in length.
  std::vector<int> BlockTypes;
  std::vector<int> BlockEntries;  // literals and matches of each coded block
  int Matches = 0;
  int FarMatches = 0;  // distance above 4096
  int MaxDistance = 0;
};

// Takes bits from the lowest of each byte upward, as deflate packs them. It holds a reference, so
// the data must outlive the reader.
class TBitReader {
 public:
  explicit TBitReader(const QByteArray& data) : data_(data) {}
  // The first bit read becomes the lowest of the value. From the byte 0x05, Bits(1) gives 1 and
  // then Bits(2) gives 2: a last block with codes of its own. A count of 0 reads nothing and
  // returns 0, which codes without extra bits rely on.
  int Bits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (pos_ >= data_.size() * 8) throw std::runtime_error("stream ends early");
      value |= ((uint8_t(data_[pos_ >> 3]) >> (pos_ & 7)) & 1) << i;
      ++pos_;
    }
    return value;
  }
  // Rounds up to a byte boundary: position 3 becomes 8, while 8 stays 8.
  void Align() { pos_ = (pos_ + 7) & ~qsizetype(7); }
  void Skip(qsizetype bytes) { pos_ += bytes * 8; }

 private:
  const QByteArray& data_;
  qsizetype pos_ = 0;
};

// A canonical code from its lengths; symbols are read bit by bit, first bit the code's highest.
class THuffman {
 public:
  // Sorts the symbols by code length, then by value, which is the order canonical codes are handed
  // out in. Lengths {2, 1, 3, 3} give symbols_ = {1, 0, 2, 3}, standing for the codes 0, 10, 110
  // and 111. No length may exceed 15.
  explicit THuffman(const std::vector<int>& lengths) {
    for (int len : lengths) count_[len]++;
    count_[0] = 0;
    int offsets[16] = {};
    for (int len = 1; len < 15; ++len) offsets[len + 1] = offsets[len] + count_[len];
    symbols_.resize(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] != 0) symbols_[size_t(offsets[lengths[s]]++)] = int(s);
  }
  // At each length, first is the lowest code of that length and index the place of its symbol.
  // With the lengths {2, 1, 3, 3} and the bits 1, 1, 0, the code is 1, then 3, then 6; at length 3
  // first is 6 and index 2, so 6 - 2 < 6 holds and symbols_[2], symbol 2, is returned.
  int Decode(TBitReader& in) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= 15; ++len) {
      code |= in.Bits(1);
      if (code - count_[len] < first) return symbols_[size_t(index + code - first)];
      index += count_[len];
      first = (first + count_[len]) << 1;
      code <<= 1;
    }
    // No code matched within 15 bits, so the stream or its code lengths are not valid.
    throw std::runtime_error("bad code");
  }

 private:
  int count_[16] = {};
  std::vector<int> symbols_;
};

// Walks a whole raw deflate stream and counts what it holds without rebuilding the data. It
// expects a valid stream, so callers must not pass the output of a file kept with method 0.
TStreamSymbols ReadSymbols(const QByteArray& data) {
  static const int lengthBase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const int distBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  TStreamSymbols result;
  TBitReader in(data);
  for (bool last = false; !last;) {
    last = in.Bits(1);
    const int type = in.Bits(2);
    result.BlockTypes.push_back(type);
    if (type == 0) {
      // A stored block starts on a byte boundary with its length and the complement of that
      // length. The complement is read only to get past it.
      in.Align();
      const int length = in.Bits(16);
      in.Bits(16);
      in.Skip(length);
      continue;
    }
    // These are the sizes of the fixed codes, with all 30 distance codes 5 bits long. A block with
    // codes of its own replaces both vectors.
    std::vector<int> lit(288, 0), dist(30, 5);
    if (type == 1) {
      for (int i = 0; i < 288; ++i) lit[size_t(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    } else {
      // The three counts lie in the stream in this order, and declarators of one declaration are
      // evaluated left to right, so they must not be rearranged.
      const int nlen = in.Bits(5) + 257, ndist = in.Bits(5) + 1, ncode = in.Bits(4) + 4;
      std::vector<int> codeLengths(19, 0);
      for (int i = 0; i < ncode; ++i) codeLengths[size_t(order[i])] = in.Bits(3);
      const THuffman lengthCode(codeLengths);
      std::vector<int> lengths;
      // Literal and distance lengths form one sequence, and a repeat may run across the border
      // between them. So they are read together and split only afterwards.
      while (int(lengths.size()) < nlen + ndist) {
        const int sym = lengthCode.Decode(in);
        if (sym < 16) {
          lengths.push_back(sym);
        } else {
          // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 write 3 to 10 and 11 to
          // 138 zeros.
          const int repeat = sym == 16 ? 3 + in.Bits(2) : sym == 17 ? 3 + in.Bits(3) : 11 + in.Bits(7);
          const int value = sym == 16 ? lengths.back() : 0;
          lengths.insert(lengths.end(), size_t(repeat), value);
        }
      }
      lit.assign(lengths.begin(), lengths.begin() + nlen);
      dist.assign(lengths.begin() + nlen, lengths.end());
    }
    const THuffman litCode(lit), distCode(dist);
    result.BlockEntries.push_back(0);
    // Symbol 256 ends the block and is not counted as an entry.
    for (int sym; (sym = litCode.Decode(in)) != 256;) {
      result.BlockEntries.back()++;
      if (sym < 256) continue;
      // The exact match length is not needed, but its extra bits must be consumed or the distance
      // code after them would be read from the wrong place.
      in.Bits(lengthExtra[sym - 257]);
      const int d = distCode.Decode(in);
      // From code 4 on, the number of extra bits grows by one every two codes. Distance 32506 is
      // code 29: base 24577 plus 7929 in 13 extra bits.
      const int distance = distBase[d] + in.Bits(d < 4 ? 0 : d / 2 - 1);
      result.Matches++;
      if (distance > 4096) result.FarMatches++;
      result.MaxDistance = std::max(result.MaxDistance, distance);
    }
  }
  return result;
}

// Bytes in which no 3 bytes repeat.
QByteArray NoRepeats(int pairs) {
  // Each pair is a byte from 0x80 up followed by one below 0x80, so 300 gives 0x82 0x2C. Any three
  // bytes contain a whole pair at a recognizable place, and pairs stay distinct up to 16384 of
  // them.
  QByteArray data;
  for (int i = 0; i < pairs; ++i) data += char(0x80 + (i >> 7)) + QByteArray(1, char(i & 0x7F));
  return data;
}

TEST(DeflateSymbols, FarThreeByteRepeatIsAMatchOnlyForTheFastLevels) {
  // Position 0 means "no earlier string" in the hash chains, so the first XYZ starts at 1.
  const QByteArray input = "-XYZ" + NoRepeats(3000) + "XYZ" + QByteArray(3000, '\0');
  // The second XYZ starts 3 + 6000 = 6003 bytes after the first, beyond 4096, and the bytes around
  // the two differ, so the match is exactly three long. The zeros make the file shrink enough to
  // be deflated; their own matches are near ones and do not count as far.
  for (int level = 1; level <= 9; ++level) {
    TCompressed c = Deflate(input, level);
    ASSERT_EQ(c.Result.Method, 8);
    EXPECT_EQ(ReadSymbols(c.Data).FarMatches, level <= 3 ? 1 : 0) << level;
  }
}

TEST(DeflateSymbols, NoMatchReachesBackFurtherThan32506) {
  for (const TNamedInput& input : EdgeInputs()) {
    if (!input.Name.startsWith("far-") && !input.Name.startsWith("zeros")) continue;
    for (int level : {1, 3, 4, 9}) {
      TCompressed c = Deflate(input.Data, level);
      if (c.Result.Method == 0) continue;
      TStreamSymbols symbols = ReadSymbols(c.Data);
      EXPECT_LE(symbols.MaxDistance, 32506) << input.Name.toStdString() << " " << level;
      // The bound alone would also hold if the far repeat were missed, so this input must use the
      // full distance.
      if (input.Name == "far-match-32506") EXPECT_EQ(symbols.MaxDistance, 32506) << level;
    }
  }
}

TEST(DeflateSymbols, BlockTypesFollowTheShortestCoding) {
  // Incompressible data larger than a block: stored blocks inside a deflate stream.
  TCompressed noise = Deflate(RandomBytes(100000, 40), 6);
  ASSERT_EQ(noise.Result.Method, 8);
  for (int type : ReadSymbols(noise.Data).BlockTypes) EXPECT_EQ(type, 0);
  // A stored block holds at most 65535 bytes, so 100000 need at least two.
  EXPECT_GE(ReadSymbols(noise.Data).BlockTypes.size(), 2u);
  // A short repeat is cheapest with the fixed codes, prose with codes of its own.
  EXPECT_EQ(ReadSymbols(Deflate("abcabcabcabcabcabc", 6).Data).BlockTypes, std::vector<int>{1});
  EXPECT_EQ(ReadSymbols(Deflate(PseudoText(20000, 2), 6).Data).BlockTypes, std::vector<int>{2});
}

TEST(DeflateSymbols, ABlockOfMostlyLiteralsThatShrinksWellEndsAfter4096Entries) {
  // Six random bytes, then a run that repeats the last one: about one match in seven entries,
  // and the block's output far below half its input. Most 4096th entries are literals.
  QRandomGenerator random(11);
  QByteArray input;
  for (int unit = 0; unit < 1000; ++unit) {
    for (int i = 0; i < 6; ++i) input += char(random.bounded(256));
    input += QByteArray(250, 'Z');
  }
  for (int level : {3, 6, 9}) {
    const TCompressed c = Deflate(input, level);
    EXPECT_EQ(InflateRaw(c.Data, input.size()), input) << level;
    std::vector<int> entries = ReadSymbols(c.Data).BlockEntries;
    // At about seven entries per unit, 1000 units give some 7000 entries: one full block of 4096
    // and a remainder.
    ASSERT_GE(entries.size(), 2u) << level;
    // The last block holds whatever is left, so its count is not fixed.
    entries.pop_back();
    EXPECT_EQ(entries, std::vector<int>(entries.size(), 4096)) << level;
  }
}

class TFailingStreams : public TMemoryStreams {
 public:
  using TMemoryStreams::TMemoryStreams;
  // Reading still works; the first attempt to write fails, and the exception has to leave Compress
  // with its type intact.
  void WriteOutput(const uint8_t*, int) override { throw kw::Exception("User Aborted Operation"); }
};

TEST(Deflate, ExceptionsOfTheOutputPassThrough) {
  TDeflateTables tables;
  TDeflateBuffers buffers;
  TFailingStreams streams(PseudoText(50000, 1));
  EXPECT_THROW(Compress(6, tables, buffers, streams), kw::Exception);
}

// ---- peers: every output in one zip, tested by Info-ZIP unzip and 7z

void Put16(QByteArray& b, unsigned v) {
  b.append(char(v & 0xFF));
  b.append(char((v >> 8) & 0xFF));
}
// Low half first, so 0x04034B50 is written as the bytes 50 4B 03 04, "PK" and two numbers.
void Put32(QByteArray& b, quint32 v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

struct TStoredEntry {
  QByteArray Name;
  TCompressed Compressed;
  QByteArray Plain;
};

// Writes each local header with its data straight away and gathers the central records on the
// side, to follow after the last entry with the end record behind them.
QByteArray MinimalZip(const std::vector<TStoredEntry>& entries) {
  QByteArray zip;
  QByteArray central;
  for (const TStoredEntry& e : entries) {
    quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(e.Plain.constData()),
                                uInt(e.Plain.size())));
    // Both headers share the fields from the version needed to the extra length, so one function
    // writes either. The central form adds the version made by in front and the comment length,
    // disk, attributes and offset behind.
    auto header = [&](QByteArray& b, bool isCentral, quint32 offset) {
      Put32(b, isCentral ? 0x02014B50 : 0x04034B50);
      if (isCentral) Put16(b, 20);
      Put16(b, 20);
      Put16(b, e.Compressed.Result.LevelBits);
      Put16(b, e.Compressed.Result.Method);
      Put32(b, 0x21);  // 1980-01-01 00:00
      Put32(b, crc);
      Put32(b, quint32(e.Compressed.Data.size()));
      Put32(b, quint32(e.Plain.size()));
      Put16(b, unsigned(e.Name.size()));
      Put16(b, 0);
      if (isCentral) {
        Put16(b, 0);
        Put16(b, 0);
        Put16(b, e.Compressed.Result.InternalAttr);
        Put32(b, 0x20);
        Put32(b, offset);
      }
      b += e.Name;
    };
    // The central record comes first because zip.size() is the entry's offset only until its local
    // header has been appended.
    header(central, true, quint32(zip.size()));
    header(zip, false, 0);
    zip += e.Compressed.Data;
  }
  quint32 centralStart = quint32(zip.size());
  zip += central;
  Put32(zip, 0x06054B50);
  Put32(zip, 0);
  // The count is written twice: entries on this disk and entries in all.
  Put16(zip, unsigned(entries.size()));
  Put16(zip, unsigned(entries.size()));
  Put32(zip, quint32(central.size()));
  Put32(zip, centralStart);
  Put16(zip, 0);
  return zip;
}

TEST(DeflatePeers, UnzipAnd7zTestEveryOutputAtEveryLevel) {
  ASSERT_TRUE(HaveProgram("unzip")) << "Info-ZIP unzip is needed";
  ASSERT_TRUE(HaveProgram("7z")) << "7z (p7zip-full) is needed";
  // Each of the 18 inputs is compressed at 9 levels, 162 entries; the level in front keeps the
  // names unique.
  std::vector<TStoredEntry> entries;
  for (int level = 1; level <= 9; ++level)
    for (const TNamedInput& input : EdgeInputs())
      entries.push_back({QStringLiteral("%1-%2").arg(level).arg(input.Name).toLatin1(),
                         Deflate(input.Data, level), input.Data});
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString path = dir.filePath("all.zip");
  kw::test::WriteFile(path, MinimalZip(entries));

  auto unzip = RunProgram("unzip", {"-tq", path});
  EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString() << unzip.err.toStdString();
  EXPECT_TRUE(unzip.out.contains("No errors detected")) << unzip.out.toStdString();

  auto sevenZip = RunProgram("7z", {"t", path});
  EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.out.toStdString() << sevenZip.err.toStdString();
  EXPECT_TRUE(sevenZip.out.contains("Everything is Ok")) << sevenZip.out.toStdString();
  // The count shows that 7z saw every entry, not merely that those it found were good.
  EXPECT_TRUE(sevenZip.out.contains(QByteArray("Files: ") + QByteArray::number(qsizetype(entries.size()))))
      << sevenZip.out.toStdString();
}

}  // namespace
}  // namespace kw::zip
