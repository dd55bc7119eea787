// The installed uninstaller program, run after an installation of a small script: it takes away what
// the installation wrote and nothing else (files found and kept, files a handler skipped, an alias
// left alone, the user's own files), finds the product whatever blanks stood around its name, and
// refuses a second user the system's installation without touching it.

#include "installer/cmp_TInstallAlias.h"
#include "installer/cmp_TInstallShellLink.h"
#include "installer/cmp_TUninstallEXE.h"
#include "installer/cmp_TVersion.h"
#include "installer/routines_ExpandPaths.h"
#include "installer/routines_Registry.h"
#include "platform/core/Exception.h"
#include "platform/db/EngineConfig.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <functional>
#include <sys/stat.h>

namespace kw::installer::test {
namespace {

class UninstallRunTest : public InstallFixture {
 protected:
  QString InstallDir() const { return Prefix() + "/" + kProduct; }

  // The script's root on a fresh owner, installing into <prefix>/Ve Ruvevu from build/.
  TInstall* NewRoot(const QString& productName = kProduct) {
    auto* root = new TInstall(NewScript());
    root->Information.ProductName = productName;
    root->SetDestDir("/" + kProduct);
    root->SourceFolder = Path("build");
    return root;
  }

  TInstallDirectory* Folder(TFileContainer* parent, const QString& name, const QString& destDir) {
    auto* folder = new TInstallDirectory(script_.get());
    folder->SetName(name);
    folder->Description = name;
    folder->SetContainer(parent);
    folder->SetDestDir(destDir);
    return folder;
  }

  // A shortcut from `root` to `target`, made in `place`.
  TInstallShellLink* Link(TInstall* root, TInstallContainer* target, TCustomPathSpecifier* place) {
    auto* link = new TInstallShellLink(script_.get());
    if (target) link->SetObjectLink(target);
    link->SetContainer(root);
    link->SetDestDirType(place);
    return link;
  }

  // The script (made afresh by each call) built into build/ and installed from there; `beforeInstall`
  // puts on the computer what was there before.
  void BuildAndInstall(const std::function<TInstall*()>& script, const std::function<void()>& beforeInstall = {}) {
    script()->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
    QDir(Path("src")).removeRecursively();
    if (beforeInstall) beforeInstall();
    script()->Process();
    script_.reset();
  }

  // `program` as user `uid` with his own home (and, from this process, what else is set).
  static kw::test::ProgramResult AsUser(uid_t uid, const QString& home, const QStringList& command) {
    const QString id = QString::number(uid);
    return kw::test::RunProgram("setpriv", QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", "env", "HOME=" + home,
                                                       "XDG_CONFIG_HOME=" + home + "/.config",
                                                       "XDG_DATA_HOME=" + home + "/.local/share", "KW_PROGRAM_FILES=" + home + "/opt",
                                                       "TMPDIR=" + home + "/tmp"} +
                                                command);
  }
  // The uninstaller as a script or a menu entry starts it (no terminal), as this user or `uid`.
  static kw::test::ProgramResult Uninstall(const QString& product, uid_t uid = 0, const QString& home = {}) {
    if (uid == 0) return kw::test::RunProgram(KW_UNINSTALL, {product});
    return AsUser(uid, home, {KW_UNINSTALL, product});
  }
  // A home of its own for the second user, who reaches the test's folder.
  QString OtherHome() {
    EXPECT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0) << "the other user reaches the installation";
    const QString other = Path("other");
    QDir().mkpath(other + "/tmp");
    EXPECT_EQ(kw::test::RunProgram("chown", {"-R", "65534:65534", other}).exitCode, 0);
    return other;
  }
  int SharedCount(const QString& path) const { return ReadRegInteger(kLocalMachineRoot, kSharedDLLsKey, path, 0); }
};

