// Image documents made by ImageMagick and netpbm, converted to fax pages and read back by
// g3topbm beside pbmtog3's coding of the same picture placed as the converter places it; the
// image rules, the dither matrix, hand-made TIFF files and the errors of damaged documents.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>

#include "fax/FaxConverter.h"
#include "fax/FaxErrors.h"
#include "fax/FaxImageSources.h"
#include "fax/FaxUnpack.h"
#include "tests/fax/FaxImageSupport.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kw::fax {
namespace {

using test::TRaster;

// A document made by a peer from PBM pictures written into `folder`.
using TProducer = std::function<QByteArray(const QString& folder, const QStringList& pbmFiles)>;

// The first picture goes to the program's standard input and its output is the document; further
// pictures are ignored.
TProducer Piped(const QString& program, const QStringList& args) {
  return [=](const QString&, const QStringList& files) {
    return test::RunPeer(program, args, kw::test::ReadFile(files.front()));
  };
}

// The input files come before the options because convert applies an operator to the images
// already read. An output such as "tif:-" names the format and sends the result to standard
// output.
TProducer Magick(const QStringList& options, const QString& output) {
  return [=](const QString&, const QStringList& files) {
    return test::RunPeer("convert", files + options + QStringList{output}, {});
  };
}

// pnmtotiff's TIFF of each picture copied by libtiff's tiffcp with `args` into one file (several
// pictures give several images).
TProducer Tiffcp(const QStringList& pnmtotiff, const QStringList& args) {
  return [=](const QString& folder, const QStringList& files) {
    QStringList inputs;
    for (const QString& file : files) {
      inputs << file + ".tif";
      kw::test::WriteFile(inputs.back(), test::RunPeer("pnmtotiff", pnmtotiff, kw::test::ReadFile(file)));
    }
    // tiffcp writes to a named file, so the result is read back from disk instead of taken from
    // the program's output.
    const QString out = folder + "/tiffcp.tif";
    test::RunPeer("tiffcp", args + inputs + QStringList{out}, {});
    return kw::test::ReadFile(out);
  };
}

// One producer and the settings it is converted with. `pictures` may be at most 3, the size of the
// test's picture array, and page n is compared with picture n, so fewer pages than pictures means
// that the later pictures must be left out.
struct TImagePeerCase {
  const char* name;
  TProducer make;
  TFaxInputDocumentType type;
  const char* extension;
  TFaxResolution resolution;
  TFaxWidth width;
  uint16_t options;
  int pictures;  // PBM pictures given to the producer
  int pages;     // pages expected; 0: refused as an unsupported format
};

// GoogleTest finds this overload by argument type and prints the case name instead of the struct's
// raw bytes.
void PrintTo(const TImagePeerCase& c, std::ostream* os) { *os << c.name; }

// Also the placement expected where a test leaves the converter's options alone, as
// ShortStripTablesInMotorolaOrder does, so it has to agree with the converter's own defaults.
const uint16_t kDefaultOptions = coDoubleWidth | coCenterImage | coYield;

class ImagePeers : public ::testing::TestWithParam<TImagePeerCase> {};

// The picture takes two ways to a raster: through the peer's document and the converter, and
// through PlacedPicture and pbmtog3. Both end in the same decoder, so a difference points to the
// reading, placing or coding of the picture and not to g3topbm.
TEST_P(ImagePeers, PagesEqualThePeersCodingOfThePicture) {
  const TImagePeerCase& c = GetParam();
  QTemporaryDir dir;
  // The pictures differ in size, so a page made from the wrong one cannot pass as equal.
  const TRaster pictures[] = {test::TestPicture(803, 120), test::TestPicture(500, 90, 3),
                              test::TestPicture(640, 50, 9)};
  QStringList files;
  for (int i = 0; i < c.pictures; ++i) {
    files << dir.filePath(QString("picture%1.pbm").arg(i));
    kw::test::WriteFile(files.back(), test::PbmOf(pictures[i]));
  }
  const QString document = dir.filePath(QString("document.") + c.extension);
  kw::test::WriteFile(document, c.make(dir.path(), files));
  TFxFaxConverter converter;
  converter.SetInputDocumentType(c.type);
  converter.SetResolution(c.resolution);
  converter.SetWidth(c.width);
  converter.SetOptions(c.options);
  converter.SetDocumentFile(document);
  // A refused format has to raise this exception type and leave no output file behind.
  if (c.pages == 0) {
    EXPECT_THROW(converter.ConvertToFile(), EBadGraphicsFormat);
    EXPECT_FALSE(QFile::exists(converter.OutFileName()));
    return;
  }
  converter.ConvertToFile();
  const test::TKfxContents contents = test::ReadKfx(converter.OutFileName());
  // Fatal on purpose: the loop below indexes `pages` up to the expected count.
  ASSERT_EQ(contents.pages.size(), c.pages);
  const int pageWidth = c.width == fwWide ? 2048 : 1728;
  for (int page = 0; page < c.pages; ++page) {
    // The same options and resolution go to PlacedPicture as to the converter; otherwise doubling,
    // halving or centring would differ between the two rasters.
    const TRaster placed =
        test::PlacedPicture(pictures[page], pageWidth, 50, c.resolution == frHigh, c.options);
    const QByteArray peerG3 = test::RunPeer("pbmtog3", {"-nofixedwidth", "-reversebits"}, test::PbmOf(placed));
    const TRaster expected = test::DecodeG3(peerG3, pageWidth);
    const TRaster ours = test::DecodeG3(contents.pages[page].Joined(), pageWidth);
    EXPECT_EQ(test::FirstDifference(expected, ours), "") << "page " << page + 1;
  }
}

// The TIFF cases vary compression, byte order, bit order, strip height and photometric meaning.
// Some strip heights do not divide the 120 rows: 7 leaves a last strip of 1 row and 9 leaves one
// of 3. Group 3, Group 4, LZW and tiled files are expected to be refused. A TIFF with several
// images gives one page, while a DCX gives one page for each picture.
INSTANTIATE_TEST_SUITE_P(
    Documents, ImagePeers,
    ::testing::Values(
        TImagePeerCase{"tiffNoneMagick", Magick({"-compress", "None"}, "tif:-"), idTiff, "tif", frNormal, fwNormal,
                  kDefaultOptions, 1, 1},
        TImagePeerCase{"tiffPackBitsStripsNetpbm", Piped("pnmtotiff", {"-packbits", "-rowsperstrip", "7"}), idTiff, "tif",
                  frHigh, fwNormal, kDefaultOptions, 1, 1},
        TImagePeerCase{"tiffPackBitsMagickHalfHeight", Magick({"-compress", "RLE"}, "tif:-"), idTiff, "tif", frNormal,
                  fwWide, coHalfHeight | coCenterImage, 1, 1},
        TImagePeerCase{"tiffMinIsWhiteUncentred", Piped("pnmtotiff", {"-none", "-miniswhite"}), idTiff, "tif", frNormal,
                  fwNormal, coDoubleWidth, 1, 1},
        TImagePeerCase{"tiffTwoImagesFirstOnly", Magick({"-compress", "None"}, "tif:-"), idTiff, "tif", frHigh, fwNormal,
                  kDefaultOptions, 2, 1},
        TImagePeerCase{"tiffG3Refused", Piped("pnmtotiff", {"-g3"}), idTiff, "tif", frNormal, fwNormal, kDefaultOptions, 1,
                  0},
        TImagePeerCase{"tiffG4Refused", Magick({"-compress", "Group4"}, "tif:-"), idTiff, "tif", frNormal, fwNormal,
                  kDefaultOptions, 1, 0},
        TImagePeerCase{"tiffcpMotorolaPackBitsStrips", Tiffcp({"-none"}, {"-B", "-c", "packbits", "-r", "9"}), idTiff, "tif",
                  frHigh, fwNormal, kDefaultOptions, 1, 1},
        TImagePeerCase{"tiffcpIntelOneRowStrips", Tiffcp({"-none"}, {"-L", "-c", "none", "-r", "1"}), idTiff, "tif",
                  frNormal, fwNormal, kDefaultOptions, 1, 1},
        TImagePeerCase{"tiffcpLeastSignificantBitFirst", Tiffcp({"-none"}, {"-c", "none", "-f", "lsb2msb"}), idTiff,
                  "tif", frNormal, fwNormal, kDefaultOptions, 1, 1},
        TImagePeerCase{"tiffcpLeastSignificantBitFirstPackBits",
                  Tiffcp({"-none"}, {"-B", "-c", "packbits", "-f", "lsb2msb", "-r", "5"}), idTiff, "tif", frHigh,
                  fwNormal, kDefaultOptions, 1, 1},
        TImagePeerCase{"tiffcpMinIsBlack", Tiffcp({"-none", "-minisblack"}, {"-c", "none"}), idTiff, "tif", frNormal,
                  fwNormal, kDefaultOptions, 1, 1},
        TImagePeerCase{"tiffcpThreePagesFirstOnly", Tiffcp({"-none"}, {"-c", "packbits"}), idTiff, "tif", frNormal,
                  fwNormal, kDefaultOptions, 3, 1},
        TImagePeerCase{"tiffcpTiledRefused", Tiffcp({"-none"}, {"-c", "none", "-t", "-w", "64", "-l", "64"}), idTiff, "tif",
                  frNormal, fwNormal, kDefaultOptions, 1, 0},
        TImagePeerCase{"tiffcpG32dRefused", Tiffcp({"-none"}, {"-c", "g3:2d:fill"}), idTiff, "tif", frNormal, fwNormal,
                  kDefaultOptions, 1, 0},
        TImagePeerCase{"tiffcpG4Refused", Tiffcp({"-none"}, {"-B", "-c", "g4"}), idTiff, "tif", frNormal, fwNormal,
                  kDefaultOptions, 1, 0},
        TImagePeerCase{"tiffcpLzwRefused", Tiffcp({"-none"}, {"-c", "lzw"}), idTiff, "tif", frNormal, fwNormal,
                  kDefaultOptions, 1, 0},
        TImagePeerCase{"pcxNetpbm", Piped("ppmtopcx", {}), idPcx, "pcx", frNormal, fwNormal, kDefaultOptions, 1, 1},
        TImagePeerCase{"pcxEightBitMagickRefused", Magick({}, "pcx:-"), idPcx, "pcx", frNormal, fwNormal, kDefaultOptions,
                  1, 0},
        TImagePeerCase{"dcxOfNetpbmPages",
                  [](const QString&, const QStringList& files) {
                    // Each picture becomes a PCX of its own before DcxOf joins them, so the three
                    // pictures must come back as three pages in the same order.
                    QList<QByteArray> pages;
                    for (const QString& f : files) pages << test::RunPeer("ppmtopcx", {}, kw::test::ReadFile(f));
                    return test::DcxOf(pages);
                  },
                  idDcx, "dcx", frHigh, fwNormal, kDefaultOptions, 3, 3},
        TImagePeerCase{"dcxEightBitMagickRefused", Magick({}, "dcx:-"), idDcx, "dcx", frNormal, fwNormal, kDefaultOptions,
                  3, 0},
        TImagePeerCase{"bmpNetpbm", Piped("ppmtobmp", {}), idBmp, "bmp", frNormal, fwWide, kDefaultOptions, 1, 1},
        TImagePeerCase{"bmpBilevelMagick", Magick({"-type", "bilevel"}, "bmp3:-"), idBmp, "bmp", frHigh, fwNormal,
                  kDefaultOptions, 1, 1},
        TImagePeerCase{"bmpColourMagickDithered", Magick({"-type", "truecolor"}, "bmp3:-"), idBmp, "bmp", frNormal,
                  fwNormal, coCenterImage, 1, 1}));

// A picture's document converted twice: through tiffinfo the peer sees the file we read.
TEST(ImageSources, PeerTiffIsWhatWeRead) {
  QTemporaryDir dir;
  const QString tif = dir.filePath("strips.tif");
  // The arguments are those of the tiffPackBitsStripsNetpbm case. If pnmtotiff ignored them, that
  // case could still pass without reading PackBits data or 7-row strips; the tiffinfo checks rule
  // that out.
  kw::test::WriteFile(tif, test::RunPeer("pnmtotiff", {"-packbits", "-rowsperstrip", "7"},
                                         test::PbmOf(test::TestPicture(803, 120))));
  const auto info = kw::test::RunProgram("tiffinfo", {tif});
  EXPECT_TRUE(info.out.contains("PackBits")) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains("Rows/Strip: 7")) << info.out.toStdString();
}

