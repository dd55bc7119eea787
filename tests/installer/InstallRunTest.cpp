// A whole installation of a small script into a private prefix: the build compresses it into
// files.1, the run installs it (files, version decisions, shortcuts, the alias, the uninstall
// record), and the uninstall record's removal takes away exactly what was installed.

#include "installer/Uninstall.h"
#include "installer/cmp_TBrkwCompress.h"
#include "installer/cmp_TInstallAlias.h"
#include "installer/cmp_TInstallShellLink.h"
#include "installer/cmp_TUninstallEXE.h"
#include "installer/cmp_TVersion.h"
#include "installer/exceptions_Brackwell.h"
#include "installer/routines_ExpandPaths.h"
#include "installer/routines_Registry.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <set>
#include <sys/file.h>

namespace kw::installer::test {
namespace {

struct Script {
  TInstall* root;
  TInstallGroup* main;
  TInstallDirectory* data;
  TInstallDirectory* shared;
};

class InstallRunTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    MakeProgram(Path("src/kwoffice"), "1.5.0.0");
    MakeSource("readme.txt", "Read me\n");
    MakeSource("Data/kwoffice.db", {});
    const auto made = kw::test::RunProgram("sqlite3", {Path("src/Data/kwoffice.db"), "CREATE TABLE refdocs(RecordName TEXT);"});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    MakeProgram(Path("src/libkwshared.so"), "2.0.0.0");
    MakeProgram(Path("src/uninstall"), "1.0.0.0");
  }

  // The suite's script in small: a main group with the program, a read-me that never overwrites,
  // the Data folder with its alias, a shared library, the uninstaller and three shortcuts.
  Script BuildScript() {
    QObject* script = NewScript();
    Script s;
    s.root = new TInstall(script);
    s.root->SetName("Install");
    s.root->Information.ProductName = kProduct;
    s.root->SetDestDir("/" + kProduct);
    s.root->SourceFolder = Path("build");
    s.main = new TInstallGroup(script);
    s.main->SetName("MainGroup");
    s.main->Description = "Program";
    s.main->SetContainer(s.root);
    AddFile(s.main, Path("src/kwoffice"))->Executable = true;
    AddFile(s.main, Path("src/readme.txt"), owNever);
    s.data = new TInstallDirectory(script);
    s.data->SetName("DataDir");
    s.data->Description = "Data";
    s.data->SetContainer(s.main);
    s.data->SetDestDir("/Data");
    AddFile(s.data, Path("src/Data/kwoffice.db"), owNever);
    s.shared = new TInstallDirectory(script);
    s.shared->SetName("SharedDir");
    s.shared->SetContainer(s.main);
    TInstallFile* library = AddFile(s.shared, Path("src/libkwshared.so"));
    library->SetFileType(iftVendorSharedDLL);
    auto* uninstallDir = new TInstallDirectory(script);
    uninstallDir->SetContainer(s.main);
    uninstallDir->SetDestDir("/uninstall");
    auto* uninstaller = new TUninstallEXE(script);
    uninstaller->SetName("Uninstaller");
    uninstaller->SetIncludeFromDir(Path("src"));
    uninstaller->SetFileName("uninstall");
    uninstaller->SetContainer(uninstallDir);

    auto* alias = new TInstallAlias(script);
    alias->SetContainer(s.main);
    alias->AliasName = "ZaZizo";
    alias->Driver = "Paradox";
    alias->ReplaceExisting = true;
    alias->Params().clear();
    alias->AddParam("PATH", "", s.data->PathSpecifier());

    TCustomInstallFile* program = s.main->Files(0)->FileName() == "kwoffice" ? s.main->Files(0) : s.main->Files(1);
    for (TCustomPathSpecifier* place : std::initializer_list<TCustomPathSpecifier*>{
             FindStandardSpecifier<TpsDesktopMenu>(), FindStandardSpecifier<TpsProgramMenu>()}) {
      auto* link = new TInstallShellLink(script);
      link->SetObjectLink(program);
      link->SetContainer(s.root);
      link->SetDestDirType(place);
      link->SetDestDir(dynamic_cast<TpsProgramMenu*>(place) ? "/" + kProduct : QString());
      link->SetLinkName(kProduct + ".LNK");
      link->Icon = "kwoffice";
      link->Categories = "Office;";
    }
    auto* remove = new TInstallShellLink(script);
    remove->SetObjectLink(uninstaller);
    remove->SetContainer(s.root);
    remove->SetDestDirType(FindStandardSpecifier<TpsProgramMenu>());
    remove->SetDestDir("/" + kProduct);
    remove->SetLinkName("Remove " + kProduct + ".LNK");
    auto* web = new TInstallShellLink(script);
    web->SetContainer(s.root);
    web->SetDestDirType(FindStandardSpecifier<TpsDesktopMenu>());
    web->SetObjectLocation("http://example.org/kwoffice");
    web->SetLinkName("Kwoffice home.URL");
    return s;
  }

