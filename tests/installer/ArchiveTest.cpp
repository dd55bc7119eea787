// The archive component's own rules: appending, lookups, failures, overwrite decisions, events.

#include "installer/exceptions_Brackwell.h"
#include "tests/installer/ArchiveFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <QtEndian>
#include <ctime>
#include <optional>

namespace kw::installer::test {
namespace {

// Drives one archive object through building, appending, extracting, splitting and copying in a
// temporary folder, and compares the files, messages and events that result. A test writes its
// sources, calls Build, which always writes build/files.1, and then ExtractInto, or patches bytes
// of the archive and reads it with a fresh reader. Options and handlers set on the shared archive_
// stay in force for later calls of the same test, so a test sets them just before the step they
// concern and clears them when a later step must not see them. Some results go through the Python
// helper, so they do not rest on the object that wrote the archive.
class ArchiveTest : public ArchiveFixture {
 protected:
  // Compresses `sources` into build/files.1 (appending when asked) with FileID `id`.
  void Build(const QStringList& sources, int id = 0, bool append = false) {
    archive_.SetCompressedFile(Path("build/files.1"));
    archive_.SetFilesToProcess(sources);
    archive_.Compress(append, id);
  }
  void ExtractInto(const QStringList& names, const QString& folder) {
    archive_.ExtractDirectory = folder;
    archive_.SetFilesToProcess(names);
    archive_.Extract();
  }
  // Replaces `size` bytes at `at` of build/files.1.
  void Patch(qint64 at, const QByteArray& bytes) {
    // ReadWrite opens the file without truncating it, so the bytes around the patch and the file's
    // length stay as they were. WriteOnly alone would empty the archive first.
    QFile file(Path("build/files.1"));
    // A failed ASSERT returns from Patch only; the calling test runs on with an unpatched archive,
    // though it is already marked as failed.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(at);
    file.write(bytes);
  }
  // The archive's numbers are little-endian on every host: 100 becomes the bytes 64 00 00 00, and
  // -1 becomes FF FF FF FF.
  static QByteArray Int32(int32_t v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
  }
  // Runs the action and returns the message of the E it throws. An exception of another type is
  // not caught here and fails the test, so naming E checks the type as well as the text.
  template <typename E>
  static QString MessageOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const E& e) {
      return e.Message();
    }
    // A text no expected message equals, so a missing exception shows up in the comparison's own
    // output.
    return QStringLiteral("<no exception>");
  }

  TBrkwCompress archive_;
};

TEST_F(ArchiveTest, AppendKeepsOldEntriesAndNumbersNewOnesFromOne) {
  const QString a = MakeSource("a.txt", "first"), b = MakeSource("b.txt", "second"), c = MakeSource("c.txt", "third");
  Build({a, b}, 5);
  Build({c}, 6, true);
  // The index runs through the whole archive while FileNumber restarts with each Compress: b at
  // index 1 has number 2, c at index 2 has number 1 again.
  EXPECT_EQ(archive_.FileCount(), 3);
  EXPECT_EQ(archive_.Headers().GetFileHeaders(2).FileName, c);
  EXPECT_EQ(archive_.Headers().GetFileHeaders(2).FileNumber, 1);
  EXPECT_EQ(archive_.Headers().GetFileHeaders(1).FileNumber, 2);
  ExtractInto({a, b, c}, Path("out"));
  ExpectExtracted({a, b, c}, Path("out"));
}

