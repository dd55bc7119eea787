// A second user of the machine on the simulated line: the terminal stays open in another process
// (the line itself, as a getty or a modem manager would hold it).
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FaxLineSupport.h"
#include "tests/support/TestSupport.h"

using kw::test::TFaxLine;

namespace {

constexpr uid_t kOtherUser = 64123;  // no account of this machine

// The line's terminal belongs to the other user; the lock folder is shared by every user, as
// /var/lock is.
void ShareTheLineWithTheOtherUser() {
  ASSERT_EQ(::chown(qgetenv("KW_COM1").constData(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(qgetenv("KW_LOCK_DIR").constData(), 01777), 0);
}

// kw_port_user run as the other user on COM1.
kw::test::ProgramResult OpenAsTheOtherUser() {
  const QString uid = QString::number(kOtherUser);
  return kw::test::RunProgram("setpriv", {"--reuid=" + uid, "--regid=" + uid, "--clear-groups", "env",
                                          "ASAN_OPTIONS=detect_leaks=0", KW_PORT_USER, "1"});
}

// The program's busy check opens and closes the port, the fax opens it right after: an ordinary
// user must not find it left exclusive.
TEST(SecondUser, OpensThePortAfterTheBusyCheck) {
  ASSERT_EQ(::geteuid(), 0u) << "the test changes to another user";
  QTemporaryDir dir;
  TFaxLine line({"terminal", "receive", dir.filePath("x.tif")});
  ShareTheLineWithTheOtherUser();
  for (int run = 1; run <= 2; ++run) {
    const auto result = OpenAsTheOtherUser();
    EXPECT_EQ(result.exitCode, 0) << "run " << run << ": " << result.out.constData() << result.err.constData();
    EXPECT_EQ(result.out, "OK\n");
  }
}

// A lock left by another user's process that has ended, in a folder that keeps each user's files:
// the user reads that the lock is stale, whose it is and which file to remove, not "in use".
TEST(SecondUser, IsToldOfAStaleLockOfAnotherUser) {
  ASSERT_EQ(::geteuid(), 0u) << "the test changes to another user";
  QTemporaryDir dir;
  TFaxLine line({"terminal", "receive", dir.filePath("x.tif")});
  ShareTheLineWithTheOtherUser();
  const QByteArray tty = qgetenv("KW_COM1");
  const QByteArray lockDir = qgetenv("KW_LOCK_DIR");
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const QString lock = QString::fromLocal8Bit(lockDir) + "/LCK.." +
                       QFileInfo(QString::fromLocal8Bit(tty)).canonicalFilePath().mid(5).replace('/', '_');
  kw::test::WriteFile(lock, QByteArray::number(gone).rightJustified(10, ' ') + "\n");
  ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), kOtherUser + 1, kOtherUser + 1), 0);
  const auto result = OpenAsTheOtherUser();
  EXPECT_EQ(result.exitCode, 1);
  const QByteArray said = result.out;
  EXPECT_TRUE(said.contains("stale lock file of user " + QByteArray::number(kOtherUser + 1))) << said.constData();
  EXPECT_TRUE(said.contains("process " + QByteArray::number(gone) + " has ended")) << said.constData();
  EXPECT_TRUE(said.contains(QFile::encodeName(lock))) << said.constData();
  EXPECT_TRUE(QFile::exists(lock)) << "another user's lock is not ours to remove";
}

}  // namespace
