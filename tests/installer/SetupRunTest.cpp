// The self-extracting setup as the user starts it: the real loader unpacks an installer program
// (tests/installer/scriptinstaller) that the build put into setup.1 and starts it on the
// distribution. A restart-needing installation finds its bookkeeping again when the setup starts
// once more; the first disk of a floppy set starts the installation from setup.1 beside it. Of two
// runs of one product's setup the second is refused while the first holds the product's setup lock,
// which a killed run does not keep; a cancelled run takes back what it and the unfinished runs
// before it wrote, and never an installation that a run completed.

#include "installer/FileDates.h"
#include "installer/InstallRunLock.h"
#include "installer/cmp_TInstallContainer.h"
#include "installer/routines_Registry.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kw::installer::test {
namespace {

const QString kInstallKey = "\\SOFTWARE\\Brackwell\\Install";

class SetupRunTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    SetEnv("KW_INSTALLER_LIBRARY", QFileInfo(KW_SETUP).path());
    SetEnv("KW_TEST_SOURCE", Path("src"));
    SetEnv("KW_TEST_BUILD", Path("build"));
    SetEnv("TMPDIR", Path("tmp"));
    QDir().mkpath(Path("tmp"));
    MakeSource("payload.txt", "installed by the setup\n");
    // The installer as the build computer keeps it, dated long ago (never the time of a run).
    installer_ = Path("library/scriptinstaller");
    QDir().mkpath(Path("library"));
    EXPECT_TRUE(QFile::copy(KW_SCRIPT_INSTALLER, installer_));
    EXPECT_TRUE(SetFileDate(installer_, DateTimeToNumber(QDateTime(QDate(2004, 5, 6), QTime(7, 8, 10)))));
    const auto built = Run(installer_, {"-b"});
    EXPECT_EQ(built.exitCode, 0) << built.err.toStdString();
  }

  static kw::test::ProgramResult Run(const QString& program, const QStringList& arguments) {
    return kw::test::RunProgram(program, arguments, {}, -1);
  }
  QString Payload() const { return Prefix() + "/Product/payload.txt"; }
  // The setup as the user starts it, killed or cancelled as `how` says.
  kw::test::ProgramResult Setup(const char* how = nullptr) {
    SetEnv("KW_TEST_KILL_AFTER_COPY", QString());
    SetEnv("KW_TEST_CANCEL", QString());
    if (how) SetEnv(how, "1");
    return Run(Path("build/setup"), {});
  }
  QString Folder() const { return Prefix() + "/Product"; }
  static bool Recorded() { return TbrkwRegistry(kOwnMachineRoot).KeyExists(UninstallKey("Product")); }

  QString installer_;
};

