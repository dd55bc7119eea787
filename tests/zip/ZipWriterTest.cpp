// The zip writer: new, updated, freshened, pruned, commented and password-protected archives,
// each read back by Info-ZIP unzip, 7z and python3's zipfile.

#include "tests/support/SharedFolder.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/PeerChecks.h"
#include "tests/zip/UnZipTestTools.h"
#include "zip/KwZip.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kw::zip {
namespace {

using test::ExpectPartsJoinClean;
using test::ExpectPeersRead;
using test::Md5;
using test::PythonEntries;

using kw::test::RandomBytes;
using kw::test::ReadFile;
using kw::test::RunProgram;

class ZipWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(kw::test::HaveProgram("unzip")) << "Info-ZIP unzip is needed";
    ASSERT_TRUE(kw::test::HaveProgram("7z")) << "7z (p7zip-full) is needed";
    ASSERT_TRUE(kw::test::HaveProgram("/usr/bin/python3")) << "python3 is needed";
    zip_.DoProcessMessages = false;
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }

  // Writes a file dated `secondsAgo` before a fixed even-second time.
  QString MakeFile(const QString& name, const QByteArray& data, int secondsAgo = 100) {
    const QString path = Path(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    kw::test::WriteFile(path, data);
    SetDate(path, secondsAgo);
    contents_[name] = data;
    return path;
  }
  void SetDate(const QString& path, int secondsAgo) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime base(QDate(2024, 5, 6), QTime(12, 0, 0));
    EXPECT_TRUE(file.setFileTime(base.addSecs(-secondsAgo), QFileDevice::FileModificationTime));
  }

  std::map<QString, QByteArray> Contents(const QStringList& names) {
    std::map<QString, QByteArray> result;
    for (const QString& name : names) result[QFileInfo(name).fileName()] = contents_[name];
    return result;
  }

  QTemporaryDir dir_;
  TKwZip zip_;
  std::map<QString, QByteArray> contents_;
};