TEST_F(UninstallRunTest, TakesOnlyWhatTheInstallationWroteAndNamesWhatItKeeps) {
  MakeProgram(Path("src/kwoffice"), "1.5.0.0");
  MakeProgram(Path("src/libplugin.so"), "1.0.0.0");
  MakeSource("notes.txt", "shipped notes\n");
  MakeSource("Dict/english.dct", "words\n");
  const auto script = [&] {
    TInstall* root = NewRoot();
    auto* group = new TInstallGroup(script_.get());
    group->SetContainer(root);
    AddFile(group, Path("src/kwoffice"))->Executable = true;
    AddFile(group, Path("src/libplugin.so"), owVersionDate);
    // The script's handler keeps its notes off a computer that has some.
    AddFile(group, Path("src/notes.txt"))->OnBeforeInstall = [](TCustomInstallFile* file) {
      if (QFile::exists(file->FullDestPath())) throw kw::EAbort();
    };
    AddFile(Folder(group, "DictDir", "/Dict"), Path("src/Dict/english.dct"));
    for (const char* name : {"MYDATA", "ZaZizo"}) {
      auto* alias = new TInstallAlias(script_.get());
      alias->SetContainer(group);
      alias->AliasName = name;
      alias->Params()[0].Value = InstallDir() + "/Data";
    }
    return root;
  };
  // Already on the computer: a newer library another program put there, the user's own notes and
  // an alias of the user's that the script's, not set to replace, leaves alone.
  BuildAndInstall(script, [&] {
    MakeProgram(InstallDir() + "/libplugin.so", "2.0.0.0");
    kw::test::WriteFile(InstallDir() + "/notes.txt", "the user's own file");
    kw::db::TEngineConfig().SetAlias("MYDATA", "/home/someone/their-own-data");
  });
  ASSERT_TRUE(QFileInfo(InstallDir() + "/kwoffice").isExecutable());
  ASSERT_EQ(kw::db::TEngineConfig().AliasPath("ZaZizo"), InstallDir() + "/Data");
  // The program keeps its user's words beside its dictionary.
  kw::test::WriteFile(InstallDir() + "/Dict/user.dic", "Ruzava\n");
  // Folders the user made inside the installation's, empty ones too, are his.
  ASSERT_TRUE(QDir().mkpath(InstallDir() + "/Dict/Letters/2026"));

  const auto removed = Uninstall(kProduct);
  EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
  EXPECT_TRUE(removed.out.contains("Ve Ruvevu has been removed.\n")) << removed.out.toStdString();
  EXPECT_TRUE(removed.out.contains(("Kept, as they hold your data:\n  " + InstallDir() + "/Dict/Letters\n  " + InstallDir() +
                                    "/Dict/user.dic\n").toUtf8()))
      << removed.out.toStdString();
  EXPECT_TRUE(QFileInfo(InstallDir() + "/Dict/Letters/2026").isDir());
  EXPECT_FALSE(QFile::exists(InstallDir() + "/kwoffice"));
  EXPECT_FALSE(QFile::exists(InstallDir() + "/Dict/english.dct"));
  EXPECT_EQ(FileVersionOf(InstallDir() + "/libplugin.so"), "2.0.0.0");
  EXPECT_EQ(kw::test::ReadFile(InstallDir() + "/notes.txt"), "the user's own file");
  EXPECT_EQ(kw::test::ReadFile(InstallDir() + "/Dict/user.dic"), "Ruzava\n");
  kw::db::TEngineConfig config;
  EXPECT_EQ(config.AliasPath("MYDATA"), "/home/someone/their-own-data");
  EXPECT_TRUE(config.AliasPath("ZaZizo").isEmpty());
}

class ProductNameTest : public UninstallRunTest, public ::testing::WithParamInterface<const char*> {};

