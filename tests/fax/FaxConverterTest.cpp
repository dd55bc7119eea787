// The converter component: settings, user rows, progress, errors as exceptions, and whole documents
// read back by the fax peers (g3topbm, fax2tiff, tiffinfo).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "fax/FaxConverter.h"
#include "fax/FaxErrors.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kw::fax {
namespace {

TEST(FaxConverter, Defaults) {
  TFxFaxConverter converter;
  EXPECT_EQ(converter.InputDocumentType(), idNone);
  // A left margin and double-width text are on from the start, so a test that checks pixel
  // positions has to set or allow for them.
  EXPECT_EQ(converter.Options(), coDoubleWidth | coCenterImage | coYield);
  EXPECT_EQ(converter.Resolution(), frNormal);
  EXPECT_EQ(converter.Width(), fwNormal);
  EXPECT_EQ(converter.TopMargin(), 0u);
  EXPECT_EQ(converter.LeftMargin(), 50u);
  EXPECT_EQ(converter.LinesPerPage(), 60u);
  EXPECT_EQ(converter.TabStop(), 4u);
  EXPECT_EQ(converter.FontFile(), "KWFAX.FNT");
  EXPECT_EQ(converter.FontType(), ffStandard);
  EXPECT_EQ(converter.DocumentFile(), "");
  EXPECT_EQ(converter.OutFileName(), "");
}

// SetOptions replaces the whole set and then adds what the given options imply. coDoubleWidth and
// coCenterImage from the defaults are therefore gone, while coYield is present although it was not
// passed.
TEST(FaxConverter, YieldOftenBringsYield) {
  TFxFaxConverter converter;
  converter.SetOptions(coYieldOften);
  EXPECT_EQ(converter.Options(), coYield | coYieldOften);
}

TEST(FaxConverter, DocumentFileNamesTheKfxFile) {
  TFxFaxConverter converter;
  converter.SetDocumentFile("/home/u/Fax-Sent/letter.txt");
  EXPECT_EQ(converter.OutFileName(), "/home/u/Fax-Sent/letter.KFX");
  // The dot in the folder "v1.2" must not be taken for the start of an extension: only the last
  // part of the path counts, so ".KFX" is appended to "note".
  converter.SetDocumentFile("/home/u/v1.2/note");
  EXPECT_EQ(converter.OutFileName(), "/home/u/v1.2/note.KFX");
  converter.SetOutFileName("/tmp/other.kfx");
  converter.SetDocumentFile("/home/u/v1.2/note");  // unchanged: the own name stays
  EXPECT_EQ(converter.OutFileName(), "/tmp/other.kfx");
}

// A KFX name without extension gets ".KFX"; a document name without extension gets ".TXT".
TEST(FaxConverter, OutputAndInputNamesGetTheirExtensions) {
  QTemporaryDir dir;
  // The file is written as memo.TXT and named below as plain memo, so the conversion can open it
  // only after adding the extension, in upper case where the file system tells case apart.
  kw::test::WriteFile(dir.filePath("memo.TXT"), "memo\n");
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idText);
  converter.SetDocumentFile(dir.filePath("memo"));
  converter.SetOutFileName(dir.filePath("out"));
  converter.ConvertToFile();
  EXPECT_TRUE(IsKfxFile(dir.filePath("out.KFX")));
}

