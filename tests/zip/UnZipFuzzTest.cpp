// Random mutations of archives and deflate streams: the reader and inflate must end with the zip
// exceptions (or a result), never crash, hang or write outside the destination.
#include "tests/zip/UnZipTestTools.h"
#include "zip/KwUnZipDecompress.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstring>

namespace kw::zip::test {
namespace {

using kw::test::WriteFile;

QByteArray Mutate(const QByteArray& data, QRandomGenerator& random) { return kw::test::MutateBytes(data, random); }

// Row numbers step by 37 modulo 101 (0, 37, 74, 10, ...), so the text compresses well yet no row
// repeats within 101 rows. The loop ends at n bytes or more, and the cut makes the length exact.
QByteArray Text(int n) {
  QByteArray text;
  for (int i = 0; text.size() < n; ++i) text += "row " + QByteArray::number(i * 37 % 101) + " of the table\n";
  return text.left(n);
}

TEST(UnZipFuzzTest, ReaderAndExtractionSurviveMutatedArchives) {
  const QByteArray seed = BuildZip({{"docs/a.txt", Text(3000), 8},
                                    {"b.bin", Text(700), 0, 0, 0, 20, 32, "entry note"},
                                    {"c.txt", Text(2000), 8, 0, 0, 20, 32, {}, -1, "pw"},
                                    {"d/", ""},
                                    {"e.txt", Text(40000), 8, FlagDataDescriptor}},
                                   "archive note");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A fixed seed gives the same mutations in every run, so the round printed on a failure can be
  // reached again.
  QRandomGenerator random(20261214);
  int extracted = 0;
  for (int round = 0; round < 400; ++round) {
    const QByteArray archive = Mutate(seed, random);
    const QString name = dir.path() + "/fuzz.zip";
    WriteFile(name, archive);
    TKwUnZip zip;
    zip.IncompleteZipMode = round % 2 ? TIncompleteZipMode::izAssumeBad : TIncompleteZipMode::izAssumeMulti;
    zip.OnBadPassword = [](QObject*, int, QString& password) { password = "pw"; };
    try {
      // A round that throws adds nothing to the count and skips the list and comment calls below,
      // which are made only for their way of ending.
      extracted += ExtractAll(zip, name, dir.path() + "/out/x", "pw");
      QStringList lines;
      zip.ListEntries(lines);
      for (int i = 0; i < zip.Count(); ++i) zip.EntryComment(i);
      zip.ZipComment();
    } catch (const kw::Exception&) {
      // The zip, list and stream exceptions are the expected ways to fail.
    }
    // The destination lies two folders down, so a file that climbs out by one or two levels still
    // lands below the scratch folder. The filter drops "out/x/docs/a.txt" but keeps
    // "out/evil.txt", which fails the comparison.
    ASSERT_EQ(FilesBelow(dir.path()).filter(QRegularExpression("^(?!out/x/)")), QStringList{"fuzz.zip"}) << round;
  }
  // Without this the test would also pass if every mutated archive were refused at once.
  EXPECT_GT(extracted, 0);
}

TEST(UnZipFuzzTest, InflateEndsOnMutatedStreams) {
  const QByteArray seeds[] = {RawDeflate(Text(20000), 9), RawDeflate(Text(5000), 1), RawDeflate(Text(3000), 0),
                              RawDeflate(Text(9000), 6, 4 /* Z_FIXED */)};
  QRandomGenerator random(77);
  int completed = 0;
  for (int round = 0; round < 5000; ++round) {
    try {
      // The declared size, 1048576 bytes, is far above the largest seed text of 20000, leaving
      // mutated streams room to grow before the size limit throws. An exception of another type
      // fails the test.
      const Decoded result = Decode(8, 0, Mutate(seeds[round % 4], random), 1 << 20);
      completed += result.ok ? 1 : 0;
      ASSERT_LE(result.out.size(), 1 << 20);
    } catch (const EBiggerThanUncompressed&) {
    }
  }
  EXPECT_GT(completed, 0);
}

}  // namespace
}  // namespace kw::zip::test