// An archive means the same moment wherever it is unpacked: built in Prague and extracted in New
// York, a file keeps its time stamp and is not taken for newer than the file it was made from.
TEST_F(ArchiveTest, AFileKeepsItsMomentAcrossTimeZones) {
  // An unset TZ is kept apart from an empty one, because the two select different zones and must
  // be restored differently.
  const std::optional<QByteArray> savedZone =
      qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt;
  // The guard runs on every way out of the test, so later tests in the process do not inherit the
  // zone. It refers to savedZone, which must therefore be declared before it.
  const auto restore = qScopeGuard([&] {
    if (savedZone)
      qputenv("TZ", *savedZone);
    else
      qunsetenv("TZ");
    // Changing the variable alone is not enough: tzset makes the C library take up the new zone.
    tzset();
  });
  const auto zone = [](const char* name) {
    qputenv("TZ", name);
    tzset();
  };
  zone("Europe/Prague");
  const QString a = MakeSource("a.txt", "alpha");
  const qint64 stamped = QFileInfo(a).lastModified().toSecsSinceEpoch();
  Build({a});
  // If the archive held local clock time, 12:00 from Prague would be read as 12:00 in New York,
  // normally six hours later.
  zone("America/New_York");
  ExtractInto({a}, Path("out"));
  EXPECT_EQ(QFileInfo(Path("out/a.txt")).lastModified().toSecsSinceEpoch(), stamped);
  archive_.Overwrite = owDate;
  int replaced = 0;
  archive_.OnReplace = [&](TBrkwCompress&, const TlzhFileStats&) { ++replaced; };
  // Extracts over the source itself. Its time equals the archived one, so date mode has no reason
  // to replace it; a stamp shifted to a later hour would raise the count to 1.
  ExtractInto({a}, Path("src"));
  EXPECT_EQ(replaced, 0);
}

TEST_F(ArchiveTest, IndexOfIDAnswersTheLaterHeaderAndNotFoundOutsideTheTable) {
  Build({MakeSource("a.txt", "a"), MakeSource("b.txt", "b")}, 12);
  Build({MakeSource("c.txt", "c")}, 12, true);
  // Headers 0, 1 and 2 all carry ID 12, so the answer 2 shows that the last one wins, even across
  // an append.
  EXPECT_EQ(archive_.IndexOfID(12), 2);
  EXPECT_EQ(archive_.IndexOfID(13), -1);
  EXPECT_EQ(archive_.IndexOfID(2000), -1);
  EXPECT_EQ(archive_.IndexOfID(-1), -1);
}

TEST_F(ArchiveTest, AbortedCompressLeavesOnlyCompleteEntriesAndAppendingGoesOn) {
  const QString a = MakeSource("a.txt", "alpha"), b = MakeSource("b.txt", QByteArray(200000, 'b'));
  int aborted = 0;
  archive_.OnAborted = [&](TBrkwCompress&) { ++aborted; };
  archive_.OnBeforeAdding = [&](TBrkwCompress& sender, const TlzhFileStats& stats) {
    // Lets the first file through and asks for the abort before any data of the second is added.
    if (stats.Header.FileNumber == 2) sender.Abort = true;
  };
  Build({a, b});
  EXPECT_EQ(aborted, 1);
  EXPECT_EQ(Python({"list", Path("build/files.1")})["Headers"].toArray().size(), 1);
  // NextHeader of the only entry is where a further header would start. The file ending exactly
  // there shows that nothing of b was left behind, and an append can continue from that point.
  EXPECT_EQ(QFileInfo(Path("build/files.1")).size(),
            archive_.Headers().GetFileHeaders(0).NextHeader);

  archive_.OnBeforeAdding = nullptr;
  // Abort was set by the handler and is not cleared here, so this also shows that a new Compress
  // does not stop on the previous run's abort.
  Build({b}, 0, true);
  Python({"extract", Path("build/files.1"), Path("out")});
  ExpectExtracted({a, b}, Path("out"));
}

TEST_F(ArchiveTest, SilentAbortOfAHandlerEndsQuietlyWithoutSettingAbort) {
  const QString a = MakeSource("a.txt", "alpha"), b = MakeSource("b.txt", "beta");
  Build({a, b});
  int aborted = 0;
  archive_.OnAborted = [&](TBrkwCompress&) { ++aborted; };
  archive_.OnBeforeExtracting = [](TBrkwCompress&, const TlzhFileStats& stats) {
    // Throwing EAbort ends the run differently from setting Abort: no exception reaches the
    // caller, Abort stays false and OnAborted is not called. Files finished before it, here a.txt,
    // stay.
    if (stats.Header.FileNumber == 2) throw kw::EAbort();
  };
  EXPECT_NO_THROW(ExtractInto({a, b}, Path("out")));
  EXPECT_FALSE(archive_.Abort);
  EXPECT_EQ(aborted, 0);
  EXPECT_TRUE(QFile::exists(Path("out/a.txt")));
  EXPECT_FALSE(QFile::exists(Path("out/b.txt")));

  // The same rule for adding: the append ends quietly and the archive still lists its two old
  // entries.
  archive_.OnBeforeAdding = [](TBrkwCompress&, const TlzhFileStats&) { throw kw::EAbort(); };
  EXPECT_NO_THROW(Build({MakeSource("c.txt", "c")}, 0, true));
  EXPECT_FALSE(archive_.Abort);
  EXPECT_EQ(Python({"list", Path("build/files.1")})["Headers"].toArray().size(), 2);
}