TEST(FaxConverter, RefusesDocumentsWithoutSource) {
  QTemporaryDir dir;
  TFxFaxConverter converter;
  // This file is never written. Expecting EBadArgument rather than a file error shows that the
  // document type is judged before the missing file matters.
  converter.SetDocumentFile(dir.filePath("picture.bmp"));
  for (TFaxInputDocumentType type : {idNone, idBitmap}) {
    converter.SetInputDocumentType(type);
    try {
      converter.ConvertToFile();
      ADD_FAILURE() << "no exception";
    } catch (const EBadArgument& e) {
      EXPECT_EQ(e.ErrorCode(), -1002);
      EXPECT_STREQ(e.what(), "Bad argument passed to function");
    }
  }
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

struct TIoCase {
  const char* name;
  const char* document;  // relative to a fresh folder
  int errorCode;
  const char* message;
};

// googletest finds this overload by argument-dependent lookup and prints the case name in failure
// messages. Without it the struct would be shown as raw bytes.
void PrintTo(const TIoCase& c, std::ostream* os) { *os << c.name; }

class ConverterIoErrors : public ::testing::TestWithParam<TIoCase> {};

TEST_P(ConverterIoErrors, RaiseInOutErrorAndLeaveNoFile) {
  QTemporaryDir dir;
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idText);
  converter.SetDocumentFile(dir.filePath(GetParam().document));
  // The output folder exists in both cases, so an error can come from the document side alone.
  converter.SetOutFileName(dir.filePath("out.KFX"));
  try {
    converter.ConvertToFile();
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), GetParam().errorCode);
    EXPECT_STREQ(e.what(), GetParam().message);
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("out.KFX")));
  // The listing includes hidden entries and folders, so a half-written file under some other name
  // would be noticed as well as out.KFX.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The two cases keep apart a missing file in an existing folder (2) and a path whose folder is
// missing (3).
INSTANTIATE_TEST_SUITE_P(Files, ConverterIoErrors,
                         ::testing::Values(TIoCase{"missing file", "nothing.txt", 2, "File not found"},
                                           TIoCase{"missing folder", "no/such/letter.txt", 3, "Path not found"}));

TEST(FaxConverter, KfxFileInMissingFolderRaises) {
  QTemporaryDir dir;
  kw::test::WriteFile(dir.filePath("a.txt"), "a\n");
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idText);
  converter.SetDocumentFile(dir.filePath("a.txt"));
  // Here the document is readable and the folder "gone" does not exist, so the exception has to
  // come from the output side.
  converter.SetOutFileName(dir.filePath("gone/a.KFX"));
  EXPECT_THROW(converter.ConvertToFile(), EInOutError);
}

// A name longer than the folder takes is refused by name before any page is converted.
TEST(FaxConverter, KfxNameTooLongIsSaidBeforeTheWork) {
  QTemporaryDir dir;
  kw::test::WriteFile(dir.filePath("a.txt"), "a\n");
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idText);
  converter.SetDocumentFile(dir.filePath("a.txt"));
  // 252 letters and the 4 characters of ".KFX" make 256, one more than the 255 bytes that the
  // usual Linux file systems take for a name.
  converter.SetOutFileName(dir.filePath(QString(252, u'n') + ".KFX"));
  int statuses = 0;
  converter.OnStatus = [&](TFxCustomFaxConverter*, bool, bool, int, int, int, int, bool&) { ++statuses; };
  try {
    converter.ConvertToFile();
    ADD_FAILURE() << "no exception";
  } catch (const EFxException& e) {
    EXPECT_STREQ(e.what(), "File name too long");
  }
  // Not even the starting call of OnStatus may have happened, which places the check of the name
  // ahead of the conversion.
  EXPECT_EQ(statuses, 0);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
}

// A conversion that fails keeps an older file of the same name as it was.
TEST(FaxConverter, FailedConversionKeepsTheOldFile) {
  QTemporaryDir dir;
  // No output name is set in this test: a.KFX is the name that SetDocumentFile derives from a.txt,
  // so the conversion aims at this older file.
  kw::test::WriteFile(dir.filePath("a.KFX"), "old");
  kw::test::WriteFile(dir.filePath("a.txt"), "a\nb\n");
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idText);
  converter.SetDocumentFile(dir.filePath("a.txt"));
  converter.OnStatus = [](TFxCustomFaxConverter*, bool, bool, int, int lines, int, int, bool& abort) {
    // The count is in pixel rows, not text lines. Each text line has 16, so row 20 lies in the
    // second line and the abort comes after rows have already been produced.
    abort = lines == 20;
  };
  EXPECT_THROW(converter.ConvertToFile(), EConvertAbort);
  EXPECT_EQ(kw::test::ReadFile(dir.filePath("a.KFX")), "old");
  // The two files are the ones written above. A temporary file, hidden or not, would make three.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// The arguments of one OnStatus call, kept in the order of the callback so that the sequence can
