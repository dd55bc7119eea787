#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/AtomicReplace.h"
#include "platform/files/DosDateTime.h"
#include "platform/files/FileLock.h"
#include "platform/files/FolderListing.h"
#include "platform/files/TempFiles.h"
#include "tests/support/TestSupport.h"

using namespace kw::files;

TEST(DosDateTime, PacksAndUnpacks) {
  const QDateTime t(QDate(2026, 12, 14), QTime(17, 45, 31), Qt::LocalTime);
  const uint32_t dos = DateTimeToDos(t);
  EXPECT_EQ(DosDate(dos), ((2026 - 1980) << 9) | (12 << 5) | 14);
  EXPECT_EQ(DosTime(dos), (17 << 11) | (45 << 5) | 15);
  EXPECT_EQ(DosToDateTime(dos), QDateTime(QDate(2026, 12, 14), QTime(17, 45, 30), Qt::LocalTime));
  EXPECT_FALSE(DosToDateTime(0).isValid());  // month 0, day 0
  EXPECT_EQ(DosToDateTime(DateTimeToDos(QDateTime(QDate(1970, 1, 1), QTime(0, 0)))).date(), QDate(1980, 1, 1));
}

TEST(FolderListing, MatchesWithoutCaseAndSortsAsTheSystem) {
  QTemporaryDir dir;
  for (const char* name : {"b.KWD", "A.kwd", "c.txt", "a2.kwd"}) kw::test::WriteFile(dir.filePath(name), "x");
  QDir(dir.path()).mkdir("Sub.kwd");
  EXPECT_EQ(ListFolder(dir.path(), "*.kwd"), (QStringList{"A.kwd", "a2.kwd", "b.KWD"}));
  EXPECT_EQ(ListFolder(dir.path(), "*.kwd", ListKind::Folders), (QStringList{"Sub.kwd"}));
  EXPECT_EQ(ListFolder(dir.path() + "/missing"), QStringList{});
  EXPECT_EQ(FindNameIgnoringCase(dir.path(), "C.TXT"), "c.txt");
  EXPECT_TRUE(MatchesMask("BK000001", "BK??????"));
  EXPECT_FALSE(MatchesMask("BK0001", "BK??????"));
  EXPECT_TRUE(MatchesMask("x.tar.gz", "*.gz"));
  EXPECT_FALSE(MatchesMask("x.gzip", "*.gz"));
}

TEST(TempFiles, AreNewPrivateAndRemoved) {
  QString path;
  {
    TempFile temp("kwt", ".dat");
    path = temp.Path();
    struct stat st{};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(QFile::encodeName(PrivateTempFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(path.endsWith(".dat"));
  }
  EXPECT_FALSE(QFile::exists(path));
}

TEST(AtomicReplace, ReplacesWholeOrNotAtAll) {
  QTemporaryDir dir;
  const QString target = dir.filePath("t.txt");
  kw::test::WriteFile(target, "old");
  WriteFileAtomically(target, "new content");
  EXPECT_EQ(kw::test::ReadFile(target), "new content");
  EXPECT_THROW(WriteFileAtomically(dir.filePath("missing/t.txt"), "x"), std::runtime_error);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.txt"});  // no leftovers
}

TEST(FileLock, OneHolderAtATimeAndNoneLeftByAHolderThatIsKilled) {
  using kw::files::TFileLock;
  QTemporaryDir dir;
  const QString path = dir.filePath("instance.lock");
  {
    const TFileLock first(path, TFileLock::TWait::No);
    EXPECT_TRUE(first.Held());
    EXPECT_FALSE(TFileLock(path, TFileLock::TWait::No).Held());
  }
  EXPECT_TRUE(TFileLock(path, TFileLock::TWait::No).Held());

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const TFileLock lock(path, TFileLock::TWait::Yes);
    const char held = lock.Held() ? 'y' : 'n';
    (void)!write(ready[1], &held, 1);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  EXPECT_FALSE(TFileLock(path, TFileLock::TWait::No).Held());
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(TFileLock(path, TFileLock::TWait::No).Held());
  close(ready[0]);
  close(ready[1]);
}