// The header holds 100 bytes of UTF-8: a Czech path of fewer letters than that can be too long.
TEST_F(ArchiveTest, PathLongerThanTheHeaderFailsTheBuild) {
  // U+017E takes two bytes in UTF-8, so 60 letters make 120 bytes. The two asserts below confirm
  // that the path is under 100 characters yet over 100 bytes; without both, the test could not
  // tell a limit in bytes from one in characters.
  const QString longName = QString(60, QChar(0x017E));
  const QString source = MakeSource(longName, "x");
  ASSERT_LT(source.size(), 100);
  ASSERT_GT(source.toUtf8().size(), 100);
  EXPECT_EQ(MessageOf<EBrkwCompress>([&] { Build({source}); }), "The path " + source + " is longer than 100 bytes");
  // Unlike a silent EAbort, a real error leaves Abort set.
  EXPECT_TRUE(archive_.Abort);
}

// Names that differ only in their case are two files.
TEST_F(ArchiveTest, NamesDifferingInCaseAreTwoFiles) {
  const QString upper = MakeSource("README", "upper\n"), lower = MakeSource("readme", "lower\n");
  Build({upper, lower});
  // A lookup that ignored case would stop at README and answer 0.
  EXPECT_EQ(archive_.Headers().IndexOfName(lower), 1);
  ExtractInto({lower, upper}, Path("out"));
  ExpectExtracted({upper, lower}, Path("out"));
}

TEST_F(ArchiveTest, ExtractOfAnUnknownNameNamesItAndTheArchive) {
  Build({MakeSource("a.txt", "a")});
  EXPECT_EQ(MessageOf<EBrkwCompress>([&] { ExtractInto({"nothere.txt"}, Path("out")); }),
            "The file <nothere.txt> was not found in the archive <" + Path("build/files.1") + ">");
}