// be examined after the conversion.
struct TStatusCall {
  bool starting, ending;
  int pages, lines, bytes, total;
};

TEST(FaxConverter, ReportsProgressFromStartToEnd) {
  QTemporaryDir dir;
  const QByteArray text = "first\r\nsecond\r\n";
  kw::test::WriteFile(dir.filePath("p.txt"), text);
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idText);
  converter.SetDocumentFile(dir.filePath("p.txt"));
  // One line per page turns the two lines of text into two pages, which makes the page count in
  // the reports observable.
  converter.SetLinesPerPage(1);
  std::vector<TStatusCall> calls;
  converter.OnStatus = [&](TFxCustomFaxConverter* f, bool starting, bool ending, int pages, int lines, int bytes,
                           int total, bool& abort) {
    EXPECT_EQ(f, &converter);
    // The abort flag arrives cleared on each call, so a handler that does not touch it lets the
    // conversion go on.
    EXPECT_FALSE(abort);
    calls.push_back({starting, ending, pages, lines, bytes, total});
  };
  converter.ConvertToFile();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_TRUE(calls.front().starting);
  EXPECT_TRUE(calls.back().ending);
  EXPECT_EQ(calls.back().pages, 2);
  // The text has 7 + 8 = 15 bytes with its line ends. The last report must give 15 of 15, so the
  // carriage returns and line feeds count as read.
  EXPECT_EQ(calls.back().bytes, text.size());
  EXPECT_EQ(calls.back().total, text.size());
  // The 16 glyph rows of the first line, and the read that ends page 1.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const TStatusCall& c) { return c.pages == 1; }), 16 + 1);
}

TEST(FaxConverter, AbortOnTheFirstLineRaisesAndDeletes) {
  QTemporaryDir dir;
  kw::test::WriteFile(dir.filePath("a.txt"), "a\n");
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idText);
  converter.SetDocumentFile(dir.filePath("a.txt"));
  converter.OnStatus = [](TFxCustomFaxConverter*, bool starting, bool, int, int lines, int, int, bool& abort) {
    // The starting call is let through on purpose: the abort is then raised by the first pixel
    // row, when the conversion is under way.
    abort = !starting && lines == 1;
  };
  try {
    converter.ConvertToFile();
    ADD_FAILURE() << "no exception";
  } catch (const EConvertAbort& e) {
    EXPECT_STREQ(e.what(), "User aborted fax conversion");
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
}

// The application asked to quit while the conversion handled pending events.
TEST(FaxConverter, QuitWhileYieldingRaisesGotQuitMsg) {
  QTemporaryDir dir;
  QByteArray text;
  // A hundred lines of 16 rows each leave plenty of work after row 5, so the conversion is still
  // running when the queued quit is delivered.
  for (int n = 0; n < 100; ++n) text += "line\n";
  kw::test::WriteFile(dir.filePath("q.txt"), text);
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idText);
  converter.SetDocumentFile(dir.filePath("q.txt"));
  // This brings coYield with it. Without yielding, the quit posted below would wait until the
  // conversion had finished and the exception would not come.
  converter.SetOptions(coYieldOften);
  bool posted = false;
  converter.OnStatus = [&](TFxCustomFaxConverter*, bool, bool, int, int lines, int, int, bool&) {
    if (lines == 5 && !posted) {
      posted = true;
      // The queued call does not run inside the handler. It waits for the next time events are
      // handled, which during the conversion is when the converter yields.
      QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
  };
  int code = 0;
  // The conversion runs from a timer inside exec(), because quit() has no effect while no event
  // loop is running.
  QTimer::singleShot(0, [&] {
    // The exception has to be caught within this function: Qt does not support exceptions that
    // leave an event handler. If the conversion ends normally, code stays 0 and the check below
    // fails.
    try {
      converter.ConvertToFile();
    } catch (const EGotQuitMsg& e) {
      code = e.ErrorCode();
    }
  });
  QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });  // bound the test
  QCoreApplication::exec();
  EXPECT_EQ(code, -1003);
  EXPECT_FALSE(QFile::exists(converter.OutFileName()));
}

