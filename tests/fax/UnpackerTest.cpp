// The unpacker: pages decoded to rows and bitmaps, checked against netpbm's g3topbm on the
// converter's own faxes and on plain streams made by pbmtog3; blank-row compression, the
// standard-resolution adaptations, damaged rows, scaling and the component.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include "fax/FaxErrors.h"
#include "fax/FaxUnpack.h"
#include "fax/FaxUnpacker.h"
#include "fax/T4Codes.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kw::fax {
namespace {

using test::TRaster;

// Hand-made G3 rows, bits least significant first.
class TG3Writer {
 public:
  void Code(const TCode& code) {
    for (int i = 0; i < code.length; ++i) Bit((code.bits >> i) & 1);
  }
  void Eol() { Code(kFillEol); }
  void Run(bool black, int length) {
    const TRunColor color = black ? TRunColor::Black : TRunColor::White;
    if (length >= 64) Code(MakeupCode(color, length / 64 - 1));
    Code(TerminatingCode(color, length % 64));
  }
  // A row of alternating runs that starts white.
  void Row(std::initializer_list<int> runs) {
    Eol();
    bool black = false;
    for (int run : runs) {
      Run(black, run);
      black = !black;
    }
  }
  void EndOfPage() {
    for (int i = 0; i < 6; ++i) Eol();
  }
  QByteArray Bytes() const { return bytes_; }

 private:
  void Bit(int bit) {
    if (bits_ % 8 == 0) bytes_.append('\0');
    if (bit) bytes_[bytes_.size() - 1] = static_cast<char>(bytes_.back() | (1 << (bits_ % 8)));
    ++bits_;
  }
  QByteArray bytes_;
  int bits_ = 0;
};

struct TPageSpec {
  QByteArray data;  // plain G3 stream
  uint16_t flags = 0;
};

// A KFX file of plain-stream pages, or of one record per 4000 bytes with pfLengthPrefixed.
QByteArray BuildKfx(const QList<TPageSpec>& pages) {
  TKfxFileHeader header;
  header.pageCount = static_cast<uint16_t>(pages.size());
  QByteArray file = header.Serialize();
  for (const TPageSpec& spec : pages) {
    QByteArray data;
    if (spec.flags & pfLengthPrefixed) {
      for (qsizetype at = 0; at < spec.data.size(); at += 4000) {
        const QByteArray record = spec.data.mid(at, 4000);
        char word[2];
        qToLittleEndian<quint16>(static_cast<quint16>(record.size()), word);
        data += QByteArray(word, 2) + record;
      }
    } else {
      data = spec.data;
    }
    TKfxPageHeader page;
    page.pageFlags = spec.flags;
    page.pageDataLength = static_cast<uint32_t>(data.size());
    file += page.Serialize() + data;
  }
  return file;
}

struct TRows {
  QList<QByteArray> rows;
  int starting = 0, ending = 0;
};

// Every row of `page` as the output line procedure sees it.
int UnpackRows(const QString& path, int page, uint16_t flags, TRows* out, uint32_t from = 0, uint32_t to = 0) {
  std::unique_ptr<TUnpackRecord> unp;
  EXPECT_EQ(UnpCreate(unp, nullptr,
                      [out](TUnpackRecord&, int f, const uint8_t* data, int, int length) {
                        if (f == ulStarting) ++out->starting;
                        if (f == ulEnding) ++out->ending;
                        if (f == ulRow) out->rows.append(QByteArray(reinterpret_cast<const char*>(data), length));
                        return 0;
                      }),
            0);
  UnpClearFlags(*unp, 0xFFFF);
  UnpSetFlags(*unp, flags);
  EXPECT_EQ(UnpSetWhitespace(*unp, from, to), 0);
  return UnpUnpackPage(*unp, path, page);
}

TRaster BitmapRaster(const TFaxBitmap& bitmap) {
  TRaster raster(bitmap.width, bitmap.height);
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x)
      if (bitmap.IsBlack(x, y)) raster.Set(x, y);
  return raster;
}