TEST_F(ArchiveTest, NeverOverwriteKeepsTheTargetWithOneFinishedStatus) {
  const QString a = MakeSource("a.txt", "new content");
  Build({a});
  // The target must exist before the extraction, otherwise there would be no overwrite decision to
  // make.
  kw::test::WriteFile(Path("out/a.txt"), "old");
  archive_.Overwrite = owNever;
  int statuses = 0, after = 0;
  // A skipped file still reports itself once as finished, so progress displays can move on, but
  // OnAfterExtracting is kept for files really written.
  archive_.OnStatus = [&](TBrkwCompress&, const TlzhFileStats& s) {
    ++statuses;
    EXPECT_TRUE(s.Finished);
  };
  archive_.OnAfterExtracting = [&](TBrkwCompress&, const TlzhFileStats&) { ++after; };
  ExtractInto({a}, Path("out"));
  EXPECT_EQ(statuses, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(kw::test::ReadFile(Path("out/a.txt")), "old");
}

TEST_F(ArchiveTest, DateModeReplacesOnlyAnOlderTarget) {
  const QString a = MakeSource("a.txt", "archived");
  Build({a});
  archive_.Overwrite = owDate;
  // Offsets are in days from FixedTime(): at -1 the target is older and gets the archived content,
  // at 1 it is newer and keeps its own.
  for (const auto& [offsetDays, expected] : {std::pair{-1, QByteArray("archived")}, std::pair{1, QByteArray("newer")}}) {
    const QString target = Path("out/a.txt");
    // Written anew in each round, since the first round replaces the content.
    kw::test::WriteFile(target, "newer");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The time is set after the content, because writing would stamp the file with the current
    // time. setFileTime needs the file open.
    file.setFileTime(FixedTime().addDays(offsetDays), QFileDevice::FileModificationTime);
    file.close();
    ExtractInto({a}, Path("out"));
    EXPECT_EQ(kw::test::ReadFile(target), expected) << offsetDays;
  }
}

TEST_F(ArchiveTest, DestFileNameAndEmptyFileAndEvents) {
  const QString empty = MakeSource("empty.txt", {});
  Build({empty});
  std::vector<uint8_t> percents;
  // The handler runs before the target is created, so the name it sets is the one the file gets.
  archive_.OnBeforeExtracting = [](TBrkwCompress& sender, const TlzhFileStats&) { sender.DestFileName = "renamed.txt"; };
  archive_.OnStatus = [&](TBrkwCompress&, const TlzhFileStats& s) { percents.push_back(s.FilePercentDone); };
  ExtractInto({empty}, Path("out"));
  EXPECT_TRUE(QFileInfo::exists(Path("out/renamed.txt")));
  EXPECT_EQ(QFileInfo(Path("out/renamed.txt")).size(), 0);
  // An empty file has no size to divide by, and its percentage stays 0. The check also holds when
  // no status was sent at all.
  EXPECT_TRUE(std::all_of(percents.begin(), percents.end(), [](uint8_t p) { return p == 0; }));
  // The new name counts for one file only; if it stayed set, the next file would be written under
  // it too.
  EXPECT_TRUE(archive_.DestFileName.isEmpty());
}

// Extraction tells its progress and heeds Cancel every 4,096 bytes written, stored files as well:
// a cancel in a small file's first status ends it with the first block.
TEST_F(ArchiveTest, ExtractionReportsAndHeedsCancelEveryBlockOfFourKilobytes) {
  for (const TCompressionLevel level : {colNone, colMax}) {
    SCOPED_TRACE(int(level));
    const QString source = MakeSource("twenty.bin", QByteArray(20000, 'x'));
    archive_.CompressionLevel = level;
    Build({source});
    std::vector<int32_t> done;
    // Set after Build, because compressing sends statuses through the same event and they would
    // mix with those of the extraction.
    archive_.OnStatus = [&](TBrkwCompress&, const TlzhFileStats& s) { done.push_back(s.BytesDone); };
    ExtractInto({source}, Path("out"));
    ASSERT_GE(done.size(), 5u);
    // 20000 bytes are four blocks of 4096, up to 16384, and a last one of 3616. Further statuses
    // may follow, so only the first five are compared.
    EXPECT_EQ(std::vector<int32_t>(done.begin(), done.begin() + 5), (std::vector<int32_t>{4096, 8192, 12288, 16384, 20000}));
    EXPECT_EQ(done.back(), 20000);

    done.clear();
    int aborted = 0;
    archive_.OnAborted = [&](TBrkwCompress&) { ++aborted; };
    archive_.OnStatus = [&](TBrkwCompress& sender, const TlzhFileStats& s) {
      done.push_back(s.BytesDone);
      sender.Abort = true;
    };
    ExtractInto({source}, Path("cancelled"));
    // One entry means that the abort took effect before a second block was reported.
    EXPECT_EQ(done, std::vector<int32_t>{4096});
    EXPECT_EQ(aborted, 1);
    // Both handlers refer to variables of this round. Left in place, the next round's Build would
    // call them after those variables are gone.
    archive_.OnStatus = nullptr;
    archive_.OnAborted = nullptr;
  }
}

TEST_F(ArchiveTest, CompressStatusEndsFinishedAtFullPercent) {
  QByteArray noise(150000, '\0');
  // The product stays below about 1.19 billion and fits an int; with a count beyond some 271,000
  // it would overflow.
  for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919) ^ (i >> 3));
  const QString source = MakeSource("noise.bin", noise);
  std::vector<TlzhFileStats> seen;
  archive_.CompressionLevel = colNone;
  archive_.OnStatus = [&](TBrkwCompress&, const TlzhFileStats& s) { seen.push_back(s); };
  Build({source});
  // 150000 bytes are two whole blocks of 65536 and a rest of 18928.
  ASSERT_GE(seen.size(), 3u);  // one per 64 KiB block written, then the finished one
  EXPECT_TRUE(seen.back().Finished);
  EXPECT_EQ(seen.back().FilePercentDone, 100);
  EXPECT_EQ(seen.back().BytesDone, noise.size());
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& s) { return s.Finished; }), 1);
  EXPECT_EQ(seen.back().CompressionRatio, Percent(seen.back().CompressedSize, noise.size()));
}

