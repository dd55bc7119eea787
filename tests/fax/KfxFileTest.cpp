// The KFX file as the converter writes it, and the signature test.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "fax/KfxFile.h"
#include "platform/files/DosDateTime.h"
#include "tests/fax/FaxTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kw::fax {
namespace {

struct TSignatureCase {
  const char* name;
  QByteArray content;  // null: no file at all
  bool isKfx;
};

void PrintTo(const TSignatureCase& c, std::ostream* os) { *os << c.name; }

class KfxSignature : public ::testing::TestWithParam<TSignatureCase> {};

// The cases step along the edge of the check: 5 bytes are too few, the 6 signature bytes alone are
// enough, and a changed version digit within them is refused.
TEST_P(KfxSignature, IsKfxFileReadsTheFirstSixBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("page.kfx");
  // QByteArray() is null while QByteArray("") is empty but not null, which is how the missing and
  // the empty file are told apart.
  if (!GetParam().content.isNull()) kw::test::WriteFile(path, GetParam().content);
  EXPECT_EQ(IsKfxFile(path), GetParam().isKfx);
}

INSTANTIATE_TEST_SUITE_P(Files, KfxSignature,
                         ::testing::Values(TSignatureCase{"missing file", QByteArray(), false},
                                           TSignatureCase{"empty file", QByteArray(""), false},
                                           TSignatureCase{"short file", QByteArray("KFX10"), false},
                                           TSignatureCase{"other version", QByteArray("KFX11\x1A rest", 11), false},
                                           TSignatureCase{"signature alone", QByteArray("KFX10\x1A", 6), true},
                                           TSignatureCase{"signature and more", QByteArray("KFX10\x1A\0\0", 8), true}));

// The extension does not make a KFX file: a path that cannot be read as a file has to give false.
TEST(KfxFile, FolderIsNoKfxFile) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("x.kfx");
  EXPECT_FALSE(IsKfxFile(dir.filePath("x.kfx")));
}

// An empty text: one page of the top-margin rows, one blank row and the end of page.
TEST(KfxFile, EmptyTextGivesOneBlankPage) {
  QTemporaryDir dir;
  const QDateTime before = QDateTime::currentDateTime();
  const QString kfx = test::ConvertText(dir.path(), "", [](TFxCustomFaxConverter& f) { f.SetTopMargin(5); });
  const QDateTime after = QDateTime::currentDateTime();
  const QByteArray file = kw::test::ReadFile(kfx);
  // 80 bytes are the 64-byte file header and the 16-byte page header, so the fixed offsets checked
  // below lie inside the file.
  ASSERT_GE(file.size(), 80);
  EXPECT_EQ(file.left(6), QByteArray("KFX10\x1A"));
  // The sender id is a length byte followed by 20 characters padded with spaces, so an empty id is
  // a zero and 20 spaces.
  EXPECT_EQ(file.mid(10, 21), QByteArray(1, '\0') + QByteArray(20, ' '));  // no sender id
  EXPECT_EQ(file[31], '\0');
  EXPECT_EQ(file.mid(38, 26), QByteArray(26, '\0'));
  EXPECT_EQ(file.mid(64 + 6, 10), QByteArray(10, '\0'));

  const test::TKfxContents contents = test::ReadKfx(kfx);
  EXPECT_EQ(contents.header.pageCount, 1);
  EXPECT_EQ(contents.header.firstPageOffset, 64u);
  const QDateTime created = kw::files::DosToDateTime(contents.header.createdAt);
  // The stamp may lie at most 2 seconds after `before` and, by the next check, at most 4 seconds
  // before `after`.
  EXPECT_GE(created.secsTo(before), -2);
  EXPECT_LE(created.secsTo(after), 2 + 2);  // two-second steps
  ASSERT_EQ(contents.pages.size(), 1);
  const test::TKfxPage& page = contents.pages[0];
  EXPECT_EQ(page.header.pageFlags, pfLengthPrefixed);
  // With a single page, everything after the two headers is its data.
  EXPECT_EQ(page.header.pageDataLength, contents.fileSize - 64 - 16);
  // The order is fixed: five margin records, one for the blank text row, then the end of page.
  QList<QByteArray> expected(5, QByteArray::fromHex("00289B15"));
  expected << QByteArray::fromHex("0080B2590100") << QByteArray::fromHex("008000088000088000088000");
  EXPECT_EQ(page.records, expected);
}

