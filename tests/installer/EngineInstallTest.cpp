// The database engine installer in one small script: where the engine goes when one is registered
// already, how the engine folders and the configuration are registered and merged, the language
// check, the file set behind the driver switches, and what the uninstall of the last user releases.

#include "installer/Uninstall.h"
#include "installer/cmp_TInstallAlias.h"
#include "installer/cmp_TInstallBDE.h"
#include "installer/routines_Registry.h"
#include "platform/db/EngineConfig.h"
#include "platform/inifiles/IniFiles.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/SyscallTrace.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <stdexcept>

namespace kw::installer::test {
namespace {

const QString kEngineKey = "\\Software\\Borland\\Database Engine";

class EngineInstallTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    MakeProgram(Path("src/engine/libkwdbengine.so"), "1.5.0.0");
    MakeSource("engine/engine.cnf", "[Init]\nVERSION=1.5\nLOCAL SHARE=FALSE\n\n[Aliases]\n");
  }

  // A root with the engine (Paradox switched on) and nothing else, compressed into build/.
  TInstallBDE* BuildScript() {
    QObject* script = NewScript();
    auto* root = new TInstall(script);
    root->SetName("Install");
    root->Information.ProductName = "Product";
    root->SetDestDir("/Product");
    root->SourceFolder = Path("build");
    auto* engine = new TInstallBDE(script, Path("src/engine"));
    engine->SetName("InstallBDE");
    engine->SetContainer(root);
    engine->SetbdParadox(true);
    engine->LanguageDLL = "0009";  // as the script stores it, whatever engine the computer has
    root->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
    return engine;
  }
  void Install(TInstallBDE* engine) { dynamic_cast<TInstall*>(engine->Container())->Process(); }
  QString Engine(const QString& name) const { return ReadRegString(kLocalMachineRoot, kEngineKey, name, {}); }
  QString DefaultFolder() const { return Prefix() + "/Borland/Common Files/BDE"; }
};

TEST_F(EngineInstallTest, FreshComputerGetsTheEngineAndAMergedConfiguration) {
  // An engine configuration from before any engine installation: its entries win over the shipped.
  const QString earlier = Path("home/.config/kwdbengine/engine.cfg");
  QDir().mkpath(QFileInfo(earlier).path());
  kw::test::WriteFile(earlier, "[Init]\nLOCAL SHARE=TRUE\n[Aliases]\nOTHER=/srv/other\n");
  TInstallBDE* engine = BuildScript();
  Install(engine);

  EXPECT_EQ(engine->ExistingConfig, earlier);
  EXPECT_TRUE(QFileInfo::exists(DefaultFolder() + "/libkwdbengine.so"));
  EXPECT_FALSE(QFileInfo::exists(DefaultFolder() + "/engine.cnf"));
  EXPECT_EQ(Engine("DLLPATH"), DefaultFolder());
  EXPECT_EQ(Engine("CONFIGFILE01"), DefaultFolder() + "/engine.cfg");
  EXPECT_EQ(Engine("RESOURCE"), "0009");
  EXPECT_EQ(Engine("SAVECONFIG"), "WIN32");
  EXPECT_EQ(Engine("UseCount"), "1");
  EXPECT_EQ(ReadRegString(kLocalMachineRoot, "\\Software\\Borland\\BLW32", "BLAPIPATH", {}), DefaultFolder());
  EXPECT_EQ(ReadRegString(kLocalMachineRoot, UninstallKey("Product") + "\\BDE", "Entries", {}), "1");
  const QByteArray merged = kw::test::ReadFile(DefaultFolder() + "/engine.cfg");
  EXPECT_TRUE(merged.contains("LOCAL SHARE=TRUE")) << merged.toStdString();
  EXPECT_FALSE(merged.contains("LOCAL SHARE=FALSE")) << merged.toStdString();
  EXPECT_TRUE(merged.contains("VERSION=1.5")) << merged.toStdString();
  EXPECT_EQ(kw::db::TEngineConfig().AliasPath("OTHER"), "/srv/other");

  // The last user's uninstall removes engine, registration and folders; the alias of before goes
  // back where the engine looks without a registration.
  QFile::remove(earlier);
  const TUninstallResult removed = UninstallProduct("Product");
  EXPECT_TRUE(removed.Failed.isEmpty()) << removed.Failed.join(", ").toStdString();
  EXPECT_FALSE(QFileInfo::exists(Prefix() + "/Borland"));
  EXPECT_TRUE(Engine("DLLPATH").isEmpty());
  // No key is left empty: the engine's, the shared libraries', the list of installed programs; the
  // machine's registry file and its lock go once they hold nothing.
  for (const char* file : {"registry/HKEY_LOCAL_MACHINE.json", "registry/HKEY_LOCAL_MACHINE.json.lock"})
    EXPECT_FALSE(QFile::exists(Path(file))) << file;
  EXPECT_EQ(kw::db::TEngineConfig().FileName(), earlier);
  EXPECT_EQ(kw::db::TEngineConfig().AliasPath("OTHER"), "/srv/other");
}