TEST_F(ArchiveTest, ArchiveEmbeddedAtAnOffsetReadsAsTheArchiveAlone) {
  const QStringList sources = {MakeSource("a.txt", "one"), MakeSource("b.txt", QByteArray(5000, 'z'))};
  Build(sources, 3);
  const QByteArray alone = kw::test::ReadFile(Path("build/files.1"));
  // Bytes before and after the archive, so a reader that starts at 0 or relies on the end of the
  // file would fail.
  kw::test::WriteFile(Path("build/setup.bin"), QByteArray(1234, '\x90') + alone + "TRAILER");
  TBrkwCompress embedded;
  embedded.SetCompressedFile(Path("build/setup.bin"));
  // Set before FileCount, the first call that reads the headers.
  embedded.Offset = 1234;
  ASSERT_EQ(embedded.FileCount(), 2);
  // Equal encoded headers mean that the positions in them count from the archive's start, not from
  // that of the file around it.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(embedded.Headers().GetFileHeaders(i).Encode(), archive_.Headers().GetFileHeaders(i).Encode());
  embedded.ExtractDirectory = Path("out");
  embedded.SetFilesToProcess(sources);
  embedded.Extract();
  ExpectExtracted(sources, Path("out"));
  EXPECT_EQ(Python({"list", Path("build/setup.bin"), "--offset", "1234"})["Headers"].toArray().size(), 2);
}

// One way to damage an archive and the message it must lead to. A headerField of 0 means the file
// count at the archive's very start; a positive one is counted from behind that count, within the
// first header.
struct DamageCase {
  const char* name;
  // Offset inside the first header to overwrite; -1 for the data's last byte (the stream's sum),
  // -2 for a byte amid the data.
  int headerField;
  // Not used for the negative fields. For a positive field, 0 stands for the header's DataEnd less
  // 4, which is known only once the archive is built.
  int32_t value;
  // A %1 is replaced by the source's path; without one the message is compared as it stands.
  const char* message;
  TCompressionLevel level = colMax;  // the archive's own default
};

// GoogleTest prints a failing parameter through this, so the report shows the case's name instead
// of raw bytes.
std::ostream& operator<<(std::ostream& os, const DamageCase& c) { return os << c.name; }

class ArchiveDamageTest : public ArchiveTest, public ::testing::WithParamInterface<DamageCase> {};

