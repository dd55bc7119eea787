// The archive's stream sum against zlib's own, where a fault would show: around the vector width
// and the reduction interval, bytes that make the sums largest, sums carried on from a piece.

#include "installer/Adler32.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <zlib.h>

namespace kw::installer::test {
namespace {

uint32_t Zlib(uint32_t adler, const QByteArray& data) {
  return uint32_t(adler32_z(adler, reinterpret_cast<const Bytef*>(data.constData()), size_t(data.size())));
}

uint32_t Ours(uint32_t adler, const QByteArray& data, qsizetype from = 0) {
  return Adler32(adler, reinterpret_cast<const unsigned char*>(data.constData()) + from, size_t(data.size() - from));
}

TEST(Adler32, GivesZlibsSum) {
  const qsizetype sizes[] = {0, 1, 31, 32, 33, 63, 5535, 5536, 5552, 5553, 11104, 100001, 1 << 20};
  // The largest sums a stream can carry in: both halves at 65520.
  const uint32_t starts[] = {1, 0xFFF0FFF0u};
  for (const qsizetype size : sizes) {
    for (const QByteArray& data : {QByteArray(size, '\xff'), QByteArray(size, '\0'), kw::test::RandomBytes(int(size), 9)}) {
      for (const uint32_t start : starts) {
        SCOPED_TRACE(testing::Message() << size << " bytes from " << uint(uchar(data.isEmpty() ? 0 : data[0]))
                                        << ", start " << start);
        EXPECT_EQ(Ours(start, data), Zlib(start, data));
        // A piece that does not start on a vector boundary, carried on from the sum before it.
        if (size > 7) {
          EXPECT_EQ(Ours(Ours(start, data.first(7)), data, 7), Zlib(start, data));
        }
      }
    }
  }
}

}  // namespace
}  // namespace kw::installer::test
