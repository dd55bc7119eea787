// Directory reading of odd and damaged archives, sort orders, comments and the listing.
#include "tests/zip/UnZipTestTools.h"

#include "platform/files/DosDateTime.h"

#include <QFileInfo>

namespace kw::zip::test {
namespace {

using kw::test::ReadFile;
using kw::test::WriteFile;

class DirectoryTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.path() + "/" + name; }
  // An exception from ReadZip leaves through here, so tests that expect one write the file and set
  // the name themselves.
  void Open(const QString& name, const QByteArray& bytes) {
    WriteFile(Path(name), bytes);
    zip_.SetZipName(Path(name));
    zip_.ReadZip();
  }
  QTemporaryDir dir_;
  TKwUnZip zip_;
};

TEST_F(DirectoryTest, EmptyArchiveOf22BytesIsFoundAnd21BytesIsIncomplete) {
  const QByteArray empty = BuildZip({});
  // With no entries and no comment, the archive is just the end record, whose fixed part is 22
  // bytes.
  ASSERT_EQ(empty.size(), 22);
  Open("empty.zip", empty);
  EXPECT_EQ(zip_.Count(), 0);
  WriteFile(Path("short.zip"), empty.left(21));
  zip_.SetZipName(Path("short.zip"));
  try {
    zip_.ReadZip();
    ADD_FAILURE() << "no exception";
  } catch (const EIncompleteZip& e) {
    EXPECT_EQ(e.Message(), "Incomplete Zip File");
  }
  // With no handler the incomplete archive raised an exception. Once the handler chooses
  // izAssumeBad, the same file is scanned for local headers; it has none, so the result is an
  // empty list in recovery mode.
  zip_.OnInCompleteZip = [](QObject*, TIncompleteZipMode& mode) { mode = TIncompleteZipMode::izAssumeBad; };
  zip_.ReadZip();
  EXPECT_EQ(zip_.Count(), 0);
  EXPECT_TRUE(zip_.Recovering);
}

TEST_F(DirectoryTest, TextFileIsNoArchiveAndNothingIsAsked) {
  bool asked = false;
  // If the file were taken for a damaged archive, this answer would start a recovery instead of
  // the error expected below.
  zip_.OnInCompleteZip = [&](QObject*, TIncompleteZipMode& mode) {
    asked = true;
    mode = TIncompleteZipMode::izAssumeBad;
  };
  // Longer than one read, so the search goes past its first chunk.
  WriteFile(Path("notazip.zip"), QByteArray("Just some text, PK but no record.\n").repeated(3000));
  zip_.SetZipName(Path("notazip.zip"));
  try {
    zip_.ReadZip();
    ADD_FAILURE() << "no exception";
  } catch (const EFatalUnzipError& e) {
    EXPECT_EQ(e.Message(), Path("notazip.zip") + " is not a zip archive.");
  }
  // Being no archive at all is decided before the question of an incomplete one comes up.
  EXPECT_FALSE(asked);
}

class CommentBoundaryTest : public DirectoryTest, public testing::WithParamInterface<int> {};

TEST_P(CommentBoundaryTest, EndRecordIsFoundBehindTheLongestComments) {
  const QByteArray comment(GetParam(), 'c');
  Open("c.zip", BuildZip({{"a.txt", "A"}}, comment));
  ASSERT_EQ(zip_.Count(), 1);
  EXPECT_EQ(zip_.ZipComment().size(), GetParam());
  EXPECT_EQ(zip_.EntryFileName(0), "a.txt");
}

// 65535 is the most the 16-bit comment length can hold; the end record then starts 65557 bytes
// before the end of the file.
INSTANTIATE_TEST_SUITE_P(Lengths, CommentBoundaryTest, testing::Values(0, 1, 65506, 65507, 65535));

