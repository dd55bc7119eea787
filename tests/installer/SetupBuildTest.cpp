// The distribution build: setup.1 with the installer, files.1 with the tree and the self-extracting
// setup program whose loader (kwsetup) unpacks and starts the installer; damaged and truncated setup
// programs are refused.

#include "installer/cmp_TInstall.h"
#include "installer/ui/InstallMainWindow.h"
#include "installer/ui/InstallPrompts.h"
#include "installer/ui/SuiteScript.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QCoreApplication>
#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kw::installer::test {
namespace {

class SetupBuildTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    SetEnv("KW_INSTALLER_LIBRARY", QFileInfo(KW_SETUP).path());
    // The "installer" records how the loader started it and what lies beside it.
    installer_ = MakeSource("kwinstall",
                            "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"arg $a\"; done; ls; } > \"$KW_SETUP_REPORT\"\n");
    QFile::setPermissions(installer_, QFile::permissions(installer_) | QFile::ExeOwner);
    MakeSource("presetup.txt", "beside the installer\n");
    MakeSource("payload.txt", "installed from inside the setup program\n");
  }

  TInstall* MakeRoot() {
    QObject* script = NewScript();
    auto* root = new TInstall(script);
    root->SetDestDir("/Product");
    root->SourceFolder = Path("build");
    root->PresetupFiles = {Path("src/presetup.txt")};
    auto* group = new TInstallGroup(script);
    group->SetContainer(root);
    AddFile(group, Path("src/payload.txt"));
    return root;
  }

  kw::test::ProgramResult RunSetup(const QString& setup, const QStringList& args = {}) {
    SetEnv("KW_SETUP_REPORT", Path("report.txt"));
    return kw::test::RunProgram(setup, args);
  }

  QString installer_;
};

class DistributionTest : public InstallFixture {};

// The suite's wizard pages show a picture of its own, kept with its script, at the side.
TEST_F(DistributionTest, TheSuitesScriptCarriesItsOwnSidePicture) {
  const TSuiteScript suite = MakeSuiteScript(NewScript(), KW_DIST "/AppDir", KW_DIST "/library");
  QImage picture;
  ASSERT_TRUE(picture.loadFromData(suite.Install1->DialogThemeBitmap));
  EXPECT_EQ(picture.size(), QSize(117, 290));
}

// What the suite's setup carries, the loader, the installer and every file of the suite's script,
// holds no debug information.
TEST_F(DistributionTest, TheSuitesSetupShipsNoDebugInformation) {
  MakeSuiteScript(NewScript(), KW_DIST "/AppDir", KW_DIST "/library");
  QStringList shipped = {KW_DIST "/library/kwsetup", KW_DIST "/library/kwinstall"};
  for (const TCustomInstallFile* file : InstallFiles()) shipped << file->SourcePath();
  int programs = 0;
  for (const QString& path : shipped) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    if (file.read(4) != "\x7f" "ELF") continue;
    ++programs;
    const auto sections = kw::test::RunProgram("readelf", {"-S", "-W", path});
    ASSERT_EQ(sections.exitCode, 0) << sections.err.toStdString();
    EXPECT_FALSE(sections.out.contains(".debug_")) << path.toStdString();
  }
  // The loader, the installer, the start program, the three program bodies, the uninstaller, the engine.
  EXPECT_EQ(programs, 8);
}

