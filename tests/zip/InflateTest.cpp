// Inflate against zlib as the oracle: raw deflate streams of every level and kind of data.
#include "tests/zip/UnZipTestTools.h"
#include "zip/KwUnZipDecompress.h"
#include "zip/kzZipObj.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <zlib.h>

namespace kw::zip {
namespace {

using test::Decoded;
using test::MemorySink;
using test::MemorySource;
using test::RawDeflate;

// The seed comes from kind and size, so a failing pair named by an assertion can be replayed with
// the same bytes. Kinds 0 and 2 append several bytes at a time and may overshoot, hence the final
// resize.
QByteArray Sample(int kind, int size) {
  QRandomGenerator random(static_cast<quint32>(kind * 7919 + size));
  QByteArray data;
  data.reserve(size);
  while (data.size() < size) {
    switch (kind) {
      case 0: data += "The quick brown fox jumps over the lazy dog " + QByteArray::number(random.bounded(1000)) + "\n"; break;
      case 1: data += static_cast<char>(random.bounded(256)); break;
      case 2: data += QByteArray(random.bounded(1, 300), static_cast<char>('a' + random.bounded(3))); break;
      default: data += static_cast<char>(random.bounded(4)); break;
    }
  }
  data.resize(size);
  return data;
}

Decoded RunInflate(const QByteArray& compressed, int64_t uncompressed) { return test::Decode(8, 0, compressed, uncompressed); }

class InflateLevelTest : public testing::TestWithParam<int> {};

TEST_P(InflateLevelTest, DecodesWhatZlibWrote) {
  for (int kind = 0; kind < 4; ++kind) {
    // 70000 is more than the 65535 bytes one stored block can hold, so level 0 has to write
    // several blocks; it also exceeds deflate's 32K window.
    for (int size : {0, 1, 1000, 70000, 300000}) {
      const QByteArray data = Sample(kind, size);
      const Decoded result = RunInflate(RawDeflate(data, GetParam()), data.size());
      ASSERT_TRUE(result.ok) << "kind " << kind << " size " << size;
      ASSERT_EQ(result.out, data) << "kind " << kind << " size " << size;
    }
  }
}

// The end of Range is exclusive, so this runs levels 0 to 9, with level 0 giving stored blocks.
INSTANTIATE_TEST_SUITE_P(Levels, InflateLevelTest, testing::Range(0, 10));

TEST(InflateTest, FixedAndHuffmanOnlyAndRleStrategies) {
  const QByteArray data = Sample(2, 100000) + Sample(0, 50000);
  for (int strategy : {Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED}) {
    const Decoded result = RunInflate(RawDeflate(data, 6, strategy), data.size());
    EXPECT_TRUE(result.ok) << strategy;
    EXPECT_EQ(result.out, data) << strategy;
  }
}

TEST(InflateTest, OutputLongerThanTheStoredSizeRaisesAtTheFlushThatPassesIt) {
  const QByteArray data = Sample(0, 40000);
  TUnzipDecoder decoder;
  MemorySource source(RawDeflate(data, 6));
  MemorySink sink;
  decoder.Reset(source, sink, RawDeflate(data, 6).size(), 20000, 0);
  EXPECT_THROW(decoder.Run(8), EBiggerThanUncompressed);
  // Output is flushed in pieces of 16000. The first fits within 20000; the second would bring the
  // total to 32000, so it raises before reaching the sink.
  EXPECT_EQ(sink.out, data.left(16000));
}

TEST(InflateTest, BadStreamsEndTheMethodWithoutACrash) {
  // Block type 3; a stored block whose length and complement disagree; a dynamic block with
  // 287 literal codes; a stream cut short.
  const QByteArray type3("\x07", 1);
  // The first byte is the final-block bit with type 0. Length 5 needs the complement 0xFFFA, but 0
  // follows.
  const QByteArray badStored("\x01\x05\x00\x00\x00", 5);
  const QByteArray tooManyCodes("\x1d\x00", 2);
  const QByteArray truncated = RawDeflate(Sample(1, 5000), 6).left(100);
  for (const QByteArray& bad : {type3, badStored, tooManyCodes, truncated}) {
    // The declared size of 1 MiB is far more than these streams could yield, so the failure has to
    // come from the stream and not from the size check.
    const Decoded result = RunInflate(bad, 1 << 20);
    EXPECT_FALSE(result.ok) << bad.toHex().left(20).constData();
  }
}

TEST(StoreTest, CopiesInPiecesOf16000) {
  const QByteArray data = Sample(1, 40000);
  TUnzipDecoder decoder;
  MemorySource source(data);
  MemorySink sink;
  decoder.Reset(source, sink, data.size(), data.size(), 0);
  ASSERT_TRUE(decoder.Run(0));
  EXPECT_EQ(sink.out, data);
  EXPECT_EQ(sink.pieces, (std::vector<int>{16000, 16000, 8000}));
}

}  // namespace
}  // namespace kw::zip