// g3topbm's page cut to `width` pixels, each row `repeat` times; fails when a cut pixel is black.
TRaster Expected(const TRaster& decoded, int width, int repeat) {
  TRaster expected(width, decoded.height * repeat);
  for (int y = 0; y < decoded.height; ++y)
    for (int x = 0; x < decoded.width; ++x) {
      if (!decoded.Pixel(x, y)) continue;
      if (x >= width) {
        ADD_FAILURE() << "black pixel (" << x << ", " << y << ") outside the bitmap";
        return {};
      }
      for (int r = 0; r < repeat; ++r) expected.Set(x, y * repeat + r);
    }
  return expected;
}

struct TLetterCase {
  const char* name;
  TFaxResolution resolution;
  TFaxWidth width;
  uint32_t topMargin;
};

void PrintTo(const TLetterCase& c, std::ostream* os) { *os << c.name; }

class UnpackLetters : public ::testing::TestWithParam<TLetterCase> {};

// Every page of a converted letter, unpacked to a bitmap, equals g3topbm's decoding of the page.
TEST_P(UnpackLetters, BitmapsEqualG3topbm) {
  QTemporaryDir dir;
  QByteArray text;
  for (int n = 0; n < 70; ++n) text += "Line " + QByteArray::number(n) + QByteArray(n % 40, '#') + "\xB2\xDB end\r\n";
  const TLetterCase& c = GetParam();
  const QString kfx = test::ConvertText(dir.path(), text, [&](TFxCustomFaxConverter& f) {
    f.SetResolution(c.resolution);
    f.SetWidth(c.width);
    f.SetTopMargin(c.topMargin);
  });
  const test::TKfxContents contents = test::ReadKfx(kfx);
  ASSERT_EQ(contents.pages.size(), 2);
  const int pixels = c.width == fwWide ? 2048 : 1728;
  for (int page = 1; page <= 2; ++page) {
    std::unique_ptr<TUnpackRecord> unp;
    ASSERT_EQ(UnpCreate(unp, nullptr, {}), 0);
    TFaxBitmap bitmap;
    ASSERT_EQ(UnpPageToBitmap(*unp, kfx, page, page == 2, &bitmap), 0);
    EXPECT_EQ(bitmap.inverted, page == 2);
    const TRaster decoded = test::DecodeG3(contents.pages[page - 1].Joined(), pixels);
    const TRaster expected = Expected(decoded, bitmap.width, c.resolution == frHigh ? 1 : 2);
    EXPECT_EQ(test::FirstDifference(expected, BitmapRaster(bitmap)), "") << "page " << page;
    EXPECT_EQ(unp->badCodes, 0);
    const QImage image = bitmap.ToImage();
    ASSERT_EQ(image.size(), QSize(bitmap.width, bitmap.height));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
  }
}

INSTANTIATE_TEST_SUITE_P(Letters, UnpackLetters,
                         ::testing::Values(TLetterCase{"standard", frNormal, fwNormal, 0},
                                           TLetterCase{"fine", frHigh, fwNormal, 4},
                                           TLetterCase{"wide", frNormal, fwWide, 2},
                                           TLetterCase{"fineWide", frHigh, fwWide, 0}));

// A plain stream as it came from the line (pbmtog3's coding, no records) decodes to the picture.
TEST(Unpacker, PlainStreamEqualsThePicture) {
  QTemporaryDir dir;
  TRaster picture(1728, 300);
  QRandomGenerator random(28);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if ((x / (1 + y % 17) + y / 9) % 3 == 0 || random.bounded(50) == 0) picture.Set(x, y);
  QByteArray pbm = "P4\n1728 300\n";
  pbm.append(reinterpret_cast<const char*>(picture.bits.data()), picture.bits.size());
  const auto g3 = kw::test::RunProgram("pbmtog3", {"-reversebits"}, pbm);
  ASSERT_EQ(g3.exitCode, 0) << g3.err.toStdString();
  for (uint16_t flags : {uint16_t(pfHighResolution), uint16_t(pfHighResolution | pfLengthPrefixed)}) {
    const QString path = dir.filePath("line.kfx");
    kw::test::WriteFile(path, BuildKfx({{QByteArray(), 0}, {g3.out, flags}}));
    TRows rows;
    ASSERT_EQ(UnpackRows(path, 2, 0, &rows), 0);
    ASSERT_EQ(rows.rows.size(), picture.height);
    EXPECT_EQ(rows.starting, 1);
    EXPECT_EQ(rows.ending, 1);
    TRaster unpacked(1728, picture.height);
    for (int y = 0; y < picture.height; ++y) {
      ASSERT_EQ(rows.rows[y].size(), 216);
      std::copy(rows.rows[y].begin(), rows.rows[y].end(), unpacked.bits.begin() + y * 216);
    }
    EXPECT_EQ(test::FirstDifference(picture, unpacked), "");
  }
}