TEST_F(SetupBuildTest, SetupUnpacksTheInstallerAndStartsItOnTheDistribution) {
  MakeRoot()->Build(installer_, Path("build"), true);
  const QString setup = Path("build/setup");
  const TSelfExtractTrailer trailer = ReadSelfExtractTrailer(setup);
  EXPECT_EQ(trailer.Setup1Start, QFileInfo(KW_SETUP).size());
  EXPECT_EQ(trailer.Setup1End - trailer.Setup1Start + 1, QFileInfo(Path("build/setup.1")).size());
  EXPECT_EQ(trailer.Files1Start, trailer.Setup1End + 1);
  EXPECT_EQ(trailer.Files1End - trailer.Files1Start + 1, QFileInfo(Path("build/files.1")).size());
  EXPECT_EQ(kw::test::ReadFile(setup).right(56).left(15), QByteArray("\x0eSELFEXTRACTING"));

  const auto run = RunSetup(setup, {"*TODISK"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QStringList report = QString::fromUtf8(kw::test::ReadFile(Path("report.txt"))).split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(report.size(), 4);
  const QString folder = report[0];
  EXPECT_TRUE(folder.contains("kwsetup-"));
  // "*TODISK" asks the installer for the floppy transfer.
  EXPECT_EQ(report.mid(1, 3), QStringList({"arg -s" + Path("build"), "arg -esetup", "arg -f"}));
  EXPECT_TRUE(report.contains("kwinstall"));
  EXPECT_TRUE(report.contains("presetup.txt"));
  EXPECT_FALSE(QFileInfo::exists(folder)) << "the loader removes its folder after the installer ends";

  // The run started by the setup program installs from files.1 inside it.
  TInstall* root = MakeRoot();
  root->SelfExtracting = true;
  root->SelfExtractName = "setup";
  root->SetExtractOffset();
  EXPECT_EQ(SharedCompressor().Offset, trailer.Files1Start);
  QFile::remove(Path("build/files.1"));
  root->Process();
  SharedCompressor().Offset = 0;
  EXPECT_EQ(kw::test::ReadFile(Prefix() + "/Product/payload.txt"), "installed from inside the setup program\n");
}

TEST_F(SetupBuildTest, TheNextSetupRemovesTheFolderACutOffSetupLeft) {
  MakeRoot()->Build(installer_, Path("build"), true);
  SetEnv("TMPDIR", Path("tmp"));
  QDir().mkpath(Path("tmp/kwsetup-left01"));
  kw::test::WriteFile(Path("tmp/kwsetup-left01/kwinstall"), "unpacked by a setup that was killed");
  // A setup still running holds its folder.
  QDir().mkpath(Path("tmp/kwsetup-alive1"));
  const int running = ::open(QFile::encodeName(Path("tmp/kwsetup-alive1")).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(running, 0);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  const auto run = RunSetup(Path("build/setup"));
  ::close(running);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(QDir(Path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"kwsetup-alive1"});
}

TEST_F(SetupBuildTest, DamagedOrTruncatedSetupIsRefused) {
  MakeRoot()->Build(installer_, Path("build"), true);
  const QByteArray whole = kw::test::ReadFile(Path("build/setup"));
  const auto tryCopy = [&](const QByteArray& bytes) {
    const QString copy = Path("copy/setup");
    QDir().mkpath(Path("copy"));
    QFile::remove(copy);
    kw::test::WriteFile(copy, bytes);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::remove(Path("report.txt"));
    return RunSetup(copy);
  };
  QByteArray badOffset = whole;
  // The high byte of setup.1's end (little-endian at 20): it would end far past the file, whatever its size.
  badOffset[badOffset.size() - 56 + 23] = char(0x7f);
  // Spoil the first entry's compressed data where its header says they start (the count takes 5 bytes).
  const qint64 setup1 = ReadSelfExtractTrailer(Path("build/setup")).Setup1Start;
  const qint64 firstData = setup1 + qFromLittleEndian<qint32>(whole.constData() + setup1 + 5 + 132);
  ASSERT_LT(firstData + 10, whole.size());
  QByteArray corrupt = whole;
  corrupt[firstData + 10] ^= 0x55;
  // A loader without its archives, one cut short, one whose trailer lies, one whose data are spoilt.
  const QByteArray loaderOnly = kw::test::ReadFile(KW_SETUP);
  for (const auto& [bytes, why] : {std::pair{loaderOnly, ""},
                                   std::pair{whole.left(whole.size() - 100), ""},
                                   std::pair{badOffset, "the trailer points outside the file"},
                                   std::pair{corrupt, "the installer's data in it is corrupt"}}) {
    const auto run = tryCopy(bytes);
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith("This setup program is damaged (")) << run.err.toStdString();
    EXPECT_TRUE(run.err.trimmed().endsWith("Please obtain a new copy of it.")) << run.err.toStdString();
    if (*why) {
      EXPECT_TRUE(run.err.contains(why)) << run.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(Path("report.txt"))) << "the installer is never started";
  }
  kw::test::WriteFile(Path("short"), "tiny");
  EXPECT_THROW(ReadSelfExtractTrailer(Path("short")), IEInstall);
  // The installer reads both ranges as the loader does: setup.1 (which the floppy copy takes) and
  // files.1 lie between the loader and the trailer, one after the other.
  const qint64 at = whole.size() - 56;
  const auto withField = [&](int offset, qint32 value) {
    QByteArray bytes = whole;
    qToLittleEndian<qint32>(value, bytes.data() + at + offset);
    kw::test::WriteFile(Path("copy/setup"), bytes);
    return Path("copy/setup");
  };
  const TSelfExtractTrailer good = ReadSelfExtractTrailer(Path("build/setup"));
  for (const auto& [offset, value] : {std::pair{16, qint32(0)}, std::pair{16, qint32(-5)}, std::pair{20, qint32(at)},
                                      std::pair{20, good.Setup1Start - 1}, std::pair{24, good.Setup1End},
                                      std::pair{28, qint32(at)}}) {
    EXPECT_THROW(ReadSelfExtractTrailer(withField(offset, value)), IEInstall) << offset << " " << value;
  }
}

// The loader's temporary folder on a file system of the test's own (a tmpfs in a mount namespace of
// the loader's): too small to take the installer, or mounted without the right to run programs. The
// message says what happened and what to do, and the installer is never started.
struct TempFolderCase {
  const char* name;
  const char* mountOptions;
  const char* said;
};

class LoaderTempFolderTest : public SetupBuildTest, public ::testing::WithParamInterface<TempFolderCase> {};

TEST_P(LoaderTempFolderTest, AFolderThatCannotTakeOrRunTheInstallerIsExplained) {
  ASSERT_EQ(::geteuid(), 0u) << "mounting the temporary folder needs root";
  // An installer larger than the small file system; its noise does not compress.
  QByteArray padding(256 * 1024, '\0');
  QRandomGenerator noise(5);
  for (char& c : padding) c = char('a' + noise.bounded(26));
  installer_ = MakeSource("kwinstall", "#!/bin/sh\necho started > \"$KW_SETUP_REPORT\"\nexit 0\n#" + padding + "\n");
  QFile::setPermissions(installer_, QFile::permissions(installer_) | QFile::ExeOwner);
  MakeRoot()->Build(installer_, Path("build"), true);
  QDir().mkpath(Path("small"));
  SetEnv("KW_SETUP_REPORT", Path("report.txt"));
  const auto run = kw::test::RunProgram(
      "unshare", {"-m", "sh", "-c", "mount -t tmpfs -o \"$1\" tmpfs \"$2\" && TMPDIR=\"$2\" exec \"$3\"", "sh",
                  GetParam().mountOptions, Path("small"), Path("build/setup")});
  EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(GetParam().said)) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("TMPDIR")) << "what to do: " << run.err.toStdString();
  EXPECT_FALSE(run.err.contains("Success")) << run.err.toStdString();
  EXPECT_FALSE(QFile::exists(Path("report.txt"))) << "the installer is never started";
}