// An update killed halfway leaves its temporary archive; the next update in that folder removes it.
TEST_F(ZipWriterTest, TheNextUpdateRemovesWhatAKilledUpdateLeft) {
  // Made by another program: this one writes in the folder first in the update below.
  MakeFile("a.txt", "a");
  const auto made = RunProgram("zip", {"-q", "old.zip", "a.txt"}, {}, 60000, dir_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  zip_.SetZipName(Path("old.zip"));
  zip_.FilesList() = {MakeFile("b.txt", ReadFile("/usr/share/common-licenses/GPL-2")), MakeFile("c.txt", "c")};
  int halfway[2];
  ASSERT_EQ(pipe(halfway), 0);
  const pid_t updater = fork();
  ASSERT_GE(updater, 0);
  if (updater == 0) {
    zip_.OnStartZip = [&](QObject*, const QString& name, TZipHeaderInfo&, bool&) {
      if (!name.endsWith("c.txt")) return;
      (void)!write(halfway[1], "k", 1);
      pause();  // killed here
    };
    zip_.Zip();
    _exit(0);
  }
  char told = 0;
  ASSERT_EQ(read(halfway[0], &told, 1), 1);
  kill(updater, SIGKILL);
  waitpid(updater, nullptr, 0);
  close(halfway[0]);
  close(halfway[1]);
  const auto workFiles = [this] { return QDir(dir_.path()).entryList({".kw~*"}, QDir::Files | QDir::Hidden); };
  ASSERT_EQ(workFiles().size(), 1) << "the killed update's archive";

  zip_.FilesList() = {MakeFile("d.txt", "d")};
  ASSERT_EQ(zip_.Zip(), 1);
  EXPECT_EQ(workFiles(), QStringList{});
  EXPECT_EQ(PythonEntries(Path("old.zip")).size(), 2u);
}

TEST_F(ZipWriterTest, NewArchiveOfMixedFilesPassesEveryPeer) {
  const QStringList names{"licence.txt", "program.bin", "empty.txt", "one.txt", "noise.bin"};
  zip_.FilesList() = {MakeFile("licence.txt", ReadFile("/usr/share/common-licenses/GPL-3")),
                      MakeFile("program.bin", ReadFile("/usr/bin/cmake").left(150000)),
                      MakeFile("empty.txt", {}), MakeFile("one.txt", "1"),
                      MakeFile("noise.bin", RandomBytes(70000, 3))};
  zip_.PackLevel = 9;
  zip_.SetZipName(Path("new.zip"));
  EXPECT_EQ(zip_.Zip(), 5);
  ExpectPeersRead(Path("new.zip"), Contents(names));

  ASSERT_EQ(zip_.Count(), 5);
  EXPECT_EQ(zip_.EntryMethod(2), "STOR") << "an empty file is stored";
  EXPECT_EQ(zip_.EntryMethod(0), "DEF");
  EXPECT_EQ(zip_.MasterList()->Get(0)->InternalAttr, 1) << "text";
  EXPECT_EQ(zip_.MasterList()->Get(1)->InternalAttr, 0) << "binary";
  EXPECT_EQ(zip_.MasterList()->Get(0)->BitFlag & 6, 2) << "level 9";
  EXPECT_EQ(zip_.MasterList()->Get(0)->DateTime(), QDateTime(QDate(2024, 5, 6), QTime(11, 58, 20)));
}

// Names beyond ASCII come out whole from every peer, Info-ZIP's unzip included (which reads a DOS
// entry's UTF-8 name as a DOS code page unless the Unicode path block is there), also after an
// update carried the entries over.
TEST_F(ZipWriterTest, NamesInAnyLanguageComeOutWholeFromEveryPeer) {
  const QStringList names{QString::fromUtf8("\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd k\xc5\xaf\xc5\x88.txt"),
                          QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"),
                          QString::fromUtf8("\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb \xf0\x9f\x98\x80.bin"), "plain.txt"};
  for (const QString& name : names.mid(0, 3)) zip_.FilesList().append(MakeFile(name, name.toUtf8().repeated(50)));
  zip_.SetZipName(Path("names.zip"));
  EXPECT_EQ(zip_.Zip(), 3);
  zip_.FilesList() = {MakeFile(names[3], "plain")};
  EXPECT_EQ(zip_.Zip(), 1);
  ExpectPeersRead(Path("names.zip"), Contents(names));
  const auto unzip = RunProgram("env", {"LANG=C.UTF-8", "unzip", "-q", Path("names.zip"), "-d", Path("out")});
  ASSERT_EQ(unzip.exitCode, 0) << unzip.err.toStdString();
  for (const QString& name : names) EXPECT_EQ(ReadFile(Path("out/" + name)), contents_[name]) << name.toStdString();
}

TEST_F(ZipWriterTest, PasswordProtectsEveryAddedFile) {
  const QStringList names{"letter.txt", "picture.bin", "empty.txt"};
  zip_.FilesList() = {MakeFile("letter.txt", ReadFile("/usr/share/common-licenses/Apache-2.0")),
                      MakeFile("picture.bin", RandomBytes(5000, 9)), MakeFile("empty.txt", {})};
  zip_.PackLevel = 9;
  zip_.Password = "s3cret";
  zip_.SetZipName(Path("secret.zip"));
  EXPECT_EQ(zip_.Zip(), 3);
  ExpectPeersRead(Path("secret.zip"), Contents(names), "s3cret");

  for (const TZipEntry& entry : *zip_.MasterList()) {
    EXPECT_TRUE(entry->Encrypted()) << entry->FileName().toStdString();
    // The header's last two bytes decrypt to the CRC's top bytes.
    TZipKeys keys;
    keys.InitKeys(PasswordBytes("s3cret"));
    QByteArray archive = ReadFile(Path("secret.zip"));
    QByteArray header = archive.mid(entry->LocalOffset + entry->LocalSize(), EncryptionHeaderSize);
    keys.DecryptBuffer(reinterpret_cast<uint8_t*>(header.data()), size_t(header.size()));
    EXPECT_EQ(uint8_t(header[10]), uint8_t(entry->Crc32 >> 16));
    EXPECT_EQ(uint8_t(header[11]), uint8_t(entry->Crc32 >> 24));
  }
  EXPECT_EQ(zip_.MasterList()->Get(2)->CompressedSize, uint32_t(EncryptionHeaderSize));
  auto wrong = RunProgram("unzip", {"-t", "-P", "wrong", Path("secret.zip")});
  EXPECT_NE(wrong.exitCode, 0);
}

TEST_F(ZipWriterTest, UpdateReplacesOnlyNewerFilesAndKeepsTheirPlace) {
  QString a = MakeFile("a.txt", "first a\n");
  QString b = MakeFile("b.txt", "first b\n");
  zip_.SetZipName(Path("u.zip"));
  zip_.FilesList() = {a, b};
  ASSERT_EQ(zip_.Zip(), 2);

  MakeFile("b.txt", "second b, two seconds newer\n", 98);
  MakeFile("a.txt", "same date, other bytes\n", 100);
  zip_.FilesList() = {a, b};
  EXPECT_EQ(zip_.Zip(), 1);
  EXPECT_TRUE(zip_.FilesList().isEmpty()) << "both names were settled by their entries";
  ExpectPeersRead(Path("u.zip"), {{"a.txt", "first a\n"}, {"b.txt", "second b, two seconds newer\n"}});
  ASSERT_EQ(zip_.Count(), 2);
  EXPECT_EQ(zip_.EntryFileName(0), "a.txt");
  EXPECT_EQ(zip_.EntryFileName(1), "b.txt");

  zip_.ZipAction = TZipAction::zaReplace;
  zip_.FilesList() = {a};
  EXPECT_EQ(zip_.Zip(), 1);
  ExpectPeersRead(Path("u.zip"), {{"a.txt", "same date, other bytes\n"}, {"b.txt", "second b, two seconds newer\n"}});
}

TEST_F(ZipWriterTest, FreshenAddsNoNewFiles) {
  QString a = MakeFile("a.txt", "a\n");
  zip_.SetZipName(Path("f.zip"));
  zip_.FilesList() = {a};
  ASSERT_EQ(zip_.Zip(), 1);
  MakeFile("a.txt", "newer a\n", 50);
  QString c = MakeFile("c.txt", "not in the archive\n");
  zip_.ZipAction = TZipAction::zaFreshen;
  zip_.FilesList() = {a, c};
  EXPECT_EQ(zip_.Zip(), 1);
  ExpectPeersRead(Path("f.zip"), {{"a.txt", "newer a\n"}});
}

TEST_F(ZipWriterTest, UpdatingInfoZipArchivesKeepsEveryOldEntryValid) {
  MakeFile("w.txt", ReadFile("/usr/share/dict/words").left(40000));
  MakeFile("a.txt", "hello\n");
  // Streamed through a pipe: data descriptors, and local extra fields unlike the central ones.
  auto streamed = RunProgram("sh", {"-c", "zip -q -fz- - a.txt w.txt | cat > streamed.zip"}, {}, 60000, dir_.path());
  ASSERT_EQ(streamed.exitCode, 0) << streamed.err.toStdString();
  auto plain = RunProgram("sh", {"-c", "echo 'the comment' | zip -q -z plain.zip a.txt w.txt"}, {}, 60000, dir_.path());
  ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
  // zip64 records: sizes in the extra fields, the directory found through the zip64 end record.
  auto zip64 = RunProgram("zip", {"-q", "-fz", "zip64.zip", "a.txt", "w.txt"}, {}, 60000, dir_.path());
  ASSERT_EQ(zip64.exitCode, 0) << zip64.err.toStdString();
  // Written where python cannot seek: zip64 local headers and data descriptors with 8-byte sizes.
  auto python64 = RunProgram("/usr/bin/python3", {"-c", R"(
import zipfile
class Pipe:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open('python64.zip', 'wb') as f, zipfile.ZipFile(Pipe(f), 'w', zipfile.ZIP_DEFLATED) as z:
    for name in ('a.txt', 'w.txt'):
        with open(name, 'rb') as src, z.open(name, 'w', force_zip64=True) as dest:
            dest.write(src.read())
)"}, {}, 60000, dir_.path());
  ASSERT_EQ(python64.exitCode, 0) << python64.err.toStdString();
  QString added = MakeFile("added.bin", RandomBytes(3000, 4) + QByteArray(3000, 'x'));

  for (const char* name : {"streamed.zip", "plain.zip", "zip64.zip", "python64.zip"}) {
    SCOPED_TRACE(name);
    TKwZip zip;
    zip.DoProcessMessages = false;
    zip.SetZipName(Path(name));
    zip.FilesList() = {added};
    EXPECT_EQ(zip.Zip(), 1);
    ExpectPeersRead(Path(name), Contents({"a.txt", "w.txt", "added.bin"}));
  }
  QString comment;
  PythonEntries(Path("plain.zip"), {}, &comment);
  EXPECT_EQ(comment, "the comment");
}

TEST_F(ZipWriterTest, RemoveEntriesByStoredNameAndPattern) {
  zip_.SetStorePaths(true);
  zip_.SetRootDir(dir_.path());
  zip_.SetRelativePaths(true);
  zip_.FilesList() = {MakeFile("docs/a.txt", "a"), MakeFile("docs/b.txt", "b"), MakeFile("c.txt", "c"),
                      MakeFile("docs/d.bin", "d")};
  zip_.SetZipName(Path("r.zip"));
  ASSERT_EQ(zip_.Zip(), 4);
  ExpectPeersRead(Path("r.zip"), {{"docs/a.txt", "a"}, {"docs/b.txt", "b"}, {"c.txt", "c"}, {"docs/d.bin", "d"}});

  zip_.FilesList() = {"DOCS/A.TXT"};
  EXPECT_EQ(zip_.RemoveEntries(), 0) << "names compare with case";
  zip_.FilesList() = {"docs/a.txt"};
  EXPECT_EQ(zip_.RemoveEntries(), 1);
  zip_.FilesList() = {"*.txt"};
  QStringList asked;
  zip_.OnDeleteEntry = [&](QObject*, const QString& name, bool& skip) {
    asked << name;
    skip = name == "c.txt";
  };
  EXPECT_EQ(zip_.RemoveEntries(), 1);
  EXPECT_EQ(asked, QStringList({"docs/b.txt", "c.txt"}));
  ExpectPeersRead(Path("r.zip"), {{"c.txt", "c"}, {"docs/d.bin", "d"}});

  // With a folder the pattern is matched against path and name.
  zip_.OnDeleteEntry = nullptr;
  zip_.FilesList() = {"*/*.bin", "x*/c.*"};
  EXPECT_EQ(zip_.RemoveEntries(), 1) << "x*/c.* is matched against c.txt with its (empty) folder";
  ExpectPeersRead(Path("r.zip"), {{"c.txt", "c"}});
}

TEST_F(ZipWriterTest, EditedCommentsAreWrittenBySaveModifiedArchive) {
  zip_.FilesList() = {MakeFile("a.txt", "a"), MakeFile("b.txt", "b")};
  zip_.SetZipName(Path("c.zip"));
  ASSERT_EQ(zip_.Zip(), 2);
  zip_.SetZipComment("Letters of May");
  zip_.SetEntryComment(1, "the second");
  zip_.SaveModifiedArchive();
  EXPECT_FALSE(zip_.EndCentral.Modified);

  QString comment;
  auto entries = PythonEntries(Path("c.zip"), {}, &comment);
  EXPECT_EQ(comment, "Letters of May");
  EXPECT_EQ(entries["b.txt"].second, "the second");
  EXPECT_EQ(entries["a.txt"].second, "");
  ExpectPeersRead(Path("c.zip"), {{"a.txt", "a"}, {"b.txt", "b"}});

  // A new name first writes comments still pending on the old one.
  zip_.SetZipComment("Letters of June");
  zip_.SetZipName(Path("other.zip"));
  PythonEntries(Path("c.zip"), {}, &comment);
  EXPECT_EQ(comment, "Letters of June");
  zip_.SetZipName(Path("c.zip"));

  // Comments survive a later update that adds a file.
  zip_.FilesList() = {MakeFile("n.txt", "n")};
  EXPECT_EQ(zip_.Zip(), 1);
  entries = PythonEntries(Path("c.zip"), {}, &comment);
  EXPECT_EQ(comment, "Letters of June");
  EXPECT_EQ(entries["b.txt"].second, "the second");
}

TEST_F(ZipWriterTest, CancelledUpdateLeavesTheOldArchiveIdentical) {
  zip_.FilesList() = {MakeFile("a.txt", "a")};
  zip_.SetZipName(Path("old.zip"));
  ASSERT_EQ(zip_.Zip(), 1);
  const QByteArray before = ReadFile(Path("old.zip"));

  zip_.DoProcessMessages = true;
  int started = 0;
  zip_.OnStartZip = [&](QObject*, const QString&, TZipHeaderInfo&, bool&) {
    if (++started == 2) zip_.Cancel();
  };
  zip_.FilesList() = {MakeFile("b.txt", ReadFile("/usr/share/common-licenses/GPL-2")),
                      MakeFile("c.txt", ReadFile("/usr/share/common-licenses/GPL-3"))};
  EXPECT_THROW(zip_.Zip(), EUserCanceled);
  EXPECT_TRUE(ReadFile(Path("old.zip")) == before);
  EXPECT_EQ(QDir(dir_.path()).entryList({"KZT*"}).size(), 0) << "no temporary archive left";

  // A new archive cancelled the same way leaves nothing.
  started = 0;
  zip_.SetZipName(Path("fresh.zip"));
  zip_.FilesList() = {Path("b.txt"), Path("c.txt")};
  EXPECT_THROW(zip_.Zip(), EUserCanceled);
  EXPECT_FALSE(QFileInfo::exists(Path("fresh.zip")));
}

// A file that cannot be opened when its turn comes (gone, a dangling link, a FIFO) is left out
// without an event; the rest go in and the count says how many.
TEST_F(ZipWriterTest, FilesThatCannotBeOpenedAreLeftOutAndThePassGoesOn) {
  zip_.FilesList() = {MakeFile("a.txt", "a")};
  zip_.SetZipName(Path("old.zip"));
  ASSERT_EQ(zip_.Zip(), 1);
  MakeFile("src/good.txt", "good");
  MakeFile("src/sub/deeper.txt", "deeper");
  ASSERT_TRUE(QFile::link(Path("src/nowhere.txt"), Path("src/dangling")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("src/sub/fifo")).constData(), 0600), 0);
  const QString gone = MakeFile("gone.txt", "soon gone");
  QStringList started;
  zip_.OnStartZipInfo = [&](QObject*, int, qint64, TEndCentral&, bool&) { QFile::remove(gone); };
  zip_.OnStartZip = [&](QObject*, const QString& name, TZipHeaderInfo&, bool&) { started << QFileInfo(name).fileName(); };
  zip_.Recurse = true;
  zip_.FilesList() = {Path("src/*"), gone};
  EXPECT_EQ(zip_.Zip(), 2);
  started.sort();
  EXPECT_EQ(started, (QStringList{"deeper.txt", "good.txt"}));
  ExpectPeersRead(Path("old.zip"), {{"a.txt", "a"}, {"good.txt", "good"}, {"deeper.txt", "deeper"}});
}

// A file another program keeps appending to while it is zipped (a log) is refused once it holds
// more than its size when it was opened: the pass ends, whatever the file does, and no archive
// with a wrong entry is made.
TEST_F(ZipWriterTest, AFileStillGrowingIsRefusedAndThePassEnds) {
  const QString log = MakeFile("app.log", RandomBytes(256 * 1024, 7));
  constexpr int kCap = 400;  // a pass reading to the end stops here, so the test does not hang
  int appended = 0;
  zip_.OnFilePercentDone = [&](QObject*, int) {
    QFile file(log);
    if (appended < kCap && file.open(QIODevice::Append) && file.write(RandomBytes(64 * 1024, appended)) > 0) ++appended;
  };
  zip_.FilesList() = {log};
  zip_.SetZipName(Path("logs.zip"));
  try {
    zip_.Zip();
    ADD_FAILURE() << "a file that grew was zipped";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(QString::fromUtf8(error.what()), "\"" + log + "\" changed size while it was being zipped");
  }
  EXPECT_LT(appended, kCap) << "the pass read on while the file grew";
  EXPECT_FALSE(QFileInfo::exists(Path("logs.zip")));
}

// On Linux Notes.txt and notes.txt are two files: each is an entry of its own, and neither
// replaces, shadows or removes the other.
TEST_F(ZipWriterTest, NamesDifferingOnlyInCaseAreTwoEntries) {
  const QString upper = MakeFile("Notes.txt", "upper", 100);
  const QString lower = MakeFile("notes.txt", "lower", 50);
  zip_.FilesList() = {upper, lower};
  zip_.SetZipName(Path("case.zip"));
  EXPECT_EQ(zip_.Zip(), 2) << "no Avoid Overwrite for the second";
  ExpectPeersRead(Path("case.zip"), {{"Notes.txt", "upper"}, {"notes.txt", "lower"}});

  // Updating with the newer notes.txt replaces notes.txt only; freshening Notes.txt (not newer) adds nothing.
  MakeFile("notes.txt", "lower, newer", 10);
  zip_.FilesList() = {lower};
  EXPECT_EQ(zip_.Zip(), 1);
  zip_.ZipAction = TZipAction::zaFreshen;
  zip_.FilesList() = {upper};
  EXPECT_EQ(zip_.Zip(), 0);
  ExpectPeersRead(Path("case.zip"), {{"Notes.txt", "upper"}, {"notes.txt", "lower, newer"}});

  // An archive holding only Notes.txt: a different notes.txt is added beside it, and is not
  // freshened into it.
  zip_.FilesList() = {"notes.txt"};
  EXPECT_EQ(zip_.RemoveEntries(), 1);
  zip_.FilesList() = {lower};
  EXPECT_EQ(zip_.Zip(), 0) << "freshen: the archive holds no notes.txt";
  zip_.ZipAction = TZipAction::zaUpdate;
  zip_.FilesList() = {lower};
  EXPECT_EQ(zip_.Zip(), 1);
  ExpectPeersRead(Path("case.zip"), {{"Notes.txt", "upper"}, {"notes.txt", "lower, newer"}});

  zip_.FilesList() = {"NOTES.TXT"};
  EXPECT_EQ(zip_.RemoveEntries(), 0);
  zip_.FilesList() = {"Notes.txt"};
  EXPECT_EQ(zip_.RemoveEntries(), 1);
  ExpectPeersRead(Path("case.zip"), {{"notes.txt", "lower, newer"}});
}

// A file the user picked is that file, whatever its name holds; only a name that is no file is a
// pattern. The same for the entries named when removing.
TEST_F(ZipWriterTest, NamesHoldingWildcardCharactersStandForThemselves) {
  const QStringList names{"report*.txt", "report-final.txt", "report2023.txt", "notes <draft>.txt",
                          "what?.txt",   "whatx.txt",        "[1].txt"};
  std::map<QString, QByteArray> expected;
  for (const QString& name : names) expected[name] = name.toUtf8();
  zip_.FilesList() = {MakeFile("report*.txt", "report*.txt")};
  zip_.SetZipName(Path("odd.zip"));
  EXPECT_EQ(zip_.Zip(), 1);
  ExpectPeersRead(Path("odd.zip"), {{"report*.txt", "report*.txt"}});
  for (const QString& name : names) zip_.FilesList() << MakeFile(name, name.toUtf8());
  EXPECT_EQ(zip_.Zip(), 6);
  ExpectPeersRead(Path("odd.zip"), expected);

  // Picked entries are taken as they are, whatever characters their names hold.
  QList<int> picked;
  for (int i = 0; i < zip_.Count(); ++i)
    if (QStringList{"report*.txt", "what?.txt", "notes <draft>.txt"}.contains(zip_.EntryFullName(i))) picked << i;
  zip_.FilesList().clear();
  zip_.SetPickedEntries(picked);
  EXPECT_EQ(zip_.RemoveEntries(), 3);
  zip_.SetPickedEntries({});
  for (const char* name : {"report*.txt", "what?.txt", "notes <draft>.txt"}) expected.erase(name);
  ExpectPeersRead(Path("odd.zip"), expected);
  // A typed pattern still is one, without letter case.
  zip_.FilesList() = {"REPORT*.TXT"};
  EXPECT_EQ(zip_.RemoveEntries(), 2);
  EXPECT_EQ(zip_.Count(), 2);
}

// An entry named in code page 850 by a DOS archiver keeps its name when the archive is updated,
// and when a comment beyond ASCII makes its flags say UTF-8; Info-ZIP lists it alike each time.
TEST_F(ZipWriterTest, DosNamesStayWholeThroughUpdatesAndComments) {
  const QString name = QString::fromUtf8("Ação.txt");
  kw::test::WriteFile(Path("dos.zip"), test::BuildZip({{"A\x87\xC6o.txt", "dos"}}));
  auto infoZipNames = [&](bool utf8) {
    const auto listed = RunProgram("zipinfo", {"-1", Path("dos.zip")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QByteArray out = listed.out.trimmed();
    return (utf8 ? QString::fromUtf8(out) : QString::fromLatin1(out)).split('\n');
  };
  ASSERT_EQ(infoZipNames(false).first(), name);
  zip_.SetZipName(Path("dos.zip"));
  zip_.FilesList() = {MakeFile("new.txt", "new")};
  EXPECT_EQ(zip_.Zip(), 1);
  EXPECT_EQ(infoZipNames(false).first(), name);

  zip_.SetEntryComment(0, QString::fromUtf8("comentário"));
  zip_.SaveModifiedArchive();
  EXPECT_EQ(infoZipNames(true), (QStringList{name, "new.txt"}));
  TKwUnZip reader;
  reader.SetZipName(Path("dos.zip"));
  reader.ReadZip();
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_EQ(reader.EntryFileName(0), name);
  EXPECT_EQ(reader.EntryComment(0), QString::fromUtf8("comentário"));
  ExpectPeersRead(Path("dos.zip"), {{name, "dos"}, {"new.txt", "new"}});
}

TEST_F(ZipWriterTest, FilesOfFourGigabytesAreRefused) {
  const QString huge = Path("huge.bin");
  QFile file(huge);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(qint64(1) << 32));  // sparse: nothing is written
  file.close();
  zip_.SetZipName(Path("huge.zip"));
  zip_.FilesList() = {huge};
  EXPECT_THROW(zip_.Zip(), EZipTooLarge);
  EXPECT_FALSE(QFileInfo::exists(Path("huge.zip")));
}

TEST_F(ZipWriterTest, EventsReportProgressAndDisposeDeletesTheSources) {
  const QString a = MakeFile("a.txt", ReadFile("/usr/share/common-licenses/GPL-3"));
  const QString b = MakeFile("b.txt", "b");
  QStringList log;
  zip_.OnStartZipInfo = [&](QObject*, int numFiles, qint64 totalBytes, TEndCentral&, bool&) {
    log << QStringLiteral("info %1 %2").arg(numFiles).arg(totalBytes);
  };
  zip_.OnStartZip = [&](QObject*, const QString& name, TZipHeaderInfo&, bool&) { log << "start " + QFileInfo(name).fileName(); };
  zip_.OnEndZip = [&](QObject*, const QString& name, qint64 size, qint64 compressed, qint64 zipSize) {
    log << QStringLiteral("end %1 %2 %3").arg(QFileInfo(name).fileName()).arg(size).arg(compressed < size && zipSize > compressed);
  };
  int lastFile = -1;
  int lastTotal = -1;
  zip_.OnFilePercentDone = [&](QObject*, int percent) { lastFile = percent; };
  zip_.OnTotalPercentDone = [&](QObject*, int percent) {
    EXPECT_GE(percent, lastTotal);
    lastTotal = percent;
  };
  zip_.Dispose = true;
  zip_.OnDisposeFile = [&](QObject*, const QString& name, bool& skip) { skip = name == b; };
  zip_.FilesList() = {a, b};
  zip_.SetZipName(Path("events.zip"));
  EXPECT_EQ(zip_.Zip(), 2);
  const qint64 total = contents_["a.txt"].size() + 1;
  EXPECT_EQ(log, QStringList({QStringLiteral("info 2 %1").arg(total), "start a.txt",
                              QStringLiteral("end a.txt %1 1").arg(total - 1), "start b.txt", "end b.txt 1 0"}));
  EXPECT_EQ(lastFile, 100);
  EXPECT_EQ(lastTotal, 100);
  EXPECT_FALSE(QFileInfo::exists(a)) << "disposed";
  EXPECT_TRUE(QFileInfo::exists(b)) << "kept by the handler";
}

TEST_F(ZipWriterTest, EmptyListOnNewNameWritesAnEndRecordOnly) {
  zip_.SetZipName(Path("empty.zip"));
  EXPECT_EQ(zip_.Zip(), 0);
  EXPECT_EQ(QFileInfo(Path("empty.zip")).size(), 22);
  auto unzip = RunProgram("unzip", {"-l", Path("empty.zip")});
  EXPECT_TRUE(unzip.err.contains("empty") || unzip.out.contains("empty")) << unzip.out.toStdString();
}

TEST_F(ZipWriterTest, StoredPathsFollowTheSettings) {
  const QString file = MakeFile("docs/sub/a.txt", "a");
  const QString rel = QDir(dir_.path()).absolutePath().mid(1) + "/docs/sub/a.txt";
  struct TCase {
    const char* what;
    std::function<void(TKwZip&)> set;
    QString stored;
  };
  const std::vector<TCase> cases{
      {"no paths", [](TKwZip&) {}, "a.txt"},
      {"paths", [](TKwZip& z) { z.SetStorePaths(true); }, rel},
      {"volumes", [](TKwZip& z) { z.SetStoreVolumes(true); }, rel},
      {"relative", [&](TKwZip& z) {
         z.SetRootDir(Path("docs"));
         z.SetRelativePaths(true);
       }, "sub/a.txt"},
      {"relative, outside the root", [&](TKwZip& z) {
         z.SetRootDir(Path("other"));
         z.SetRelativePaths(true);
       }, rel},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TKwZip zip;
    zip.DoProcessMessages = false;
    c.set(zip);
    zip.FilesList() = {file};
    zip.SetZipName(Path(QStringLiteral("p%1.zip").arg(n++)));
    ASSERT_EQ(zip.Zip(), 1);
    ExpectPeersRead(zip.ZipName(), {{c.stored, "a"}});
  }
}

// The skip handler looks the entry up by the index it is given, as the archiver window does.
TEST_F(ZipWriterTest, SkippedDuplicatesCanBeLookedUpAndLeaveTheRestZipped) {
  QString a = MakeFile("a.txt", "a");
  QString other = MakeFile("other/a.txt", "other a");
  QStringList skipped;
  zip_.OnSkippingFile = [&](QObject*, TSkipReason reason, int index) {
    EXPECT_EQ(reason, TSkipReason::srNoOverwrite);
    skipped << zip_.EntryFullName(index);
  };
  zip_.FilesList() = {a, a, other};
  zip_.SetZipName(Path("twice.zip"));
  EXPECT_EQ(zip_.Zip(), 1);
  EXPECT_EQ(skipped, (QStringList{"a.txt", "a.txt"}));
  ExpectPeersRead(Path("twice.zip"), {{"a.txt", "a"}});

  // Adding to the archive: the lookup still finds the entry of the new directory.
  skipped.clear();
  zip_.FilesList() = {MakeFile("b.txt", "b"), MakeFile("more/b.txt", "more b")};
  EXPECT_EQ(zip_.Zip(), 1);
  EXPECT_EQ(skipped, QStringList{"b.txt"});
  ExpectPeersRead(Path("twice.zip"), {{"a.txt", "a"}, {"b.txt", "b"}});
}

TEST_F(ZipWriterTest, WildcardsInTheFolderPartSearchEveryMatchingFolder) {
  MakeFile("dir1/x1.txt", "1");
  MakeFile("dir2/x2.txt", "2");
  MakeFile("dir2/y.txt", "not this");
  MakeFile("dir2/deep/x3.txt", "deeper than the pattern");
  MakeFile("other/x4.txt", "not this folder");
  zip_.SetStorePaths(true);
  zip_.SetRelativePaths(true);
  zip_.Recurse = false;
  zip_.SetRootDir(dir_.path());
  zip_.FilesList() = {Path("dir*/x*.txt")};
  zip_.SetZipName(Path("w.zip"));
  EXPECT_EQ(zip_.Zip(), 2);
  ExpectPeersRead(Path("w.zip"), {{"dir1/x1.txt", "1"}, {"dir2/x2.txt", "2"}});
}

TEST_F(ZipWriterTest, NewArchiveReplacesAnOldFileOnlyWhenWhole) {
  kw::test::WriteFile(Path("n.zip"), "an older file of the same name");
  const QByteArray before = ReadFile(Path("n.zip"));
  zip_.DoProcessMessages = true;
  zip_.OnStartZip = [&](QObject*, const QString&, TZipHeaderInfo&, bool&) { zip_.Cancel(); };
  zip_.FilesList() = {MakeFile("big.txt", ReadFile("/usr/share/common-licenses/GPL-3"))};
  zip_.SetZipName(Path("n.zip"));
  EXPECT_THROW(zip_.ZipNew(), EUserCanceled);
  EXPECT_TRUE(ReadFile(Path("n.zip")) == before);
  EXPECT_EQ(QDir(dir_.path()).entryList({"KZT*"}).size(), 0);

  // A cancel that arrives after an operation ended does not stop the next one; a pattern over
  // the folder does not take the old file in.
  zip_.OnStartZip = nullptr;
  zip_.Cancel();
  zip_.FilesList() = {Path("*.*")};
  EXPECT_EQ(zip_.ZipNew(), 1);
  ExpectPeersRead(Path("n.zip"), {{"big.txt", contents_["big.txt"]}});
}

TEST_F(ZipWriterTest, AFileThatIsNoArchiveIsNeverWrittenOver) {
  kw::test::WriteFile(Path("notazip.zip"), "a letter, not an archive\n");
  zip_.OnInCompleteZip = [](QObject*, TIncompleteZipMode& mode) { mode = TIncompleteZipMode::izAssumeBad; };
  zip_.FilesList() = {MakeFile("a.txt", "a")};
  zip_.SetZipName(Path("notazip.zip"));
  EXPECT_THROW(zip_.Zip(), EFatalUnzipError);
  EXPECT_EQ(ReadFile(Path("notazip.zip")), "a letter, not an archive\n");
  EXPECT_EQ(QDir(dir_.path()).entryList({"KZT*"}).size(), 0);
}

TEST_F(ZipWriterTest, MultiPartArchivesAreRefusedForChangesUpFront) {
  zip_.MultiZipInfo().MultiMode = TMultiMode::mmBlocks;
  zip_.MultiZipInfo().FirstBlockSize = 3000;
  zip_.MultiZipInfo().BlockSize = 3000;
  zip_.OnGetNextDisk = [](QObject*, int nextDisk, QString& name) {
    name = name.left(name.lastIndexOf('.')) + QStringLiteral(".%1").arg(nextDisk, 3, 10, QChar('0'));
  };
  zip_.SetZipName(Path("set.zip"));
  zip_.FilesList() = {MakeFile("noise.bin", RandomBytes(8000, 4))};
  ASSERT_EQ(zip_.Zip(), 1);
  const QStringList parts = QDir(dir_.path()).entryList({"set.0*"}, QDir::Files, QDir::Name);
  ASSERT_GE(parts.size(), 3);
  std::map<QString, QByteArray> before;
  for (const QString& part : parts) before[part] = ReadFile(Path(part));

  zip_.FilesList() = {MakeFile("more.txt", "more")};
  try {
    zip_.Zip();
    ADD_FAILURE() << "the update was not refused";
  } catch (const EZipMultiPart& e) {
    EXPECT_THAT(std::string(e.what()), testing::HasSubstr("multi-part archive, which cannot be changed"));
  }
  zip_.FilesList() = {"noise.bin"};
  EXPECT_THROW(zip_.RemoveEntries(), EZipMultiPart);

  // A comment that cannot be written is reported once and dropped; the next name change works.
  zip_.SetZipComment("a comment");
  EXPECT_THROW(zip_.SaveModifiedArchive(), EZipMultiPart);
  EXPECT_FALSE(zip_.EndCentral.Modified);
  EXPECT_EQ(zip_.ZipComment(), "");
  for (const auto& [part, data] : before) EXPECT_TRUE(ReadFile(Path(part)) == data) << part.toStdString();
  EXPECT_EQ(QDir(dir_.path()).entryList({"KZT*"}).size(), 0);
  zip_.SetZipName(Path("other.zip"));
  EXPECT_EQ(zip_.ZipName(), Path("other.zip"));
}

// A part file the user did not name is replaced only when they agree.
TEST_F(ZipWriterTest, AnExistingPartFileIsReplacedOnlyWhenTheUserSaysSo) {
  zip_.MultiZipInfo().MultiMode = TMultiMode::mmBlocks;
  zip_.MultiZipInfo().FirstBlockSize = 3000;
  zip_.MultiZipInfo().BlockSize = 3000;
  test::RecordingPrompts prompts;
  zip_.Prompts = &prompts;
  const QString notes = MakeFile("report.002", "my own notes, not a zip part");
  zip_.SetZipName(Path("report.zip"));
  zip_.FilesList() = {MakeFile("noise.bin", RandomBytes(8000, 4))};
  EXPECT_THROW(zip_.Zip(), EUserCanceled);
  EXPECT_EQ(ReadFile(notes), "my own notes, not a zip part");
  ASSERT_EQ(prompts.questions.size(), 1);
  EXPECT_THAT(prompts.questions[0].toStdString(), testing::HasSubstr("report.002 already exists"));

  prompts.answerYes = true;
  zip_.SetZipName(Path("report.zip"));
  zip_.FilesList() = {Path("noise.bin")};
  EXPECT_EQ(zip_.Zip(), 1);
  EXPECT_NE(ReadFile(notes), "my own notes, not a zip part");

  // A link to nothing holds its name too.
  prompts.answerYes = false;
  ASSERT_TRUE(QFile::link(Path("gone"), Path("linked.002")));
  zip_.SetZipName(Path("linked.zip"));
  zip_.FilesList() = {Path("noise.bin")};
  EXPECT_THROW(zip_.Zip(), EUserCanceled);
  ASSERT_EQ(prompts.questions.size(), 3);
  EXPECT_THAT(prompts.questions[2].toStdString(), testing::HasSubstr("linked.002 already exists"));
  EXPECT_EQ(QFileInfo(Path("linked.002")).symLinkTarget(), Path("gone"));
}

// Another program makes the last part's name while the parts are written: it keeps its file, and
// no part goes in place.
TEST_F(ZipWriterTest, APartNameMadeMeanwhileIsKeptAndNoPartGoesInPlace) {
  zip_.MultiZipInfo().MultiMode = TMultiMode::mmBlocks;
  zip_.MultiZipInfo().FirstBlockSize = 3000;
  zip_.MultiZipInfo().BlockSize = 3000;
  zip_.OnEndZip = [this](QObject*, const QString&, qint64, qint64, qint64) {
    kw::test::WriteFile(Path("report.003"), "theirs");
  };
  zip_.SetZipName(Path("report.zip"));
  zip_.FilesList() = {MakeFile("noise.bin", RandomBytes(8000, 4))};
  EXPECT_THROW(zip_.Zip(), EInOutError);
  EXPECT_EQ(ReadFile(Path("report.003")), "theirs");
  EXPECT_FALSE(QFileInfo::exists(Path("report.001")));
  EXPECT_FALSE(QFileInfo::exists(Path("report.002")));
  EXPECT_EQ(QDir(dir_.path()).entryList({".kw~*"}, QDir::Files | QDir::Hidden), QStringList());
}

// A new set of several blocks over a name that is a link replaces the archive the link leads to;
// the link stays.
TEST_F(ZipWriterTest, BlocksOverALinkNameReplaceTheFileItLeadsToAndKeepTheLink) {
  QDir(dir_.path()).mkdir("real");
  test::PythonWrites(Path("real/old.zip"), "z.writestr('old.txt', 'old')");
  ASSERT_TRUE(QFile::link(Path("real/old.zip"), Path("l.zip")));
  zip_.MultiZipInfo().MultiMode = TMultiMode::mmBlocks;
  zip_.MultiZipInfo().FirstBlockSize = 3000;
  zip_.MultiZipInfo().BlockSize = 3000;
  zip_.SetZipName(Path("l.zip"));
  zip_.FilesList() = {MakeFile("noise.bin", RandomBytes(8000, 4))};
  EXPECT_EQ(zip_.ZipNew(), 1);
  EXPECT_TRUE(QFileInfo(Path("l.zip")).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(Path("real/old.zip")));
  EXPECT_TRUE(QFileInfo::exists(Path("l.003")));
}

// A full disk is told of the archive the user named, not of the hidden file it is written in.
TEST_F(ZipWriterTest, AFullDiskNamesTheArchive) {
  QDir().mkpath(Path("small"));
  const auto mounted = RunProgram("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", Path("small")});
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err.toStdString();
  const auto unmount = qScopeGuard([&] { RunProgram("umount", {Path("small")}); });
  zip_.SetZipName(Path("small/a.zip"));
  zip_.FilesList() = {MakeFile("noise.bin", RandomBytes(1 << 20, 5))};
  try {
    zip_.Zip();
    ADD_FAILURE() << "zipped";
  } catch (const EStreamError& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Cannot write \"%1\": the disk is full.").arg(Path("small/a.zip")));
  }
  EXPECT_EQ(QDir(Path("small")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A wildcard over a large tree lets events in while the tree is walked, and takes Cancel there.
TEST_F(ZipWriterTest, TheWildcardWalkTakesCancel) {
  for (int i = 0; i < 600; ++i) MakeFile(QStringLiteral("tree/%1/f%2.txt").arg(i % 10).arg(i), "x");
  zip_.DoProcessMessages = true;
  bool started = false;
  zip_.OnStartZipInfo = [&started](QObject*, int, qint64, TEndCentral&, bool&) { started = true; };
  QMetaObject::invokeMethod(qApp, [this] { zip_.Cancel(); }, Qt::QueuedConnection);
  zip_.SetZipName(Path("w.zip"));
  zip_.FilesList() = {">" + Path("tree/*.txt")};
  EXPECT_THROW(zip_.Zip(), EUserCanceled);
  EXPECT_FALSE(started);
  EXPECT_FALSE(QFileInfo::exists(Path("w.zip")));
}

TEST_F(ZipWriterTest, WildcardOverTheArchiveFolderNeverAddsTheArchive) {
  MakeFile("a.txt", "a");
  MakeFile("sub/b.txt", "b");
  MakeFile("README", "no extension");
  zip_.SetZipName(Path("self.zip"));
  zip_.FilesList() = {Path("*.*")};
  EXPECT_EQ(zip_.Zip(), 2);
  ExpectPeersRead(Path("self.zip"), {{"a.txt", "a"}, {"README", "no extension"}});
  // Again, now that the archive exists (and its temporary file lies beside it), with subfolders.
  zip_.ZipAction = TZipAction::zaReplace;
  zip_.FilesList() = {">" + Path("*")};
  EXPECT_EQ(zip_.Zip(), 3);
  ExpectPeersRead(Path("self.zip"), {{"a.txt", "a"}, {"README", "no extension"}, {"b.txt", "b"}});
}

TEST_F(ZipWriterTest, MissingNamesAreReportedAndDropped) {
  QStringList missing;
  zip_.OnNoSuchFile = [&](QObject*, const QString& name) { missing << name; };
  zip_.FilesList() = {Path("nothere.txt"), MakeFile("a.txt", "a")};
  zip_.SetZipName(Path("m.zip"));
  EXPECT_EQ(zip_.Zip(), 1);
  EXPECT_EQ(missing, QStringList{Path("nothere.txt")});
}

// ---- multi-part output

TEST_F(ZipWriterTest, BlocksSplitTheArchiveIntoNumberedParts) {
  QStringList files{MakeFile("big.bin", RandomBytes(9000, 1)), MakeFile("text.txt", ReadFile("/usr/share/common-licenses/GPL-3").left(30000)),
                    MakeFile("small.txt", "small")};
  zip_.MultiZipInfo().MultiMode = TMultiMode::mmBlocks;
  zip_.MultiZipInfo().FirstBlockSize = 4000;
  zip_.MultiZipInfo().BlockSize = 5000;
  zip_.SetZipName(Path("parts.zip"));
  zip_.FilesList() = files;
  EXPECT_EQ(zip_.Zip(), 3);
  QStringList parts = QDir(dir_.path()).entryList({"parts.0*"}, QDir::Files, QDir::Name);
  ASSERT_GE(parts.size(), 3);
  EXPECT_EQ(QFileInfo(zip_.ZipName()).fileName(), parts.last());
  EXPECT_EQ(QFileInfo(Path(parts.first())).size(), 4000);
  for (int i = 1; i + 1 < parts.size(); ++i) EXPECT_EQ(QFileInfo(Path(parts[i])).size(), 5000) << i;
  EXPECT_EQ(zip_.EndCentral.ThisDisk, parts.size() - 1);
  for (QString& part : parts) part = Path(part);
  ExpectPartsJoinClean(parts, dir_.path(), Contents({"big.bin", "text.txt", "small.txt"}));
}

TEST_F(ZipWriterTest, BlocksAreExtractedAgainThroughTheNextPartEvent) {
  const QByteArray text = ReadFile("/usr/share/common-licenses/GPL-3");
  zip_.MultiZipInfo().MultiMode = TMultiMode::mmBlocks;
  zip_.MultiZipInfo().FirstBlockSize = 5000;
  zip_.MultiZipInfo().BlockSize = 5000;
  zip_.OnGetNextDisk = [](QObject*, int nextDisk, QString& name) {
    name = name.left(name.lastIndexOf('.')) + QStringLiteral(".%1").arg(nextDisk, 3, 10, QChar('0'));
  };
  zip_.KeepZipOpen = true;
  zip_.SetZipName(Path("set.zip"));
  zip_.FilesList() = {MakeFile("licence.txt", text), MakeFile("small.txt", "small")};
  ASSERT_EQ(zip_.Zip(), 2);
  zip_.ReadZip();
  zip_.DoAll = true;
  zip_.SetDestDir(Path("out"));
  EXPECT_EQ(zip_.UnZip(), 2);
  EXPECT_TRUE(ReadFile(Path("out/licence.txt")) == text);
  EXPECT_EQ(ReadFile(Path("out/small.txt")), "small");
}

TEST_F(ZipWriterTest, OneBlockTakesTheArchiveName) {
  zip_.MultiZipInfo().MultiMode = TMultiMode::mmBlocks;
  zip_.SetZipName(Path("one.zip"));
  zip_.FilesList() = {MakeFile("a.txt", "a")};
  EXPECT_EQ(zip_.Zip(), 1);
  EXPECT_FALSE(QFileInfo::exists(Path("one.001")));
  EXPECT_EQ(zip_.EndCentral.ThisDisk, 0);
  EXPECT_EQ(zip_.EndCentral.EntriesThisDisk, zip_.EndCentral.TotalEntries);
  ExpectPeersRead(Path("one.zip"), {{"a.txt", "a"}});
}

// A new archive in numbered parts over an old archive of the same name (the window's "Span
// Disks"): one part replaces the old file in one step, several parts take its place.
class NewBlocksOverAnOldArchive : public ZipWriterTest, public testing::WithParamInterface<int> {};

TEST_P(NewBlocksOverAnOldArchive, ReplaceIt) {
  zip_.SetZipName(Path("same.zip"));
  zip_.FilesList() = {MakeFile("old.txt", "old")};
  ASSERT_EQ(zip_.Zip(), 1);
  ASSERT_TRUE(QFile::setPermissions(Path("same.zip"), QFile::ReadOwner | QFile::WriteOwner));
  const QByteArray data = RandomBytes(GetParam(), 3);
  zip_.MultiZipInfo().MultiMode = TMultiMode::mmBlocks;
  zip_.MultiZipInfo().FirstBlockSize = 5000;
  zip_.MultiZipInfo().BlockSize = 5000;
  zip_.FilesList() = {MakeFile("new.bin", data)};
  EXPECT_EQ(zip_.ZipNew(), 1);
  const QStringList parts = QDir(dir_.path()).entryList({"same.0*"}, QDir::Files, QDir::Name);
  if (GetParam() < 4000) {
    EXPECT_EQ(parts, QStringList{});
    EXPECT_EQ(zip_.ZipName(), Path("same.zip"));
    // The old file's mode (a new file would be readable by others).
    EXPECT_EQ(QFile::permissions(Path("same.zip")) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther),
              QFile::ReadOwner | QFile::WriteOwner);
    ExpectPeersRead(Path("same.zip"), {{"new.bin", data}});
  } else {
    ASSERT_GE(parts.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(Path("same.zip")));
    QStringList paths;
    for (const QString& part : parts) paths << Path(part);
    ExpectPartsJoinClean(paths, dir_.path(), {{"new.bin", data}});
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, NewBlocksOverAnOldArchive, testing::Values(100, 12000),
                         [](const testing::TestParamInfo<int>& info) { return info.param < 4000 ? "OnePart" : "SeveralParts"; });

TEST_F(ZipWriterTest, SpanningAsksForEachDiskAndFillsIt) {
  QStringList files{MakeFile("big.bin", RandomBytes(12000, 2)), MakeFile("small.txt", "small")};
  QDir(dir_.path()).mkpath("disk1");
  zip_.MultiZipInfo().MultiMode = TMultiMode::mmSpan;
  zip_.DiskFreeSpace = [](const QString&) { return qint64(5000); };
  QStringList disks{Path("disk1/span.zip")};
  zip_.OnGetNextDisk = [&](QObject*, int nextDisk, QString& name) {
    EXPECT_EQ(nextDisk, disks.size() + 1);
    QString folder = Path(QStringLiteral("disk%1").arg(nextDisk));
    QDir().mkpath(folder);
    name = folder + "/span.zip";
    disks << name;
  };
  zip_.SetZipName(disks.first());
  zip_.FilesList() = files;
  EXPECT_EQ(zip_.Zip(), 2);
  ASSERT_GE(disks.size(), 3);
  for (int i = 0; i + 1 < disks.size(); ++i) EXPECT_EQ(QFileInfo(disks[i]).size(), 5000) << i;
  ExpectPartsJoinClean(disks, dir_.path(), Contents({"big.bin", "small.txt"}));

  // No disk given: the pass stops and only the part being written goes.
  zip_.OnGetNextDisk = [](QObject*, int, QString& name) { name.clear(); };
  zip_.SetZipName(Path("disk1/again.zip"));
  zip_.FilesList() = files;
  EXPECT_THROW(zip_.Zip(), EUserCanceled);
  EXPECT_TRUE(QFileInfo::exists(Path("disk1/again.zip"))) << "the finished first disk stays";
}


// Entries that share a name: the one picked goes, its twin stays.
TEST_F(ZipWriterTest, APickedEntryIsRemovedByItsPlaceNotByItsName) {
  test::PythonWrites(Path("dup.zip"), "z.writestr('a.txt', 'first'); z.writestr('a.txt', 'second'); z.writestr('b.txt', 'b')");
  zip_.SetZipName(Path("dup.zip"));
  zip_.ReadZip();
  ASSERT_EQ(zip_.Count(), 3);
  zip_.SetPickedEntries({1});
  EXPECT_EQ(zip_.RemoveEntries(), 1);
  EXPECT_EQ(zip_.Count(), 2);
  EXPECT_EQ(RunProgram("unzip", {"-p", Path("dup.zip"), "a.txt"}).out, "first");
  EXPECT_EQ(RunProgram("unzip", {"-p", Path("dup.zip"), "b.txt"}).out, "b");
}

// Entries are made on Unix: a "\\" is part of a Linux name for us and for the peers, and an update
// of that file replaces its entry.
TEST_F(ZipWriterTest, ABackslashStaysPartOfALinuxName) {
  const QString file = MakeFile("back\\slash.txt", "one");
  zip_.SetZipName(Path("bs.zip"));
  for (int update = 0; update < 3; ++update) {
    MakeFile("back\\slash.txt", QByteArray::number(update), 100 - 4 * update);
    zip_.FilesList() = {file};
    EXPECT_EQ(zip_.Zip(), 1);
  }
  ASSERT_EQ(zip_.Count(), 1);
  EXPECT_EQ(zip_.EntryFullName(0), "back\\slash.txt");
  EXPECT_EQ(zip_.MasterList()->Get(0)->VersionMadeBy >> 8, HostUnix);
  ExpectPeersRead(Path("bs.zip"), {{"back\\slash.txt", "2"}});
  const auto listed = RunProgram("unzip", {"-Z1", Path("bs.zip")});
  EXPECT_EQ(listed.out.trimmed(), "back\\slash.txt");
}

// Comments longer than a zip record holds are cut before the first letter that does not fit whole,
// and read back as the same letters.
TEST_F(ZipWriterTest, LongCommentsAreCutAtAWholeLetter) {
  zip_.SetZipName(Path("c.zip"));
  zip_.FilesList() = {MakeFile("a.txt", "a")};
  ASSERT_EQ(zip_.Zip(), 1);
  const QString letters = QString::fromUtf8("\xc5\x99").repeated(40000);
  EXPECT_FALSE(CommentFits(letters));
  zip_.SetZipComment(letters);
  zip_.SetEntryComment(0, "x" + letters);
  zip_.SaveModifiedArchive();
  TKwUnZip reader;
  reader.SetZipName(Path("c.zip"));
  reader.ReadZip();
  const QString cut = letters.left(32767);
  EXPECT_TRUE(reader.ZipComment() == cut) << reader.ZipComment().size();
  EXPECT_TRUE(reader.EntryComment(0) == "x" + cut) << reader.EntryComment(0).size();
  // python3 decodes both as UTF-8: no letter was split.
  const auto peer = RunProgram("python3", {"-c",
                                           "import zipfile,sys\n"
                                           "z = zipfile.ZipFile(sys.argv[1])\n"
                                           "print(len(z.comment.decode('utf-8')), len(z.infolist()[0].comment.decode('utf-8')))\n",
                                           Path("c.zip")});
  EXPECT_EQ(peer.out.trimmed(), "32767 32768") << peer.err.toStdString();
}

// A recursive add takes hidden folders too, as zip -r does.
TEST_F(ZipWriterTest, ARecursiveAddTakesHiddenFolders) {
  MakeFile("proj/.bashrc", "rc");
  MakeFile("proj/.git/HEAD", "ref");
  MakeFile("proj/.config/app/settings.ini", "ini");
  zip_.SetZipName(Path("proj.zip"));
  zip_.SetRootDir(Path("proj"));
  zip_.SetRelativePaths(true);
  zip_.FilesList() = {"*.*"};
  EXPECT_EQ(zip_.Zip(), 3);
  ExpectPeersRead(Path("proj.zip"), {{".bashrc", "rc"}, {".git/HEAD", "ref"}, {".config/app/settings.ini", "ini"}});
}


// ---- the archive as it is on disk

// Another program (Info-ZIP) writes a new archive and renames it over the name between two
// operations of a component that keeps the archive open: the next operation works on the new
// file, says that it read it again, and never writes from the old one.
class ArchiveChangedMeanwhile : public ZipWriterTest {
 protected:
  void SetUp() override {
    ZipWriterTest::SetUp();
    zip_.KeepZipOpen = true;
    zip_.OnArchiveChanged = [this](QObject*) { ++rereads_; };
    for (const char* name : {"a.txt", "b.txt", "theirs.txt", "mine.txt"}) MakeFile(name, QByteArray(name) + " text\n");
    zip_.SetZipName(Path("t.zip"));
    zip_.FilesList() = {Path("a.txt"), Path("b.txt")};
    ASSERT_EQ(zip_.Zip(), 2);
    zip_.ReadZip();
  }
  void TheyAdd(const char* name) {
    const auto result = RunProgram("zip", {"-q", "t.zip", name}, {}, 60000, dir_.path());
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  }
  int IndexOf(const QString& name) {
    for (int i = 0; i < zip_.Count(); ++i)
      if (zip_.EntryFullName(i) == name) return i;
    return -1;
  }
  int rereads_ = 0;
};

TEST_F(ArchiveChangedMeanwhile, AnAddKeepsWhatTheOtherProgramAdded) {
  TheyAdd("theirs.txt");
  zip_.FilesList() = {Path("mine.txt")};
  EXPECT_EQ(zip_.Zip(), 1);
  EXPECT_EQ(rereads_, 1);
  ExpectPeersRead(Path("t.zip"), Contents({"a.txt", "b.txt", "theirs.txt", "mine.txt"}));
}

TEST_F(ArchiveChangedMeanwhile, APickedEntryStillThereIsDeletedAndAGoneOneStopsTheDelete) {
  zip_.SetPickedEntries({IndexOf("a.txt")});
  TheyAdd("theirs.txt");
  EXPECT_EQ(zip_.RemoveEntries(), 1);
  ExpectPeersRead(Path("t.zip"), Contents({"b.txt", "theirs.txt"}));

  zip_.SetPickedEntries({IndexOf("b.txt")});
  const auto result = RunProgram("zip", {"-q", "-d", "t.zip", "b.txt"}, {}, 60000, dir_.path());
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  TheyAdd("b.txt");  // the same name again, but another entry than the one picked
  EXPECT_THROW(zip_.RemoveEntries(), EZipChanged);
  ExpectPeersRead(Path("t.zip"), Contents({"theirs.txt", "b.txt"}));
  EXPECT_THROW(zip_.UnZip(), EZipChanged);
}

TEST_F(ArchiveChangedMeanwhile, ACommentEditIsNotLaidOverTheNewArchive) {
  zip_.SetZipComment("our comment");
  TheyAdd("theirs.txt");
  EXPECT_THROW(zip_.SaveModifiedArchive(), EZipChanged);
  QString comment;
  EXPECT_EQ(PythonEntries(Path("t.zip"), {}, &comment).size(), 3u);
  EXPECT_EQ(comment, "");
  zip_.ReadZip();
  EXPECT_EQ(zip_.Count(), 3);
}

// The other program writes while the pass runs: the pass ends without writing.
TEST_F(ArchiveChangedMeanwhile, AnArchiveReplacedDuringThePassIsLeftAsTheOtherProgramWroteIt) {
  zip_.OnStartZip = [this](QObject*, const QString&, TZipHeaderInfo&, bool&) { TheyAdd("theirs.txt"); };
  zip_.FilesList() = {Path("mine.txt")};
  EXPECT_THROW(zip_.Zip(), EZipChanged);
  ExpectPeersRead(Path("t.zip"), Contents({"a.txt", "b.txt", "theirs.txt"}));
  EXPECT_EQ(QDir(dir_.path()).entryList({".kw~*"}, QDir::Files | QDir::Hidden), QStringList());
}

// Entries with comments, and another program that changes the archive at the first turn an
// operation lets events in, in place (python's zipfile appends) or by renaming a new file over it
// (Info-ZIP): the operation stops without reading the archive again, writes nothing, and the other
// program's archive stays whole.
TEST_F(ZipWriterTest, AChangeAtTheFirstEventTurnStopsTheOperationAndWritesNothing) {
  MakeFile("theirs.txt", "theirs\n");
  const QString newer = MakeFile("b.txt", "newer b\n");
  const std::map<QString, QByteArray> theirs = {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}, {"theirs.txt", "theirs\n"}};
  for (const bool inPlace : {true, false})
    for (const QString action : {"update", "delete", "comment"}) {
      SCOPED_TRACE((action + (inPlace ? " in place" : " renamed over")).toStdString());
      QFile::remove(Path("t.zip"));
      test::PythonWrites(Path("t.zip"),
                         "for n in 'abc':\n"
                         "    i = zipfile.ZipInfo(n + '.txt', (2020, 1, 1, 0, 0, 0)); i.comment = b'comment ' + n.encode()\n"
                         "    z.writestr(i, n)");
      TKwZip zip;
      zip.SetZipName(Path("t.zip"));
      zip.ReadZip();
      const auto change = [&] {
        const auto result = inPlace ? RunProgram("python3", {"-c",
                                                             "import zipfile\nwith zipfile.ZipFile('t.zip', 'a') as z: "
                                                             "z.writestr('theirs.txt', 'theirs\\n')"},
                                                 {}, 60000, dir_.path())
                                    : RunProgram("zip", {"-q", "t.zip", "theirs.txt"}, {}, 60000, dir_.path());
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
      };
      if (action == "comment") {
        change();
        EXPECT_THROW(zip.EntryComment(1), EZipChanged);
        EXPECT_EQ(zip.Count(), 3);
      } else {
        QMetaObject::invokeMethod(qApp, change, Qt::QueuedConnection);
        zip.FilesList() = {newer};
        if (action == "delete") zip.SetPickedEntries({2});
        EXPECT_THROW(action == "delete" ? zip.RemoveEntries() : zip.Zip(), EZipChanged);
        QCoreApplication::processEvents();
      }
      ExpectPeersRead(Path("t.zip"), theirs);
      EXPECT_EQ(PythonEntries(Path("t.zip"))["b.txt"].second, "comment b");
      EXPECT_EQ(QDir(dir_.path()).entryList({".kw~*"}, QDir::Files | QDir::Hidden), QStringList());
    }
}

// Another program appends to the archive just after a pass put it in place (here while the moved
// files are removed): the next update sees that change, keeps their entry and lists it.
TEST_F(ZipWriterTest, AChangeJustAfterAPassPutTheArchiveInPlaceIsSeenByTheNextOne) {
  zip_.SetZipName(Path("t.zip"));
  zip_.FilesList() = {MakeFile("a.txt", "a")};
  zip_.Dispose = true;
  zip_.OnDisposeFile = [this](QObject*, const QString&, bool&) {
    const auto result = RunProgram(
        "python3", {"-c", "import zipfile\nwith zipfile.ZipFile('t.zip', 'a') as z: z.writestr('theirs.txt', 'theirs')"},
        {}, 60000, dir_.path());
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  };
  ASSERT_EQ(zip_.Zip(), 1);
  zip_.Dispose = false;
  zip_.FilesList() = {MakeFile("b.txt", "b")};
  ASSERT_EQ(zip_.Zip(), 1);
  ExpectPeersRead(Path("t.zip"), {{"a.txt", "a"}, {"theirs.txt", "theirs"}, {"b.txt", "b"}});
  EXPECT_EQ(zip_.Count(), 3);
}

// The program in front of a self-extracting archive stays through an update.
TEST_F(ZipWriterTest, AnUpdateKeepsTheProgramOfASelfExtractingArchive) {
  const QByteArray stub = "#!/bin/sh\necho self-extracting\nexit 0\n" + QByteArray(3000, '\0');
  MakeFile("a.txt", "a text\n");
  MakeFile("b.txt", "b text\n");
  kw::test::WriteFile(Path("stub"), stub);
  auto made = RunProgram("sh", {"-c", "zip -q plain.zip a.txt && cat stub plain.zip > sfx.zip && zip -q -A sfx.zip"}, {},
                         60000, dir_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  zip_.SetZipName(Path("sfx.zip"));
  zip_.FilesList() = {Path("b.txt")};
  EXPECT_EQ(zip_.Zip(), 1);
  EXPECT_TRUE(ReadFile(Path("sfx.zip")).startsWith(stub));
  ExpectPeersRead(Path("sfx.zip"), Contents({"a.txt", "b.txt"}));

  // Joined without adjusting the offsets: refused, as Info-ZIP refuses it, and left as it was.
  const auto joined = RunProgram("sh", {"-c", "cat stub plain.zip > raw.zip"}, {}, 60000, dir_.path());
  ASSERT_EQ(joined.exitCode, 0) << joined.err.toStdString();
  const QByteArray raw = ReadFile(Path("raw.zip"));
  zip_.SetZipName(Path("raw.zip"));
  zip_.FilesList() = {Path("b.txt")};
  EXPECT_THROW(zip_.Zip(), EFatalUnzipError);
  EXPECT_TRUE(ReadFile(Path("raw.zip")) == raw);
}

// Every file the writer makes (the archive, a block, the one block that takes the archive's name)
// follows one rule: links are followed by the system, the file they lead to is replaced whole or
// not at all, a pipe is refused at once, and a failed write leaves links and files as they were.
TEST_F(ZipWriterTest, EveryFileWrittenFollowsLinksAsTheSystemDoesAndReplacesWhole) {
  test::RecordingPrompts prompts;
  prompts.answerYes = true;
  zip_.Prompts = &prompts;
  MakeFile("noise.bin", RandomBytes(8000, 4));
  ASSERT_TRUE(QDir(dir_.path()).mkdir("private"));
  const QString notes = MakeFile("private/notes.txt", "my notes");

  // A FIFO as a part name: refused, no wait for a reader.
  zip_.MultiZipInfo().MultiMode = TMultiMode::mmBlocks;
  zip_.MultiZipInfo().FirstBlockSize = 3000;
  zip_.MultiZipInfo().BlockSize = 3000;
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("r.002")).constData(), 0600), 0);
  zip_.SetZipName(Path("r.zip"));
  zip_.FilesList() = {Path("noise.bin")};
  EXPECT_THROW(zip_.Zip(), EFOpenError);
  EXPECT_FALSE(QFileInfo::exists(Path("r.001")));

  // A part name that is a link: after No, nothing was written anywhere.
  ASSERT_TRUE(QFile::link(notes, Path("p.002")));
  prompts.answerYes = false;
  zip_.SetZipName(Path("p.zip"));
  zip_.FilesList() = {Path("noise.bin")};
  EXPECT_THROW(zip_.Zip(), EUserCanceled);
  EXPECT_FALSE(QFileInfo::exists(Path("p.001")));
  EXPECT_EQ(ReadFile(notes), "my notes");

  // The archive's name is a link: a cancelled write leaves the link and the file.
  zip_.MultiZipInfo().MultiMode = TMultiMode::mmNone;
  ASSERT_TRUE(QFile::link(notes, Path("n.zip")));
  zip_.SetZipName(Path("n.zip"));
  zip_.FilesList() = {Path("noise.bin")};
  zip_.OnStartZipInfo = [](QObject*, int, qint64, TEndCentral&, bool& stopNow) { stopNow = true; };
  EXPECT_THROW(zip_.ZipNew(), EUserCanceled);
  EXPECT_TRUE(QFileInfo(Path("n.zip")).isSymLink());
  EXPECT_EQ(ReadFile(notes), "my notes");
  // Done: the file the link leads to is the archive, the link stays.
  zip_.OnStartZipInfo = nullptr;
  zip_.SetZipName(Path("other.zip"));
  zip_.SetZipName(Path("n.zip"));
  zip_.FilesList() = {Path("noise.bin")};
  EXPECT_EQ(zip_.ZipNew(), 1);
  EXPECT_TRUE(QFileInfo(Path("n.zip")).isSymLink());
  ExpectPeersRead(notes, Contents({"noise.bin"}));
}