// An image width with its flags, and what ApplyImageRules must leave in the record. `offset` is in
// bytes: 1000 pixels centred on 1728 leave 364 on each side, which is 45 whole bytes.
struct TRuleCase {
  const char* name;
  int imageWidth;
  bool fine;
  uint16_t flags;
  bool doubled, halved;
  int offset;
};

void PrintTo(const TRuleCase& c, std::ostream* os) { *os << c.name; }

class ImageRules : public ::testing::TestWithParam<TRuleCase> {};

TEST_P(ImageRules, DoubleHalfAndCentre) {
  const TRuleCase& c = GetParam();
  std::unique_ptr<TConverterRecord> cvt;
  ASSERT_EQ(BmpCvtCreate(cvt), 0);
  // Clearing every flag first leaves just the case's own flags in force, whatever BmpCvtCreate has
  // set.
  CvtClearFlags(*cvt, 0xFFFF);
  CvtSetFlags(*cvt, c.flags);
  CvtSetResolution(*cvt, c.fine);
  // Flags and resolution must be set before this call, since the expected results depend on both.
  ApplyImageRules(*cvt, c.imageWidth);
  EXPECT_EQ(cvt->doubleWidth, c.doubled);
  EXPECT_EQ(cvt->halfHeight, c.halved);
  EXPECT_EQ(cvt->centerOffset, c.offset);
}

