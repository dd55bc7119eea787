// An installation by root is every user's, whatever the admin's umask: a second user reads and
// starts what it installed. A run by root takes its folders from root's own account, never from a
// kept environment naming another user's folders, and writes nothing into them or through the links
// he plants or swaps there.

#include "installer/cmp_TInstallAlias.h"
#include "installer/cmp_TInstallShellLink.h"
#include "installer/routines_ExpandPaths.h"
#include "platform/files/OwnFolders.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kw::installer::test {
namespace {

constexpr uid_t kOtherUser = 65534;

mode_t ModeOf(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  return info.st_mode & 07777;
}

class SystemInstallTest : public InstallFixture {
 protected:
  QString InstallDir() const { return Prefix() + "/" + kProduct; }

  // A shortcut from `root` to `target` in `place`.
  TInstallShellLink* Link(TInstall* root, TInstallContainer* target, TCustomPathSpecifier* place, const QString& destDir = {}) {
    auto* link = new TInstallShellLink(script_.get());
    link->SetObjectLink(target);
    link->SetContainer(root);
    link->SetDestDirType(place);
    if (!destDir.isEmpty()) link->SetDestDir(destDir);
    return link;
  }

  // The script built into build/ (its sources then removed) and installed from there.
  void BuildAndInstall(const std::function<TInstall*()>& script) {
    script()->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
    QDir(Path("src")).removeRecursively();
    script()->Process();
    script_.reset();
  }