TEST_F(EngineInstallTest, AnEngineRegisteredElsewhereIsUpdatedInPlaceAndKeptForItsOtherUser) {
  const QString elsewhere = Path("shared/engine");
  MakeProgram(elsewhere + "/libkwdbengine.so", "1.0.0.0");
  kw::test::WriteFile(elsewhere + "/engine.cfg", "[Aliases]\nOLD=/srv/old\n");
  WriteRegString(kLocalMachineRoot, kEngineKey, "DLLPATH", Path("first") + ";" + elsewhere + ";/opt/last");
  WriteRegString(kLocalMachineRoot, kEngineKey, "CONFIGFILE01", elsewhere + "/engine.cfg");
  WriteRegString(kLocalMachineRoot, kEngineKey, "UseCount", "1");
  TInstallBDE* engine = BuildScript();
  Install(engine);

  // The first folder of DLLPATH is the engine's: the files go there, the others follow in order.
  EXPECT_EQ(engine->GetFullDestDir(), Path("first"));
  EXPECT_TRUE(QFileInfo::exists(Path("first/libkwdbengine.so")));
  EXPECT_EQ(Engine("DLLPATH"), Path("first") + ";" + elsewhere + ";/opt/last");
  EXPECT_EQ(Engine("CONFIGFILE01"), elsewhere + "/engine.cfg");
  EXPECT_EQ(Engine("UseCount"), "2");
  EXPECT_EQ(kw::db::TEngineConfig().AliasPath("OLD"), "/srv/old");
  EXPECT_TRUE(kw::test::ReadFile(elsewhere + "/engine.cfg").contains("VERSION=1.5"));

  const TUninstallResult removed = UninstallProduct("Product");
  EXPECT_EQ(Engine("UseCount"), "1");
  EXPECT_EQ(Engine("CONFIGFILE01"), elsewhere + "/engine.cfg");
  EXPECT_TRUE(QFileInfo::exists(elsewhere + "/engine.cfg"));
}