// A link another user planted in a shared sticky folder is not followed by the system: neither a
// new archive nor an update writes through it, and the linked file stays.
TEST_F(ZipWriterTest, ALinkAnotherUserPlantedInASharedFolderIsNotWrittenThrough) {
  QString why;
  ASSERT_TRUE(kw::test::ProtectedSymlinksOn(why)) << why.toStdString();
  ASSERT_TRUE(kw::test::MakeSharedStickyFolder(Path("shared"), dir_.path()));
  MakeFile("a.txt", "a text\n");
  zip_.SetZipName(Path("mine.zip"));
  zip_.FilesList() = {Path("a.txt")};
  ASSERT_EQ(zip_.Zip(), 1);
  const QByteArray before = ReadFile(Path("mine.zip"));
  ASSERT_TRUE(kw::test::PlantLinkAs(kw::test::OtherUser, Path("mine.zip"), Path("shared/t.zip")));
  for (bool fresh : {true, false}) {
    SCOPED_TRACE(fresh);
    zip_.SetZipName(Path("shared/t.zip"));
    zip_.FilesList() = {Path("a.txt")};
    try {
      fresh ? zip_.ZipNew() : zip_.Zip();
      ADD_FAILURE() << "written through the link";
    } catch (const std::exception& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr("another user made in a shared folder"));
    }
    EXPECT_EQ(ReadFile(Path("mine.zip")), before);
    EXPECT_TRUE(QFileInfo(Path("shared/t.zip")).isSymLink());
  }
}

// A set of many blocks is written under a desktop's limit of open files (1024 by default): a
// block that is whole waits for the end without holding files open.
TEST_F(ZipWriterTest, ASetOfManyBlocksIsWrittenUnderTheLimitOfOpenFiles) {
  MakeFile("noise.bin", RandomBytes(600 * 3000, 5));
  zip_.MultiZipInfo().MultiMode = TMultiMode::mmBlocks;
  zip_.MultiZipInfo().FirstBlockSize = 3000;
  zip_.MultiZipInfo().BlockSize = 3000;
  zip_.SetZipName(Path("many.zip"));
  zip_.FilesList() = {Path("noise.bin")};
  struct rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = old;
  low.rlim_cur = 512;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  int zipped = 0;
  try {
    zipped = zip_.Zip();
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
  }
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(zipped, 1);
  EXPECT_TRUE(QFileInfo::exists(Path("many.600")));
}

}  // namespace
}  // namespace kw::zip
