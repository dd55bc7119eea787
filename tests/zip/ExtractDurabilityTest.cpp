// Extraction over old files, onto a full disk and killed halfway: a new file reaches the disk
// before it replaces an old one (seen in the system calls, traced by strace), a failed write names
// the file, and a killed extraction leaves no half-written file behind for long.
#include "tests/support/SyscallTrace.h"
#include "tests/zip/UnZipTestTools.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kw::zip::test {
namespace {

using kw::test::ReadFile;
using kw::test::TSyscallTrace;
using kw::test::WriteFile;

class ExtractDurabilityTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.path() + "/" + name; }

  // x.zip of a.txt, b.txt and c.txt, to be extracted into out/.
  void MakeArchive() {
    std::vector<TinyEntry> entries;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      TinyEntry entry;
      entry.name = name;
      entry.data = QByteArray("new ") + name;
      entry.method = 8;
      entries.push_back(entry);
    }
    WriteFile(Path("x.zip"), BuildZip(entries));
    QDir().mkpath(Path("out"));
    zip_.SetZipName(Path("x.zip"));
    zip_.SetDestDir(Path("out"));
    zip_.DoAll = true;
    zip_.OverwriteMode = TUZOverwriteMode::Always;
  }

  // Extracts in a child process that is killed for real as it writes b.txt.
  void ExtractUntilKilledAtB() {
    int writing[2];
    ASSERT_EQ(::pipe(writing), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      zip_.OnStartUnZip = [&](QObject*, int, const QString& name, bool&) {
        if (!name.endsWith("b.txt")) return;
        (void)!::write(writing[1], "k", 1);
        ::pause();  // killed here
      };
      zip_.UnZip();
      ::_exit(0);
    }
    char told = 0;
    ASSERT_EQ(::read(writing[0], &told, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(writing[0]);
    ::close(writing[1]);
  }

  QTemporaryDir dir_;
  TKwUnZip zip_;
};

// Over old files every new file is flushed (syncfs, fsync or fdatasync after its temporary file
// was made) before the rename that replaces the old one; a file at a new name is not waited for
// (it is renamed from its work name, or an anonymous file is given the name).
TEST_F(ExtractDurabilityTest, NewFilesReachTheDiskBeforeTheyReplaceOldOnes) {
  std::vector<TinyEntry> entries;
  QDir().mkpath(Path("out"));
  for (int i = 0; i < 40; ++i) {
    const QByteArray name = "f" + QByteArray::number(i) + ".txt";
    TinyEntry entry;
    entry.name = name;
    entry.data = "new " + name;
    entry.method = i % 2 ? 8 : 0;
    entries.push_back(entry);
    if (i < 30) WriteFile(Path("out/" + QString::fromLatin1(name)), "old " + name);
  }
  WriteFile(Path("x.zip"), BuildZip(entries));
  zip_.SetZipName(Path("x.zip"));
  zip_.SetDestDir(Path("out"));
  zip_.DoAll = true;
  zip_.OverwriteMode = TUZOverwriteMode::Always;

  TSyscallTrace trace(Path("trace.log"));
  EXPECT_EQ(zip_.UnZip(), 40);
  const QStringList lines = trace.Finish();

  const QRegularExpression created(QString::fromLatin1(R"re(openat\(AT_FDCWD, "([^"]*\.part)", [^)]*O_CREAT)re"));
  const QRegularExpression renamed(QString::fromLatin1(R"re(rename(?:at2?)?\((?:AT_FDCWD, )?"([^"]*)", (?:AT_FDCWD, )?"([^"]*)")re"));
  const QRegularExpression linked(QString::fromLatin1(R"re(linkat\(AT_FDCWD, "/proc/self/fd/\d+", \w+, "([^"]*)")re"));
  const QRegularExpression flushed(QString::fromLatin1(R"re(\b(?:sync|syncfs|fsync|fdatasync)\()re"));
  std::map<QString, int> createdAt;
  int lastFlush = -1, replaced = 0, fresh = 0;
  for (int at = 0; at < lines.size(); ++at) {
    if (const auto m = created.match(lines[at]); m.hasMatch()) createdAt[m.captured(1)] = at;
    if (flushed.match(lines[at]).hasMatch()) lastFlush = at;
    if (const auto m = linked.match(lines[at]); m.hasMatch()) {
      EXPECT_GE(QFileInfo(m.captured(1)).fileName().mid(1).section('.', 0, 0).toInt(), 30) << "named, not replaced";
      ++fresh;
    }
    const auto m = renamed.match(lines[at]);
    if (!m.hasMatch() || !createdAt.count(m.captured(1))) continue;
    const QString target = QFileInfo(m.captured(2)).fileName();
    if (target.mid(1).section('.', 0, 0).toInt() < 30) {
      ++replaced;
      EXPECT_GT(lastFlush, createdAt[m.captured(1)]) << "replaced unflushed: " << lines[at].toStdString();
    } else {
      ++fresh;
    }
  }
  EXPECT_EQ(replaced, 30);
  EXPECT_EQ(fresh, 10);
  for (const TinyEntry& entry : entries)
    EXPECT_EQ(ReadFile(Path("out/" + QString::fromLatin1(entry.name))), entry.data) << entry.name.constData();
  EXPECT_EQ(FilesBelow(Path("out")).size(), 40);
}

// Files at new names (and their folders) are flushed once the last one has its name, before the
// run ends: one syncfs of the destination's file system, not one flush per file.
TEST_F(ExtractDurabilityTest, NewFilesReachTheDiskBeforeTheRunEnds) {
  std::vector<TinyEntry> entries;
  for (int i = 0; i < 50; ++i) {
    TinyEntry entry;
    entry.name = "sub" + QByteArray::number(i % 3) + "/f" + QByteArray::number(i) + ".txt";
    entry.data = "new " + entry.name;
    entry.method = 8;
    entries.push_back(entry);
  }
  WriteFile(Path("x.zip"), BuildZip(entries));
  zip_.SetZipName(Path("x.zip"));
  zip_.SetDestDir(Path("out"));  // made by the run
  zip_.DoAll = true;
  zip_.RecreateDirs = true;

  TSyscallTrace trace(Path("trace.log"));
  EXPECT_EQ(zip_.UnZip(), 50);
  const QStringList lines = trace.Finish();

  // An anonymous file is named by linkat relative to its folder; a work file is renamed to its path.
  const QRegularExpression named(QString::fromLatin1(R"re(\b(?:linkat\(AT_FDCWD, "/proc/self/fd/|rename(?:at2?)?\(.*/out/))re"));
  const QRegularExpression flushed(QString::fromLatin1(R"re(\b(sync|syncfs|fsync|fdatasync)\()re"));
  int lastNamed = -1, names = 0;
  QStringList flushes;
  int firstFlush = -1;
  for (int at = 0; at < lines.size(); ++at) {
    if (named.match(lines[at]).hasMatch()) {
      lastNamed = at;
      ++names;
    }
    if (const auto m = flushed.match(lines[at]); m.hasMatch()) {
      flushes << m.captured(1);
      if (firstFlush < 0) firstFlush = at;
    }
  }
  EXPECT_EQ(names, 50);
  EXPECT_EQ(flushes, QStringList{"syncfs"});
  EXPECT_GT(firstFlush, lastNamed) << "flushed before the last file was named";
  for (const TinyEntry& entry : entries)
    EXPECT_EQ(ReadFile(Path("out/" + QString::fromLatin1(entry.name))), entry.data) << entry.name.constData();
}

// A passing copy (a file opened for viewing) never waits for the disk: no flush at all, whether it
// replaces an old copy or comes at a new name.
TEST_F(ExtractDurabilityTest, APassingCopyIsNeverFlushed) {
  std::vector<TinyEntry> entries;
  for (const char* name : {"old.txt", "new.txt"}) {
    TinyEntry entry;
    entry.name = name;
    entry.data = QByteArray("copy of ") + name;
    entry.method = 8;
    entries.push_back(entry);
  }
  QDir().mkpath(Path("out"));
  WriteFile(Path("out/old.txt"), "stale");
  WriteFile(Path("x.zip"), BuildZip(entries));
  zip_.SetZipName(Path("x.zip"));
  zip_.SetDestDir(Path("out"));
  zip_.DoAll = true;
  zip_.OverwriteMode = TUZOverwriteMode::Always;
  zip_.SyncToDisk = false;

  TSyscallTrace trace(Path("trace.log"));
  EXPECT_EQ(zip_.UnZip(), 2);
  const QStringList lines = trace.Finish();
  const QRegularExpression flushed(QString::fromLatin1(R"re(\b(?:sync|syncfs|fsync|fdatasync)\()re"));
  EXPECT_TRUE(lines.filter(flushed).isEmpty()) << lines.filter(flushed).join('\n').toStdString();
  for (const TinyEntry& entry : entries)
    EXPECT_EQ(ReadFile(Path("out/" + QString::fromLatin1(entry.name))), entry.data) << entry.name.constData();
}

// A write that fails (here at a file size limit, as on a full disk) names the file being
// extracted, leaves the old file and no temporary file.
TEST_F(ExtractDurabilityTest, AFailedWriteNamesTheFileAndKeepsTheOldOne) {
  QDir().mkpath(Path("out"));
  WriteFile(Path("out/big.txt"), "old");
  QByteArray data(1 << 20, 'x');
  TinyEntry entry;
  entry.name = "big.txt";
  entry.data = data;
  entry.method = 8;
  WriteFile(Path("x.zip"), BuildZip({entry}));
  zip_.SetZipName(Path("x.zip"));
  zip_.SetDestDir(Path("out"));
  zip_.DoAll = true;
  zip_.OverwriteMode = TUZOverwriteMode::Always;

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old;
  limit.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  QString message;
  try {
    zip_.UnZip();
  } catch (const EInOutError& error) {
    message = error.Message();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot write \"%1\"").arg(Path("out/big.txt")))) << message.toStdString();
  EXPECT_EQ(ReadFile(Path("out/big.txt")), "old");
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{"big.txt"});
}

// The new files of a killed extraction are finished ones or none: nothing half-written remains.
TEST_F(ExtractDurabilityTest, AKilledExtractionOfNewFilesLeavesNoWorkFile) {
  MakeArchive();
  ExtractUntilKilledAtB();
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{"a.txt"});
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "new a.txt");
}

// Over an old file the killed extraction's work file stays beside it; the next extraction into
// that folder removes it.
TEST_F(ExtractDurabilityTest, TheNextExtractionRemovesTheWorkFileOfAKilledOne) {
  MakeArchive();
  WriteFile(Path("out/b.txt"), "old");
  ExtractUntilKilledAtB();
  ASSERT_EQ(QDir(Path("out")).entryList({".kwunzip-*.part"}, QDir::Files | QDir::Hidden).size(), 1);
  EXPECT_EQ(ReadFile(Path("out/b.txt")), "old");

  EXPECT_EQ(zip_.UnZip(), 3);
  EXPECT_EQ(FilesBelow(Path("out")), (QStringList{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(ReadFile(Path("out/b.txt")), "new b.txt");
}

// A file another program puts at a new name while the entry is written is replaced whole, as an
// old file is.
TEST_F(ExtractDurabilityTest, ANameTakenDuringTheWriteIsReplacedWhole) {
  MakeArchive();
  zip_.OnStartUnZip = [](QObject*, int, const QString& name, bool&) {
    if (name.endsWith("b.txt")) WriteFile(name, "put there meanwhile");
  };
  EXPECT_EQ(zip_.UnZip(), 3);
  EXPECT_EQ(FilesBelow(Path("out")), (QStringList{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(ReadFile(Path("out/b.txt")), "new b.txt");
}

// A full disk (a small file system of its own, mounted for the test) is told in the suite's words,
// as every other writer tells it.
TEST_F(ExtractDurabilityTest, AFullDiskIsToldInTheSuitesWords) {
  QDir().mkpath(Path("out"));
  const auto mounted = kw::test::RunProgram("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", Path("out")});
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err.toStdString();
  const auto unmount = qScopeGuard([&] { kw::test::RunProgram("umount", {Path("out")}); });
  TinyEntry entry;
  entry.name = "big.txt";
  entry.data = QByteArray(1 << 20, 'x');
  entry.method = 8;
  WriteFile(Path("x.zip"), BuildZip({entry}));
  zip_.SetZipName(Path("x.zip"));
  zip_.SetDestDir(Path("out"));
  zip_.DoAll = true;
  try {
    zip_.UnZip();
    ADD_FAILURE() << "extracted";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Cannot write \"%1\": the disk is full.").arg(Path("out/big.txt")));
  }
  EXPECT_EQ(FilesBelow(Path("out")), QStringList{});
}

}  // namespace
}  // namespace kw::zip::test
