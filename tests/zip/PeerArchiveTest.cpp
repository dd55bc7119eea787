// Archives made by Info-ZIP zip, 7z and python3's zipfile: extracted byte-exact with dates, and
// our directory equal to python's infolist field by field.
#include "tests/zip/UnZipTestTools.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kw::zip::test {
namespace {

using kw::test::WriteFile;

// One run of a peer program. The arguments go to the program as they stand, and it runs inside the
// temporary folder, so "x.zip" and "src" name the archive and the sample tree there. For "python"
// they are only the tail of the command, after the script, "make", the archive and the source
// folder.
struct PeerCase {
  const char* name;
  const char* program;  // "python" runs the zipfile peer
  std::vector<const char*> args;
  // What the extraction is given; empty when the archive has none. The program gets its own copy
  // inside args, so the two must be changed together.
  const char* password;
  bool toStdout;        // the archive is what the program writes to a pipe (streamed entries)
};

// googletest finds this by argument lookup and prints the case's name on a failure instead of the
// bytes of the struct.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

// Our directory entry in python's infolist terms.
QJsonObject AsInfo(const TZipHeaderInfo& e) {
  const QDateTime d = e.DateTime();
  // The whole object is compared with python's, so a key present on one side only is a difference
  // too. VersionMadeBy is split into its two bytes: 0x031E becomes create_system 3 and
  // create_version 30. The stored name goes in as hex because its raw bytes need not be valid text
  // for JSON. The casts to qint64 leave room for 32-bit values above 0x7FFFFFFF, which an int
  // would hold as negative numbers.
  return QJsonObject{{"raw_name", QString::fromLatin1(e.StoredName().toHex())},
                     {"date_time", QJsonArray{d.date().year(), d.date().month(), d.date().day(), d.time().hour(),
                                              d.time().minute(), d.time().second()}},
                     {"compress_type", e.Method},
                     {"create_system", e.VersionMadeBy >> 8},
                     {"create_version", e.VersionMadeBy & 0xFF},
                     {"extract_version", e.VersionNeeded & 0xFF},
                     {"flag_bits", e.BitFlag},
                     {"volume", e.DiskStart},
                     {"internal_attr", e.InternalAttr},
                     {"external_attr", static_cast<qint64>(e.ExternalAttr)},
                     {"header_offset", static_cast<qint64>(e.LocalOffset)},
                     {"CRC", static_cast<qint64>(e.Crc32)},
                     {"compress_size", static_cast<qint64>(e.CompressedSize)},
                     {"file_size", static_cast<qint64>(e.UncompressedSize)},
                     {"extra_len", e.ExtraLength}};
}

// The peer prints one JSON object per line: an entry each, then the archive itself. Expects the
// directory to be read already, and leaves the list sorted by ByNone. A failed ASSERT returns from
// this function only, so the calling test goes on.
void ExpectListingEqualsPython(TKwUnZip& zip, const QString& archive) {
  const QByteArray out = RunPeer("/usr/bin/python3", {ZipfilePeer(), "list", archive}, QFileInfo(archive).absolutePath());
  QList<QByteArray> lines = out.trimmed().split('\n');
  ASSERT_FALSE(lines.isEmpty());
  // takeLast also removes the archive's line, so from here on line i belongs to entry i.
  const QJsonObject archiveInfo = QJsonDocument::fromJson(lines.takeLast()).object();
  EXPECT_EQ(QString::fromLatin1(zip.ZipComment().toUtf8().toHex()),
            archiveInfo["comment"].toString());
  // Line i is compared with entry i, so the list must not be in a sorted view when the loop runs.
  zip.Sort(TZipSortMode::ByNone);
  // An ASSERT, since with fewer lines than entries lines[i] would run past the end.
  ASSERT_EQ(zip.Count(), lines.size());
  for (int i = 0; i < zip.Count(); ++i) {
    QJsonObject python = QJsonDocument::fromJson(lines[i]).object();
    // take removes the key while reading it: AsInfo has no "comment", so leaving it in would make
    // every comparison fail. The comment is compared on its own below, as the hex of its UTF-8
    // bytes.
    const QString pythonComment = python.take("comment").toString();
    // The name is already compared byte for byte as raw_name; python's decoded form has no
    // counterpart in AsInfo.
    python.remove("filename");
    EXPECT_EQ(AsInfo(*zip.ViewList()->Get(i)), python) << lines[i].toStdString();
    EXPECT_EQ(QString::fromLatin1(zip.EntryComment(i).toUtf8().toHex()), pythonComment);
  }
}

class PeerArchiveTest : public testing::TestWithParam<PeerCase> {};

// Lets the peer pack the sample tree, extracts it with our reader into a separate folder, compares
// the two trees and then checks the directory of the same reader object against python's.
TEST_P(PeerArchiveTest, ExtractsByteExactWithDatesAndListsAsPython) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  MakeSampleTree(dir.path());
  const PeerCase& c = GetParam();
  const QString archive = dir.path() + "/x.zip";
  QStringList args;
  for (const char* a : c.args) args << QString::fromUtf8(a);
  if (QString(c.program) == "python") {
    RunPeer("/usr/bin/python3", QStringList{ZipfilePeer(), "make", archive, dir.path() + "/src"} + args, dir.path());
  } else if (c.toStdout) {
    // With "-" as the archive name zip writes to standard output. It cannot go back in a pipe to
    // fill in sizes and CRC, so these follow the data; the bytes caught from the pipe become the
    // archive.
    WriteFile(archive, RunPeer(c.program, args, dir.path()));
  } else {
    RunPeer(c.program, args, dir.path());
  }
  // Stops here when the peer made nothing, so a failing program is not mistaken for a failing
  // reader.
  ASSERT_TRUE(QFileInfo::exists(archive));