// The last user's uninstall removes the configuration its run wrote only while its engine settings
// are as written; one the user changed, another program's that the engine was pointed at since,
// and one holding aliases that cannot go back to their place all stay and are named.
TEST_F(EngineInstallTest, TheLastUninstallRemovesOnlyTheConfigurationItsRunWrote) {
  const QString written = DefaultFolder() + "/engine.cfg";
  const QString others = Path("other/engine.cfg");
  const QString unregistered = Path("home/.config/kwdbengine/engine.cfg");
  struct Case {
    const char* name;
    std::function<void()> change;
    QString kept;  // empty: the written configuration goes
  };
  const Case cases[] = {
      {"as written", [] {}, {}},
      {"settings changed by the user",
       [&] { kw::inifiles::TIniFile(written).WriteString("Init", "LOCAL SHARE", "TRUE"); }, written},
      {"engine pointed at another program's configuration",
       [&] {
         QDir().mkpath(QFileInfo(others).path());
         kw::test::WriteFile(others, "[Init]\nVERSION=9\n");
         WriteRegString(kLocalMachineRoot, kEngineKey, "CONFIGFILE01", others);
       },
       others},
      {"aliases with their place taken",
       [&] {
         kw::db::TEngineConfig(written).SetAlias("THEIRS", "/srv/theirs");
         QDir().mkpath(QFileInfo(unregistered).path());
         kw::test::WriteFile(unregistered, "[Aliases]\n");
       },
       written},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(Path("registry")).removeRecursively();
    QDir(Prefix()).removeRecursively();
    QFile::remove(unregistered);
    Install(BuildScript());
    script_.reset();
    ASSERT_TRUE(QFileInfo::exists(written));
    c.change();
    const QByteArray before = c.kept.isEmpty() ? QByteArray() : kw::test::ReadFile(c.kept);

    const TUninstallResult removed = UninstallProduct("Product");
    EXPECT_TRUE(removed.Failed.isEmpty()) << removed.Failed.join(", ").toStdString();
    EXPECT_TRUE(Engine("CONFIGFILE01").isEmpty());
    if (c.kept.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(written));
      EXPECT_TRUE(removed.UserData.isEmpty()) << removed.UserData.join(", ").toStdString();
    } else {
      EXPECT_EQ(kw::test::ReadFile(c.kept), before);
      EXPECT_TRUE(removed.UserData.contains(c.kept)) << removed.UserData.join(", ").toStdString();
    }
  }
}

// The last uninstall hands others' aliases back to where the engine looks first and names that
// file; when it cannot, the configuration stays where it was and the failure names both.
TEST_F(EngineInstallTest, AliasesHandedBackAreNamedWhereverTheyEnd) {
  const QString written = DefaultFolder() + "/engine.cfg";
  const QString unregistered = Path("home/.config/kwdbengine/engine.cfg");
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "the place is taken by a file" : "the place is free");
    QDir(Path("registry")).removeRecursively();
    QDir(Prefix()).removeRecursively();
    QDir(Path("home/.config")).removeRecursively();
    Install(BuildScript());
    script_.reset();
    kw::db::TEngineConfig(written).SetAlias("THEIRS", "/srv/theirs");
    const QByteArray aliases = kw::test::ReadFile(written);
    if (blocked) {
      QDir().mkpath(Path("home/.config"));
      kw::test::WriteFile(Path("home/.config/kwdbengine"), "not a folder");
    }

    const TUninstallResult removed = UninstallProduct("Product");
    const QString kept = blocked ? written : unregistered;
    EXPECT_EQ(kw::test::ReadFile(kept), aliases);
    if (blocked) {
      ASSERT_EQ(removed.Failed.size(), 1) << removed.Failed.join(", ").toStdString();
      EXPECT_TRUE(removed.Failed[0].contains(written) && removed.Failed[0].contains(unregistered))
          << removed.Failed[0].toStdString();
    } else {
      EXPECT_TRUE(removed.Failed.isEmpty()) << removed.Failed.join(", ").toStdString();
      EXPECT_TRUE(removed.UserData.contains(unregistered)) << removed.UserData.join(", ").toStdString();
    }
  }
}

// Every section's entries of an engine configuration, in order of name.
QStringList ConfigEntries(const QString& file) {
  const kw::inifiles::TIniFile config(file);
  QStringList entries;
  for (const QString& section : config.ReadSections())
    for (const QString& line : config.ReadSectionValues(section)) entries << "[" + section + "] " + line;
  entries.sort();
  return entries;
}