// Each page's data length reaches exactly to the next page header; the flags say width and resolution.
TEST(KfxFile, PagesFollowEachOtherWithTheirFlags) {
  QTemporaryDir dir;
  QByteArray text;
  // 130 lines at 60 to a page give pages of 60, 60 and 10 lines.
  for (int n = 0; n < 130; ++n) text += "line\r\n";
  const QString kfx = test::ConvertText(dir.path(), text, [](TFxCustomFaxConverter& f) {
    f.SetWidth(fwWide);
    f.SetResolution(frHigh);
    f.SetTopMargin(2);
  });
  const test::TKfxContents contents = test::ReadKfx(kfx);
  ASSERT_EQ(contents.header.pageCount, 3);
  for (int n = 0; n < 3; ++n) {
    const test::TKfxPage& page = contents.pages[n];
    EXPECT_EQ(page.header.pageFlags, pfLengthPrefixed | pfWide | pfHighResolution);
    // The last page has no successor, so its data must reach the end of the file.
    const qint64 next = n < 2 ? contents.pages[n + 1].offset : contents.fileSize;
    EXPECT_EQ(page.offset + 16 + page.header.pageDataLength, next);
    EXPECT_EQ(page.records[0].size(), 5);  // top margin at 2048 pixels
    EXPECT_EQ(page.records.back(), QByteArray::fromHex("008000088000088000088000"));
  }
  // Two margin rows, 32 rows for each line (16 glyph rows drawn twice at high resolution) and the
  // end of page: 2 + 1920 + 1 = 1923 records. The last page has 2 + 320 + 1 = 323.
  EXPECT_EQ(contents.pages[0].records.size(), 2 + 60 * 32 + 1);
  EXPECT_EQ(contents.pages[2].records.size(), 2 + 10 * 32 + 1);
}

TEST(KfxFile, TimeStampOnlyWithinTheDosYears) {
  // A time just outside the range on either side gives 0 and is not clamped to the nearest year.
  EXPECT_EQ(KfxTimeStamp(QDateTime(QDate(1979, 12, 31), QTime(23, 59))), 0u);
  EXPECT_EQ(KfxTimeStamp(QDateTime(QDate(2100, 1, 1), QTime(0, 0))), 0u);
  // The date fills the high 16 bits with the year counted from 1980, here 119. The time fills the
  // low 16 bits in two-second steps, so 4 seconds are stored as 2.
  EXPECT_EQ(KfxTimeStamp(QDateTime(QDate(2099, 12, 31), QTime(22, 10, 4))),
            (uint32_t((2099 - 1980) << 9 | 12 << 5 | 31) << 16) | (22 << 11 | 10 << 5 | 2));
}

TEST(KfxFile, HeaderRoundTrip) {
  TKfxFileHeader header;
  // Longer than the 20-character field, so the length byte must read 20 and the text must come
  // back cut after "and m".
  header.senderId = "+31 20 5551234 and more";
  header.pageCount = 7;
  header.createdAt = 0x12345678;
  const QByteArray bytes = header.Serialize();
  ASSERT_EQ(bytes.size(), 64);
  EXPECT_EQ(bytes[10], 20);
  TKfxFileHeader read;
  ASSERT_TRUE(TKfxFileHeader::Parse(bytes, &read));
  EXPECT_EQ(read.senderId, "+31 20 5551234 and m");
  EXPECT_EQ(read.pageCount, 7);
  EXPECT_EQ(read.createdAt, 0x12345678u);
  // One byte short of a whole header is enough for Parse to refuse it.
  EXPECT_FALSE(TKfxFileHeader::Parse(bytes.left(63), &read));
}

}  // namespace
}  // namespace kw::fax