  // A folder of the second user's, as he left it.
  QString OtherUsersFolder(const QString& relative) {
    const QString folder = Path(relative);
    QDir().mkpath(folder);
    EXPECT_EQ(kw::test::RunProgram("chown", {"-R", QString("%1:%1").arg(kOtherUser), folder}).exitCode, 0);
    return folder;
  }
};

// ---- modes

// The admin's umask, and whether the run installs over an installation an earlier version of the
// setup made under umask 077 (each folder 0700, each file without the bits of the others).
struct TModesCase {
  mode_t adminsMask;
  bool overStrictInstall;
};

class SystemModesTest : public SystemInstallTest, public ::testing::WithParamInterface<TModesCase> {
 protected:
  // What the setup made under umask 077 before it set its own modes.
  static void StripOthersBits(const QString& top) {
    const auto strip = [](const QString& path) {
      const QByteArray name = QFile::encodeName(path);
      struct stat info {};
      ASSERT_EQ(::lstat(name.constData(), &info), 0);
      if (!S_ISLNK(info.st_mode)) ASSERT_EQ(::chmod(name.constData(), info.st_mode & 07700), 0) << path.toStdString();
    };
    strip(top);
    for (QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
      strip(it.next());
  }
};

TEST_P(SystemModesTest, EveryUserReadsAndStartsWhatRootInstalled) {
  ASSERT_EQ(::geteuid(), 0u) << "an installation for every user is made by root";
  SetEnv("KW_REGISTRY_ROOT", QString());
  SetEnv("KW_SYSTEM_REGISTRY_ROOT", Path("system-registry"));
  // The second user reaches the test's folder as every user reaches /opt.
  ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
  MakeProgram(Path("src/kwtool"), "1.0.0.0");
  MakeSource("Help/index.html", "<p>Help</p>\n");
  const auto script = [&] {
    TInstall* root = OneFileScript(NewScript());
    TFileContainer* group = root->FileContainers(0);
    TInstallFile* program = AddFile(group, Path("src/kwtool"));
    program->Executable = true;
    auto* help = new TInstallDirectory(script_.get());
    help->SetName("HelpDir");
    help->Description = "Help";
    help->SetContainer(group);
    help->SetDestDir("/Help");
    AddFile(help, Path("src/Help/index.html"));
    Link(root, program, FindStandardSpecifier<TpsProgramMenu>(), "/" + kProduct);
    return root;
  };
  const QString menu = Path("share/applications/") + kProduct;
  const QStringList installed = {InstallDir(), menu, Path("system-registry")};
  if (GetParam().overStrictInstall) {
    BuildAndInstall(script);
    for (const QString& top : installed) StripOthersBits(top);
  }
  const mode_t adminsMask = ::umask(GetParam().adminsMask);
  const auto restore = qScopeGuard([&] { ::umask(adminsMask); });
  if (GetParam().overStrictInstall)
    script()->Process();
  else
    BuildAndInstall(script);
  script_.reset();
  EXPECT_EQ(::umask(GetParam().adminsMask), GetParam().adminsMask) << "the admin's umask is given back after the run";

  for (const QString& folder : {InstallDir(), InstallDir() + "/Help", menu, Path("system-registry")})
    EXPECT_EQ(ModeOf(folder), 0755u) << folder.toStdString();
  for (const QString& file : {InstallDir() + "/readme.txt", InstallDir() + "/Help/index.html",
                              Path("system-registry/HKEY_LOCAL_MACHINE.json")})
    EXPECT_EQ(ModeOf(file), 0644u) << file.toStdString();
  // Desktop entries are started only when marked executable.
  for (const QString& program : {InstallDir() + "/kwtool", menu + "/kwtool.desktop"})
    EXPECT_EQ(ModeOf(program), 0755u) << program.toStdString();

  const auto asOther = [](const QStringList& command) {
    const QString id = QString::number(kOtherUser);
    return kw::test::RunProgram("setpriv", QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups"} + command);
  };
  const auto started = asOther({InstallDir() + "/kwtool"});
  EXPECT_EQ(started.exitCode, 0) << started.err.toStdString();
  for (const QString& file : {InstallDir() + "/Help/index.html", menu + "/kwtool.desktop",
                              Path("system-registry/HKEY_LOCAL_MACHINE.json")}) {
    const auto read = asOther({"cat", file});
    EXPECT_EQ(read.exitCode, 0) << file.toStdString() << ": " << read.err.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Umasks, SystemModesTest,
                         ::testing::Values(TModesCase{077, false}, TModesCase{027, false}, TModesCase{022, true}),
                         [](const auto& info) {
                           const mode_t mask = info.param.adminsMask;
                           return "Umask0" + std::to_string(mask >> 3) + std::to_string(mask & 7) +
                                  (info.param.overStrictInstall ? "OverAnInstallUnderUmask077" : "");
                         });

// ---- the folders of a run as root

// Folders of root's own, folders of another user's and what he can put in their place.
TEST_F(SystemInstallTest, OnlyFoldersNoOtherUserCanChangeAreTheUsersOwn) {
  ASSERT_EQ(::geteuid(), 0u);
  const QString other = OtherUsersFolder("other");
  QDir().mkpath(other + "/rootsown");  // made by root in the other user's folder: he may rename it
  QDir().mkpath(Path("shared/inner"));
  ::chmod(QFile::encodeName(Path("shared")).constData(), 0777);  // writable by all, not sticky
  QDir().mkpath(Path("mine"));
  ASSERT_EQ(::symlink(QFile::encodeName(Path("mine")).constData(), QFile::encodeName(Path("link")).constData()), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(Path("mine")).constData(), QFile::encodeName(Path("hislink")).constData()), 0);
  ASSERT_EQ(::lchown(QFile::encodeName(Path("hislink")).constData(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(other).constData(), QFile::encodeName(Path("tohim")).constData()), 0);
  const struct {
    QString path;
    bool own;
  } cases[] = {{Path("mine"), true},           {Path("mine/not-yet/made"), true}, {other, false},
               {other + "/.config", false},    {other + "/rootsown", false},      {Path("shared/inner"), false},
               {Path("link"), true},           {Path("hislink"), false},          {Path("tohim/sub"), false},
               {"relative/folder", false}};
  for (const auto& c : cases) EXPECT_EQ(files::ControlledByThisUser(c.path), c.own) << c.path.toStdString();

  const QString account = QFile::decodeName(::getpwuid(0)->pw_dir);
  SetEnv("HOME", other);
  SetEnv("XDG_CONFIG_HOME", other + "/.config");
  SetEnv("XDG_DATA_HOME", Path("mine/data"));
  EXPECT_EQ(files::OwnHomeFolder(), account);
  EXPECT_EQ(files::OwnConfigHome(), account + "/.config");
  EXPECT_EQ(files::OwnDataHome(), Path("mine/data")) << "a folder of his own is taken from the environment";
  SetEnv("XDG_DATA_DIRS", other + "/share:" + Path("share"));
  EXPECT_EQ(GetStartMenuFolder(), Path("share/applications"));
}

// Root's setup with the HOME, XDG_CONFIG_HOME and user-dirs.dirs of a second user, who planted a
// link to a root-only file as his engine configuration and swaps a link to another in and out at
// the desktop shortcut's path: the alias and the shortcut go to root's own account, and nothing of
// the user's, nor any file his links lead to, changes.
TEST_F(SystemInstallTest, ARunAsRootWithAnotherUsersEnvironmentWritesOnlyIntoRootsOwnFolders) {
  ASSERT_EQ(::geteuid(), 0u);
  // Root's account home is a fresh one for this test: a mount namespace of this thread, whose
  // files the run writes. The thread goes back to the machine's namespace after, so the tests
  // that follow in this program see the mounts every other thread and program sees.
  const QString account = QFile::decodeName(::getpwuid(0)->pw_dir);
  const int machine = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(machine, 0);
  const auto closeMachine = qScopeGuard([&] { ::close(machine); });
  ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "needs root's right to mount";
  const auto back = qScopeGuard([&] { EXPECT_EQ(::setns(machine, CLONE_NEWNS), 0); });
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  ASSERT_EQ(::mount("tmpfs", QFile::encodeName(account).constData(), "tmpfs", 0, "mode=0700"), 0);
  const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(account).constData(), MNT_DETACH); });