// Builds a sound archive, damages one place and extracts over an existing file. Besides the
// message, the old target must survive.
TEST_P(ArchiveDamageTest, IsReportedAndLeavesNoTarget) {
  const QString source = MakeSource("a.txt", QByteArray(3000, 'q') + "tail");
  archive_.CompressionLevel = GetParam().level;
  Build({source});
  // Taken before the damage, since the positions to patch come from the intact header.
  const TFileHeader header = archive_.Headers().GetFileHeaders(0);
  kw::test::WriteFile(Path("out/a.txt"), "previous");
  if (GetParam().headerField == -1)
    Patch(header.DataEnd, QByteArray(1, char(0x55)));
  else if (GetParam().headerField == -2)
    Patch((header.DataStart + header.DataEnd) / 2, QByteArray(1, char(0x55)));
  else if (GetParam().headerField == 0)
    Patch(0, Int32(GetParam().value));
  else
    Patch(kCountSize + GetParam().headerField, Int32(GetParam().value == 0 ? header.DataEnd - 4 : GetParam().value));
  // A fresh object has to read the damaged headers from the disk; archive_ could answer from those
  // it already holds.
  TBrkwCompress reader;
  reader.SetCompressedFile(Path("build/files.1"));
  reader.ExtractDirectory = Path("out");
  reader.SetFilesToProcess({source});
  try {
    reader.Extract();
    ADD_FAILURE() << "no error";
  } catch (const kw::Exception& e) {
    const QString expected = QString::fromLatin1(GetParam().message);
    EXPECT_EQ(e.Message(), expected.contains(u"%1") ? expected.arg(source) : expected);
  }
  EXPECT_EQ(kw::test::ReadFile(Path("out/a.txt")), "previous");
  // Hidden files are counted too, so a partly written work file left beside the old target would
  // fail the test.
  EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The size case claims 100 bytes where the data hold 3004. The name length 0x7F is 127, more than
// the 100 bytes of the name field; as Int32 writes four bytes, it also zeroes the first three
// bytes of the name.
const DamageCase kDamage[] = {
    {"CheckValue", -1, 0, "error"},
    {"StoredCheckValue", -1, 0, "error", colNone},
    {"StoredByte", -2, 0, "error", colNone},
    {"StreamCutByDataEnd", 16, 0, "The compressed data of %1 end before their stream does"},
    {"SizeSmallerThanData", 128, 100,
     "The decompressed file's size does not match with the actual size of the file.  The file is %1"},
    {"CountBeyondTheFile", 0, 0x7FFFFFFF,
     "Could not read the file headers for the compressed file. The Archive file could possible be corrupt"},
    {"NegativeCount", 0, -1,
     "Could not read the file headers for the compressed file. The Archive file could possible be corrupt"},
    {"NameLengthBeyondItsField", 20, 0x7F,
     "Could not read the file headers for the compressed file. The Archive file could possible be corrupt"},
};

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Damage, ArchiveDamageTest, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveTest, DiskFilesOfOneSetShareTheirHeaders) {
  const QString a = MakeSource("a.txt", QByteArray(1000, 'a'));
  Build({a}, 4);
  QFile::copy(Path("build/files.1"), Path("build/copy.1"));
  archive_.SetCompressedFile(Path("build/copy.1"));
  // Makes the archive read its headers while the copy still exists; the steps after the removal
  // depend on it.
  ASSERT_EQ(archive_.FileCount(), 1);
  QFile::remove(Path("build/copy.1"));
  archive_.SetCompressedFile(Path("build/copy.2"));  // the same set: nothing is read again
  TlzhFileStats stats;
  archive_.GetFileStats(0, stats);
  EXPECT_EQ(stats.FileName, a);
  EXPECT_EQ(stats.FileSize, 1000);
  EXPECT_EQ(stats.TotalSize, 1000);
  EXPECT_EQ(stats.TotalCompressionRatio, Percent(stats.TotalCompressedSize, 1000));
  // The index counts from 0, so 1 is already past the only entry, and the message quotes it as
  // passed.
  EXPECT_EQ(MessageOf<EBrkwCompress>([&] { archive_.GetFileStats(1, stats); }),
            "Tried to access the 1th file. This file is not defined");
  // Another base name drops the headers held so far. Setting the name does not fail by itself; the
  // missing file is noticed when FileCount needs the headers.
  archive_.SetCompressedFile(Path("build/other.1"));
  EXPECT_EQ(MessageOf<EBrkwCompress>([&] { archive_.FileCount(); }),
            "Cannot open the compressed file " + Path("build/other.1"));
  // A name that differs only in case is another archive.
  const QString b = MakeSource("b.txt", "b");
  archive_.SetCompressedFile(Path("build/copy.1"));
  archive_.SetFilesToProcess({a, b});
  archive_.Compress(false, 0);
  // The count follows the newly written archive, not the single entry read earlier under the same
  // name.
  ASSERT_EQ(archive_.FileCount(), 2);
  // copy.1 exists and its headers are held, so a comparison ignoring case would answer 2 here
  // instead of failing.
  archive_.SetCompressedFile(Path("build/COPY.1"));
  EXPECT_EQ(MessageOf<EBrkwCompress>([&] { archive_.FileCount(); }),
            "Cannot open the compressed file " + Path("build/COPY.1"));
}

