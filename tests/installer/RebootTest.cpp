// A run that needs a restart: the run-once registration (registry value and autostart entry), the
// restart question that alone decides, and the resumed run that completes the unfinished entries
// and removes the registration.

#include "installer/cmp_TUninstallEXE.h"
#include "installer/routines_Registry.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

namespace kw::installer::test {
namespace {

const QString kRunOnceKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

class RebootTest : public InstallFixture {
 protected:
  TInstall* BuildScript() {
    MakeSource("readme.txt", "Read me\n");
    QObject* script = NewScript();
    auto* root = new TInstall(script);
    root->Information.ProductName = "Product";
    root->SetDestDir("/Product");
    root->SourceFolder = Path("build");
    root->ProgramFile = MakeProgram(Path("installer/kwinstall"), "1.0.0.0");
    auto* group = new TInstallGroup(script);
    group->SetContainer(root);
    AddFile(group, Path("src/readme.txt"));
    root->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
    // The calls of the run's end, as the result dialogs would receive them.
    auto* grab = new TGrabCall(script);
    grab->SetContainer(root);
    grab->OnCall = [this](TInstallContainer*, int code, TObject*) { calls_.push_back(code); };
    return root;
  }
  bool Called(int code) const { return std::find(calls_.begin(), calls_.end(), code) != calls_.end(); }
  std::vector<int> calls_;
};

TEST_F(RebootTest, ARestartIsRegisteredAndOnlyAskedFor) {
  TInstall* root = BuildScript();
  root->Reboot = true;
  int asked = 0, restarted = 0, failed = 0;
  root->RestartQuestion = [&] { return ++asked, false; };
  root->RestartComputer = [&] { return ++restarted, false; };
  root->OnFailedReboot = [&](TCustomInstall&) { ++failed; };
  root->Process();
  EXPECT_TRUE(QFileInfo::exists(Prefix() + "/Product/readme.txt"));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(restarted, 0);
  EXPECT_TRUE(Called(-987));
  EXPECT_FALSE(Called(ccGoodInstall));
  EXPECT_FALSE(root->InstallRunning);

  const auto values = RegValues(kRunOnceKey);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values.begin()->first, "BrackwellUnfinished");
  EXPECT_EQ(values.begin()->second, root->ProgramFile + " -r -s" + Path("build"));
  const QString autostart = RunOnceAutostartPath("BrackwellUnfinished");
  EXPECT_TRUE(kw::test::ReadFile(autostart).contains(("Exec=" + root->ProgramFile + " -r -s" + Path("build")).toUtf8()));

  // Yes restarts; a refusal of the system is told, never overridden.
  root->RestartQuestion = [&] { return ++asked, true; };
  root->Process();
  EXPECT_EQ(restarted, 1);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(RegValues(kRunOnceKey).size(), 1u) << "the same installation registers its one entry again";
  // A handler that clears Reboot cancels the restart, yet the good-installation notice stays away.
  calls_.clear();
  root->OnBeforeReboot = [](TCustomInstall&, bool& reboot) { reboot = false; };
  root->Process();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(Called(ccGoodInstall));
}

TEST_F(RebootTest, TheResumedRunCompletesTheUnfinishedEntriesOnce) {
  TInstall* root = BuildScript();
  root->Reboot = true;
  root->Process();
  const QString batch = MakeSource("cleanup.bat", "leftover\n");
  InstallRecordKey() = root->FindInstallRecord(false);
  ASSERT_FALSE(InstallRecordKey().isEmpty());
  root->AddUnfinished(batch, 1);
  root->AddUnfinished("NoSuchComponent", 0);

  // The next session starts the installer with -r.
  calls_.clear();
  root->ParseCommandLine({"-r", "-s" + Path("build")});
  root->CompleteAfterReboot();
  EXPECT_FALSE(QFileInfo::exists(batch));
  EXPECT_TRUE(Called(ccGoodInstall));
  EXPECT_TRUE(RegValues(kRunOnceKey).empty());
  EXPECT_FALSE(QFileInfo::exists(RunOnceAutostartPath("BrackwellUnfinished")));
  EXPECT_FALSE(TbrkwRegistry(kLocalMachineRoot).KeyExists("\\SOFTWARE\\Brackwell"));

  // An entry whose kind is no number stops the resumed run.
  root->Process();
  InstallRecordKey() = root->FindInstallRecord(false);
  WriteRegString(kLocalMachineRoot, InstallRecordKey() + "\\Unfinished", "broken", "x");
  try {
    root->CompleteAfterReboot();
    ADD_FAILURE() << "no error";
  } catch (const IEInstall& e) {
    EXPECT_EQ(e.Message(), "There is an invalid entry for the unfinished install list broken;x");
  }
}

TEST_F(RebootTest, ASelfExtractingSetupRunsAgainThroughTheSetupProgram) {
  TInstall* root = BuildScript();
  root->ParseCommandLine({"-s" + Path("dist folder"), "-esetup"});
  EXPECT_EQ(root->RunAfterRebootCommand(), QStringList({Path("dist folder") + "/setup", "-r"}));
  root->ParseCommandLine({"-s" + Path("build"), "-c"});
  root->SelfExtracting = false;
  EXPECT_EQ(root->RunAfterRebootCommand(), QStringList({root->ProgramFile, "-r", "-s" + Path("build"), "-c"}));
}

// The autostart entry gives back the source folder whole, whatever a desktop would otherwise take
// for the end of a quoted argument, a variable, a command or a field code.
TEST_F(RebootTest, TheRegisteredCommandKeepsAnAwkwardSourceFolderWhole) {
  for (const QString folder : {"/media/my disk\\", "/media/say \"hi\"", "/media/$HOME", "/media/`id`", "/media/100% sure",
                               "/media/%f", "/media/two\\\\back slashes", "/media/it's", "/media/plain"}) {
    SCOPED_TRACE(folder.toStdString());
    auto* root = new TInstall(NewScript());
    root->ProgramFile = "/opt/Ze Ruzava/kwinstall";
    root->SourceFolder = folder;
    root->RegisterRunAfterReboot();
    const QByteArray entry = kw::test::ReadFile(RunOnceAutostartPath("BrackwellUnfinished"));
    EXPECT_EQ(ExecArguments(entry), QStringList({root->ProgramFile, "-r", "-s" + folder})) << entry.toStdString();
    ClearRunOnce("BrackwellUnfinished");
  }
}

}  // namespace
}  // namespace kw::installer::test