TEST_F(DirectoryTest, ExecutableStubInFrontIsReadByTheRecoveryScan) {
  // Neighbouring bytes differ by 31 modulo 128, so a 'P' (80) is followed by 111 and never by 'K'
  // (75). The stub therefore holds no signature that the scan could mistake for a header.
  QByteArray stub(20000, '\0');
  for (int i = 0; i < stub.size(); ++i) stub[i] = static_cast<char>((i * 31) & 0x7F);
  const QByteArray archive = BuildZip({{"a.txt", "first file"}, {"b.txt", QByteArray(5000, 'b'), 8}}, {}, stub);
  // Offsets not adjusted: the central directory is not where the end record says.
  for (const char* name : {"SETUP.EXE", "setup.exe"}) {
    WriteFile(Path(name), archive);
    // A new object for each name, so that Recovering cannot be left over from the round before.
    TKwUnZip zip;
    EXPECT_EQ(ExtractAll(zip, Path(name), Path(QString("out-%1").arg(name))), 2);
    EXPECT_TRUE(zip.Recovering);
    EXPECT_EQ(ReadFile(Path(QString("out-%1/a.txt").arg(name))), "first file");
    EXPECT_EQ(ReadFile(Path(QString("out-%1/b.txt").arg(name))), QByteArray(5000, 'b'));
  }
}

TEST_F(DirectoryTest, StubAdjustedByInfoZipReadsWithoutRecovery) {
  MakeSampleTree(dir_.path());
  RunPeer("zip", {"-q", "-r", "x.zip", "src"}, dir_.path());
  // Prepending 3000 bytes makes all offsets wrong by that much; zip -A then rewrites them, so the
  // directory is where the end record says.
  WriteFile(Path("sfx.zip"), QByteArray(3000, '\x90') + ReadFile(Path("x.zip")));
  RunPeer("zip", {"-q", "-A", "sfx.zip"}, dir_.path());
  TKwUnZip zip;
  ExtractAll(zip, Path("sfx.zip"), Path("out"));
  EXPECT_FALSE(zip.Recovering);
  ExpectSameTree(Path("src"), Path("out/src"));
}

TEST_F(DirectoryTest, TruncatedArchiveListsEveryCompleteLocalHeader) {
  const QByteArray archive = BuildZip({{"one.txt", "1111", 0, 0, 0x52A34C21}, {"two.txt", "2222"}, {"three.txt", "3333"}});
  // The first occurrence of the name is in the local header, so the cut falls after "thre": the
  // third header is incomplete and must not be listed.
  const int cut = archive.indexOf("three.txt") + 4;
  // Set before Open, as without it the missing end record would raise an exception.
  zip_.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  Open("cut.zip", archive.left(cut));
  ASSERT_EQ(zip_.Count(), 2);
  EXPECT_EQ(zip_.EntryFileName(1), "two.txt");
  // With the directory cut off, the date and size can only come from the local header.
  EXPECT_EQ(zip_.EntryDateTime(0), kw::files::DosToDateTime(0x52A34C21));
  EXPECT_EQ(zip_.EntryUncompressedSize(0), 4);
  // Disk numbers count from 1, also for an archive in a single file.
  EXPECT_EQ(zip_.EntryDisk(0), 1);
}

// Info-ZIP on Unix stores UTF-8 names without the flag; only the central record says Unix, and the
// local headers say it by their Unix extra blocks.
TEST_F(DirectoryTest, RecoveredNamesOfAUnixArchiveReadAsTheIntactOnes) {
  WriteFile(Path("déjà.txt"), "d");
  // On Unix a backslash is an ordinary character of a name. Taken for a DOS archive, the entry
  // would come out as back/slash.txt, as NamesSplitIntoPathAndFileName shows for its Windows-style
  // name.
  WriteFile(Path("back\\slash.txt"), "b");
  RunPeer("zip", {"-q", "unix.zip", "déjà.txt", "back\\slash.txt"}, dir_.path());
  const QByteArray archive = ReadFile(Path("unix.zip"));
  Open("intact.zip", archive);
  ASSERT_FALSE(zip_.Recovering);
  // Sorted, so that the comparison does not depend on the order in which the peer stored the
  // files.
  const auto names = [this] {
    QStringList list{zip_.EntryFullName(0), zip_.EntryFullName(1)};
    list.sort();
    return list;
  };
  EXPECT_EQ(names(), (QStringList{"back\\slash.txt", "déjà.txt"}));

  zip_.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  // Cutting at the first central record removes the whole directory and the end record, leaving
  // only the local headers to name the system.
  Open("cut.zip", archive.left(archive.indexOf(QByteArray("PK\x01\x02", 4))));
  ASSERT_TRUE(zip_.Recovering);
  ASSERT_EQ(zip_.Count(), 2);
  EXPECT_EQ(names(), (QStringList{"back\\slash.txt", "déjà.txt"}));
}