  // A root that installs into InstallDir() from build/.
  TInstall* ProductRoot(QObject* owner) {
    auto* root = new TInstall(owner);
    root->Information.ProductName = kProduct;
    root->SetDestDir("/" + kProduct);
    root->SourceFolder = Path("build");
    return root;
  }

  QString InstallDir() const { return Prefix() + "/" + kProduct; }
  QString SharedLibrary() const { return Prefix() + "/Common Files/System/libkwshared.so"; }

  // Every file below the prefix and the two shortcut folders.
  std::set<QString> InstalledFiles() const {
    std::set<QString> files;
    for (const QString& top : {Prefix(), Path("home/Desktop"), GetProgramsFolder()})
      for (QDirIterator it(top, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files.insert(it.next());
    return files;
  }
};

// The user's Cancel, as the copy window takes it, at each status report of each file in turn (its
// blocks, its last empty round, "Finished"): whatever the run put in place is recorded by then, so
// the cancelled first installation leaves nothing behind, and the user's files stay.
TEST_F(InstallRunTest, ACancelAtAnyStatusReportLeavesNothingUnrecorded) {
  BuildScript().root->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  QDir().mkpath(Prefix());
  kw::test::WriteFile(Prefix() + "/mine.txt", "the user's");
  const std::set<QString> before = InstalledFiles();
  int reports = 0;
  const auto run = [&](int cancelAt) {
    Script s = BuildScript();
    for (TCustomInstallFile* file : InstallFiles())
      file->OnStatus = [&](TCustomInstallFile*, int, int) {
        if (++reports == cancelAt && s.root->DoUserAbort()) SharedCompressor().Abort = NetDownloadAborted = true;
      };
    reports = 0;
    s.root->Process();
  };
  run(0);
  const int all = reports;
  ASSERT_GE(all, 8);
  ASSERT_TRUE(UninstallProduct(kProduct).Failed.isEmpty());
  ASSERT_EQ(InstalledFiles(), before);
  for (int cancelAt = 1; cancelAt <= all; ++cancelAt) {
    EXPECT_THROW(run(cancelAt), EAIUserAbort) << "report " << cancelAt;
    EXPECT_EQ(InstalledFiles(), before) << "report " << cancelAt;
    EXPECT_FALSE(TbrkwRegistry(kOwnMachineRoot).KeyExists(UninstallKey(kProduct))) << "report " << cancelAt;
    NetDownloadAborted = false;
  }
}

// The user's Cancel, as the copy window takes it, at a step between files: before a folder's files
// (the next extraction starts afresh), before each shortcut and the alias, and after the last step
// (no file follows). It is never lost: the run ends as the user's abort and the first installation
// leaves nothing behind.
TEST_F(InstallRunTest, ACancelBetweenFilesEndsTheRun) {
  BuildScript().root->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  QDir().mkpath(Prefix());
  const std::set<QString> before = InstalledFiles();
  for (int step = 0;; ++step) {
    Script s = BuildScript();
    const auto cancel = [&] {
      if (s.root->DoUserAbort()) SharedCompressor().Abort = NetDownloadAborted = true;
    };
    std::vector<TInstallContainer*> steps{s.data};
    for (TInstallContainer* container : InstallContainers())
      if (container->RegisteredType() == rtShellLink || container->RegisteredType() == rtAlias) steps.push_back(container);
    ASSERT_GE(steps.size(), 5u);
    if (step < int(steps.size()))
      steps[step]->OnBeforeProcess = [&](TInstallContainer&) { cancel(); };
    else if (step == int(steps.size()))
      s.root->OnAfterInstallObjects = [&](TInstallContainer&, bool) { cancel(); };
    else
      break;
    EXPECT_THROW(s.root->Process(), EAIUserAbort) << "step " << step;
    EXPECT_EQ(InstalledFiles(), before) << "step " << step;
    EXPECT_FALSE(TbrkwRegistry(kOwnMachineRoot).KeyExists(UninstallKey(kProduct))) << "step " << step;
    NetDownloadAborted = false;
  }
}

TEST_F(InstallRunTest, InstallsTheScriptAndUninstallsExactlyWhatItInstalled) {
  Script build = BuildScript();
  build.root->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  ASSERT_TRUE(QFile::exists(Path("build/files.1")));
  QDir(Path("src")).removeRecursively();  // the run takes everything from the archive

  // Already on the computer: the user's own read-me, a newer shared library used by another program.
  const std::set<QString> before = InstalledFiles();
  QDir().mkpath(InstallDir());
  kw::test::WriteFile(InstallDir() + "/readme.txt", "the user's notes");
  MakeProgram(SharedLibrary(), "3.0.0.0");
  TbrkwRegistry shared(kLocalMachineRoot);
  ASSERT_TRUE(shared.OpenKey("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", true));
  shared.WriteInteger(SharedLibrary(), 1);
  const std::set<QString> preexisting = InstalledFiles();

  AppendInstallOrder("from an earlier run");
  Script run = BuildScript();
  run.root->Process();

  EXPECT_TRUE(QFileInfo(InstallDir() + "/kwoffice").isFile());
  EXPECT_EQ(FileVersionOf(InstallDir() + "/kwoffice"), "1.5.0.0");
  EXPECT_EQ(kw::test::ReadFile(InstallDir() + "/readme.txt"), "the user's notes");
  EXPECT_EQ(FileVersionOf(SharedLibrary()), "3.0.0.0");
  EXPECT_EQ(shared.ReadInteger(SharedLibrary()), 2);
  EXPECT_TRUE(QFile::exists(InstallDir() + "/uninstall/uninstall"));

  // The alias names the Data folder in the configuration Kwoffice reads, and its db layer opens it.
  EXPECT_EQ(kw::db::TEngineConfig::DefaultFileName(), Path("home/.config/kwdbengine/engine.cfg"));
  EXPECT_EQ(kw::db::TEngineConfig().AliasPath("Zazizo"), InstallDir() + "/Data");
  EXPECT_NO_THROW(kw::db::TDatabase::Open(kw::db::DatabaseFileOf("Zazizo")));
  const auto tables = kw::test::RunProgram("sqlite3", {kw::db::DatabaseFileOf("Zazizo"), ".tables"});
  EXPECT_EQ(tables.out.trimmed(), "refdocs");

  const QStringList links = {Path("home/Desktop/Ve Ruvevu.desktop"),
                             GetProgramsFolder() + "/Ve Ruvevu/Ve Ruvevu.desktop",
                             GetProgramsFolder() + "/Ve Ruvevu/Remove Ve Ruvevu.desktop"};
  for (const QString& link : links) {
    ASSERT_TRUE(QFile::exists(link)) << link.toStdString();
    const auto valid = kw::test::RunProgram("desktop-file-validate", {link});
    EXPECT_EQ(valid.exitCode, 0) << valid.out.toStdString() << valid.err.toStdString();
  }
  EXPECT_TRUE(kw::test::ReadFile(links[0]).contains("Exec=\"" + (InstallDir() + "/kwoffice").toUtf8() + "\"\n"));
  EXPECT_TRUE(kw::test::ReadFile(links[0]).contains("\nIcon=kwoffice\nCategories=Office;\nTerminal=false\n"));
  // The uninstaller is a command-line program: its entry opens a terminal.
  EXPECT_TRUE(kw::test::ReadFile(links[2]).contains("uninstall/uninstall\" \"Ve Ruvevu\"\n"));
  EXPECT_TRUE(kw::test::ReadFile(links[2]).contains("\nTerminal=true\n"));
  EXPECT_EQ(kw::test::ReadFile(Path("home/Desktop/Kwoffice home.URL")), "[InternetShortcut]\r\nURL=http://example.org/kwoffice\r\n");

  const QString key = UninstallKey(kProduct);
  const auto entry = RegValues(key);
  EXPECT_EQ(entry.at("DisplayName"), kProduct);
  EXPECT_EQ(entry.at("UninstallString"), InstallDir() + "/uninstall/uninstall " + kProduct);
  std::set<QString> listed;
  const auto files = RegValues(key + "\\Files");
  for (const auto& [name, value] : files)
    if (name != "Entries") listed.insert(value);
  EXPECT_EQ(listed.count(InstallDir() + "/readme.txt"), 0u) << "kept by never-overwrite, not ours";
  EXPECT_EQ(listed.count(SharedLibrary()), 0u) << "kept as newer, not ours";
  const auto uses = RegValues(key + "\\Uses");
  EXPECT_TRUE(std::any_of(uses.begin(), uses.end(), [&](const auto& use) { return use.second == SharedLibrary(); }));
  EXPECT_EQ(listed.count(InstallDir() + "/uninstall/uninstall"), 0u);
  EXPECT_EQ(RegValues(key + "\\Aliases\\ZaZizo").at("Name"), "ZaZizo");
  // The trace keeps the earlier runs' lines; this run's follow them.
  const QByteArray trace = kw::test::ReadFile(InstallOrderFile());
  EXPECT_TRUE(trace.startsWith("from an earlier run\r\nFILECONTAINER: ")) << trace.toStdString();
  EXPECT_TRUE(trace.contains("\r\nCompName: Filekwoffice, File: kwoffice\r\n")) << trace.toStdString();
  EXPECT_TRUE(RegValues("\\SOFTWARE\\Brackwell\\Install\\Install0").empty()) << "bookkeeping removed at the end";

  script_.reset();
  const TUninstallResult result = UninstallProduct(kProduct);
  EXPECT_TRUE(result.Failed.isEmpty()) << result.Failed.join(", ").toStdString();
  // What was there before stays; everything the run added is gone.
  EXPECT_EQ(InstalledFiles(), preexisting);
  EXPECT_EQ(kw::test::ReadFile(InstallOrderFile()), trace) << "the uninstall leaves the installer's traces";
  EXPECT_EQ(shared.ReadInteger(SharedLibrary()), 1);
  EXPECT_TRUE(kw::db::TEngineConfig().AliasPath("Zazizo").isEmpty());
  EXPECT_TRUE(RegValues(key).empty());
  // Keys that held only this installation's entries go with them.
  EXPECT_FALSE(shared.KeyExists("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  EXPECT_THROW(UninstallProduct(kProduct), IException);
  (void)before;
}

// Beyond the 2000 indexed IDs files share ID 0: each still reads its own size from the archive, so
// its progress and overwrite decision are about the right file.
TEST_F(InstallRunTest, FilesSharingAnIdEachReadTheirOwnEntry) {
  MakeSource("big.txt", QByteArray(5000, 'b'));
  TInstall* root = OneFileScript(NewScript());
  auto* group = dynamic_cast<TFileContainer*>(root->Objects(0));
  ASSERT_NE(group, nullptr);
  TCustomInstallFile* readme = group->Files(0);
  TInstallFile* big = AddFile(group, Path("src/big.txt"));
  big->SetUniqueID(readme->UniqueID);
  root->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  for (TCustomInstallFile* file : {readme, static_cast<TCustomInstallFile*>(big)}) {
    file->Size = -1;
    file->ReadInfoFromArchive();
  }
  EXPECT_EQ(readme->Size, 8);
  EXPECT_EQ(big->Size, 5000);
}

TEST_F(InstallRunTest, TheUsersChangedDatabaseOutlivesReinstallAndUninstall) {
  BuildScript().root->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  QDir(Path("src")).removeRecursively();
  BuildScript().root->Process();
  const QString database = InstallDir() + "/Data/kwoffice.db";
  const auto sql = [&](const QString& statement) { return kw::test::RunProgram("sqlite3", {database, statement}); };
  ASSERT_EQ(sql("INSERT INTO refdocs VALUES('Tax 2026');").exitCode, 0);

  // Installing again leaves the database as it is, and removes what a cut-off run left unfinished;
  // a file another run is writing stays.
  kw::test::WriteFile(InstallDir() + "/.kwxAbC123.part", "cut off");
  const QString writing = InstallDir() + "/.kwxDeF456.part";
  kw::test::WriteFile(writing, "being written");
  QFile held(writing);
  ASSERT_TRUE(held.open(QIODevice::ReadOnly));
  ASSERT_EQ(::flock(held.handle(), LOCK_EX), 0);
  BuildScript().root->Process();
  EXPECT_EQ(sql("SELECT RecordName FROM refdocs;").out.trimmed(), "Tax 2026");
  EXPECT_FALSE(QFile::exists(InstallDir() + "/.kwxAbC123.part"));
  EXPECT_TRUE(QFile::exists(writing));
  held.close();
  kw::test::WriteFile(InstallDir() + "/Data/.kwxGhI789.part", "cut off");
  // Folders made inside after the installation, empty ones too, are not the installation's: they
  // stay, named.
  QDir().mkpath(InstallDir() + "/Mail/Inbox");
  QDir().mkpath(InstallDir() + "/Docs");

  script_.reset();
  const TUninstallResult result = UninstallProduct(kProduct);
  EXPECT_EQ(sql("SELECT RecordName FROM refdocs;").out.trimmed(), "Tax 2026");
  EXPECT_TRUE(result.UserData.contains(database)) << result.UserData.join(", ").toStdString();
  EXPECT_FALSE(QFile::exists(InstallDir() + "/Data/.kwxGhI789.part"));
  EXPECT_FALSE(QFile::exists(writing)) << "no longer written: left over";
  EXPECT_EQ(QDir(InstallDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), (QStringList{"Data", "Docs", "Mail"}));
  for (const char* made : {"/Docs", "/Mail"})
    EXPECT_TRUE(result.UserData.contains(InstallDir() + made)) << result.UserData.join(", ").toStdString();
  EXPECT_FALSE(QFile::exists(InstallDir() + "/kwoffice")) << "unchanged files are removed";
  EXPECT_TRUE(result.Failed.isEmpty()) << result.Failed.join(", ").toStdString();
}

// The run's hooks come in their order, and the files marked to run after the installation are
// started unless the handler keeps one back.
TEST_F(InstallRunTest, HooksOfTheRunAndFilesStartedAfterIt) {
  const QString script = MakeSource("welcome.sh", "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n");
  MakeSource("kept.sh", "#!/bin/sh\necho started > \"$(dirname \"$0\")/kept.txt\"\n");
  const auto build = [&] {
    QObject* owner = NewScript();
    TInstall* root = ProductRoot(owner);
    auto* group = new TInstallGroup(owner);
    group->SetContainer(root);
    for (const char* name : {"welcome.sh", "kept.sh"}) {
      TInstallFile* file = AddFile(group, Path("src/") + name);
      file->Executable = true;
      file->RunAfterInstall = true;
    }
    auto* link = new TInstallShellLink(owner);
    link->SetObjectLink(group->Files(0));
    link->SetContainer(root);
    link->SetDestDirType(FindStandardSpecifier<TpsProgramMenu>());
    link->SetLinkName("Run.LNK");
    return root;
  };
  build()->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  TInstall* root = build();
  QStringList calls;
  root->OnAfterInitialized = [&](TCustomInstall&) { calls << "initialized"; };
  // Told once, when the bands are done: the group's shortcut band has run by then.
  root->OnAfterInstallObjects = [&](TInstallContainer&, bool aborted) {
    calls << QString("objects%1 %2").arg(aborted ? " aborted" : "").arg(QFileInfo::exists(GetProgramsFolder() + "/Run.desktop") ? "linked" : "unlinked");
  };
  root->OnBeforeNotifyGoodInstall = [&](TCustomInstall&) { calls << "before good"; };
  root->OnAfterNotifyGoodInstall = [&](TCustomInstall&) { calls << "after good"; };
  root->OnBeforeRunFile = [&](TCustomInstall&, TCustomInstallFile& file, bool& run) {
    calls << "run " + file.FileName();
    run = file.FileName() == "welcome.sh";
  };
  root->Process();
  EXPECT_EQ(calls, QStringList({"initialized", "objects linked", "before good", "after good", "run welcome.sh", "run kept.sh"}));
  // Started without waiting: its mark shows once it has run.
  QDeadlineTimer deadline(60000);
  while (!QFile::exists(InstallDir() + "/started.txt") && !deadline.hasExpired()) QCoreApplication::processEvents();
  EXPECT_TRUE(QFile::exists(InstallDir() + "/started.txt"));
  EXPECT_FALSE(QFile::exists(InstallDir() + "/kept.txt"));

  // A run that fails tells of the bad installation instead.
  QDir(Path("build")).removeRecursively();
  TInstall* failing = build();
  calls.clear();
  failing->OnBeforeNotifyBadInstall = [&](TCustomInstall&) { calls << "before bad"; };
  failing->OnAfterNotifyBadInstall = [&](TCustomInstall&) { calls << "after bad"; };
  EXPECT_ANY_THROW(failing->Process());
  EXPECT_EQ(calls, QStringList({"before bad", "after bad"}));
  (void)script;
}

// The run starts with the script's own install type: its default one when it offers one, else its
// compact one, else the full installation; a group for other types is left out.
TEST_F(InstallRunTest, TheRunInstallsTheGroupsOfTheScriptsStartingInstallType) {
  MakeSource("full.txt", "full\n");
  MakeSource("default.txt", "default\n");
  MakeSource("compact.txt", "compact\n");
  struct Case {
    TInstallTypeSet offered;
    QStringList installed;
  };
  for (const Case& c : {Case{{itFull}, {"full.txt"}}, Case{{itFull, itDefault}, {"default.txt"}},
                        Case{{itFull, itCompact}, {"compact.txt"}}, Case{{itFull, itDefault, itCompact}, {"default.txt"}}}) {
    QDir(Prefix()).removeRecursively();
    const auto build = [&] {
      QObject* owner = NewScript();
      TInstall* root = ProductRoot(owner);
      root->SetInstallTypes(c.offered);
      for (const auto& [name, type] : {std::pair{"full.txt", itFull}, std::pair{"default.txt", itDefault}, std::pair{"compact.txt", itCompact}}) {
        auto* group = new TInstallGroup(owner);
        group->SetContainer(root);
        group->SetInstallTypes({type});
        AddFile(group, Path("src/") + name);
      }
      return root;
    };
    build()->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
    TInstall* root = build();
    EXPECT_EQ(root->SelectedInstallType, itFull);
    root->Process();
    EXPECT_EQ(QDir(InstallDir()).entryList(QDir::Files), c.installed);
  }
}

TEST_F(InstallRunTest, AnExistingAliasIsReplacedOrKeptAsConfigured) {
  kw::db::TEngineConfig config;
  config.SetAlias("ZAZIZO", "/old/data");
  QObject* script = NewScript();
  auto* root = new TInstall(script);
  auto* alias = new TInstallAlias(script);
  alias->SetContainer(root);
  alias->AliasName = "ZaZizo";
  alias->Params()[0].Value = Path("new");
  QStringList seen;
  alias->OnAliasExists = [&](TObject*, TCustomInstallAlias*, const QString& path, const QStringList&) { seen << path; };
  alias->Install();
  EXPECT_EQ(config.AliasPath("Zazizo"), "/old/data");
  alias->Options = aoRaiseOnDuplicate | aoRaiseExceptions;
  EXPECT_THROW(alias->Install(), IEAliasBDEDuplicate);
  alias->ReplaceExisting = true;
  alias->Install();
  EXPECT_EQ(config.AliasPath("Zazizo"), Path("new"));
  EXPECT_EQ(seen, QStringList({"/old/data", "/old/data", "/old/data"}));
  // A destination that would carry another parameter or line is refused, never written.
  alias->Params()[0].Value = Path("x\nPATH=/etc");
  EXPECT_THROW(alias->Install(), IException);
  alias->Params()[0].Value = Path("a;TYPE:DBASE");
  alias->Install();
  EXPECT_EQ(config.AliasPath("Zazizo"), Path("a;TYPE:DBASE"));
  EXPECT_EQ(alias->ParamsText(), "PATH:" + Path("a;TYPE:DBASE"));
}

// A parameter tied to a folder stands for that folder; a value given with it is that value, and
// its %P is the folder (a given "%P/SUB" is the folder's SUB, not the folder twice).
TEST_F(InstallRunTest, AnAliasParameterTiedToAFolderNamesThatFolder) {
  Script s = BuildScript();
  TCustomInstallAlias* alias = nullptr;
  for (QObject* child : s.root->parent()->children())
    if (auto* found = dynamic_cast<TCustomInstallAlias*>(child)) alias = found;
  ASSERT_NE(alias, nullptr);
  alias->AddParam("sub", "%P/SUB", s.data->PathSpecifier());
  const QString folder = s.data->PathSpecifier()->GetPath(alias);
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_EQ(alias->ParamsText(), "PATH:" + folder + ";SUB:" + folder + "/SUB");
}

// A list the program rewrites at every close (the proxies, shipped empty) is the user's only when
// it names something: written back empty or with blank lines it goes with the program.
TEST_F(InstallRunTest, ARewrittenListIsTheUsersOnlyWhenItNamesSomething) {
  const struct {
    const char* written;
    bool kept;
  } cases[] = {{"", false}, {"\r\n", false}, {" \r\n\r\n\t\n", false}, {"proxy.example.org:3128\r\n", true}, {"\r\n\r\nx", true}};
  const QString list = Prefix() + "/" + kProduct + "/readme.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(QByteArray(c.written).toHex().toStdString());
    MakeSource("readme.txt", {});
    OneFileScript(NewScript())->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
    OneFileScript(NewScript())->Process();
    ASSERT_TRUE(QFileInfo(list).isFile());
    kw::test::WriteFile(list, c.written);
    script_.reset();
    const TUninstallResult result = UninstallProduct(kProduct);
    EXPECT_TRUE(result.Failed.isEmpty()) << result.Failed.join(", ").toStdString();
    EXPECT_EQ(QFileInfo::exists(list), c.kept);
    EXPECT_EQ(result.UserData.contains(list), c.kept) << result.UserData.join(", ").toStdString();
    EXPECT_EQ(QFileInfo::exists(Prefix() + "/" + kProduct), c.kept);
    QDir(Prefix()).removeRecursively();
  }
}

}  // namespace
}  // namespace kw::installer::test