TEST_F(ArchiveTest, StoredPathsNeverLeaveTheExtractFolder) {
  const QString source = MakeSource("a.txt", "payload");
  Build({source});
  for (const auto& [stored, written] : {std::pair<QByteArray, QString>{"..\\..\\evil.txt", "evil.txt"},
                                        std::pair<QByteArray, QString>{"../../evil2.txt", "evil2.txt"},
                                        std::pair<QByteArray, QString>{"..", ""}}) {
    // A name is stored as one length byte followed by its bytes, so "../../evil2.txt" is written
    // as 15 and then 15 bytes. What remains of a longer earlier name lies beyond the length and
    // does not count.
    Patch(kCountSize + 20, char(stored.size()) + stored);
    TBrkwCompress reader;
    reader.SetCompressedFile(Path("build/files.1"));
    reader.ExtractDirectory = Path("out/inner");
    // The entry is looked up by its full stored name; only the target path is reduced to the last
    // part, with both kinds of slash taken as separators.
    reader.SetFilesToProcess({QString::fromLatin1(stored)});
    if (written.isEmpty()) {
      // Nothing usable as a file name is left of "..", so the extraction fails instead of writing
      // anywhere.
      EXPECT_EQ(MessageOf<EBrkwCompress>([&] { reader.Extract(); }), "Cannot create the file ..");
      continue;
    }
    reader.Extract();
    EXPECT_EQ(kw::test::ReadFile(Path("out/inner/" + written)), "payload");
  }
  // From out/inner, one step up is out and two steps up is the test's own folder; neither may have
  // received a file.
  EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files).size(), 0);
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 0);
}

TEST_F(ArchiveTest, CopyFileKeepsOrReplacesByMode) {
  const QString source = MakeSource("a.txt", "fresh", FixedTime());
  const QString dest = Path("out/a.txt");
  // CopyFile follows the same Overwrite setting as extraction: owNever leaves the old content
  // without an error, owAlways replaces it and tells OnReplace once.
  archive_.Overwrite = owNever;
  kw::test::WriteFile(dest, "old");
  archive_.CopyFile(source, dest);
  EXPECT_EQ(kw::test::ReadFile(dest), "old");
  archive_.Overwrite = owAlways;
  int replaced = 0;
  archive_.OnReplace = [&](TBrkwCompress&, const TlzhFileStats&) { ++replaced; };
  archive_.CopyFile(source, dest);
  EXPECT_EQ(replaced, 1);
  ExpectExtracted({source}, Path("out"));
}

TEST_F(ArchiveTest, SplitWithoutNewDiskHandlerFails) {
  // Stored without compression, since 60000 equal bytes would otherwise shrink below the limit of
  // 30000 and never need a second disk.
  archive_.CompressionLevel = colNone;
  Build({MakeSource("big.bin", QByteArray(60000, '\x01'))});
  QDir(dir_.path()).mkpath("disks");
  FileSizeLimit limit(30000);
  EXPECT_EQ(MessageOf<EBrkwCompress>([&] { archive_.SplitToDisks(Path("disks"), "files.1"); }),
            "There was no event handler for the OnNewDisk event, therefore no new disk could be inserted");
}

TEST_F(ArchiveTest, MissingDiskIsAskedForThroughOnNewDisk) {
  archive_.CompressionLevel = colNone;
  const QString big = MakeSource("big.bin", QByteArray(70000, '\x03'));
  Build({big});
  QDir(dir_.path()).mkpath("disks");
  QDir(dir_.path()).mkpath("moved");
  // Leaving the folder unchanged puts all disks into the same one; the handler only has to exist.
  archive_.OnNewDisk = [](TBrkwCompress&, int, QString&) {};
  {
    // The limit ends with this block, before the reader writes the 70000-byte file, which is
    // larger than the limit.
    FileSizeLimit limit(30000);
    archive_.SplitToDisks(Path("disks"), "files.1");
  }
  // With 70000 bytes at no more than 30000 a disk there are at least three files, so files.3
  // exists.
  ASSERT_TRUE(QFile::rename(Path("disks/files.3"), Path("moved/files.3")));
  TBrkwCompress reader;
  reader.SetCompressedFile(Path("disks/files.1"));
  std::vector<int> asked;
  // The handler receives the folder searched so far and answers by changing it.
  reader.OnNewDisk = [&](TBrkwCompress&, int disk, QString& folder) {
    asked.push_back(disk);
    EXPECT_EQ(folder, Path("disks"));
    folder = Path("moved");
  };
  reader.ExtractDirectory = Path("out");
  reader.SetFilesToProcess({big});
  reader.Extract();
  // Disk 2 is found beside the first without asking; only the moved disk leads to a question, and
  // only once.
  EXPECT_EQ(asked, std::vector<int>{3});
  ExpectExtracted({big}, Path("out"));
}

}  // namespace
}  // namespace kw::installer::test