// Rows supplied by the program through the events.
class UserRows : public ::testing::Test {
 protected:
  // No file named rows is ever created. For idUser the name, completed with the default extension,
  // goes to the open handler, and the rows come from OnReadUserLine. Both handlers write to one
  // list, so the tests can check their order as well.
  void SetUp() override {
    converter.SetInputDocumentType(idUser);
    converter.SetDocumentFile(dir.filePath("rows"));
    converter.SetDefUserExtension("ROW");
    converter.SetTopMargin(3);
    converter.OnOpenUserFile = [this](TFxCustomFaxConverter*, const QString& name) { events << "open " + name; };
    converter.OnCloseUserFile = [this](TFxCustomFaxConverter*) { events << "close"; };
  }
  QTemporaryDir dir;
  TFxFaxConverter converter;
  QStringList events;
};

TEST_F(UserRows, WithoutReadHandlerOnePageOfMarginRows) {
  converter.ConvertToFile();
  EXPECT_EQ(events, QStringList({"open " + dir.filePath("rows.ROW"), "close"}));
  const test::TKfxContents contents = test::ReadKfx(dir.filePath("rows.KFX"));
  ASSERT_EQ(contents.pages.size(), 1);
  // The three equal records are the rows of SetTopMargin(3). The fourth is the end-of-page code,
  // which follows even though no row was supplied.
  QList<QByteArray> expected(3, QByteArray::fromHex("00289B15"));
  expected << QByteArray::fromHex("008000088000088000088000");
  EXPECT_EQ(contents.pages[0].records, expected);
}

TEST_F(UserRows, HandlerRowsBecomePages) {
  int row = 0;
  converter.OnReadUserLine = [&](TFxCustomFaxConverter*, uint8_t* data, int& len, bool& endOfPage, bool& morePages) {
    // Calls 1 to 3 give the rows of page 1 and call 4 ends it with more to come. Calls 5 and 6
    // give page 2 and call 7 ends the document.
    ++row;
    endOfPage = row == 4 || row == 7;
    morePages = row == 4;
    data[0] = static_cast<uint8_t>(0xF0 >> row);
    len = 1;
  };
  // With the margin at 0 the top bit of data[0] lands on pixel 0. The default of 50 would shift
  // the pixels checked below.
  converter.SetLeftMargin(0);
  converter.ConvertToFile();
  const test::TKfxContents contents = test::ReadKfx(dir.filePath("rows.KFX"));
  ASSERT_EQ(contents.pages.size(), 2);
  // Three margin rows, three handler rows and the end-of-page record. The data of a call that sets
  // endOfPage is not coded, or there would be one record more.
  EXPECT_EQ(contents.pages[0].records.size(), 3 + 3 + 1);
  EXPECT_EQ(contents.pages[1].records.size(), 3 + 2 + 1);
  const test::TRaster page2 = test::DecodeG3(contents.pages[1].Joined(), kStandardWidth);
  ASSERT_EQ(page2.height, 5);
  // Index 3 is the first row below the three margin rows, which are repeated on the second page
  // too.
  EXPECT_TRUE(page2.Pixel(5, 3));  // row 5: 0xF0 >> 5 = bits 5..7
  EXPECT_FALSE(page2.Pixel(4, 3));
}

struct THandlerErrorCase {
  const char* name;
  std::function<void()> fail;
  int code;
};

void PrintTo(const THandlerErrorCase& c, std::ostream* os) { *os << c.name; }

class UserRowErrors : public ::testing::TestWithParam<THandlerErrorCase> {};