struct StreamCase {
  const char* name;
  int rows;  // 0: a page header and no data
};

class StreamWithoutLength : public ::testing::TestWithParam<StreamCase> {};

// A plain stream whose length was not recorded is read to the end of the file, whatever is left of
// its last block; a page with nothing to read is damaged.
TEST_P(StreamWithoutLength, IsReadAsFarAsTheFileGoes) {
  const int rows = GetParam().rows;
  TG3Writer g3;
  for (int y = 0; y < rows; ++y) g3.Row({y % 7, 1, 1727 - y % 7});
  if (rows > 0) g3.EndOfPage();
  TKfxFileHeader header;
  header.pageCount = 1;
  TKfxPageHeader page;
  page.pageFlags = pfHighResolution;
  page.pageDataLength = 0;
  QTemporaryDir dir;
  const QString path = dir.filePath("stream.kfx");
  kw::test::WriteFile(path, header.Serialize() + page.Serialize() + g3.Bytes());
  TRows out;
  const int rc = UnpackRows(path, 1, 0, &out);
  if (rows == 0) {
    EXPECT_EQ(rc, ecFaxBadFormat);
    return;
  }
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(out.rows.size(), rows);
  for (int y = 0; y < rows; ++y) {
    const int x = y % 7;
    ASSERT_EQ(static_cast<uint8_t>(out.rows[y][x / 8]), 0x80 >> (x % 8)) << "row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, StreamWithoutLength,
                         ::testing::Values(StreamCase{"fewRows", 12}, StreamCase{"blockAndABit", 1300},
                                           StreamCase{"noData", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard-resolution rows: twice with ufDoubleHeight, halved in width without it (also with
// ufHalfWidth); each halved bit is the OR of two neighbours.
TEST(Unpacker, StandardPagesDoubleOrHalve) {
  QTemporaryDir dir;
  TG3Writer g3;
  g3.Row({1, 1, 1726});  // pixel 1 black: halved, it darkens output pixel 0
  g3.Row({1728});
  g3.EndOfPage();
  const QString path = dir.filePath("std.kfx");
  kw::test::WriteFile(path, BuildKfx({{g3.Bytes(), 0}}));
  TRows doubled;
  ASSERT_EQ(UnpackRows(path, 1, ufDoubleHeight, &doubled), 0);
  ASSERT_EQ(doubled.rows.size(), 4);
  EXPECT_EQ(doubled.rows[0], doubled.rows[1]);
  EXPECT_EQ(static_cast<uint8_t>(doubled.rows[0][0]), 0x40);
  for (uint16_t flags : {uint16_t(0), uint16_t(ufHalfWidth)}) {
    TRows halved;
    ASSERT_EQ(UnpackRows(path, 1, flags, &halved), 0);
    ASSERT_EQ(halved.rows.size(), 2);
    EXPECT_EQ(halved.rows[0].size(), 108);
    EXPECT_EQ(static_cast<uint8_t>(halved.rows[0][0]), 0x80);
    EXPECT_EQ(halved.rows[1], QByteArray(108, '\0'));
  }
}

struct TBlankCase {
  const char* name;
  uint32_t from, to;
  int blankRun;     // blank rows between two dark rows
  int trailing;     // blank rows at the end of the page
  int expectedMiddle, expectedEnd;
};

void PrintTo(const TBlankCase& c, std::ostream* os) { *os << c.name; }

class BlankRows : public ::testing::TestWithParam<TBlankCase> {};

TEST_P(BlankRows, CompressionKeepsTheRightCount) {
  const TBlankCase& c = GetParam();
  TG3Writer g3;
  g3.Row({0, 8, 1720});
  for (int i = 0; i < c.blankRun; ++i) g3.Row({1728});
  g3.Row({0, 8, 1720});
  for (int i = 0; i < c.trailing; ++i) g3.Row({1728});
  g3.EndOfPage();
  QTemporaryDir dir;
  const QString path = dir.filePath("blank.kfx");
  kw::test::WriteFile(path, BuildKfx({{g3.Bytes(), pfHighResolution}}));
  TRows rows;
  ASSERT_EQ(UnpackRows(path, 1, 0, &rows, c.from, c.to), 0);
  ASSERT_EQ(rows.rows.size(), 2 + c.expectedMiddle + c.expectedEnd);
  for (int i = 1; i <= c.expectedMiddle; ++i) EXPECT_EQ(rows.rows[i].count('\0'), rows.rows[i].size()) << i;
  EXPECT_EQ(rows.rows[c.expectedMiddle + 1].size(), 216);
}

INSTANTIATE_TEST_SUITE_P(Runs, BlankRows,
                         ::testing::Values(TBlankCase{"longRunSqueezed", 20, 5, 30, 0, 5, 0},
                                           TBlankCase{"shortRunKept", 20, 5, 12, 0, 12, 0},
                                           TBlankCase{"off", 0, 0, 12, 3, 12, 3},
                                           TBlankCase{"trailingSqueezed", 20, 5, 1, 25, 1, 5},
                                           TBlankCase{"sameCountsDropTheEnd", 10, 10, 3, 12, 3, 0}));

TEST(Unpacker, WhitespaceArgumentsAreChecked) {
  std::unique_ptr<TUnpackRecord> unp;
  ASSERT_EQ(UnpCreate(unp, nullptr, {}), 0);
  EXPECT_EQ(UnpSetWhitespace(*unp, 5, 10), ecBadArgument);
  EXPECT_EQ(UnpSetWhitespace(*unp, 0, 1), ecBadArgument);
  EXPECT_EQ(UnpSetWhitespace(*unp, 20, 5), 0);
  UnpSetFlags(*unp, ufDoubleHeight | ufHalfWidth);  // both at once: ignored
  EXPECT_EQ(unp->flags, ufYield | ufDoubleHeight);
  UnpSetFlags(*unp, ufHalfWidth);
  EXPECT_EQ(unp->flags, ufYield | ufHalfWidth);
}

// Rows of a wrong width, runs before the first EOL, runs past the row buffer and bad codes are
// dropped; the page's good rows stay.
TEST(Unpacker, DamagedRowsAreDropped) {
  TG3Writer g3;
  g3.Run(false, 5);               // before the first EOL
  g3.Row({0, 3, 1725});           // good
  g3.Row({1727});                 // one pixel short
  g3.Row({1728, 1728, 1728, 1});  // the third run would pass the row buffer; the row is too wide
  g3.Eol();
  g3.Code({0x100, 9});  // eight 0s and a 1: no code
  g3.Run(false, 1728);  // a blank row after the bad code
  g3.Row({4, 4, 1720});  // good
  g3.EndOfPage();
  QTemporaryDir dir;
  const QString path = dir.filePath("damaged.kfx");
  kw::test::WriteFile(path, BuildKfx({{g3.Bytes(), pfHighResolution | pfLengthPrefixed}}));
  TRows rows;
  ASSERT_EQ(UnpackRows(path, 1, 0, &rows), 0);
  ASSERT_EQ(rows.rows.size(), 3);
  EXPECT_EQ(static_cast<uint8_t>(rows.rows[0][0]), 0xE0);
  EXPECT_EQ(rows.rows[1], QByteArray(216, '\0'));
  EXPECT_EQ(static_cast<uint8_t>(rows.rows[2][0]), 0x0F);
}

// A fine page dark only in its left 400 pixels gives a bitmap 400 pixels wide (a multiple of 16).
TEST(Unpacker, BitmapIsTrimmedAndScaled) {
  TG3Writer g3;
  for (int y = 0; y < 40; ++y) g3.Row({y % 2 ? 399 : 0, 1, y % 2 ? 1328 : 1727});
  g3.EndOfPage();
  QTemporaryDir dir;
  const QString path = dir.filePath("left.kfx");
  kw::test::WriteFile(path, BuildKfx({{g3.Bytes(), pfHighResolution}}));
  std::unique_ptr<TUnpackRecord> unp;
  ASSERT_EQ(UnpCreate(unp, nullptr, {}), 0);
  TFaxBitmap bitmap;
  ASSERT_EQ(UnpPageToBitmap(*unp, path, 1, true, &bitmap), 0);
  EXPECT_EQ(bitmap.width, 400);
  EXPECT_EQ(bitmap.height, 40);
  EXPECT_EQ(bitmap.stride, 50);
  EXPECT_TRUE(bitmap.IsBlack(0, 0));
  EXPECT_TRUE(bitmap.IsBlack(399, 1));
  EXPECT_FALSE(bitmap.IsBlack(398, 1));

  // Down by 4 keeps every dark pixel; up by 3 repeats each.
  UnpSetScaling(*unp, 1, 4, 1, 4);
  ASSERT_EQ(UnpPageToBitmap(*unp, path, 1, true, &bitmap), 0);
  ASSERT_EQ(QSize(bitmap.width, bitmap.height), QSize(100, 10));
  for (int y = 0; y < 10; ++y) {
    EXPECT_TRUE(bitmap.IsBlack(0, y)) << y;
    EXPECT_TRUE(bitmap.IsBlack(99, y)) << y;
    EXPECT_FALSE(bitmap.IsBlack(50, y)) << y;
  }
  UnpSetScaling(*unp, 3, 1, 3, 2);
  ASSERT_EQ(UnpPageToBitmap(*unp, path, 1, false, &bitmap), 0);
  ASSERT_EQ(QSize(bitmap.width, bitmap.height), QSize(1200, 60));
  EXPECT_TRUE(bitmap.IsBlack(2, 0));
  EXPECT_FALSE(bitmap.IsBlack(3, 0));
  EXPECT_TRUE(bitmap.IsBlack(1197, 2));
  UnpSetScaling(*unp, 0xFFFFFFFFu, 1, 1, 1);
  EXPECT_EQ(UnpPageToBitmap(*unp, path, 1, false, &bitmap), ecCantMakeBitmap);
  UnpSetScaling(*unp, 0x7FFFFFFFu, 400, 1, 1);  // the largest width there is
  EXPECT_EQ(UnpPageToBitmap(*unp, path, 1, false, &bitmap), ecCantMakeBitmap);
}

// Data that gives no rows (runs and never an EOL) still yields while it is decoded, so an abort posted
// to the window's queue ends the page early.
TEST(Unpacker, PageOfNoRowsStillYieldsToAnAbort) {
  QTemporaryDir dir;
  const QString path = dir.filePath("garbage.kfx");
  kw::test::WriteFile(path, BuildKfx({{QByteArray(16 * kUnpReadBuffer, '\xFF'), pfHighResolution}}));
  std::unique_ptr<TUnpackRecord> unp;
  ASSERT_EQ(UnpCreate(unp, nullptr, {}), 0);
  TUnpackRecord* record = unp.get();
  int reports = 0;
  UnpSetStatusProc(*unp, [&](TUnpackRecord&, const QString&, int, int64_t, int64_t) {
    if (++reports == 2)
      QMetaObject::invokeMethod(qApp, [record] { UnpSetFlags(*record, ufAbort); }, Qt::QueuedConnection);
  });
  ASSERT_EQ(UnpUnpackPage(*unp, path, 1), 0);
  EXPECT_LE(unp->bytesUnpacked, 3 * kUnpReadBuffer);
}

// A page of more rows than the memory cap allows ends with -8, not with an unbounded bitmap.
TEST(Unpacker, PageMemoryIsCapped) {
  TG3Writer g3;
  const int rows = static_cast<int>(kMaxPageBitmapBytes / 216) + 10;
  for (int y = 0; y < rows; ++y) g3.Row({1728});
  g3.EndOfPage();
  QTemporaryDir dir;
  const QString path = dir.filePath("long.kfx");
  kw::test::WriteFile(path, BuildKfx({{g3.Bytes(), pfHighResolution}}));
  std::unique_ptr<TUnpackRecord> unp;
  ASSERT_EQ(UnpCreate(unp, nullptr, {}), 0);
  UnpClearFlags(*unp, ufYield);
  TFaxBitmap bitmap;
  EXPECT_EQ(UnpPageToBitmap(*unp, path, 1, true, &bitmap), ecOutOfMemory);
  EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(FaxUnpacker, ComponentSettingsAndErrors) {
  TFxFaxUnpacker unpacker;
  EXPECT_EQ(unpacker.Options(), uoYield);
  EXPECT_EQ(unpacker.AutoScaleMode(), asDoubleHeight);
  unpacker.SetHorizDiv(0);
  EXPECT_EQ(unpacker.HorizDiv(), 1u);
  unpacker.SetInFileName("/faxes/Fax-Recv/FAX0001.KFX");
  EXPECT_EQ(unpacker.OutFileName(), "/faxes/Fax-Recv/FAX0001");
  unpacker.SetOutFileName("/tmp/o");
  unpacker.SetInFileName("/faxes/Fax-Recv/FAX0001.KFX");  // the same name: kept
  EXPECT_EQ(unpacker.OutFileName(), "/tmp/o");
  unpacker.SetInFileName("/FAXES/fax-recv/fax0001.kfx");  // another file here
  EXPECT_EQ(unpacker.OutFileName(), "/FAXES/fax-recv/fax0001");

  QTemporaryDir dir;
  unpacker.SetInFileName(dir.filePath("missing.kfx"));
  EXPECT_EQ(unpacker.NumberOfPages(), 0);
  EXPECT_THROW(unpacker.FirstPageIsFine(), EInOutError);
  kw::test::WriteFile(dir.filePath("text.kfx"), QByteArray(100, 'x'));
  unpacker.SetInFileName(dir.filePath("text.kfx"));
  EXPECT_THROW(unpacker.PageToBitmap(1), EFaxBadFormat);
  unpacker.SetInFileName("");
  EXPECT_THROW(unpacker.FirstPageIsWide(), EInOutError);

  const QString kfx = test::ConvertText(dir.path(), "Hello\r\n", [](TFxCustomFaxConverter& f) {
    f.SetWidth(fwWide);
    f.SetTopMargin(3);
  });
  unpacker.SetInFileName(kfx);
  EXPECT_EQ(unpacker.NumberOfPages(), 1);
  EXPECT_FALSE(unpacker.FirstPageIsFine());
  EXPECT_TRUE(unpacker.FirstPageIsWide());
  EXPECT_THROW(unpacker.PageToBitmap(2), EFaxBadFormat);
  int statusCalls = 0, lastUnpacked = 0, total = 0;
  unpacker.OnStatus = [&](TFxCustomFaxUnpacker*, const QString& name, int page, int done, int all) {
    EXPECT_EQ(name, kfx);
    EXPECT_EQ(page, 1);
    ++statusCalls;
    lastUnpacked = done;
    total = all;
  };
  const TFaxBitmap bitmap = unpacker.PageToBitmap(1);
  EXPECT_TRUE(bitmap.inverted);
  EXPECT_EQ(bitmap.height, 2 * (3 + 16));  // margin and one text line, doubled
  EXPECT_GT(statusCalls, 0);
  EXPECT_EQ(lastUnpacked, total);

  // Rows through OnOutputLine; an exception of the handler ends the unpacking with its class.
  int rows = 0;
  unpacker.OnOutputLine = [&](TFxCustomFaxUnpacker*, bool starting, bool ending, const uint8_t*, int len, int) {
    if (!starting && !ending) {
      EXPECT_EQ(len, 128);  // 2048 pixels halved
      ++rows;
    }
  };
  unpacker.SetAutoScaleMode(asNone);
  unpacker.UnpackPage(1);
  EXPECT_EQ(rows, 3 + 16);
  unpacker.OnOutputLine = [&](TFxCustomFaxUnpacker*, bool, bool, const uint8_t*, int, int) { throw EConvertAbort(); };
  EXPECT_THROW(unpacker.UnpackPage(1), EConvertAbort);
}

}  // namespace
}  // namespace kw::fax