TEST_F(SetupRunTest, ARestartNeedingSetupFindsItsRunAgainAndTheRegisteredCommandCompletesIt) {
  SetEnv("KW_TEST_REBOOT", "1");
  // The computer restarts in another time zone: the installer's dates are the same moment there.
  SetEnv("TZ", "EAST-13");
  // Started twice before the restart: one run, one key, one registered command.
  for (int start = 0; start < 2; ++start) {
    const auto run = Run(Path("build/setup"), {});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  }
  EXPECT_EQ(kw::test::ReadFile(Payload()), "installed by the setup\n");
  TbrkwRegistry install(kLocalMachineRoot);
  ASSERT_TRUE(install.OpenKeyReadOnly(kInstallKey));
  EXPECT_EQ(install.GetKeyNames(), QStringList{"Install0"});
  // The key knows the installer by the date it was built with, whichever copy of it ran.
  EXPECT_EQ(ReadRegString(kLocalMachineRoot, kInstallKey + "\\Install0", "CreationDate", {}).toDouble(), *FileDateOf(installer_));
  const auto registered = RegValues(QString::fromLatin1(kw::installer::kRunOnceKey));
  ASSERT_EQ(registered.size(), 1u);
  const QString autostart = RunOnceAutostartPath(registered.begin()->first);
  EXPECT_TRUE(QFileInfo::exists(autostart));

  // The next session runs the registered command: the setup unpacks a new copy, which completes.
  SetEnv("KW_TEST_REBOOT", QString());
  SetEnv("TZ", "WEST+5");
  const QStringList command = QProcess::splitCommand(registered.begin()->second);
  ASSERT_FALSE(command.isEmpty());
  const auto resumed = Run(command.first(), command.mid(1));
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
  EXPECT_TRUE(resumed.err.isEmpty()) << resumed.err.toStdString();
  EXPECT_TRUE(RegValues(QString::fromLatin1(kw::installer::kRunOnceKey)).empty());
  EXPECT_FALSE(QFileInfo::exists(autostart));
  EXPECT_FALSE(TbrkwRegistry(kLocalMachineRoot).KeyExists("\\SOFTWARE\\Brackwell"));
  EXPECT_EQ(QDir(Path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(SetupRunTest, TheFirstDiskOfAFloppySetStartsTheInstallation) {
  // Disks large enough for the sanitizer's installer: the set is one disk of setup, setup.1 and files.1.
  SetEnv("KW_TEST_DISK_CAPACITY", QString::number(QFileInfo(Path("build/setup")).size() + (1 << 20)));
  const auto transfer = Run(Path("build/setup"), {"-f" + Path("disk")});
  ASSERT_EQ(transfer.exitCode, 0) << transfer.err.toStdString();
  EXPECT_EQ(QDir(Path("disk")).entryList(QDir::Files), QStringList({"files.1", "setup", "setup.1"}));

  const auto run = Run(Path("disk/setup"), {});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(kw::test::ReadFile(Payload()), "installed by the setup\n");
  // A loader without setup.1 beside it says what is missing.
  QFile::remove(Path("disk/setup.1"));
  const auto lone = Run(Path("disk/setup"), {});
  EXPECT_EQ(lone.exitCode, 2);
  EXPECT_TRUE(lone.err.contains("no setup.1 lies beside it")) << lone.err.toStdString();
}

// A restart-needing installation from a floppy set registers the first disk's loader, which is
// there after the restart, and that command completes it.
TEST_F(SetupRunTest, ARestartNeedingInstallationFromAFloppySetIsCompletedByTheFirstDisk) {
  SetEnv("KW_TEST_DISK_CAPACITY", QString::number(QFileInfo(Path("build/setup")).size() + (1 << 20)));
  ASSERT_EQ(Run(Path("build/setup"), {"-f" + Path("disk")}).exitCode, 0);
  SetEnv("KW_TEST_REBOOT", "1");
  const auto run = Run(Path("disk/setup"), {});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const auto registered = RegValues(QString::fromLatin1(kw::installer::kRunOnceKey));
  ASSERT_EQ(registered.size(), 1u);
  const QStringList command = QProcess::splitCommand(registered.begin()->second);
  EXPECT_EQ(command, QStringList({Path("disk/setup"), "-r"}));

  SetEnv("KW_TEST_REBOOT", QString());
  const auto resumed = Run(command.value(0), command.mid(1));
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
  EXPECT_TRUE(RegValues(QString::fromLatin1(kw::installer::kRunOnceKey)).empty());
  EXPECT_FALSE(QFileInfo::exists(RunOnceAutostartPath(registered.begin()->first)));
  EXPECT_FALSE(TbrkwRegistry(kLocalMachineRoot).KeyExists("\\SOFTWARE\\Brackwell"));
  EXPECT_EQ(QDir(Path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(SetupRunTest, ACancelAfterKilledRunsTakesBackWhatTheyWroteButNeverACompletedInstallation) {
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

// A run killed over a completed installation, then the uninstall: the killed run's bookkeeping,
// whose installer copy is gone, goes with it, and the machine's registry file and its lock with
// that; the bookkeeping of a run that may still go on stays.
TEST_F(SetupRunTest, AnUninstallAfterAKilledRunLeavesNoBookkeepingBehind) {
  ASSERT_EQ(Setup().exitCode, 0);
  EXPECT_NE(Setup("KW_TEST_KILL_AFTER_COPY").exitCode, 0);
  const QStringList runs = [] {
    TbrkwRegistry reg(kOwnMachineRoot);
    return reg.OpenKeyReadOnly(kInstallKey) ? reg.GetKeyNames() : QStringList();
  }();
  ASSERT_EQ(runs.size(), 1) << "the killed run's bookkeeping";
  ASSERT_FALSE(QFileInfo::exists(ReadRegString(kOwnMachineRoot, kInstallKey + "\\" + runs[0], "Path", {})));
  const auto removed = kw::test::RunProgram(KW_UNINSTALL, {"Product"});
  EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
  EXPECT_FALSE(TbrkwRegistry(kOwnMachineRoot).KeyExists("\\SOFTWARE\\Brackwell"));
  for (const char* file : {"registry/HKEY_LOCAL_MACHINE.json", "registry/HKEY_LOCAL_MACHINE.json.lock"})
    EXPECT_FALSE(QFileInfo::exists(Path(file))) << file;

  // A run whose installer is still there may go on: its bookkeeping stays.
  ASSERT_EQ(Setup().exitCode, 0);
  WriteRegString(kOwnMachineRoot, kInstallKey + "\\Install7", "Path", installer_);
  EXPECT_EQ(kw::test::RunProgram(KW_UNINSTALL, {"Product"}).exitCode, 0);
  EXPECT_EQ(ReadRegString(kOwnMachineRoot, kInstallKey + "\\Install7", "Path", {}), installer_);
}

// Root's setup started with another user's TMPDIR (sudo -E keeps it) unpacks into the system's
// temporary folder: nothing is made in his, where he could swap the installer root starts.
TEST_F(SetupRunTest, RootsSetupNeverUnpacksIntoAnotherUsersTemporaryFolder) {
  ASSERT_EQ(::geteuid(), 0u);
  const QString his = Path("his-tmp");
  QDir().mkpath(his);
  ASSERT_EQ(::chown(QFile::encodeName(his).constData(), 65534, 65534), 0);
  // A name made in it, even one removed again, sets the folder's modification time: a time long
  // past shows that none was (no inotify instance, which a busy machine may have none of).
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(his).constData(), past, 0), 0);
  SetEnv("TMPDIR", his);
  const auto run = Setup();
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(kw::test::ReadFile(Payload()), "installed by the setup\n");
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(his).constData(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, past[1].tv_sec) << "something was made in his temporary folder";
}

TEST_F(SetupRunTest, ASetupOrUninstallWhileAnotherRunHoldsTheProductIsRefusedAndChangesNothing) {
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

// The system's lock file sits in a folder every user reads: another user cannot open it, so he
// cannot hold it and keep root's setup and uninstall of the product out.
TEST_F(SetupRunTest, AnotherUserCannotHoldTheSetupLock) {
  ASSERT_EQ(::geteuid(), 0u) << "another user's process is started by root";
  const QString lockFile = TInstallRunLock::LockFile("Product");
  const auto held = TInstallRunLock::Acquire("Product");
  for (QString folder = QFileInfo(lockFile).path(); folder != "/tmp"; folder = QFileInfo(folder).path())
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY);
    ::_exit(fd >= 0 ? 1 : errno == EACCES ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened, 2: no other user, 3: another error";
}

}  // namespace
}  // namespace kw::installer::test