// The cases fix the precedence: doubling wins over halving when both are asked for, and fine
// resolution switches both off. In "narrowDoubled" the offset of 4 fits a count on the undoubled
// half page: (864 - 800) / 2 = 32 pixels, or 4 bytes.
INSTANTIATE_TEST_SUITE_P(
    Widths, ImageRules,
    ::testing::Values(TRuleCase{"pageWideNotDoubled", 1728, false, coDoubleWidth | coCenterImage, false, false, 0},
                      TRuleCase{"narrowDoubled", 800, false, coDoubleWidth | coCenterImage, true, false, 4},
                      TRuleCase{"centred", 1000, false, coCenterImage, false, false, 45},
                      TRuleCase{"halved", 1000, false, coHalfHeight, false, true, 0},
                      TRuleCase{"doubledNotHalved", 800, false, coDoubleWidth | coHalfHeight, true, false, 0},
                      TRuleCase{"fineNeither", 800, true, coDoubleWidth | coHalfHeight, false, false, 0}));

TEST(ImageSources, DitherMatrix) {
  const TDitherMatrix matrix;
  // Each entry is a grey threshold. The repeated 60 and 124 are part of the expected matrix, so
  // the values of a row need not be distinct.
  const int row0[16] = {0, 96, 48, 112, 24, 120, 56, 120, 12, 108, 60, 124, 28, 124, 60, 124};
  for (int j = 0; j < 16; ++j) EXPECT_EQ(matrix.Entry(0, j), row0[j]) << j;
  // No threshold exceeds 124, so by the comparison tested below a grey of 125 or more turns white
  // at every position.
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) EXPECT_LE(matrix.Entry(i, j), 124);
  // Entry (0, 1) is 96. A grey equal to or below the threshold turns black and one above it white,
  // so 90 and 97 lie on either side.
  EXPECT_EQ(matrix.PixelColor(0, 1, qRgb(90, 90, 90)), qRgb(0, 0, 0));           // 90 <= 96
  EXPECT_EQ(matrix.PixelColor(0, 1, qRgb(97, 97, 97)), qRgb(255, 255, 255));
  EXPECT_EQ(matrix.PixelColor(5, 5, qRgb(0, 0, 0)), qRgb(0, 0, 0));
}