// The product's entry, key and menu entry agree on its name, given with blanks around it, two
// blanks, quotes or "%" in it, its letters beyond ASCII whole; the menu entry's command removes it.
TEST_P(ProductNameTest, TheMenuEntryRemovesTheProductOfThatName) {
  const QString given = QString::fromUtf8(GetParam());
  const QString product = given.trimmed();
  MakeProgram(Path("src/uninstall"), "1.0.0.0");
  const auto script = [&] {
    TInstall* root = OneFileScript(NewScript());
    root->Information.ProductName = given;
    auto* uninstaller = new TUninstallEXE(script_.get());
    uninstaller->SetIncludeFromDir(Path("src"));
    uninstaller->SetFileName("uninstall");
    uninstaller->SetContainer(Folder(root, "UninstallDir", "/uninstall"));
    Link(root, uninstaller, FindStandardSpecifier<TpsProgramMenu>())->SetLinkName("Uninstall.LNK");
    return root;
  };
  BuildAndInstall(script);
  EXPECT_EQ(RegValues(UninstallKey(product)).at("DisplayName"), product);
  const QString entryFile = GetProgramsFolder() + "/Uninstall.desktop";
  const auto valid = kw::test::RunProgram("desktop-file-validate", {entryFile});
  EXPECT_EQ(valid.exitCode, 0) << valid.out.toStdString() << valid.err.toStdString();
  const QByteArray entry = kw::test::ReadFile(entryFile);
  const QStringList command = ExecArguments(entry);
  ASSERT_EQ(command, QStringList({InstallDir() + "/uninstall/uninstall", product})) << entry.toStdString();

  const auto removed = kw::test::RunProgram(KW_UNINSTALL, command.mid(1));
  EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
  EXPECT_EQ(removed.out, (product + " has been removed.\n").toUtf8());
  EXPECT_FALSE(QFileInfo::exists(InstallDir()));
  EXPECT_FALSE(QFileInfo::exists(entryFile));
  EXPECT_TRUE(RegValues(UninstallKey(product)).empty());
}

INSTANTIATE_TEST_SUITE_P(Names, ProductNameTest,
                         ::testing::Values("  Ve Ruvev\u016f ", "Kw  \"Pro\" Suite", "Kw %d Suite", "Kw 100%1 $HOME"));

