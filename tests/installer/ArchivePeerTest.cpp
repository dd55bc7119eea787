// Archives checked against an independent reader and writer (python3's struct and zlib).

#include "tests/installer/ArchiveFixture.h"

#include <QDir>
#include <QJsonArray>

namespace kw::installer::test {
namespace {

// One archive layout for both directions: level is used when our code writes, pythonLevel when
// python does. The name becomes the test's suffix.
struct LayoutCase {
  const char* name;
  TCompressionLevel level;
  int pythonLevel;
  bool split;
};

// Lets gtest print a case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.name; }

const LayoutCase kLayouts[] = {
    {"Stored", colNone, 0, false},       {"Fastest", colFastest, 1, false},
    {"Default", colDefault, -1, false},  {"Max", colMax, 9, false},
    {"StoredSplit", colNone, 0, true},   {"FastestSplit", colFastest, 1, true},
    {"DefaultSplit", colDefault, -1, true}, {"MaxSplit", colMax, 9, true},
};

constexpr int kDiskSize = 40000;

class ArchivePeerTest : public ArchiveFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ArchivePeerTest, OurArchiveIsReadByPython) {
  const QStringList sources = MakeStandardSources();
  TBrkwCompress archive;
  archive.CompressionLevel = GetParam().level;
  archive.SetCompressedFile(Path("build/files.1"));
  archive.SetFilesToProcess(sources);
  archive.Compress(false, 7);
  QString readBack = archive.CompressedFile();
  if (GetParam().split) {
    QDir(dir_.path()).mkpath("disks");
    int disksAsked = 0;
    archive.OnNewDisk = [&](TBrkwCompress&, int disk, QString&) { disksAsked = disk; };
    {
      // The limit lives only for this block. Python later extracts licence.txt, which at 150000
      // bytes or more is larger than one disk.
      FileSizeLimit limit(kDiskSize);
      archive.SplitToDisks(Path("disks"), "files.1");
    }
    // The callback keeps the last disk number asked for, which must equal the count of files
    // written. Stored without compression, the sources exceed 220000 bytes, so disks of 40000
    // bytes come to at least six.
    EXPECT_GE(disksAsked, 3);
    EXPECT_EQ(QDir(Path("disks")).entryList(QDir::Files).size(), disksAsked);
    readBack = Path("disks/files.1");
  }
  const QJsonObject listing = Python({"extract", readBack, Path("out")});
  EXPECT_EQ(listing["HeadersFirst"].toInt(), GetParam().split ? 1 : 0);
  const QJsonArray headers = listing["Headers"].toArray();
  // Stops here on a wrong count, as the loop indexes sources by header.
  ASSERT_EQ(headers.size(), sources.size());
  for (int i = 0; i < headers.size(); ++i) {
    EXPECT_EQ(headers[i]["FileName"].toString(), sources[i]);
    // File numbers start at 1 while the list starts at 0. The 7 below is the ID handed to
    // Compress, which every header must carry.
    EXPECT_EQ(headers[i]["FileNumber"].toInt(), i + 1);
    EXPECT_EQ(headers[i]["FileID"].toInt(), 7);
  }
  ExpectExtracted(sources, Path("out"));
}

TEST_P(ArchivePeerTest, PythonArchiveIsExtractedByUs) {
  const QStringList sources = MakeStandardSources();
  QDir(dir_.path()).mkpath("py");
  const QString archivePath = Path("py/files.1");
  // Without a split the disk size is 1 << 30, far above the archive's size, so it plays no part.
  Python(QStringList{"write", archivePath, GetParam().split ? "1" : "0", QString::number(GetParam().pythonLevel),
                     "--disk-size", QString::number(GetParam().split ? 30000 : 1 << 30)} +
         sources);
  if (GetParam().split) {
    // The noise alone needs a third disk at every level: two disks of 30000 bytes hold 60000, less
    // than its 70000.
    EXPECT_TRUE(QFileInfo::exists(Path("py/files.3")));
  }
  TBrkwCompress archive;
  archive.SetCompressedFile(archivePath);
  archive.ExtractDirectory = Path("out");
  archive.SetFilesToProcess(sources);
  int finished = 0;
  archive.OnAfterExtracting = [&](TBrkwCompress&, const TlzhFileStats& stats) {
    EXPECT_TRUE(stats.Finished);
    EXPECT_EQ(stats.BytesDone, stats.FileSize);
    // Counted so that a callback that never ran, and so checked nothing, fails the test below.
    ++finished;
  };
  archive.Extract();
  EXPECT_EQ(finished, sources.size());
  ExpectExtracted(sources, Path("out"));
  // The first and last of the four sources, looked up by the IDs in python's headers: 101 is at
  // index 0 and 104 at index 3.
  EXPECT_EQ(archive.IndexOfID(101), 0);
  EXPECT_EQ(archive.IndexOfID(104), 3);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ArchivePeerTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw::installer::test
