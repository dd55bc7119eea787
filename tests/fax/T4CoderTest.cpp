// The row coder against the fixed records of the file format and against g3topbm.
#include <gtest/gtest.h>

#include <random>

#include "fax/FaxCvt.h"
#include "fax/FaxTextSource.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kw::fax {
namespace {

using test::TRaster;

std::unique_ptr<TConverterRecord> NewRecord(int width, int margin) {
  std::unique_ptr<TConverterRecord> cvt;
  EXPECT_EQ(TextCvtCreate(cvt), 0);
  CvtSetWidth(*cvt, width == kWideWidth ? 2 : 1);
  CvtSetMargins(*cvt, margin, 0);
  return cvt;
}

QByteArray Record(const TConverterRecord& cvt) {
  return QByteArray(reinterpret_cast<const char*>(cvt.codeBuffer.data()), cvt.codeBytePos);
}

QByteArray EndOfPage(TConverterRecord& cvt) {
  uint8_t codes[kEndOfPageLength];
  int length = 0;
  CvtEndOfPageCodes(cvt, codes, &length);
  return QByteArray(reinterpret_cast<const char*>(codes), length);
}

TEST(T4Coder, FixedRecordsOfTheFileFormat) {
  auto cvt = NewRecord(kStandardWidth, 50);
  std::array<uint8_t, kCvtBufferSize> white{};
  CvtEncodeRow(*cvt, white.data());
  EXPECT_EQ(Record(*cvt), QByteArray::fromHex("0080B2590100"));
  CvtEncodeTopMarginRow(*cvt);
  EXPECT_EQ(Record(*cvt), QByteArray::fromHex("00289B15"));
  EXPECT_EQ(EndOfPage(*cvt), QByteArray::fromHex("008000088000088000088000"));
  EXPECT_EQ(EndOfPage(*cvt), QByteArray::fromHex("008000088000088000088000"));  // same every call

  auto wide = NewRecord(kWideWidth, 50);
  CvtEncodeTopMarginRow(*wide);
  ASSERT_EQ(wide->codeBytePos, 5);
  EXPECT_EQ(wide->codeBuffer[4], 0);
}

// A record ends with its partly filled byte and one zero byte, or two zero bytes.
TEST(T4Coder, RecordsEndInZeroBytesAfterTheCodes) {
  auto cvt = NewRecord(kStandardWidth, 0);
  std::array<uint8_t, kCvtBufferSize> raster{};
  std::mt19937 random(7);
  for (int row = 0; row < 200; ++row) {
    for (int i = 0; i < 216; ++i) raster[i] = static_cast<uint8_t>(random());
    CvtEncodeRow(*cvt, raster.data());
    const QByteArray record = Record(*cvt);
    ASSERT_GE(record.size(), 4);
    EXPECT_EQ(record.back(), '\0');
    EXPECT_LE(record.size(), kKfxMaxRecord);
  }
}

struct TCoderCase {
  int width;
  int margin;
  bool doubleWidth;
};

void PrintTo(const TCoderCase& c, std::ostream* os) {
  *os << "width " << c.width << ", margin " << c.margin << (c.doubleWidth ? ", double width" : "");
}

class T4CoderRoundTrip : public ::testing::TestWithParam<TCoderCase> {};

// Rows that hold every run length of both colours, and random rows, decode to the raster shifted by
// the left margin (doubled where asked) and cut at the page width.
TEST_P(T4CoderRoundTrip, DecodesWithG3topbmToTheRaster) {
  const auto [width, margin, doubleWidth] = GetParam();
  auto cvt = NewRecord(width, margin);
  cvt->doubleWidth = doubleWidth;
  const int usable = doubleWidth ? (width - margin) / 2 : width - margin;
  std::vector<std::array<uint8_t, kCvtBufferSize>> rows;
  auto set = [](auto& row, int x) { row[x / 8] |= 0x80 >> (x % 8); };
  for (int length = 1; length <= usable; length += doubleWidth ? 3 : 1) {
    auto& black = rows.emplace_back();  // a black run of `length` from pixel 0
    for (int x = 0; x < length; ++x) set(black, x);
    auto& white = rows.emplace_back();  // a white run of `length` between two black pixels
    set(white, 0);
    if (length + 1 < usable) set(white, length + 1);
  }
  std::mt19937 random(width + margin);
  for (int n = 0; n < 300; ++n) {
    auto& row = rows.emplace_back();
    for (int x = 0; x < usable; ++x)
      if (random() % (n % 3 == 0 ? 2 : 17) == 0) set(row, x);
  }
  auto& beyond = rows.emplace_back();  // ink past the usable pixels is not coded
  for (int i = 0; i < width / 8; ++i) beyond[i] = 0xFF;

  QByteArray page;
  TRaster expected(width, static_cast<int>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y) {
    CvtEncodeRow(*cvt, rows[y].data());
    page += Record(*cvt);
    const bool firstBlack = rows[y][0] & 0x80;
    for (int x = 0; x < width; ++x) {
      int source = x - margin;
      if (doubleWidth) source = firstBlack ? (x - margin) / 2 : x / 2 - margin;
      if (x >= margin && source >= 0 && source < usable && (rows[y][source / 8] & (0x80 >> (source % 8))))
        expected.Set(x, static_cast<int>(y));
    }
  }
  page += EndOfPage(*cvt);
  const TRaster decoded = test::DecodeG3(page, width);
  EXPECT_EQ(test::FirstDifference(expected, decoded), "");
}

INSTANTIATE_TEST_SUITE_P(Widths, T4CoderRoundTrip,
                         ::testing::Values(TCoderCase{kStandardWidth, 0, false}, TCoderCase{kStandardWidth, 50, false},
                                           TCoderCase{kStandardWidth, 96, false}, TCoderCase{kWideWidth, 0, false},
                                           TCoderCase{kWideWidth, 50, false}, TCoderCase{kStandardWidth, 50, true},
                                           TCoderCase{kWideWidth, 51, true}));

// A margin as wide as the page leaves white rows whatever the raster holds.
TEST(T4Coder, MarginAsWideAsThePageGivesWhiteRows) {
  auto cvt = NewRecord(kStandardWidth, 5000);
  std::array<uint8_t, kCvtBufferSize> ink;
  ink.fill(0xFF);
  CvtEncodeRow(*cvt, ink.data());
  EXPECT_EQ(Record(*cvt), QByteArray::fromHex("0080B2590100"));
}

}  // namespace
}  // namespace kw::fax