TEST_F(DirectoryTest, DamagedCentralDirectoryFallsBackToTheLocalHeaders) {
  QByteArray archive = BuildZip({{"one.txt", "1111"}, {"two.txt", "2222"}});
  // Only the first central signature is destroyed. The end record is still intact and found, so
  // the damage shows only when the directory itself is read.
  archive.replace(archive.indexOf(QByteArray("PK\x01\x02", 4)), 4, "XXXX");
  Open("bad.zip", archive);
  EXPECT_TRUE(zip_.Recovering);
  EXPECT_EQ(zip_.Count(), 2);
}

// Two central records for one local header: entries laid over one another (as in a zip bomb) or an
// offset that lies. The message says what is wrong and names both entries.
TEST_F(DirectoryTest, TwoCentralRecordsForOneLocalHeaderAreAnError) {
  QByteArray archive = BuildZip({{"one.txt", "1111"}, {"two.txt", "2222"}, {"three.txt", "3333"}});
  // Point the third central record at the second local header.
  const int second = archive.indexOf(QByteArray("PK\x01\x02", 4)) + 46 + 7;
  const int third = archive.lastIndexOf(QByteArray("PK\x01\x02", 4));
  // Bytes 42 to 45 of a central record hold the offset of its local header.
  archive.replace(third + 42, 4, archive.mid(second + 42, 4));
  WriteFile(Path("dup.zip"), archive);
  zip_.SetZipName(Path("dup.zip"));
  try {
    zip_.ReadZip();
    ADD_FAILURE() << "no exception";
  } catch (const EFatalUnzipError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("The archive is damaged: the entries \"two.txt\" and \"three.txt\" both "
                                          "claim the data at offset %1. Its directory overlaps entries or gives "
                                          "wrong offsets.")
                               .arg(GetU32(reinterpret_cast<const uint8_t*>(archive.constData()) + second + 42)));
  }
}

// The central records of `archive` in the reverse order.
QByteArray WithCentralDirectoryReversed(const QByteArray& archive) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(archive.constData());
  const qsizetype end = archive.lastIndexOf(QByteArray("PK\x05\x06", 4));
  // The directory's offset is at byte 16 of the end record.
  const qsizetype start = GetU32(bytes + end + 16);
  std::vector<QByteArray> records;
  for (qsizetype at = start; at < end;) {
    // The fixed part plus the lengths of name, extra field and comment gives the step to the next
    // record.
    const qsizetype size = 46 + GetU16(bytes + at + 28) + GetU16(bytes + at + 30) + GetU16(bytes + at + 32);
    records.push_back(archive.mid(at, size));
    at += size;
  }
  QByteArray reversed = archive.left(start);
  for (auto record = records.rbegin(); record != records.rend(); ++record) reversed += *record;
  return reversed + archive.mid(end);
}

TEST_F(DirectoryTest, DirectoryInAnyOrderListsInFileOrder) {
  std::vector<TinyEntry> entries;
  for (int i = 0; i < 300; ++i) entries.push_back({"f" + QByteArray::number(i) + ".txt", QByteArray::number(i)});
  Open("reversed.zip", WithCentralDirectoryReversed(BuildZip(entries)));
  ASSERT_EQ(zip_.Count(), 300);
  // The list follows the position of the local headers, not the order of the directory.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(zip_.EntryFileName(i), QStringLiteral("f%1.txt").arg(i));
  zip_.Sort(TZipSortMode::ByUnCompressedSize);  // ties of 1, 2 and 3 bytes in file order
  // Largest first: the 200 entries f100 to f299 hold three bytes and fill places 0 to 199, the 90
  // with two bytes follow, and the ten with one byte end the list with f9.
  EXPECT_EQ(zip_.EntryFileName(0), "f100.txt");
  EXPECT_EQ(zip_.EntryFileName(199), "f299.txt");
  EXPECT_EQ(zip_.EntryFileName(299), "f9.txt");
}