// A hand-made TIFF: Motorola order, strips of 2 rows, SHORT strip offset and byte count tables;
// `lastStripAtEnd` points the last strip at the file's final 4 bytes.
QByteArray ShortTableTiff(const QList<QByteArray>& rows, int width, bool lastStripAtEnd = false) {
  // The length is given because the literal holds zero bytes and would otherwise end at the first
  // one. The last four bytes are the directory offset, filled in once it is known.
  QByteArray file("MM\0\x2A\0\0\0\0", 8);
  // Rounds up, so 7 rows make 4 strips and the last one holds a single row. There must be at least
  // 3 strips: TIFF keeps values of up to 4 bytes inside the directory entry, and two SHORTs would
  // fit there, while the entries below hold table offsets.
  const int strips = (rows.size() + 1) / 2;
  QList<quint16> offsets, counts;
  for (int s = 0; s < strips; ++s) {
    // Taken before the strip is appended, so it is the strip's start. Offsets are 16 bits wide,
    // which keeps the file below 64 KB.
    offsets << static_cast<quint16>(file.size());
    QByteArray strip = rows[2 * s] + (2 * s + 1 < rows.size() ? rows[2 * s + 1] : QByteArray());
    counts << static_cast<quint16>(strip.size());
    file += strip;
  }
  auto put16 = [](QByteArray& b, quint16 v) { b.append(char(v >> 8)).append(char(v)); };
  auto put32 = [](QByteArray& b, quint32 v) { b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v)); };
  const quint32 offsetTable = file.size();
  for (quint16 o : offsets) put16(file, o);
  const quint32 countTable = file.size();
  for (quint16 n : counts) put16(file, n);
  const quint32 directory = file.size();
  qToBigEndian<quint32>(directory, file.data() + 4);
  struct TEntry { quint16 tag, type; quint32 count, value; };
  // A SHORT sits at the left of the 4-byte value field, so in Motorola order it is shifted up by
  // 16 bits: width 17 becomes the bytes 00 11 00 00. Tags have to be in ascending order. The two
  // table entries carry the strip count and a file offset instead of a value.
  const TEntry entries[] = {{256, 3, 1, quint32(width) << 16}, {257, 3, 1, quint32(rows.size()) << 16},
                            {258, 3, 1, 1u << 16},             {259, 3, 1, 1u << 16},
                            {262, 3, 1, 0},                    {273, 3, quint32(strips), offsetTable},
                            {278, 3, 1, 2u << 16},             {279, 3, quint32(strips), countTable}};
  put16(file, std::size(entries));
  for (const TEntry& e : entries) {
    put16(file, e.tag);
    put16(file, e.type);
    put32(file, e.count);
    put32(file, e.value);
  }
  // The offset table ends where the count table begins, so its last entry lies 2 bytes before
  // `countTable`. This must run before the closing zero is added, as the file size is then the
  // position of the final 4 bytes. With 6-byte strips the last strip then runs 2 bytes past the
  // end.
  if (lastStripAtEnd) qToBigEndian<quint16>(static_cast<quint16>(file.size()), file.data() + countTable - 2);
  // A next-directory offset of zero ends the chain of images.
  put32(file, 0);
  return file;
}