INSTANTIATE_TEST_SUITE_P(Folders, LoaderTempFolderTest,
                         ::testing::Values(TempFolderCase{"Full", "size=40k", "No space left on device"},
                                           TempFolderCase{"NoExec", "noexec", "mounted noexec"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started from a file manager nobody reads the loader's stderr: with a display its failure shows in
// a window too (X's own message program here), the text as it is, until the user closes it.
TEST_F(SetupBuildTest, TheLoadersFailureShowsInAWindow) {
  QProcess xserver;
  StartDisplay(xserver);
  QDir().mkpath(Path("bin"));
  ASSERT_TRUE(QFile::link("/usr/bin/xmessage", Path("bin/xmessage"))) << "xmessage is needed (package x11-utils)";
  SetEnv("PATH", Path("bin"));
  QDir().mkpath(Path("copy"));
  QFile::copy(KW_SETUP, Path("copy/setup"));
  QProcess setup;
  setup.setProcessChannelMode(QProcess::SeparateChannels);
  setup.start(Path("copy/setup"), {});
  ASSERT_TRUE(setup.waitForStarted(30000));
  QString window;
  while (window.isEmpty() && setup.state() == QProcess::Running) {
    window = QString::fromLatin1(
                 kw::test::RunProgram("/usr/bin/xdotool", {"search", "--onlyvisible", "--class", "Xmessage"}).out)
                 .section('\n', 0, 0)
                 .trimmed();
    if (window.isEmpty()) setup.waitForFinished(50);
  }
  ASSERT_FALSE(window.isEmpty()) << "no window; the loader said: " << setup.readAllStandardError().toStdString();
  const QString children = QString::fromLatin1(
      kw::test::ReadFile(QString("/proc/%1/task/%1/children").arg(setup.processId())));
  const QByteArray shown = kw::test::ReadFile("/proc/" + children.trimmed().section(' ', 0, 0) + "/cmdline");
  EXPECT_TRUE(shown.contains("This setup program is damaged (it holds no installation archive")) << shown.toStdString();
  EXPECT_EQ(kw::test::RunProgram("/usr/bin/xdotool", {"windowfocus", "--sync", window}).exitCode, 0);
  EXPECT_EQ(kw::test::RunProgram("/usr/bin/xdotool", {"key", "Return"}).exitCode, 0);
  ASSERT_TRUE(setup.waitForFinished(-1));
  EXPECT_EQ(setup.exitCode(), 2);
  EXPECT_TRUE(setup.readAllStandardError().startsWith("This setup program is damaged ("));
  xserver.kill();
  xserver.waitForFinished();
}

TEST_F(SetupBuildTest, FloppyTransferSpreadsTheSetupOverDisksThatInstall) {
  QByteArray payload(200000, '\0');
  QRandomGenerator noise(3);
  for (char& c : payload) c = char(noise.bounded(256));
  MakeSource("payload.txt", payload);
  MakeRoot()->Build(installer_, Path("build"), true);
  const QByteArray setup = kw::test::ReadFile(Path("build/setup"));
  const TSelfExtractTrailer trailer = ReadSelfExtractTrailer(Path("build/setup"));
  const qint64 firstDisk = trailer.Setup1End + 1;  // the loader and setup.1
  // Half of files.1 goes on the first disk, the rest on a second, whatever the loader's size in this build.
  const qint64 files1OnFirst = (trailer.Files1End - trailer.Files1Start + 1) / 2 + 1;

  TInstall* root = MakeRoot();
  root->ParseCommandLine({"-s" + Path("build"), "-esetup", "-f"});
  // Disks too small for the loader are refused.
  root->DiskCapacity = trailer.Setup1Start - 1;
  try {
    root->TransferToFloppies(Path("small"));
    ADD_FAILURE() << "the loader fitted";
  } catch (const IEInstall& e) {
    EXPECT_EQ(e.Message(), "Cannot create setup.exe on the A drive. Probably not enough room");
  }
  // Refusing the second disk ends the transfer; the first disk stays.
  root->DiskCapacity = firstDisk + files1OnFirst;
  root->PromptForDisk = [](int) { return false; };
  try {
    root->TransferToFloppies(Path("refused"));
    ADD_FAILURE() << "no disk asked for";
  } catch (const IEInstall& e) {
    EXPECT_EQ(e.Message(), "Aborted by user");
  }
  EXPECT_TRUE(QFileInfo::exists(Path("refused/files.1")));

  // The transfer shows the busy cursor from its start to its end.
  int busy = 0;
  root->ShowBusy = [&](bool on) { busy += on ? 1 : -1; };
  std::vector<int> asked;
  root->PromptForDisk = [&](int number) {
    EXPECT_EQ(busy, 1);
    return asked.push_back(number), true;
  };
  root->TransferToFloppies(Path("disk"));
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(asked, std::vector<int>({2}));
  // Before any window is up, as the program does it: the hourglass is over the whole program.
  ShowBusyOverTheProgram(*root);
  root->PromptForDisk = [](int) {
    EXPECT_TRUE(QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
    return true;
  };
  root->TransferToFloppies(Path("disk2"));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(kw::test::ReadFile(Path("disk/setup")), setup.left(trailer.Setup1Start));
  EXPECT_TRUE(QFileInfo(Path("disk/setup")).isExecutable());
  EXPECT_EQ(kw::test::ReadFile(Path("disk/setup.1")), kw::test::ReadFile(Path("build/setup.1")));
  EXPECT_EQ(QFileInfo(Path("disk/files.1")).size(), files1OnFirst);
  EXPECT_GT(QFileInfo(Path("disk/files.2")).size(), 0);

  // The disk set installs: files.1 in the installation's folder, its sequels found beside it.
  TInstall* fromDisks = MakeRoot();
  fromDisks->SourceFolder = Path("disk");
  fromDisks->Process();
  EXPECT_EQ(kw::test::ReadFile(Prefix() + "/Product/payload.txt"), payload);
}

// The user at the drive: answers each disk prompt from the script, and before an OK takes the
// disk out and puts the next one in, as with real floppies.
class DiskSwapper : public ui::TScriptedDialogs {
 public:
  DiskSwapper(QString drive, QString disks) : drive_(std::move(drive)), disks_(std::move(disks)) {}
  int MessageDlg(const QString& text, ui::TMsgDlgType type, ui::TMsgDlgButtons buttons) override {
    buttons_.push_back(buttons);
    const int answer = TScriptedDialogs::MessageDlg(text, type, buttons);
    if (answer != ui::mrOk) return answer;
    for (const QString& name : QDir(drive_).entryList({"files.*"}, QDir::Files)) QFile::remove(drive_ + "/" + name);
    const QString next = QString("files.%1").arg(++inDrive_);
    EXPECT_TRUE(QFile::copy(disks_ + "/" + next, drive_ + "/" + next)) << next.toStdString();
    return answer;
  }
  std::vector<ui::TMsgDlgButtons> buttons_;

 private:
  QString drive_, disks_;
  int inDrive_ = 1;
};

TEST_F(SetupBuildTest, ASplitSetupAsksForEachDiskAndCancelEndsAsTheUsersAbort) {
  // A file too big for two disks, beside a small one.
  MakeSource("notes.txt", "a second file\n");
  QByteArray payload;
  MakeRoot()->Build(installer_, Path("build"), true);
  const qint64 firstDisk = ReadSelfExtractTrailer(Path("build/setup")).Setup1End + 1;
  payload.resize(firstDisk + 120000);
  QRandomGenerator noise(5);
  for (char& c : payload) c = char(noise.bounded(256));
  MakeSource("payload.txt", payload);
  const auto makeRoot = [&] {
    TInstall* root = MakeRoot();
    AddFile(root, Path("src/notes.txt"));
    return root;
  };
  makeRoot()->Build(installer_, Path("build"), true);
  TInstall* transfer = makeRoot();
  transfer->ParseCommandLine({"-s" + Path("build"), "-esetup", "-f"});
  transfer->DiskCapacity = firstDisk + 50000;
  transfer->PromptForDisk = [](int) { return true; };
  transfer->TransferToFloppies(Path("disks"));
  ASSERT_TRUE(QFileInfo::exists(Path("disks/files.3")));
  ASSERT_FALSE(QFileInfo::exists(Path("disks/files.4")));

  UseInstallPrompts();
  const auto insertFirstDisk = [&](const QString& drive) {
    QDir().mkpath(drive);
    ASSERT_TRUE(QFile::copy(Path("disks/files.1"), drive + "/files.1"));
  };
  {
    // Cancel at the second disk: the run ends as the user's abort, the first disk is asked for no more.
    insertFirstDisk(Path("drive-a"));
    DiskSwapper user(Path("drive-a"), Path("disks"));
    user.AnswerMessage(ui::mrCancel);
    TInstall* root = makeRoot();
    root->SourceFolder = Path("drive-a");
    EXPECT_THROW(root->Process(), EAIUserAbort);
    EXPECT_EQ(user.Messages(), QStringList({"Please insert disk #2"}));
    EXPECT_EQ(user.buttons_, std::vector<ui::TMsgDlgButtons>({ui::mbOK | ui::mbCancel}));
    EXPECT_TRUE(root->InstallAborted);
  }
  insertFirstDisk(Path("drive-b"));
  DiskSwapper user(Path("drive-b"), Path("disks"));
  user.AnswerMessage(ui::mrOk);
  user.AnswerMessage(ui::mrOk);
  TInstall* root = makeRoot();
  root->SourceFolder = Path("drive-b");
  root->Process();
  EXPECT_EQ(user.Messages(), QStringList({"Please insert disk #2", "Please insert disk #3"}));
  EXPECT_TRUE(user.Unexpected().isEmpty()) << user.Unexpected().join("; ").toStdString();
  EXPECT_EQ(kw::test::ReadFile(Prefix() + "/Product/payload.txt"), payload);
  EXPECT_EQ(kw::test::ReadFile(Prefix() + "/Product/notes.txt"), "a second file\n");
}

TEST_F(SetupBuildTest, BuildErrorsSayWhatIsMissing) {
  TInstall* root = MakeRoot();
  EXPECT_THROW(root->Build("", Path("build"), true), IEInstall);
  EXPECT_THROW(root->Build(Path("nothing"), Path("build"), true), IEInstall);
  // A build that fails once setup.1 and files.1 are written (here: no loader) leaves no part of a
  // setup behind, not even that of an earlier build.
  root->Build(installer_, Path("build"), true);
  SetEnv("KW_INSTALLER_LIBRARY", Path("nowhere"));
  try {
    root->Build(installer_, Path("build"), true);
    ADD_FAILURE() << "no library folder";
  } catch (const IEInstall& e) {
    EXPECT_EQ(e.Message(), "The loader program kwsetup is missing. It was looked for in: " + Path("nowhere") + ", " +
                               QCoreApplication::applicationDirPath());
  }
  EXPECT_EQ(QDir(Path("build")).entryList(QDir::Files), QStringList());
  root->UseLoadingProgram = false;
  EXPECT_THROW(root->Build(installer_, Path("build"), true), IEInstall);
}

// `kwinstall -b` runs unattended: a build that cannot be written says why on stderr and ends with
// a failure, leaving nothing behind, instead of waiting on a message box nobody sees.
TEST_F(SetupBuildTest, TheInstallersBuildReportsItsErrorOnStderr) {
  const QString library = Path("library");
  QDir().mkpath(library);
  for (const char* file : {"kwinstall", "kwsetup", "kwuninstall", "libkwdbengine.so", "engine.cnf"})
    ASSERT_TRUE(QFile::copy(QString(KW_DIST) + "/library/" + file, library + "/" + file)) << file;
  kw::test::WriteFile(Path("blocker"), "a file where the build folder's parent should be");
  kw::test::WriteFile(library + "/BUILD.INF", (Path("blocker/build") + "\n").toUtf8());
  const auto built = kw::test::RunProgram(library + "/kwinstall", {"-b"});
  EXPECT_EQ(built.exitCode, 1);
  EXPECT_FALSE(built.err.trimmed().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Path("blocker/build")));
}

}  // namespace
}  // namespace kw::installer::test