// The most entries the 16-bit count holds: in the end record, or in a zip64 end record as python's
// zipfile writes it at that count.
class FullDirectoryTest : public DirectoryTest, public testing::WithParamInterface<bool> {};

TEST_P(FullDirectoryTest, ArchiveOf65535EntriesIsReadAndExtracted) {
  // In a 16-bit count field 65535 also serves as the marker that refers to a zip64 record. The
  // plain case has no such record, so the reader must then take the value as the real count.
  constexpr int count = 65535;
  if (GetParam()) {
    RunPeer("/usr/bin/python3",
            {"-c", "import sys, zipfile\n"
                   "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                   "    for i in range(65535): z.writestr('d/f%d.txt' % i, str(i))\n",
             Path("full.zip")},
            dir_.path());
  } else {
    std::vector<TinyEntry> entries;
    for (int i = 0; i < count; ++i) entries.push_back({"d/f" + QByteArray::number(i) + ".txt", QByteArray::number(i)});
    WriteFile(Path("full.zip"), BuildZip(entries));
  }
  zip_.SetZipName(Path("full.zip"));
  zip_.ReadZip();
  ASSERT_EQ(zip_.Count(), count);
  EXPECT_EQ(zip_.EntryFullName(count - 1), "d/f65534.txt");
  // Only the listed entry is extracted, and without its folder: d/f65534.txt arrives as
  // out/f65534.txt.
  zip_.FilesList() = {"d/f65534.txt"};
  zip_.SetDestDir(Path("out"));
  EXPECT_EQ(zip_.UnZip(), 1);
  EXPECT_EQ(ReadFile(Path("out/f65534.txt")), "65534");
}

INSTANTIATE_TEST_SUITE_P(EndRecords, FullDirectoryTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Zip64" : "Plain"; });

TEST_F(DirectoryTest, SizesBeyondTheFileEndSafely) {
  QByteArray archive = BuildZip({{"one.txt", "1111"}});
  // Central compressed size 0x7FFFFFFF: the data run past the end of the file.
  const int central = archive.indexOf(QByteArray("PK\x01\x02", 4));
  // The compressed size is at byte 20 of the central record, low byte first.
  archive.replace(central + 20, 4, QByteArray("\xFF\xFF\xFF\x7F", 4));
  Open("huge.zip", archive);
  zip_.DoAll = true;
  zip_.SetDestDir(Path("out"));
  EXPECT_THROW(zip_.UnZip(), EFatalUnzipError);
  // The failed extraction must not leave a partial file behind.
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{});
  // An entry count far above the records present reads only the records there are.
  QByteArray many = BuildZip({{"one.txt", "1111"}});
  // These two bytes are the total count at offset 10 of the 22-byte end record; together they
  // claim 65535 entries.
  many[many.size() - 12] = '\xFF';
  many[many.size() - 11] = '\xFF';
  Open("many.zip", many);
  EXPECT_EQ(zip_.Count(), 1);
  // The valid indexes follow the one record actually read, not the claimed count.
  EXPECT_THROW(zip_.EntryFileName(1), EListError);
}