TEST(ImageSources, ShortStripTablesInMotorolaOrder) {
  QTemporaryDir dir;
  QList<QByteArray> rows;
  // A row of 17 pixels takes 3 bytes, of which the last carries one pixel. The 01 ending the even
  // rows is a set padding bit that must not show up on the page.
  for (int y = 0; y < 7; ++y) rows << QByteArray::fromHex(y % 2 ? "F00F80" : "0FF001");
  const QString tif = dir.filePath("short.tif");
  kw::test::WriteFile(tif, ShortTableTiff(rows, 17));
  // The peer reads the fixture as we do.
  const TRaster peer = test::RasterOfPbm(test::RunPeer("tifftopnm", {tif}, {}));
  ASSERT_EQ(peer.height, 7);
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idTiff);
  converter.SetResolution(frHigh);
  converter.SetDocumentFile(tif);
  converter.ConvertToFile();
  const test::TKfxContents contents = test::ReadKfx(converter.OutFileName());
  ASSERT_EQ(contents.pages.size(), 1);
  // The raster read by tifftopnm is the source here, so the expectation does not rest on how the
  // hex rows are understood. No options were set on the converter, so its defaults must place the
  // picture as kDefaultOptions does.
  const TRaster expected = test::PlacedPicture(peer, 1728, 50, true, kDefaultOptions);
  EXPECT_EQ(test::FirstDifference(expected, test::DecodeG3(contents.pages[0].Joined(), 1728)), "");
}