// Shortcuts to a document and to a folder open them with the desktop's program; one named after an
// address with a path is a file of its own in the shortcut folder. All go with the uninstall.
TEST_F(UninstallRunTest, ShortcutsToDocumentsFoldersAndAddresses) {
  MakeSource("a.txt", "a document\n");
  MakeSource("Docs/letter.txt", "Dear Ann,\n");
  const auto script = [&] {
    TInstall* root = NewRoot();
    auto* group = new TInstallGroup(script_.get());
    group->SetContainer(root);
    TInstallFile* document = AddFile(group, Path("src/a.txt"));
    TInstallDirectory* docs = Folder(group, "DocsDir", "/Docs");
    docs->Description = "Docs";
    AddFile(docs, Path("src/Docs/letter.txt"));
    for (TInstallContainer* target : std::initializer_list<TInstallContainer*>{document, docs})
      Link(root, target, FindStandardSpecifier<TpsDesktopMenu>())->Icon = "kwoffice";
    Link(root, nullptr, FindStandardSpecifier<TpsDesktopMenu>())->SetObjectLocation("http://example.org/suite/home/");
    return root;
  };
  BuildAndInstall(script);

  const struct {
    const char* link;
    QString target;
  } links[] = {{"a.desktop", InstallDir() + "/a.txt"}, {"Docs.desktop", InstallDir() + "/Docs"}};
  for (const auto& l : links) {
    SCOPED_TRACE(l.link);
    const QString path = Path("home/Desktop/") + l.link;
    const auto valid = kw::test::RunProgram("desktop-file-validate", {path});
    EXPECT_EQ(valid.exitCode, 0) << valid.out.toStdString() << valid.err.toStdString();
    const QByteArray text = kw::test::ReadFile(path);
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Link\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("Exec=")) << text.toStdString();
    const QString url = QString::fromUtf8(text).section("\nURL=", 1).section('\n', 0, 0);
    EXPECT_EQ(QUrl(url).toLocalFile(), l.target);
    EXPECT_TRUE(QFileInfo::exists(QUrl(url).toLocalFile()));
  }
  EXPECT_EQ(kw::test::ReadFile(Path("home/Desktop/example.org-suite-home.URL")),
            "[InternetShortcut]\r\nURL=http://example.org/suite/home/\r\n");

  const auto removed = Uninstall(kProduct);
  EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
  EXPECT_EQ(QDir(Path("home/Desktop")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  EXPECT_FALSE(QFileInfo::exists(InstallDir()));
}

// A shortcut's path already holds a file: the user's own stays through the install and the
// uninstall and is named in the trace; this product's earlier shortcut, still as it wrote it, or a
// file holding just what would be written, is taken over and goes with the uninstall.
TEST_F(UninstallRunTest, AShortcutReplacesOnlyItsProductsOwnFileAtItsPath) {
  const QString shortcut = Path("home/Desktop/a.desktop");
  const QByteArray usersOwn = "[Desktop Entry]\nType=Link\nName=mine\nURL=file:///home\n";
  QString icon;
  const auto script = [&] {
    TInstall* root = NewRoot();
    auto* group = new TInstallGroup(script_.get());
    group->SetContainer(root);
    Link(root, AddFile(group, Path("src/a.txt")), FindStandardSpecifier<TpsDesktopMenu>())->Icon = icon;
    return root;
  };
  const auto installOnly = [&] {
    script()->Process();
    script_.reset();
  };
  const struct {
    const char* before;
    std::function<void()> put;
    bool usersFile;
  } cases[] = {
      {"the user's own file", [&] { kw::test::WriteFile(shortcut, usersOwn); }, true},
      {"this product's earlier shortcut",
       [&] {
         icon = "old";
         installOnly();
         icon = "kwoffice";
       },
       false},
      {"a file holding what would be written",
       [&] {
         installOnly();
         const QByteArray same = kw::test::ReadFile(shortcut);
         ASSERT_EQ(Uninstall(kProduct).exitCode, 0);
         kw::test::WriteFile(shortcut, same);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    QFile::remove(shortcut);
    QFile::remove(InstallOrderFile());
    icon = "kwoffice";
    MakeSource("a.txt", "a document\n");
    BuildAndInstall(script, c.put);
    const QByteArray installed = kw::test::ReadFile(shortcut);
    EXPECT_EQ(kw::test::ReadFile(InstallOrderFile()).contains(("Kept: " + shortcut).toUtf8()), c.usersFile);
    if (c.usersFile) {
      EXPECT_EQ(installed, usersOwn);
    } else {
      EXPECT_TRUE(installed.contains("\nIcon=kwoffice\n")) << installed.toStdString();
    }

    const auto removed = Uninstall(kProduct);
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_TRUE(removed.out.contains(kProduct.toUtf8() + " has been removed.\n")) << removed.out.toStdString();
    EXPECT_EQ(QFileInfo::exists(shortcut), c.usersFile);
    if (c.usersFile) {
      EXPECT_EQ(kw::test::ReadFile(shortcut), usersOwn);
    }
  }
}

// Every user sees root's installation and its uninstall entry; a second user's uninstaller says it
// is the system's and removes nothing, leaving nothing of its own behind; root's removes it all,
// the machine's registry file with it.
TEST_F(UninstallRunTest, ASecondUserIsRefusedTheSystemsInstallationAndRootRemovesItWhole) {
  ASSERT_EQ(::geteuid(), 0u) << "an installation for every user is made by root";
  SetEnv("KW_REGISTRY_ROOT", QString());
  SetEnv("KW_SYSTEM_REGISTRY_ROOT", Path("system-registry"));
  BuildAndInstall([&] { return OneFileScript(NewScript()); });
  const QString machine = Path("system-registry/HKEY_LOCAL_MACHINE.json");
  ASSERT_TRUE(QFile::exists(machine));
  const QByteArray recorded = kw::test::ReadFile(machine);

  const QString other = OtherHome();
  const auto refused = Uninstall(kProduct, 65534, other);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "The installation of Ve Ruvevu belongs to the system: removing it needs the administrator's rights. "
                         "Nothing was removed.\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(QFile::exists(InstallDir() + "/readme.txt"));
  EXPECT_EQ(kw::test::ReadFile(machine), recorded);
  QStringList left;
  for (QDirIterator it(other, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
    if (const QString path = it.next(); path != other + "/tmp") left << path;
  EXPECT_EQ(left, QStringList()) << "the refused run leaves nothing in his home but the folder the test gave him";

  const auto removed = Uninstall(kProduct);
  EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(InstallDir()));
  EXPECT_EQ(QDir(Path("system-registry")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Whatever kind of record a file has, the uninstall takes only what the run wrote, as it wrote it:
// a self-registering library kept as newer, a program group item made outside the menu, another
// product's newer uninstaller all stay; a library installed twice is counted once and goes.
TEST_F(UninstallRunTest, EveryKindOfRecordTakesOnlyWhatTheRunWroteAndGivesItsUseBackOnce) {
  MakeProgram(Path("src/libax.so"), "1.0.0.0", KW_SELF_REGISTERING);
  MakeProgram(Path("src/libnew.so"), "1.0.0.0", KW_SELF_REGISTERING);
  MakeProgram(Path("src/uninstall"), "1.0.0.0");
  QString kept, added;
  const auto script = [&] {
    TInstall* root = OneFileScript(NewScript());
    auto* group = new TInstallGroup(script_.get());
    group->SetContainer(root);
    for (const char* name : {"libax.so", "libnew.so"}) {
      TInstallFile* library = AddFile(group, Path("src/") + name, owVersionDate);
      library->SetActiveX(true);
      (QString(name) == "libax.so" ? kept : added) = library->FullDestPath();
    }
    auto* uninstaller = new TUninstallEXE(script_.get());
    uninstaller->SetIncludeFromDir(Path("src"));
    uninstaller->SetFileName("uninstall");
    uninstaller->OverwriteMode = owVersionDate;
    uninstaller->SetContainer(Folder(root, "UninstallDir", "/uninstall"));
    // A program group item belongs in the menu; on the desktop it makes nothing.
    TInstallShellLink* item = Link(root, uninstaller, FindStandardSpecifier<TpsDesktopMenu>());
    item->SetLinkName("UsersOwn.LNK");
    item->Method = mtProgramManager;
    return root;
  };
  const QByteArray usersOwn = "[Desktop Entry]\nType=Link\nName=mine\nURL=file:///home\n";
  // Two runs: the second is a reinstall over the first.
  BuildAndInstall(script, [&] {
    MakeProgram(kept, "2.0.0.0", KW_SELF_REGISTERING);
    WriteRegInteger(kLocalMachineRoot, kSharedDLLsKey, kept, 1);
    MakeProgram(InstallDir() + "/uninstall/uninstall", "2.0.0.0");
    kw::test::WriteFile(Path("home/Desktop/UsersOwn.desktop"), usersOwn);
  });
  script()->Process();
  script_.reset();
  EXPECT_EQ(SharedCount(kept), 2);
  EXPECT_EQ(SharedCount(added), 1);

  const auto removed = Uninstall(kProduct);
  EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
  EXPECT_TRUE(removed.out.contains(kProduct.toUtf8() + " has been removed.\n")) << removed.out.toStdString();
  EXPECT_FALSE(removed.out.contains("Kept, as they hold your data")) << removed.out.toStdString();
  EXPECT_EQ(FileVersionOf(kept), "2.0.0.0");
  EXPECT_EQ(SharedCount(kept), 1) << "the other program's use stays";
  EXPECT_FALSE(QFileInfo::exists(added));
  EXPECT_EQ(SharedCount(added), 0);
  EXPECT_EQ(FileVersionOf(InstallDir() + "/uninstall/uninstall"), "2.0.0.0");
  EXPECT_EQ(kw::test::ReadFile(Path("home/Desktop/UsersOwn.desktop")), usersOwn);
  EXPECT_FALSE(QFileInfo::exists(InstallDir() + "/readme.txt"));
}

// A file the installation wrote and someone changed or replaced since is kept and named.
TEST_F(UninstallRunTest, AFileChangedSinceItWasWrittenIsKeptAndNamed) {
  BuildAndInstall([&] { return OneFileScript(NewScript()); });
  kw::test::WriteFile(InstallDir() + "/readme.txt", "the user's own notes\n");
  const auto removed = Uninstall(kProduct);
  EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
  EXPECT_TRUE(removed.out.contains(("Kept, as they hold your data:\n  " + InstallDir() + "/readme.txt\n").toUtf8()))
      << removed.out.toStdString();
  EXPECT_EQ(kw::test::ReadFile(InstallDir() + "/readme.txt"), "the user's own notes\n");
}

// A user installs beside root's installation of the same product: his uninstall takes his own
// installation whole and nothing of root's; root's later removes root's whole.
TEST_F(UninstallRunTest, AUsersOwnInstallationBesideTheSystemsRemovesOnlyItself) {
  ASSERT_EQ(::geteuid(), 0u) << "an installation for every user is made by root";
  SetEnv("KW_REGISTRY_ROOT", QString());
  SetEnv("KW_SYSTEM_REGISTRY_ROOT", Path("system-registry"));
  SetEnv("KW_TEST_SOURCE", Path("src"));
  SetEnv("KW_TEST_BUILD", Path("build"));
  SetEnv("KW_INSTALLER_LIBRARY", QFileInfo(KW_SETUP).path());
  MakeSource("payload.txt", "the product\n");
  ASSERT_EQ(kw::test::RunProgram(KW_SCRIPT_INSTALLER, {"-b"}).exitCode, 0);
  const auto rootRun = kw::test::RunProgram(Path("build/setup"), {});
  ASSERT_EQ(rootRun.exitCode, 0) << rootRun.err.toStdString();
  const QString machine = Path("system-registry/HKEY_LOCAL_MACHINE.json");
  const QByteArray systemRecords = kw::test::ReadFile(machine);
  ASSERT_TRUE(QFile::exists(Prefix() + "/Product/payload.txt"));

  const QString other = OtherHome();
  const auto userRun = AsUser(65534, other, {Path("build/setup")});
  ASSERT_EQ(userRun.exitCode, 0) << userRun.err.toStdString();
  ASSERT_EQ(kw::test::ReadFile(other + "/opt/Product/payload.txt"), "the product\n");

  const auto his = Uninstall("Product", 65534, other);
  EXPECT_EQ(his.exitCode, 0) << his.err.toStdString();
  EXPECT_EQ(his.out, "Product has been removed.\n");
  EXPECT_EQ(his.err, "");
  EXPECT_FALSE(QFileInfo::exists(other + "/opt/Product"));
  EXPECT_FALSE(QFileInfo::exists(other + "/.config/kwregistry/HKEY_LOCAL_MACHINE.json"));
  EXPECT_FALSE(QFileInfo::exists(other + "/.config/kwregistry/HKEY_LOCAL_MACHINE.json.lock"));
  EXPECT_EQ(kw::test::ReadFile(machine), systemRecords);
  EXPECT_EQ(kw::test::ReadFile(Prefix() + "/Product/payload.txt"), "the product\n");

  const auto roots = Uninstall("Product");
  EXPECT_EQ(roots.exitCode, 0) << roots.err.toStdString();
  EXPECT_EQ(roots.out, "Product has been removed.\n");
  EXPECT_FALSE(QFileInfo::exists(Prefix() + "/Product"));
}

}  // namespace
}  // namespace kw::installer::test