TEST_P(UserRowErrors, HandlerExceptionsBecomeTheConversionError) {
  QTemporaryDir dir;
  TFxFaxConverter converter;
  converter.SetInputDocumentType(idUser);
  converter.SetDocumentFile(dir.filePath("rows.dat"));
  // The handler leaves by throwing and sets none of its outputs. The converter has to catch the
  // exception, close up and raise its own.
  converter.OnReadUserLine = [&](TFxCustomFaxConverter*, uint8_t*, int&, bool&, bool&) { GetParam().fail(); };
  try {
    converter.ConvertToFile();
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    // EInOutError reports its code as a positive number: thrown with -5 it answers 5, so the sign
    // is turned before comparing.
    EXPECT_EQ(-e.ErrorCode(), GetParam().code);
  } catch (const EFxException& e) {
    EXPECT_EQ(e.ErrorCode(), GetParam().code);
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("rows.KFX")));
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, UserRowErrors,
    ::testing::Values(THandlerErrorCase{"a fax exception keeps its code", [] { throw EFaxBadFormat(); }, -8001},
                      THandlerErrorCase{"an I/O error its negated code", [] { throw EInOutError(-5); }, -5},
                      THandlerErrorCase{"memory", [] { throw std::bad_alloc(); }, -8},
                      THandlerErrorCase{"anything else", [] { throw std::runtime_error("x"); }, -9999}));

// A source that halves the image height: only rows 1, 3, 5... of a page are coded.
class THalfHeightSource : public TFaxSource {
 public:
  int OpenFile(TConverterRecord& cvt, const QString&) override {
    // The flag is set when the source is opened, before any row is read, because the converter
    // needs it to decide which rows to code.
    cvt.halfHeight = true;
    return 0;
  }
  int ReadLine(TConverterRecord& cvt, uint8_t* raster, int& length, bool& morePages, bool& endOfPage) override {
    // Rows 1 to 6 are image rows and the call for row 7 ends the page. With half height, rows 1, 3
    // and 5 remain, hence the decoded height of 3.
    endOfPage = cvt.currentLine > 6;
    morePages = false;
    raster[0] = static_cast<uint8_t>(cvt.currentLine);  // the row number in pixels 0..7
    length = 1;
    return 0;
  }
  int CloseFile(TConverterRecord&) override { return 0; }
};

TEST(FaxConverter, HalfHeightCodesOddRowsOnly) {
  std::unique_ptr<TConverterRecord> cvt;
  ASSERT_EQ(CvtCreate(cvt, std::make_unique<THalfHeightSource>(), "IMG"), 0);
  CvtSetMargins(*cvt, 0, 0);
  QByteArray page;
  ASSERT_EQ(CvtConvert(*cvt, "picture",
                       [&](TConverterRecord&, const uint8_t* data, int length, bool, bool endOfPage) {
                         // The buffer is declared outside the if block because data may point into
                         // it when the bytes are appended. CvtEndOfPageCodes also sets length to
                         // the size of the codes.
                         uint8_t codes[kEndOfPageLength];
                         if (endOfPage) {
                           CvtEndOfPageCodes(*cvt, codes, &length);
                           data = codes;
                         }
                         page += QByteArray(reinterpret_cast<const char*>(data), length);
                         return 0;
                       }),
            0);
  EXPECT_EQ(cvt->inputFileName, "picture.IMG");
  const test::TRaster decoded = test::DecodeG3(page, kStandardWidth);
  ASSERT_EQ(decoded.height, 3);
  // Decoded row y is source row 2 * y + 1. For y = 1 that is 3, binary 00000011, so pixels 6 and 7
  // are black and pixels 0 to 5 are white.
  for (int y = 0; y < 3; ++y)
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(decoded.Pixel(bit, y), bool((2 * y + 1) & (0x80 >> bit)));
}

struct TConverterPeerCase {
  TFaxResolution resolution;
  TFaxWidth width;
};

void PrintTo(const TConverterPeerCase& c, std::ostream* os) {
  *os << (c.resolution == frHigh ? "fine" : "standard") << (c.width == fwWide ? ", 2048" : ", 1728");
}

class FaxPeers : public ::testing::TestWithParam<TConverterPeerCase> {};