// PackBits control byte 128 repeats the next byte 129 times; photometric 0 keeps 1 = black.
TEST(ImageSources, PackBitsControl128Repeats129Times) {
  QTemporaryDir dir;
  QByteArray file("II\x2A\0\0\0\0\0", 8);
  const quint32 data = file.size();
  // The whole strip is these two bytes; by the PackBits rule a control byte n above 127 stands for
  // 257 - n copies, here 129.
  file += QByteArray::fromHex("80AA");
  const quint32 directory = file.size();
  qToLittleEndian<quint32>(directory, file.data() + 4);
  // Writes one 12-byte directory entry with a count of 1. In Intel order a SHORT stored as 32 bits
  // has its value in the first two bytes, so one helper serves both types.
  auto put = [&](quint16 tag, quint16 type, quint32 value) {
    char e[12];
    qToLittleEndian<quint16>(tag, e);
    qToLittleEndian<quint16>(type, e + 2);
    qToLittleEndian<quint32>(1, e + 4);
    qToLittleEndian<quint32>(value, e + 8);
    file.append(e, 12);
  };
  // The entry count must match the number of `put` calls below. The directory has no BitsPerSample
  // (258) and no StripByteCounts (279), so the reader has to manage without them.
  file += QByteArray("\x06\0", 2);
  put(256, 4, 129 * 8);
  put(257, 4, 1);
  put(259, 3, 32773);
  put(262, 3, 0);
  put(273, 4, data);
  put(278, 4, 1);
  file += QByteArray(4, '\0');
  const QString tif = dir.filePath("run.tif");
  kw::test::WriteFile(tif, file);
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idTiff);
  // Without doubling or centring each source pixel stays one page pixel, which the count below
  // relies on.
  converter.SetOptions(0);
  converter.SetDocumentFile(tif);
  converter.ConvertToFile();
  const TRaster page = test::DecodeG3(test::ReadKfx(converter.OutFileName()).pages[0].Joined(), 1728);
  ASSERT_EQ(page.height, 1);
  int black = 0;
  for (int x = 0; x < 1728; ++x) black += page.Pixel(x, 0);
  // AA has four set bits, so 129 copies give 516 black pixels; a lost or extra repeat would change
  // the sum by 4.
  EXPECT_EQ(black, 129 * 4);
  // AA alternates black and white, so this neighbouring pair checks the position of the run and
  // that its colours are not inverted.
  EXPECT_TRUE(page.Pixel(50, 0));
  EXPECT_FALSE(page.Pixel(51, 0));
}