  const QByteArray secret = "root's alone\n";
  for (const char* name : {"secret.cfg", "secret.sh"}) {
    kw::test::WriteFile(Path(name), secret);
    ::chmod(QFile::encodeName(Path(name)).constData(), 0600);
  }
  QDir().mkpath(Path("rootdesk"));
  const QString other = OtherUsersFolder("other");
  for (const char* folder : {"/.config/kwdbengine", "/Desktop", "/.local/share"}) QDir().mkpath(other + folder);
  kw::test::WriteFile(other + "/.config/user-dirs.dirs", ("XDG_DESKTOP_DIR=\"" + Path("rootdesk") + "\"\n").toUtf8());
  ASSERT_EQ(kw::test::RunProgram("chown", {"-R", QString("%1:%1").arg(kOtherUser), other}).exitCode, 0);
  const QByteArray planted = QFile::encodeName(other + "/.config/kwdbengine/engine.cfg");
  ASSERT_EQ(::symlink(QFile::encodeName(Path("secret.cfg")).constData(), planted.constData()), 0);
  ASSERT_EQ(::lchown(planted.constData(), kOtherUser, kOtherUser), 0);
  SetEnv("HOME", other);
  SetEnv("XDG_CONFIG_HOME", other + "/.config");
  SetEnv("XDG_DATA_HOME", other + "/.local/share");

  // Every name below his folder with what it is: a link's target, a file's owner, mode and content.
  const auto state = [&] {
    QStringList found;
    for (QDirIterator it(other, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
      const QFileInfo info(it.next());
      struct stat st {};
      ::lstat(QFile::encodeName(info.filePath()).constData(), &st);
      found << QString("%1 %2 %3 %4 %5")
                   .arg(info.filePath(), info.symLinkTarget())
                   .arg(st.st_uid)
                   .arg(st.st_mode, 0, 8)
                   .arg(info.isFile() && !info.isSymLink() ? QString::fromLatin1(QCryptographicHash::hash(
                                                                 kw::test::ReadFile(info.filePath()), QCryptographicHash::Sha256).toHex())
                                                           : QString());
    }
    found.sort();
    return found;
  };
  const QStringList before = state();

  MakeSource("readme.txt", "Read me\n");
  const auto script = [&] {
    TInstall* root = OneFileScript(NewScript());
    auto* alias = new TInstallAlias(script_.get());
    alias->AliasName = "Zazizo";
    alias->SetContainer(root);
    Link(root, root->FileContainers(0)->Files(0), FindStandardSpecifier<TpsDesktopMenu>());
    return root;
  };
  script()->Compress(coMirrorArchives | coBuild | coForceNetFilesLocal | coIncludeAll);
  QDir(Path("src")).removeRecursively();
  // The user swaps a link to a root-only file in and out where a shortcut would go.
  const QByteArray swapped = QFile::encodeName(other + "/Desktop/readme.desktop");
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    while (!stop) {
      ::symlink(QFile::encodeName(Path("secret.sh")).constData(), swapped.constData());
      ::unlink(swapped.constData());
    }
  });
  try {
    script()->Process();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  stop = true;
  swapper.join();
  script_.reset();

  for (const char* name : {"secret.cfg", "secret.sh"}) {
    EXPECT_EQ(kw::test::ReadFile(Path(name)), secret) << name;
    EXPECT_EQ(ModeOf(Path(name)), 0600u) << name;
  }
  EXPECT_EQ(state(), before);
  EXPECT_EQ(QDir(Path("rootdesk")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  EXPECT_TRUE(kw::test::ReadFile(account + "/.config/kwdbengine/engine.cfg").contains("[Alias ZAZIZO]"));
  EXPECT_TRUE(QFileInfo(account + "/Desktop/readme.desktop").isFile());
}

}  // namespace
}  // namespace kw::installer::test
