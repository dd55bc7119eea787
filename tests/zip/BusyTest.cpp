// One operation at a time: whatever an event of a running extraction or writing pass asks of the
// same component is refused, and the running one ends as if nothing had been asked.

#include "tests/support/TestSupport.h"
#include "tests/zip/PeerChecks.h"
#include "tests/zip/UnZipTestTools.h"
#include "zip/KwZip.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kw::zip {
namespace {

using kw::test::RandomBytes;
using kw::test::ReadFile;

enum class TRunning { UnZip, Zip };

struct TSecond {
  const char* name;
  std::function<void(TKwZip& zip, const QString& dir)> ask;
};

const TSecond Seconds[] = {
    {"UnZip", [](TKwZip& zip, const QString&) { zip.UnZip(); }},
    {"Zip", [](TKwZip& zip, const QString&) { zip.Zip(); }},
    {"RemoveEntries", [](TKwZip& zip, const QString&) { zip.RemoveEntries(); }},
    {"ReadZip", [](TKwZip& zip, const QString&) { zip.ReadZip(); }},
    {"Sort", [](TKwZip& zip, const QString&) { zip.Sort(TZipSortMode::ByUnCompressedSize); }},
    {"SetSortMode", [](TKwZip& zip, const QString&) { zip.SetSortMode(TZipSortMode::ByRate); }},
    {"SetZipName", [](TKwZip& zip, const QString& dir) { zip.SetZipName(dir + "/other.zip"); }},
    {"SetPickedEntries", [](TKwZip& zip, const QString&) { zip.SetPickedEntries({0}); }},
    {"SetEntryComment", [](TKwZip& zip, const QString&) { zip.SetEntryComment(0, "changed"); }},
    {"ZipSize", [](TKwZip& zip, const QString&) { zip.ZipSize(); }},
    {"SaveModifiedArchive", [](TKwZip& zip, const QString&) { zip.SaveModifiedArchive(); }},
};

class ZipBusyTest : public testing::TestWithParam<std::tuple<TRunning, int>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    files_ = {{"a.bin", RandomBytes(200000, 1)}, {"b.bin", RandomBytes(150000, 2)}, {"c.txt", "c"}};
    for (const auto& [name, bytes] : files_) kw::test::WriteFile(Path(name), bytes);
    test::PythonWrites(Path("sound.zip"),
                       "import os\n"
                       "  for n in ('a.bin', 'b.bin', 'c.txt'):\n"
                       "    z.write(os.path.join(os.path.dirname(sys.argv[1]), n), n, zipfile.ZIP_DEFLATED)\n"
                       "  z.comment = b'archive comment'");
    zip_.SetZipName(Path("sound.zip"));
    zip_.SetSortMode(TZipSortMode::ByName);
    zip_.KeepZipOpen = true;
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
  std::map<QString, QByteArray> files_;
  TKwZip zip_;
};

TEST_P(ZipBusyTest, ASecondOperationFromAnEventIsRefusedAndTheFirstEndsWhole) {
  const auto [running, second] = GetParam();
  int asked = 0;
  int refused = 0;
  zip_.OnTotalPercentDone = [&](QObject*, int) {
    if (asked++ > 0) return;
    EXPECT_TRUE(zip_.Busy());
    try {
      Seconds[second].ask(zip_, dir_.path());
    } catch (const EZipBusy&) {
      ++refused;
    }
  };
  std::map<QString, QByteArray> archive = files_;
  if (running == TRunning::UnZip) {
    zip_.DoAll = true;
    zip_.SetDestDir(Path("out"));
    EXPECT_EQ(zip_.UnZip(), 3);
    EXPECT_EQ(test::FilesBelow(Path("out")), (QStringList{"a.bin", "b.bin", "c.txt"}));
    for (const auto& [name, bytes] : files_) EXPECT_TRUE(ReadFile(Path("out/" + name)) == bytes) << name.toStdString();
  } else {
    archive["new.bin"] = RandomBytes(300000, 3);
    kw::test::WriteFile(Path("new.bin"), archive["new.bin"]);
    zip_.SetFilesList({Path("new.bin")});
    EXPECT_EQ(zip_.Zip(), 1);
  }
  EXPECT_EQ(refused, 1) << Seconds[second].name;
  EXPECT_FALSE(zip_.Busy());
  EXPECT_EQ(zip_.ZipName(), Path("sound.zip"));
  EXPECT_EQ(zip_.SortMode(), TZipSortMode::ByName);
  EXPECT_EQ(zip_.Count(), int(archive.size()));
  EXPECT_EQ(zip_.ZipComment(), "archive comment");
  test::ExpectPeersRead(Path("sound.zip"), archive);
  // The refused one can be asked again now.
  EXPECT_NO_THROW(zip_.Sort(TZipSortMode::ByRate));
}

INSTANTIATE_TEST_SUITE_P(Operations, ZipBusyTest,
                         testing::Combine(testing::Values(TRunning::UnZip, TRunning::Zip),
                                          testing::Range(0, int(std::size(Seconds)))),
                         [](const testing::TestParamInfo<std::tuple<TRunning, int>>& info) {
                           return std::string(std::get<0>(info.param) == TRunning::UnZip ? "UnZip" : "Zip") +
                                  "Then" + Seconds[std::get<1>(info.param)].name;
                         });

// Copying the entries a pass keeps can take long on a large archive: it lets events in like the
// rest of the pass, so the window stays live and Cancel stops it, leaving the archive as it was.
TEST_F(ZipBusyTest, CopyingKeptEntriesLetsEventsInAndCancelStopsIt) {
  const QByteArray before = ReadFile(Path("sound.zip"));
  // Armed once a.bin, the first in the file, is passed over; only the copy of those after it follows.
  zip_.OnDeleteEntry = [this](QObject*, const QString&, bool&) { QTimer::singleShot(0, [this] { zip_.Cancel(); }); };
  zip_.ReadZip();
  zip_.SetPickedEntries({0});
  ASSERT_EQ(zip_.EntryFileName(0), "a.bin");
  EXPECT_THROW(zip_.RemoveEntries(), EUserCanceled);
  EXPECT_TRUE(ReadFile(Path("sound.zip")) == before);
  EXPECT_EQ(zip_.Count(), 3);
}

}  // namespace
}  // namespace kw::zip