TEST_F(DirectoryTest, NamesSplitIntoPathAndFileName) {
  Open("names.zip", BuildZip({{"docs/readme.txt", "r"}, {"docs/", ""}, {"a.txt", "a"}, {"\x80\x94.txt", "cp850"},
                              {"win\\dir\\b.txt", "b"}}));
  // The path keeps its trailing slash, and a directory entry such as "docs/" below is all path
  // with an empty file name.
  EXPECT_EQ(zip_.EntryPath(0), "docs/");
  EXPECT_EQ(zip_.EntryFileName(0), "readme.txt");
  EXPECT_EQ(zip_.EntryPath(1), "docs/");
  EXPECT_EQ(zip_.EntryFileName(1), "");
  EXPECT_EQ(zip_.ViewList()->Get(2)->NameLength, 5);
  EXPECT_EQ(zip_.EntryFileName(3), QString::fromUtf8("\xC3\x87\xC3\xB6.txt"));  // code page 850
  // Backslashes become slashes here, unlike in an archive known to come from Unix.
  EXPECT_EQ(zip_.EntryFullName(4), "win/dir/b.txt");
}

TEST_F(DirectoryTest, SortOrdersAndTheirTies) {
  const uint32_t older = kw::files::DateTimeToDos(QDateTime(QDate(2020, 1, 1), QTime(10, 0)));
  const uint32_t newer = kw::files::DateTimeToDos(QDateTime(QDate(2022, 1, 1), QTime(10, 0)));
  QByteArray text(1000, 't');
  // The four entries combine two dates, stored and deflated data, and two names that differ only
  // in case, so that the orders below meet ties.
  Open("sort.zip", BuildZip({{"b/A.TXT", "x", 0, 0, older},
                             {"a/a.txt", text, 8, 0, newer},
                             {"c/z.txt", "zz", 0, 0, older},
                             {"a/m.txt", QByteArray(100, 'm'), 8, 0, newer}}));
  auto names = [this] {
    QStringList list;
    for (int i = 0; i < zip_.Count(); ++i) list << zip_.EntryFullName(i);
    return list;
  };
  zip_.Sort(TZipSortMode::ByName);
  EXPECT_EQ(names(), (QStringList{"a/a.txt", "a/m.txt", "b/A.TXT", "c/z.txt"}));
  zip_.Sort(TZipSortMode::ByFileName);
  // a.txt and A.TXT compare equal without regard to case, and the tie does not fall back to file
  // order, where b/A.TXT comes first.
  EXPECT_EQ(names(), (QStringList{"a/a.txt", "b/A.TXT", "a/m.txt", "c/z.txt"}));
  zip_.Sort(TZipSortMode::ByDirectoryName);
  // Within the folder a/ the expected order is neither that of the names nor that of the file.
  EXPECT_EQ(names(), (QStringList{"a/m.txt", "a/a.txt", "b/A.TXT", "c/z.txt"}));
  zip_.Sort(TZipSortMode::ByDate);
  // Newest first.
  EXPECT_EQ(names(), (QStringList{"a/a.txt", "a/m.txt", "b/A.TXT", "c/z.txt"}));
  zip_.Sort(TZipSortMode::ByCompressedSize);
  EXPECT_EQ(names(), (QStringList{"a/a.txt", "a/m.txt", "c/z.txt", "b/A.TXT"}));
  zip_.Sort(TZipSortMode::ByUnCompressedSize);
  EXPECT_EQ(names(), (QStringList{"a/a.txt", "a/m.txt", "c/z.txt", "b/A.TXT"}));
  zip_.Sort(TZipSortMode::ByRate);
  // The two stored entries, which did not shrink, come first and the best compressed one last.
  EXPECT_EQ(names(), (QStringList{"c/z.txt", "b/A.TXT", "a/m.txt", "a/a.txt"}));
  zip_.Sort(TZipSortMode::ByNone);
  EXPECT_EQ(names(), (QStringList{"b/A.TXT", "a/a.txt", "c/z.txt", "a/m.txt"}));
  // Unsorted, the view is the master list itself and not a copy of it.
  EXPECT_EQ(zip_.ViewList(), zip_.MasterList());
}