// `document` is a function so that the peer programs run inside the test and not while the cases
// are being registered.
struct TDamageCase {
  const char* name;
  TFaxInputDocumentType type;
  std::function<QByteArray()> document;
  int code;
};

void PrintTo(const TDamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedDocuments : public ::testing::TestWithParam<TDamageCase> {};

TEST_P(DamagedDocuments, EndWithTheirErrorAndNoFile) {
  QTemporaryDir dir;
  const QString document = dir.filePath("damaged.img");
  kw::test::WriteFile(document, GetParam().document());
  TFxFaxConverter converter;
  converter.SetInputDocumentType(GetParam().type);
  converter.SetDocumentFile(document);
  try {
    converter.ConvertToFile();
    ADD_FAILURE() << "no exception";
  } catch (const EFxException& e) {
    // An EInOutError is compared with its code negated, so its code 100 matches -100 in the table;
    // other exceptions are compared as they are.
    const int code = dynamic_cast<const EInOutError*>(&e) ? -e.ErrorCode() : e.ErrorCode();
    EXPECT_EQ(code, GetParam().code) << e.what();
  }
  // The folder must hold the input alone, so a half-written output or a left-over temporary file
  // fails the test too.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"damaged.img"});
}

// An intact small PCX. The cases below change single fields of it, so the refusal can come only
// from the changed field.
QByteArray PeerPcx() { return test::RunPeer("ppmtopcx", {}, test::PbmOf(test::TestPicture(64, 10))); }

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedDocuments,
    ::testing::Values(
        TDamageCase{"tiffOtherByteOrder", idTiff, [] { return QByteArray("XX\x2A\0\x08\0\0\0", 8); }, -8002},
        TDamageCase{"tiffDirectoryPastTheEnd", idTiff, [] { return QByteArray("II\x2A\0\xFF\xFF\0\0", 8); }, -8002},
        TDamageCase{"tiffStripPastTheEnd", idTiff,
                    [] { return ShortTableTiff(QList<QByteArray>(6, QByteArray::fromHex("FF00FF")), 24, true); },
                    -161},
        TDamageCase{"pcxZeroBytesPerLine", idPcx,
                    [] {
                      QByteArray p = PeerPcx();
                      // Bytes 66 and 67 of a PCX header hold the bytes per line, so both are
                      // cleared to make the value zero.
                      p[66] = p[67] = '\0';
                      return p;
                    },
                    -8002},
        TDamageCase{"pcxFourPlanes", idPcx,
                    [] {
                      QByteArray p = PeerPcx();
                      // Byte 65 of a PCX header is the number of colour planes.
                      p[65] = 4;
                      return p;
                    },
                    -8002},
        TDamageCase{"dcxBadNumber", idDcx, [] { return QByteArray("\x01\x02\x03\x04\x10\0\0\0", 8) + PeerPcx(); },
                    -8002},
        TDamageCase{"dcxPageOffsetPastTheEnd", idDcx,
                    [] {
                      QByteArray d = test::DcxOf({PeerPcx()});
                      // The page offset table follows the 4-byte DCX number, so this overwrites
                      // the first page's offset with 1 GiB, far past the end of the file.
                      qToLittleEndian<quint32>(1u << 30, d.data() + 4);
                      return d;
                    },
                    -8002},
        TDamageCase{"bmpShorterThanItsRows", idBmp,
                    [] {
                      // The rows alone need 80 bytes, 10 rows of 8, so a file cut to 80 bytes has
                      // its headers but not all its rows.
                      return test::RunPeer("ppmtobmp", {}, test::PbmOf(test::TestPicture(64, 10))).left(80);
                    },
                    -100},
        TDamageCase{"bmpWiderThanThePage", idBmp,
                    [] { return test::RunPeer("ppmtobmp", {}, test::PbmOf(test::TestPicture(1800, 4))); }, -8002},
        TDamageCase{"notAnImage", idBmp, [] { return QByteArray("just some text, not a picture"); }, -8002}));