// A document of several pages: each page decodes with g3topbm to the text renderer's drawing,
// fax2tiff finds no bad row, and tiffinfo shows the pages at the page's resolution.
TEST_P(FaxPeers, ReadTheConvertedDocument) {
  ASSERT_TRUE(kw::test::HaveProgram("g3topbm") && kw::test::HaveProgram("fax2tiff") &&
              kw::test::HaveProgram("tiffinfo"))
      << "netpbm and libtiff-tools are needed";
  const auto [resolution, width] = GetParam();
  const int pixels = width == fwWide ? kWideWidth : kStandardWidth;
  QTemporaryDir dir;
  QByteArray text;
  QList<QList<QByteArray>> pages(3);
  // At 30 lines per page the 70 lines make pages of 30, 30 and 10 lines.
  for (int n = 1; n <= 70; ++n) {
    // The vertical bar is U+2502, given as UTF-8 in the document and as the single byte B3 in the
    // expected text, so the mapping to the font's character set is tested too.
    const QByteArray line = "Line " + QByteArray::number(n) + " \xE2\x94\x82 The quick brown fox: " +
                            QByteArray(n % 90, char('A' + n % 26));
    text += line + "\r\n";
    const int columns = pixels / 20 - 50 / 20;
    pages[(n - 1) / 30].append(("Line " + QByteArray::number(n) + " \xB3 The quick brown fox: " +
                                QByteArray(n % 90, char('A' + n % 26))).left(columns));
  }
  const QString kfx = test::ConvertText(dir.path(), text, [&](TFxCustomFaxConverter& f) {
    f.SetResolution(resolution);
    f.SetWidth(width);
    f.SetLinesPerPage(30);
    f.SetTopMargin(4);
  });
  const test::TKfxContents contents = test::ReadKfx(kfx);
  ASSERT_EQ(contents.pages.size(), 3);
  QStringList rawPages;
  for (int n = 0; n < 3; ++n) {
    const test::TKfxPage& page = contents.pages[n];
    // The expected page is drawn from the text without the converter's output, and the arguments
    // 50 and 4 have to match the default left margin and the top margin set above.
    const test::TRaster expected = test::ExpectedTextPage(pages[n], true, resolution == frHigh, pixels, 50, 4);
    EXPECT_EQ(test::FirstDifference(expected, test::DecodeG3(page.Joined(), pixels)), "") << "page " << n + 1;
    rawPages << dir.filePath(QString("page%1.g3").arg(n + 1));
    // The end-of-page codes are cut off, so fax2tiff gets the coded rows alone, one file for each
    // page.
    kw::test::WriteFile(rawPages.back(), page.Joined().chopped(kEndOfPageLength));
  }
  const QString tiff = dir.filePath("fax.tif");
  const QString lines = resolution == frHigh ? "196" : "98";
  const auto converted =
      kw::test::RunProgram("fax2tiff", QStringList{"-v", "-R", lines, "-X", QString::number(pixels), "-o", tiff} + rawPages);
  ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
  const QString report = QString::fromLatin1(converted.out + converted.err);
  // The line break in the pattern anchors the number: without it "10 total bad rows" would match
  // as well.
  EXPECT_EQ(report.count(QRegularExpression("\\n0 total bad rows")), 3) << report.toStdString();
  const auto info = kw::test::RunProgram("tiffinfo", {tiff});
  const QString shown = QString::fromLatin1(info.out);
  EXPECT_EQ(shown.count("=== TIFF directory"), 3);
  EXPECT_EQ(shown.count("Resolution: 204, " + lines + " pixels/inch"), 3) << shown.toStdString();
  // libtiff counts the zero fill that ends the data as one more (empty) row when it is 11 bits or longer.
  const int rows = 4 + 30 * 16 * (resolution == frHigh ? 2 : 1);
  // Pages 1 and 2 have 4 + 30 * 16 = 484 rows, or 964 in high resolution, where the text rows
  // double but the 4 margin rows do not. The third page has only 10 lines and does not match, so
  // two matches are expected.
  const QRegularExpression size(QString("Image Width: %1 Image Length: (%2|%3)\\n").arg(pixels).arg(rows).arg(rows + 1));
  EXPECT_EQ(shown.count(size), 2) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, FaxPeers,
                         ::testing::Values(TConverterPeerCase{frNormal, fwNormal}, TConverterPeerCase{frHigh, fwNormal},
                                           TConverterPeerCase{frNormal, fwWide}, TConverterPeerCase{frHigh, fwWide}));

}  // namespace
}  // namespace kw::fax