TEST_F(EngineInstallTest, AConfigurationFoundIsMergedIntoAndGetsItsEntriesBackOnUninstall) {
  // As `tools/kw run` names it: the build's own configuration, its alias naming the build's Data.
  const QString found = Path("build-tree/engine.cfg");
  QDir().mkpath(Path("build-tree"));
  kw::test::WriteFile(found, "[Aliases]\nZazizo=/work/build/AppDir/Data\nOTHER=/srv/other\n[Alias ZAZIZO]\nTYPE=STANDARD\n");
  QFile::setPermissions(found, QFile::ReadOwner | QFile::WriteOwner);
  SetEnv("KW_DBENGINE_CONFIG", found);
  const QStringList before = ConfigEntries(found);

  // An installation and a reinstall: the second finds the first one's alias, not the build's.
  for (int run = 0; run < 2; ++run) {
    TInstallBDE* engine = BuildScript();
    auto* alias = new TInstallAlias(script_.get());
    alias->SetContainer(engine->Container());
    alias->AliasName = "ZaZizo";
    alias->Driver = "Paradox";
    alias->ReplaceExisting = true;
    alias->Params()[0].Value = Prefix() + "/Product/Data";
    Install(engine);
  }
  EXPECT_EQ(Engine("CONFIGFILE01"), found);
  const kw::db::TEngineConfig config(found);
  EXPECT_EQ(config.AliasNames(), QStringList({"Zazizo", "OTHER"})) << "aliases keep their spelling";
  EXPECT_EQ(config.AliasPath("Zazizo"), Prefix() + "/Product/Data");
  EXPECT_TRUE(kw::test::ReadFile(found).contains("VERSION=1.5"));

  script_.reset();
  const TUninstallResult removed = UninstallProduct("Product");
  EXPECT_TRUE(removed.Failed.isEmpty()) << removed.Failed.join(", ").toStdString();
  EXPECT_TRUE(Engine("CONFIGFILE01").isEmpty());
  ASSERT_TRUE(QFileInfo::exists(found));
  EXPECT_EQ(ConfigEntries(found), before);
  EXPECT_EQ(config.AliasNames(), QStringList({"Zazizo", "OTHER"}));
  EXPECT_EQ(QFile::permissions(found), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(EngineInstallTest, AnUninstallCutAfterAnyStepIsFinishedByASecondRunAndLeavesTheOtherUsersEngine) {
  const QString library = DefaultFolder() + "/libkwdbengine.so";
  for (int cut = 0;; ++cut) {
    SCOPED_TRACE(cut);
    QDir(Path("registry")).removeRecursively();
    QDir(Prefix()).removeRecursively();
    for (const char* product : {"Other", "Product"}) {
      TInstallBDE* engine = BuildScript();
      RootInstall()->Information.ProductName = product;
      Install(engine);
    }
    script_.reset();
    int steps = 0;
    try {
      UninstallProduct("Product", [&](const QString&) {
        if (steps++ == cut) throw std::runtime_error("cut");
      });
      break;  // every step has been cut after once
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(UninstallProduct("Product").Failed.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(library));
    EXPECT_EQ(ReadRegInteger(kLocalMachineRoot, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", library, 0), 1);
    EXPECT_EQ(Engine("UseCount"), "1");
    EXPECT_EQ(Engine("DLLPATH"), DefaultFolder());
    EXPECT_FALSE(TbrkwRegistry(kLocalMachineRoot).KeyExists(UninstallKey("Product")));
    EXPECT_TRUE(TbrkwRegistry(kLocalMachineRoot).KeyExists(UninstallKey("Other") + "\\BDE"));
  }
}

// The first product made the engine's folder; the engine it keeps there for the second is shared,
// not the user's data.
TEST_F(EngineInstallTest, AnEngineKeptForTheOtherProductIsNotCalledTheUsersData) {
  const QString library = DefaultFolder() + "/libkwdbengine.so";
  for (const char* product : {"Product", "Other"}) {
    TInstallBDE* engine = BuildScript();
    RootInstall()->Information.ProductName = product;
    Install(engine);
  }
  script_.reset();
  const TUninstallResult removed = UninstallProduct("Product");
  EXPECT_TRUE(QFileInfo::exists(library));
  EXPECT_TRUE(removed.Kept.contains(library)) << removed.Kept.join(", ").toStdString();
  EXPECT_FALSE(removed.UserData.contains(library)) << removed.UserData.join(", ").toStdString();
}

TEST_F(EngineInstallTest, AnotherLanguageIsReplacedOnlyWhenTheHandlerAgrees) {
  WriteRegString(kLocalMachineRoot, kEngineKey, "RESOURCE", "0007");
  TInstallBDE* engine = BuildScript();
  QString asked;
  engine->OnLanguageDifferent = [&](TObject*, const QString& installed, const QString& installing, bool& overwrite) {
    asked = installed + ">" + installing;
    overwrite = false;
  };
  EXPECT_THROW(Install(engine), IEBDELanguageDifferent);
  EXPECT_EQ(asked, "0007>0009");
  EXPECT_FALSE(QFileInfo::exists(DefaultFolder() + "/libkwdbengine.so"));

  engine->OnLanguageDifferent = nullptr;  // without a handler the engine is replaced
  Install(engine);
  EXPECT_EQ(Engine("RESOURCE"), "0009");
}

TEST_F(EngineInstallTest, DriverSwitchesAddTheCoreOnceAndRemoveItWithTheLastDriver) {
  QObject* script = NewScript();
  new TInstall(script);
  auto* engine = new TInstallBDE(script, Path("src/engine"));
  engine->SetbdParadox(true);
  engine->SetbdSQLEngine(true);
  EXPECT_EQ(engine->FileCount(), 2);
  EXPECT_EQ(engine->ConfigFile()->DestName(), "engine.cnf");
  engine->SetbdParadox(false);
  EXPECT_TRUE(engine->bdSQLEngine());
  engine->SetbdSQLEngine(false);
  EXPECT_EQ(engine->FileCount(), 0);
  EXPECT_THROW(engine->ConfigFile(), IEInstallBDE);

  auto* missing = new TInstallBDE(script, Path("src/nothing"));
  EXPECT_THROW(missing->SetbdParadox(true), IEBDEFileDoesNotExist);
  // A script being loaded keeps the files it saved: its switches add and remove nothing.
  {
    TScriptLoading loading;
    auto* loaded = new TInstallBDE(script, Path("src/nothing"));
    EXPECT_NO_THROW(loaded->SetbdParadox(true));
    EXPECT_NO_THROW(loaded->SetbdSQLEngine(false));
    EXPECT_EQ(loaded->FileCount(), 0);
  }
}

// The merged configuration replaces the old one only once it is on the disk, also when the merge
// adds nothing: a power cut leaves one whole configuration or the other.
TEST_F(EngineInstallTest, AMergedConfigurationIsFlushedBeforeItReplacesTheOldOne) {
  const QString shipped = Path("shipped.cfg"), target = Path("engine/engine.cfg");
  kw::test::WriteFile(shipped, "[Aliases]\nOLD=/srv/shipped\n");
  QDir().mkpath(Path("engine"));
  kw::test::WriteFile(target, "[Init]\nVERSION=1.5\n[Aliases]\nOLD=/srv/old\n");

  kw::test::TSyscallTrace trace(Path("trace.log"));
  ASSERT_TRUE(MergeEngineConfig(shipped, target, target));
  const QStringList lines = trace.Finish();

  // The last time the work file was made or written before it replaced the configuration, and
  // the flushes since.
  const QRegularExpression made(QStringLiteral(R"re(O_TMPFILE|\.merging")re"));
  const QRegularExpression flushed(QStringLiteral(R"re(\b(?:sync|syncfs|fsync|fdatasync)\()re"));
  const QRegularExpression replaced(QStringLiteral(R"re(rename(?:at2?)?\(.*\.merging", (?:AT_FDCWD, )?"[^"]*engine\.cfg")re"));
  bool workMade = false, replacedIt = false;
  int flushedSince = 0;
  for (const QString& line : lines) {
    if ((replacedIt = replaced.match(line).hasMatch())) break;
    if (made.match(line).hasMatch()) {
      workMade = true;
      flushedSince = 0;
    }
    if (flushed.match(line).hasMatch()) ++flushedSince;
  }
  const std::string trail = lines.join('\n').toStdString();
  ASSERT_TRUE(workMade && replacedIt) << trail;
  EXPECT_GT(flushedSince, 0) << trail;
  EXPECT_EQ(kw::test::ReadFile(target), "[Init]\nVERSION=1.5\n[Aliases]\nOLD=/srv/old\n");
}

}  // namespace
}  // namespace kw::installer::test
