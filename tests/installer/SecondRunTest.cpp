// Two runs of one product's setup: the second is refused while the first holds the product's setup
// lock, which a killed run does not keep; a cancelled run takes back what it and the unfinished
// runs before it wrote, and never an installation that a run completed. Runs of the real loader and
// installer program (tests/installer/scriptinstaller), killed and cancelled where the test says.

#include "installer/InstallRunLock.h"
#include "installer/cmp_TInstallContainer.h"
#include "installer/routines_Registry.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>

namespace kw::installer::test {
namespace {

class SecondRunTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    SetEnv("KW_INSTALLER_LIBRARY", QFileInfo(KW_SETUP).path());
    SetEnv("KW_TEST_SOURCE", Path("src"));
    SetEnv("KW_TEST_BUILD", Path("build"));
    MakeSource("payload.txt", "installed by the setup\n");
    const auto built = kw::test::RunProgram(KW_SCRIPT_INSTALLER, {"-b"});
    ASSERT_EQ(built.exitCode, 0) << built.err.toStdString();
  }

  // The setup as the user starts it, killed or cancelled as `how` says.
  kw::test::ProgramResult Setup(const char* how = nullptr) {
    SetEnv("KW_TEST_KILL_AFTER_COPY", QString());
    SetEnv("KW_TEST_CANCEL", QString());
    if (how) SetEnv(how, "1");
    return kw::test::RunProgram(Path("build/setup"), {}, {}, -1);
  }
  QString Folder() const { return Prefix() + "/Product"; }
  static bool Recorded() { return TbrkwRegistry(kOwnMachineRoot).KeyExists(UninstallKey("Product")); }
};

TEST_F(SecondRunTest, ACancelAfterKilledRunsTakesBackWhatTheyWroteButNeverACompletedInstallation) {
  // A first installation killed once its file is in place, then killed again: the lock goes with it.
  for (int kill = 0; kill < 2; ++kill) {
    const auto killed = Setup("KW_TEST_KILL_AFTER_COPY");
    EXPECT_NE(killed.exitCode, 0);
    ASSERT_EQ(kw::test::ReadFile(Folder() + "/payload.txt"), "installed by the setup\n");
    EXPECT_TRUE(Recorded());
  }
  const auto cancelled = Setup("KW_TEST_CANCEL");
  EXPECT_EQ(cancelled.exitCode, 1) << cancelled.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Folder()));
  EXPECT_FALSE(Recorded());

  // A completed installation, then a run killed over it: a cancel keeps both, and the uninstall
  // removes them.
  ASSERT_EQ(Setup().exitCode, 0);
  EXPECT_NE(Setup("KW_TEST_KILL_AFTER_COPY").exitCode, 0);
  EXPECT_EQ(Setup("KW_TEST_CANCEL").exitCode, 1);
  EXPECT_EQ(kw::test::ReadFile(Folder() + "/payload.txt"), "installed by the setup\n");
  const auto removed = kw::test::RunProgram(KW_UNINSTALL, {"Product"});
  EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Folder()));
  EXPECT_FALSE(Recorded());
}

TEST_F(SecondRunTest, ASetupOrUninstallWhileAnotherRunHoldsTheProductIsRefusedAndChangesNothing) {
  ASSERT_EQ(Setup().exitCode, 0);
  const QString machine = Path("registry/HKEY_LOCAL_MACHINE.json");
  const QByteArray records = kw::test::ReadFile(machine);
  ASSERT_FALSE(records.isEmpty());
  const auto refusedWhileHeld = [&] {
    // Cancelled if it ran: a run that went on would take the installation away.
    const auto second = Setup("KW_TEST_CANCEL");
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.contains("Setup of Product is already running")) << second.err.toStdString();
    const auto uninstall = kw::test::RunProgram(KW_UNINSTALL, {"Product"});
    EXPECT_EQ(uninstall.exitCode, 1);
    EXPECT_TRUE(uninstall.err.contains("Setup of Product is already running")) << uninstall.err.toStdString();
    EXPECT_EQ(kw::test::ReadFile(Folder() + "/payload.txt"), "installed by the setup\n");
    EXPECT_EQ(kw::test::ReadFile(machine), records);
  };
  {
    // Held in this process, under the name in other letter case: the same installation.
    const auto held = TInstallRunLock::Acquire("PRODUCT");
    refusedWhileHeld();
    EXPECT_THROW(TInstallRunLock::Acquire(" Product "), IException);
  }
  // Held by another program that is then killed: the lock goes with it.
  QProcess holder;
  holder.start("/usr/bin/python3", {"-c", "import fcntl, sys\n"
                                          "f = open(sys.argv[1], 'a')\n"
                                          "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                          "print('held', flush=True)\n"
                                          "sys.stdin.read()\n",
                                    TInstallRunLock::LockFile("Product")});
  ASSERT_TRUE(holder.waitForStarted());
  while (!holder.canReadLine() && holder.waitForReadyRead(-1)) {
  }
  ASSERT_EQ(holder.readLine(), "held\n");
  refusedWhileHeld();
  ::kill(pid_t(holder.processId()), SIGKILL);
  ASSERT_TRUE(holder.waitForFinished(-1));
  EXPECT_EQ(Setup("KW_TEST_CANCEL").exitCode, 1);
  EXPECT_EQ(kw::test::ReadFile(Folder() + "/payload.txt"), "installed by the setup\n") << "over a completed installation";
  EXPECT_EQ(Setup().exitCode, 0);
}

}  // namespace
}  // namespace kw::installer::test