// Another format under a BMP name, and a colour bitmap wider than the page, are refused before any
// picture is decoded: the dithering, which lets the application's events run, never starts.
TEST(ImageSources, BmpOfAnotherFormatOrTooWideIsRefusedBeforeDecoding) {
  QTemporaryDir dir;
  // 2000 pixels exceed the 1728 of a normal page, and the colour format would need dithering if
  // decoding ever began.
  QImage picture(2000, 16, QImage::Format_RGB32);
  picture.fill(QColor(200, 40, 40));
  for (const char* format : {"PNG", "BMP"}) {
    const QString path = dir.filePath(QStringLiteral("%1.bmp").arg(format));
    ASSERT_TRUE(picture.save(path, format));
    TFxFaxConverter converter;
    converter.SetInputDocumentType(idBmp);
    converter.SetDocumentFile(path);
    bool yielded = false;
    // A zero timer fires as soon as events are processed, so `yielded` still being false
    // afterwards shows that the conversion never let them run.
    QTimer::singleShot(0, [&] { yielded = true; });
    try {
      converter.ConvertToFile();
      ADD_FAILURE() << "no exception";
    } catch (const EFxException& e) {
      EXPECT_EQ(e.ErrorCode(), -8002) << format;
    }
    EXPECT_FALSE(yielded) << format;
    // Lets the pending timer fire while `yielded` still exists. The lambda holds a reference to
    // it, which would dangle if the timer fired in a later event loop.
    QCoreApplication::processEvents();
  }
}

// A page bitmap is a document too; without one the source answers -1002.
TEST(ImageSources, BitmapSource) {
  QTemporaryDir dir;
  std::unique_ptr<TConverterRecord> cvt;
  ASSERT_EQ(BitmapCvtCreate(cvt, nullptr), 0);
  // Creating the source without a bitmap succeeds; the error comes only when the conversion
  // starts.
  EXPECT_EQ(CvtConvertToFile(*cvt, dir.filePath("none"), dir.filePath("none.kfx")), ecBadArgument);

  // A converted text page serves as the known picture: it is unpacked to a bitmap, converted
  // again, and both files are decoded and compared.
  const QString letter = test::ConvertText(dir.path(), "Bitmap\r\n", [](TFxCustomFaxConverter& f) { f.SetResolution(frHigh); });
  std::unique_ptr<TUnpackRecord> unp;
  ASSERT_EQ(UnpCreate(unp, nullptr, {}), 0);
  TFaxBitmap bitmap;
  ASSERT_EQ(UnpPageToBitmap(*unp, letter, 1, true, &bitmap), 0);
  ASSERT_EQ(BitmapCvtCreate(cvt, &bitmap), 0);
  // The bitmap already contains the margins of the first conversion. Flags and margins are cleared
  // and the resolution is kept, as anything else would move or scale the page and break the
  // comparison.
  CvtClearFlags(*cvt, 0xFFFF);
  CvtSetResolution(*cvt, true);
  CvtSetMargins(*cvt, 0, 0);
  ASSERT_EQ(CvtConvertToFile(*cvt, dir.filePath("page"), dir.filePath("again.kfx")), 0);
  const TRaster first = test::DecodeG3(test::ReadKfx(letter).pages[0].Joined(), 1728);
  const TRaster again = test::DecodeG3(test::ReadKfx(dir.filePath("again.kfx")).pages[0].Joined(), 1728);
  EXPECT_EQ(test::FirstDifference(first, again), "");
}

}  // namespace
}  // namespace kw::fax