TEST_F(DirectoryTest, ListingLineOfAnEncryptedEntryWithAComment) {
  const uint32_t dos = kw::files::DateTimeToDos(QDateTime(QDate(2019, 12, 24), QTime(15, 4, 2)));
  Open("list.zip", BuildZip({{"Docs/README.TXT", "hello hello hello hello", 0, 0, dos, 20, 32, "a note", -1, "pw"}}));
  QStringList lines;
  zip_.ListEntries(lines);
  ASSERT_EQ(lines.size(), 1);
  // The packed size is 35 for 23 bytes of data because encryption puts a 12-byte header in front;
  // the rate is still shown as 100%. Name and path are lowercased, and the seconds are dropped.
  EXPECT_EQ(lines[0], "readme.txt#@\t12/24/19\t03:04pm\t      23\t      35\t100%\tstor\tdocs/");
  EXPECT_EQ(zip_.EntryComment(0), "a note");
  EXPECT_EQ(zip_.EndCentral.Modified, false);
}

TEST_F(DirectoryTest, CommentChangesMarkTheArchiveModified) {
  Open("c.zip", BuildZip({{"a.txt", "A", 0, 0, 0, 20, 32, "old"}}, "zip note"));
  // Setting the text that is already there is no change and must not cause the archive to be
  // rewritten.
  zip_.SetEntryComment(0, "old");
  zip_.SetZipComment("zip note");
  EXPECT_FALSE(zip_.EndCentral.Modified);
  zip_.SetEntryComment(0, "new");
  EXPECT_TRUE(zip_.EndCentral.Modified);
  EXPECT_EQ(zip_.EntryComment(0), "new");
  zip_.SetZipComment("");
  EXPECT_EQ(zip_.ZipComment(), "");
  // The size follows the comment: 22 + 8 with "zip note", and the bare 22 once it is cleared.
  EXPECT_EQ(zip_.EndCentral.EndCentralSize(), 22);
}

TEST_F(DirectoryTest, ArchiveIsClosedBetweenOperationsAndReadAgainWhenItChanges) {
  Open("a.zip", BuildZip({{"a.txt", "A"}}));
  EXPECT_EQ(zip_.ZipStream(), nullptr);
  // The size can be asked for while the archive is closed, and asking does not leave it open.
  EXPECT_EQ(zip_.ZipSize(), QFileInfo(Path("a.zip")).size());
  EXPECT_EQ(zip_.ZipStream(), nullptr);
  WriteFile(Path("a.zip"), BuildZip({{"a.txt", "A"}, {"b.txt", "B"}}));
  QFile file(Path("a.zip"));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // The time is moved five seconds ahead so that it differs from the first one however quickly the
  // test runs.
  file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
  file.close();
  zip_.ReadZip();
  EXPECT_EQ(zip_.Count(), 2);
  zip_.KeepZipOpen = true;
  zip_.ReadZip();
  EXPECT_NE(zip_.ZipStream(), nullptr);
}

TEST_F(DirectoryTest, ChoosersAnswerThroughThePrompts) {
  RecordingPrompts prompts;
  zip_.Prompts = &prompts;
  try {
    // A "?" in place of the file name opens the chooser in the folder before it. No answer is set
    // yet, which counts as the user cancelling.
    zip_.SetZipName(dir_.path() + "/?");
    ADD_FAILURE() << "no exception";
  } catch (const EUserCanceled& e) {
    EXPECT_EQ(e.Message(), "User canceled setting zip file name.");
  }
  EXPECT_EQ(prompts.chooserFolder, dir_.path() + "/");
  prompts.fileAnswer = Path("chosen.zip");
  zip_.SetZipName("?");
  // A bare "?" names no folder, so the chooser starts at the root.
  EXPECT_EQ(prompts.chooserFolder, "/");
  EXPECT_EQ(zip_.ZipName(), Path("chosen.zip"));
  EXPECT_THROW(zip_.SetDestDir("?"), EUserCanceled);
  prompts.dirAnswer = Path("dest/");
  zip_.SetDestDir("?");
  // The trailing slash of the chosen folder is dropped.
  EXPECT_EQ(zip_.DestDir(), Path("dest"));
}

}  // namespace
}  // namespace kw::zip::test