  TKwUnZip zip;
  int starts = 0;
  zip.OnStartUnZip = [&](QObject*, int, const QString&, bool&) { ++starts; };
  int badCrc = 0;
  // A CRC mismatch is reported through this event, so it is counted here and checked after the
  // extraction.
  zip.OnBadCRC = [&](QObject*, int, int, int) { ++badCrc; };
  const int files = ExtractAll(zip, archive, dir.path() + "/out", QString::fromUtf8(c.password));
  EXPECT_EQ(badCrc, 0);
  ExpectSameTree(dir.path() + "/src", dir.path() + "/out/src");
  // An empty folder holds no bytes to compare, so its entry is checked by itself.
  EXPECT_TRUE(QFileInfo(dir.path() + "/out/src/sub/empty").isDir());
  // Folder entries count as well: the number returned must equal all entries of the directory, not
  // just the files.
  EXPECT_EQ(files, zip.Count());
  EXPECT_GE(starts, 6);
  ExpectListingEqualsPython(zip, archive);
}

// The cases vary the level, encryption, storing without compression, streaming and zip64 fields.
// The last argument turns each case's name into the test's name, so names must be unique within
// the suite and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Peers, PeerArchiveTest,
    testing::Values(
        PeerCase{"zip0", "zip", {"-r", "-q", "-0", "x.zip", "src"}, "", false},
        PeerCase{"zip1", "zip", {"-r", "-q", "-1", "x.zip", "src"}, "", false},
        PeerCase{"zip2", "zip", {"-r", "-q", "-2", "x.zip", "src"}, "", false},
        PeerCase{"zip3", "zip", {"-r", "-q", "-3", "x.zip", "src"}, "", false},
        PeerCase{"zip4", "zip", {"-r", "-q", "-4", "x.zip", "src"}, "", false},
        PeerCase{"zip5", "zip", {"-r", "-q", "-5", "x.zip", "src"}, "", false},
        PeerCase{"zip6", "zip", {"-r", "-q", "-6", "x.zip", "src"}, "", false},
        PeerCase{"zip7", "zip", {"-r", "-q", "-7", "x.zip", "src"}, "", false},
        PeerCase{"zip8", "zip", {"-r", "-q", "-8", "x.zip", "src"}, "", false},
        PeerCase{"zip9", "zip", {"-r", "-q", "-9", "x.zip", "src"}, "", false},
        PeerCase{"zipPassword", "zip", {"-r", "-q", "-P", "secret", "x.zip", "src"}, "secret", false},
        PeerCase{"zipStoredPassword", "zip", {"-r", "-q", "-0", "-P", "secret", "x.zip", "src"}, "secret", false},
        PeerCase{"zipStreamed", "zip", {"-r", "-q", "-", "src"}, "", true},
        PeerCase{"zipStreamedPassword", "zip", {"-r", "-q", "-P", "pw", "-", "src"}, "pw", true},
        PeerCase{"zipDescriptors", "zip", {"-r", "-q", "-fd", "x.zip", "src"}, "", false},
        PeerCase{"sevenZip1", "7z", {"a", "-bd", "-tzip", "-mx=1", "x.zip", "src"}, "", false},
        PeerCase{"sevenZip2", "7z", {"a", "-bd", "-tzip", "-mx=2", "x.zip", "src"}, "", false},
        PeerCase{"sevenZip3", "7z", {"a", "-bd", "-tzip", "-mx=3", "x.zip", "src"}, "", false},
        PeerCase{"sevenZip4", "7z", {"a", "-bd", "-tzip", "-mx=4", "x.zip", "src"}, "", false},
        PeerCase{"sevenZip5", "7z", {"a", "-bd", "-tzip", "-mx=5", "x.zip", "src"}, "", false},
        PeerCase{"sevenZip6", "7z", {"a", "-bd", "-tzip", "-mx=6", "x.zip", "src"}, "", false},
        PeerCase{"sevenZip7", "7z", {"a", "-bd", "-tzip", "-mx=7", "x.zip", "src"}, "", false},
        PeerCase{"sevenZip8", "7z", {"a", "-bd", "-tzip", "-mx=8", "x.zip", "src"}, "", false},
        PeerCase{"sevenZip9", "7z", {"a", "-bd", "-tzip", "-mx=9", "x.zip", "src"}, "", false},
        PeerCase{"sevenZipCrypto", "7z", {"a", "-bd", "-tzip", "-psecret", "-mem=ZipCrypto", "x.zip", "src"}, "secret", false},
        PeerCase{"sevenZipStored", "7z", {"a", "-bd", "-tzip", "-mx=0", "x.zip", "src"}, "", false},
        PeerCase{"pythonStored", "python", {"stored"}, "", false},
        PeerCase{"pythonDeflated", "python", {"deflated"}, "", false},
        // zip64 records for small files: sizes, offsets and the directory's place in zip64 fields.
        PeerCase{"zipZip64", "zip", {"-r", "-q", "-fz", "x.zip", "src"}, "", false},
        PeerCase{"zipZip64Password", "zip", {"-r", "-q", "-fz", "-P", "secret", "x.zip", "src"}, "secret", false},
        PeerCase{"pythonZip64Streamed", "python", {"streamed64"}, "", false}),
    [](const testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// Archives of methods this reader lacks (the producers still store small or incompressible files).
// No entry of another method is written when it holds data (7z's AES entries store the CRC of
// nothing), each is reported as unknown and by its CRC check, and no password is asked for, as
// none would help; folders, empty files and stored entries come out.
class UnsupportedMethodTest : public testing::TestWithParam<PeerCase> {};

// The producer decides for each entry which method it uses, so the expected result is worked out
// from the archive's own directory rather than from a fixed list of names.
TEST_P(UnsupportedMethodTest, EntriesWithDataAreReportedAndNeverWritten) {
  QTemporaryDir dir;
  MakeSampleTree(dir.path());
  const PeerCase& c = GetParam();
  const QString archive = dir.path() + "/x.zip";
  QStringList args;
  for (const char* a : c.args) args << QString::fromUtf8(a);
  if (QString(c.program) == "python")
    RunPeer("/usr/bin/python3", QStringList{ZipfilePeer(), "make", archive, dir.path() + "/src"} + args, dir.path());
  else
    RunPeer(c.program, args, dir.path());

  TKwUnZip zip;
  // Catches the messages the reader would show, so that they can be counted below. It has to be
  // set before the extraction starts.
  RecordingPrompts prompts;
  zip.Prompts = &prompts;
  // Keeps the entry indexes rather than a count, so it can be compared with the refused entries
  // one by one.
  QList<int> badCrc;
  zip.OnBadCRC = [&](QObject*, int, int, int index) { badCrc << index; };
  int passwordAsked = 0;
  zip.OnBadPassword = [&](QObject*, int, QString&) { ++passwordAsked; };
  const int files = ExtractAll(zip, archive, dir.path() + "/out", QString::fromUtf8(c.password));

  // Filled in rising index order. The comparison with badCrc therefore also requires the CRC
  // reports to come in the order of the list, once per refused entry.
  QList<int> refused;
  int unknown = 0;
  for (int i = 0; i < zip.Count(); ++i) {
    const QString name = zip.EntryFullName(i);
    const QString out = dir.path() + "/out/" + name;
    const bool known = zip.EntryMethod(i) == "STOR" || zip.EntryMethod(i) == "DEF";
    // Counts an empty file of another method too: it is reported as unknown although it is still
    // created. Folder entries, which have no file name, are not counted.
    if (!known && !zip.EntryFileName(i).isEmpty()) ++unknown;
    // An entry without data needs no decoder, so it must exist whatever its method is.
    if (known || zip.EntryUncompressedSize(i) == 0) {
      EXPECT_TRUE(QFileInfo::exists(out)) << out.toStdString();
      if (!zip.EntryFileName(i).isEmpty())
        EXPECT_EQ(kw::test::ReadFile(out), kw::test::ReadFile(dir.path() + "/" + name)) << name.toStdString();
      continue;
    }
    refused << i;
    EXPECT_FALSE(QFileInfo::exists(out)) << out.toStdString();
  }
  // Keeps the test from passing on an archive where the producer stored everything and nothing had
  // to be refused.
  ASSERT_GE(refused.size(), 2);
  EXPECT_EQ(badCrc, refused);
  EXPECT_EQ(passwordAsked, 0);
  EXPECT_EQ(prompts.messages.count("Zip Error: Unknown Compression Method"), unknown);
  EXPECT_EQ(files, zip.Count() - refused.size());
  // No file with this name pattern may be left beside the extracted ones. The names begin with a
  // dot, so without QDir::Hidden the listing would leave them out and the check would prove
  // nothing.
  EXPECT_EQ(QDir(dir.path() + "/out/src").entryList({".kwunzip-*"}, QDir::Files | QDir::Hidden), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Peers, UnsupportedMethodTest,
    testing::Values(
        PeerCase{"sevenZipDeflate64", "7z", {"a", "-bd", "-tzip", "-mm=Deflate64", "x.zip", "src"}, "", false},
        PeerCase{"sevenZipPpmd", "7z", {"a", "-bd", "-tzip", "-mm=PPMd", "x.zip", "src"}, "", false},
        PeerCase{"sevenZipAes256", "7z", {"a", "-bd", "-tzip", "-psecret", "-mem=AES256", "x.zip", "src"}, "secret", false},
        PeerCase{"pythonBzip2", "python", {"bzip2"}, "", false},
        PeerCase{"pythonLzma", "python", {"lzma"}, "", false}),
    [](const testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// Info-ZIP's -y and 7z keep symbolic links as links; they come out as plain files holding the
// link's target, with a new file's permissions rather than the link's 0777.
TEST(PeerSymlinkTest, LinksBecomePlainFilesWithTheirTargetAndOrdinaryPermissions) {
  QTemporaryDir dir;
  MakeSampleTree(dir.path());
  // The target is relative, so the link's content is just the text "letter.txt", which is what the
  // extracted file must hold.
  ASSERT_TRUE(QFile::link("letter.txt", dir.path() + "/src/link.txt"));
  // Without -y zip would follow the link and store the contents of letter.txt.
  RunPeer("zip", {"-r", "-q", "-y", "zip.zip", "src"}, dir.path());
  RunPeer("7z", {"a", "-bd", "-tzip", "7z.zip", "src"}, dir.path());
  for (const char* name : {"zip", "7z"}) {
    SCOPED_TRACE(name);
    TKwUnZip zip;
    // Each archive gets its own folder, so files from the first cannot satisfy the checks of the
    // second.
    const QString out = dir.path() + "/out-" + name;
    ExtractAll(zip, dir.path() + "/" + name + ".zip", out);
    const QFileInfo link(out + "/src/link.txt");
    ASSERT_TRUE(link.isFile());
    // isFile follows links, and a real link would find letter.txt beside it and pass; only this
    // check tells the two apart.
    EXPECT_FALSE(link.isSymLink());
    EXPECT_EQ(kw::test::ReadFile(link.filePath()), "letter.txt");
    // 0777 would set all three of these bits; an ordinary 0644 file has none of them.
    EXPECT_EQ(link.permissions() & (QFile::ExeOwner | QFile::WriteOther | QFile::ExeOther), QFile::Permissions());
    EXPECT_EQ(kw::test::ReadFile(out + "/src/letter.txt"), kw::test::ReadFile(dir.path() + "/src/letter.txt"));
  }
}

TEST(PeerCommentTest, InfoZipArchiveAndEntryCommentsReadAsPythonReadsThem) {
  QTemporaryDir dir;
  MakeSampleTree(dir.path());
  // The files are named one by one so that letter.txt becomes entry 0 and empty.txt entry 1, as
  // the checks below expect.
  RunPeer("zip", {"-q", "-r", "x.zip", "src/letter.txt", "src/empty.txt"}, dir.path());
  // zip -z reads the comment from standard input up to a line holding a single dot. The dot is not
  // part of the comment, and the line break inside it is expected back as CR LF.
  RunPeer("zip", {"-q", "-z", "x.zip"}, dir.path(), "Archive comment\nsecond line\n.\n");
  // zip -c reads one line for each entry, in the archive's order.
  RunPeer("zip", {"-q", "-c", "x.zip", "src/letter.txt", "src/empty.txt"}, dir.path(), "about the letter\nabout nothing\n");
  TKwUnZip zip;
  zip.SetZipName(dir.path() + "/x.zip");
  zip.ReadZip();
  EXPECT_EQ(zip.ZipComment(), QString("Archive comment\r\nsecond line"));
  EXPECT_EQ(zip.EntryComment(0), QString("about the letter"));
  // Only its presence is checked here; the text is compared with python's in the listing check.
  EXPECT_TRUE(zip.EntryHasComment(1));
  ExpectListingEqualsPython(zip, dir.path() + "/x.zip");
  QStringList lines;
  // Runs after the listing check has set ByNone, so row 0 is entry 0. The start and the end of the
  // row are checked, while the percentage itself is left open, as it depends on how well the
  // installed zip compresses.
  zip.ListEntries(lines);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("letter.txt@\t03/04/21\t05:06am\t  230890\t")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith("%\tdef\tsrc/")) << lines[0].toStdString();
}

// zip -s writes x.z01, x.z02... and the last part as x.zip; the reader asks for each part.
TEST(PeerMultiPartTest, SplitArchiveIsReadThroughTheNextPartEvent) {
  QTemporaryDir dir;
  MakeSampleTree(dir.path(), 300000);
  RunPeer("zip", {"-q", "-r", "-s", "64k", "x.zip", "src"}, dir.path());
  // The mask takes x.zip as well as x.z01 and onwards, so this is the number of all parts.
  const int parts = QDir(dir.path()).entryList({"x.z*"}, QDir::Files).size();
  ASSERT_GE(parts, 5);
  TKwUnZip zip;
  QList<int> asked;
  // Parts are numbered from 1, and only the last has another extension: with six parts, part 2 is
  // x.z02 and part 6 is x.zip.
  zip.OnGetNextDisk = [&](QObject*, int part, QString& name) {
    asked << part;
    name = dir.path() + (part == parts ? QString("/x.zip") : QString("/x.z%1").arg(part, 2, 10, QChar('0')));
  };
  const int files = ExtractAll(zip, dir.path() + "/x.zip", dir.path() + "/out");
  EXPECT_EQ(zip.GetMultiMode(), TMultiMode::mmBlocks);
  // The end record counts disks from 0, so an archive of six parts ends on disk 5.
  EXPECT_EQ(zip.EndCentral.ThisDisk, parts - 1);
  EXPECT_EQ(files, zip.Count());
  ExpectSameTree(dir.path() + "/src", dir.path() + "/out/src");
  ASSERT_FALSE(asked.isEmpty());
  // The archive is opened by its last part, which holds the directory; the data begins in part 1.
  // The parts may then be asked for more than once in a row, but not backwards.
  EXPECT_EQ(asked.first(), 1);
  EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
}

TEST(PeerMultiPartTest, MissingPartAskedForAgainUnderTheSameNameEndsWithAnError) {
  QTemporaryDir dir;
  MakeSampleTree(dir.path(), 300000);
  RunPeer("zip", {"-q", "-r", "-s", "64k", "x.zip", "src"}, dir.path());
  TKwUnZip zip;
  int asked = 0;
  // Gives the same name whichever part is wanted. The first answer leads to a second question, and
  // the same answer again ends the extraction, hence two calls.
  zip.OnGetNextDisk = [&](QObject*, int, QString& name) {
    ++asked;
    name = dir.path() + "/x.z77";
  };
  EXPECT_THROW(ExtractAll(zip, dir.path() + "/x.zip", dir.path() + "/out"), EFatalUnzipError);
  EXPECT_EQ(asked, 2);
  // An empty name means the user gave up. UnZip runs again on the same object, with the archive
  // and folder set by ExtractAll.
  zip.OnGetNextDisk = [&](QObject*, int, QString& name) { name.clear(); };
  // The message is checked as well as the type, so the exception is caught by hand; an end without
  // one must then be reported as a failure.
  try {
    zip.UnZip();
    ADD_FAILURE() << "no exception";
  } catch (const EUserCanceled& e) {
    EXPECT_EQ(e.Message(), "User canceled loading new disk.");
  }
}

}  // namespace
}  // namespace kw::zip::test
