// The suite's installation end to end, with the real programs on a fresh home: `kwinstall -b` builds
// the self-extracting setup from the build's program folder; the setup program runs on its own X
// server, its wizard answered through the keyboard as a user would; the installation by root is
// every user's: the installed kwoffice, run by root and by a second real user side by side, shows
// its main window on the installed engine and each user's own copy of the shipped Data, which stays
// as installed; a reinstall keeps a newer engine and the user's database;
// the installed uninstaller removes what was installed, keeps the database the user changed and
// hands back the engine configuration it found.

#include "installer/cmp_TVersion.h"
#include "installer/routines_ExpandPaths.h"
#include "installer/routines_Registry.h"
#include "platform/db/EngineConfig.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <functional>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::installer::test {
namespace {

// Steps wait for what they expect, however long a loaded machine takes; the test's own time-out
// ends a step that never comes.
constexpr int kStepMs = -1;

class SuiteInstallTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    QDir().mkpath(Path("tmp"));
    SetEnv("TMPDIR", Path("tmp"));
    // Each home has its own registry; the machine's is the system's.
    SetEnv("KW_REGISTRY_ROOT", QString());
    SetEnv("KW_SYSTEM_REGISTRY_ROOT", Path("system-registry"));
    StartDisplay(xserver_);
  }
  void TearDown() override {
    xserver_.kill();
    xserver_.waitForFinished();
    InstallFixture::TearDown();
  }

  // The library folder of the build computer: the installer, the loader, the uninstaller and the
  // engine with its configuration (the stripped copies the distribution is built from), and
  // BUILD.INF naming the build folder.
  QString MakeLibrary() {
    const QString library = Path("library");
    QDir().mkpath(library);
    for (const char* file : {"kwinstall", "kwsetup", "kwuninstall", "libkwdbengine.so", "engine.cnf"})
      EXPECT_TRUE(QFile::copy(QString(KW_DIST) + "/library/" + file, library + "/" + file)) << file;
    kw::test::WriteFile(library + "/BUILD.INF", (Path("build") + "\n").toUtf8());
    return library;
  }

  // A program of ours on the X server (not offscreen), as the user of `home` when given, and as
  // the user `uid` (not root) when given: his installations go where a user's go.
  void StartOnDisplay(QProcess& process, const QString& program, const QString& home = {}, uid_t uid = 0) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (uid != 0) env.remove("KW_PROGRAM_FILES");
    env.insert("QT_QPA_PLATFORM", "xcb");
    // No session bus runs here: without an address the bus library would launch one by forking this
    // many-threaded program, and a sanitizer lock held at the fork can hang the child for good.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kw-test-bus");
    if (!home.isEmpty()) {
      QDir().mkpath(home + "/tmp");
      env.insert("HOME", home);
      env.insert("XDG_CONFIG_HOME", home + "/.config");
      env.insert("XDG_DATA_HOME", home + "/.local/share");
      env.insert("TMPDIR", home + "/tmp");
      env.remove("XDG_RUNTIME_DIR");
    }
    QStringList arguments;
    QString command = program;
    if (uid != 0) {
      ASSERT_EQ(kw::test::RunProgram("chown", {"-R", QString("%1:%1").arg(uid), home}).exitCode, 0);
      arguments = {"--reuid=" + QString::number(uid), "--regid=" + QString::number(uid), "--clear-groups", program};
      command = "setpriv";
    }
    process.setProcessEnvironment(env);
    // Nobody reads its output: a full pipe would stop the program.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(command, arguments);
    ASSERT_TRUE(process.waitForStarted(30000)) << program.toStdString();
  }

  // Waits until `process` holds `file` open; false when it ends first.
  static bool WaitUntilOpen(const QProcess& process, const QString& file) {
    const QString fds = "/proc/" + QString::number(process.processId()) + "/fd";
    while (process.state() == QProcess::Running) {
      for (QDirIterator fd(fds, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot); fd.hasNext();)
        if (QFileInfo(fd.next()).symLinkTarget() == file) return true;
      QThread::msleep(50);
    }
    return false;
  }

  // Every visible window titled exactly `title`, once there are `count` of them; fewer as soon as
  // one of the `programs` that should show them has ended.
  static QStringList WaitForWindows(const QString& title, int count, std::span<const QProcess> programs) {
    const auto allRunning = [&] {
      return std::ranges::all_of(programs, [](const QProcess& p) { return p.state() == QProcess::Running; });
    };
    QStringList windows;
    while (windows.size() < count && allRunning()) {
      const auto found = kw::test::RunProgram("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, {}, kStepMs);
      windows = QString::fromLatin1(found.out).split('\n', Qt::SkipEmptyParts);
      if (windows.size() < count) QThread::msleep(50);
    }
    return windows;
  }

  // The window titled exactly `title` once it shows; empty when none shows in time.
  static QString WaitForWindow(const QString& title) {
    const auto found = kw::test::RunProgram("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"},
                                            {}, kStepMs);
    return QString::fromLatin1(found.out).section('\n', 0, 0).trimmed();
  }

  // The keyboard presses the focused button of the window: the wizard's Next, the last Finish.
  static void PressFocusedButton(const QString& title) {
    const QString window = WaitForWindow(title);
    ASSERT_FALSE(window.isEmpty()) << "no window " << title.toStdString();
    EXPECT_EQ(kw::test::RunProgram("xdotool", {"windowfocus", "--sync", window}).exitCode, 0);
    EXPECT_EQ(kw::test::RunProgram("xdotool", {"key", "space"}).exitCode, 0);
  }

  // The setup's wizard answered page by page, as root or as the user `uid` of `home`; `onFirstPage`
  // runs while the wizard shows its first page.
  void RunSetup(const QString& home = {}, uid_t uid = 0, const std::function<void()>& onFirstPage = {}) {
    QProcess setup;
    StartOnDisplay(setup, Path("build/setup"), home, uid);
    if (onFirstPage) {
      ASSERT_FALSE(WaitForWindow("Select a language").isEmpty());
      onFirstPage();
    }
    for (const char* page : {"Select a language", "Welcome", "Software license agreement", "Choose Destination Location"})
      PressFocusedButton(page);
    PressFocusedButton("Setup complete");
    ASSERT_TRUE(setup.waitForFinished(kStepMs));
    EXPECT_EQ(setup.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(setup.exitCode(), 0);
  }

  static QString EngineValue(const QString& name) {
    return ReadRegString(kLocalMachineRoot, "\\Software\\Borland\\Database Engine", name, {});
  }

  QProcess xserver_;
};

TEST_F(SuiteInstallTest, BuildSetupStartReinstallAndUninstall) {
  const QString library = MakeLibrary();
  // An engine configuration from before: its alias must survive the installation and the removal.
  const QString earlierConfig = Path("home/.config/kwdbengine/engine.cfg");
  QDir().mkpath(QFileInfo(earlierConfig).path());
  kw::test::WriteFile(earlierConfig, "[Aliases]\nOTHER=/srv/other\n");

  // A build is a batch job: it runs without a screen.
  QProcess build;
  QProcessEnvironment noScreen = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) noScreen.remove(name);
  build.setProcessEnvironment(noScreen);
  build.setStandardOutputFile(QProcess::nullDevice());
  build.start(library + "/kwinstall", {"-b"});
  ASSERT_TRUE(build.waitForFinished(kStepMs));
  ASSERT_EQ(build.exitStatus(), QProcess::NormalExit) << build.readAllStandardError().toStdString();
  ASSERT_EQ(build.exitCode(), 0) << build.readAllStandardError().toStdString();
  ASSERT_TRUE(QFileInfo(Path("build/setup")).isExecutable());

  // Started a second time while the first setup shows its wizard: refused with a message, and the
  // first goes on to install.
  RunSetup({}, 0, [&] {
    QProcess second;
    StartOnDisplay(second, Path("build/setup"));
    ASSERT_FALSE(WaitForWindow("Error").isEmpty());
    EXPECT_EQ(second.state(), QProcess::Running);
    PressFocusedButton("Error");
    ASSERT_TRUE(second.waitForFinished(kStepMs));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_FALSE(WaitForWindow("Select a language").isEmpty());
  });
  const QString folder = Prefix() + "/Ve Ruvevu";
  const QString engineFolder = Prefix() + "/Borland/Common Files/BDE";
  const QString shipped = QString(KW_DIST) + "/AppDir/";
  QStringList files = QDir(shipped + "Help").entryList(QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  for (QString& page : files) page.prepend("Help/");
  files << "proxies.txt" << "mixfiles.txt" << "Dict/english.dct" << "kwoffice" << "kwoffice-main.so" << "kwoffice-net.so"
        << "kwoffice-print.so";
  for (const QString& file : files) {
    EXPECT_TRUE(QFileInfo(folder + "/" + file).isFile()) << file.toStdString();
    EXPECT_EQ(kw::test::ReadFile(folder + "/" + file), kw::test::ReadFile(shipped + file)) << file.toStdString();
  }
  EXPECT_TRUE(QFileInfo(folder + "/kwoffice").isExecutable());
  // The distribution carries the programs without their debug information, their version records kept.
  for (const QString& program : {folder + "/kwoffice-main.so", folder + "/uninstall/kwuninstall"})
    EXPECT_FALSE(kw::test::RunProgram("readelf", {"-S", "-W", program}).out.contains(".debug_info")) << program.toStdString();
  EXPECT_EQ(FileVersionOf(folder + "/kwoffice-main.so"), "1.5.0.0");
  EXPECT_EQ(FileVersionOf(engineFolder + "/libkwdbengine.so"), "1.5.0.0");
  EXPECT_EQ(kw::test::ReadFile(engineFolder + "/libkwdbengine.so"), kw::test::ReadFile(library + "/libkwdbengine.so"));
  // The shipped configuration is merged into the one found, then removed; the engine is registered.
  EXPECT_FALSE(QFileInfo::exists(engineFolder + "/engine.cnf"));
  EXPECT_EQ(EngineValue("DLLPATH"), engineFolder);
  EXPECT_EQ(EngineValue("CONFIGFILE01"), engineFolder + "/engine.cfg");
  kw::db::TEngineConfig config;
  EXPECT_EQ(config.FileName(), engineFolder + "/engine.cfg");
  EXPECT_EQ(config.AliasPath("Zazizo"), folder + "/Data");
  EXPECT_EQ(config.AliasPath("OTHER"), "/srv/other");
  // The menu entries lie where every user's desktop looks: one for the suite, beside it one for the
  // uninstaller; each valid, with the suite's icon from the icon theme and its category.
  ASSERT_EQ(::geteuid(), 0u) << "an installation for every user is made by root";
  EXPECT_EQ(GetProgramsFolder(), Path("share/applications"));
  QStringList entries;
  for (QDirIterator it(GetProgramsFolder(), {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    entries << it.next();
  const QString menuEntry = GetProgramsFolder() + "/Ve Ruvevu/Ve Ruvevu.desktop";
  const QString uninstallEntry = GetProgramsFolder() + "/Ve Ruvevu/Uninstall Ve Ruvevu.desktop";
  entries.sort();
  EXPECT_EQ(entries, QStringList({uninstallEntry, menuEntry}));
  EXPECT_EQ(kw::test::ReadFile(Path("share/icons/hicolor/scalable/apps/kwoffice.svg")), kw::test::ReadFile(QString(KW_APPDIR) + "kwoffice.svg"));
  for (const QString& link : {Path("home/Desktop/Ve Ruvevu.desktop"), menuEntry, uninstallEntry}) {
    const auto valid = kw::test::RunProgram("desktop-file-validate", {link});
    EXPECT_EQ(valid.exitCode, 0) << link.toStdString() << valid.out.toStdString();
    const QByteArray text = kw::test::ReadFile(link);
    EXPECT_TRUE(text.contains("\nIcon=kwoffice\n")) << link.toStdString();
    if (link == uninstallEntry) {
      EXPECT_TRUE(text.contains(("Exec=\"" + folder + "/uninstall/kwuninstall\" \"Ve Ruvevu\"\n").toUtf8())) << text.toStdString();
      EXPECT_TRUE(text.contains("\nCategories=Utility;\n") && text.contains("\nTerminal=true\n")) << text.toStdString();
    } else {
      EXPECT_TRUE(text.contains(("Exec=\"" + folder + "/kwoffice\"").toUtf8())) << text.toStdString();
      EXPECT_TRUE(text.contains("\nCategories=Office;\n")) << text.toStdString();
    }
  }

  // Root's installation is every user's: its Data is shipped read-only, the pattern of each user's own.
  const QString shippedData = folder + "/Data";
  const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
  EXPECT_EQ(QFile::permissions(shippedData) & writable, 0);
  EXPECT_EQ(QFile::permissions(shippedData + "/kwoffice.db") & writable, 0);
  const QFile::Permissions shippedMode = QFile::permissions(shippedData);
  const QByteArray shippedDatabase = kw::test::ReadFile(shippedData + "/kwoffice.db");

  // Root and a real second user (another uid, nobody) run the installed suite side by side: each on
  // the installed engine and his own copy of the data, made at his first start.
  ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0) << "the other user reaches the installation";
  struct TUser {
    QString home;
    uid_t uid;
    QString Own() const { return home + "/.local/share/Ve Ruvevu/"; }
  };
  const TUser users[] = {{Path("home"), 0}, {Path("other"), 65534}};
  QProcess suites[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(users[i].uid);
    StartOnDisplay(suites[i], folder + "/kwoffice", users[i].home, users[i].uid);
    EXPECT_TRUE(WaitUntilOpen(suites[i], users[i].Own() + "Data/kwoffice.db"));
    const QString maps = "/proc/" + QString::number(suites[i].processId()) + "/maps";
    EXPECT_TRUE(kw::test::ReadFile(maps).contains((engineFolder + "/libkwdbengine.so").toUtf8()));
  }
  EXPECT_EQ(WaitForWindows(" Ze Ruzava 1.5", 2, suites).size(), 2);
  for (QProcess& suite : suites) {
    suite.kill();
    suite.waitForFinished();
  }
  for (const TUser& user : users) {
    SCOPED_TRACE(user.uid);
    for (const char* folder : {"Data", "Backup", "Docs", "Mail", "SigFiles"}) {
      EXPECT_EQ(QFileInfo(user.Own() + folder).ownerId(), user.uid) << folder;
      EXPECT_EQ(QFile::permissions(user.Own() + folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) << folder;
    }
  }
  // Each makes a contact and a letter of his own, as himself.
  const auto asUser = [](const TUser& user, const QString& program, const QStringList& arguments) {
    if (user.uid == 0) return kw::test::RunProgram(program, arguments);
    const QString uid = QString::number(user.uid);
    return kw::test::RunProgram("setpriv", QStringList{"--reuid=" + uid, "--regid=" + uid, "--clear-groups", program} + arguments);
  };
  const auto contacts = [&](const TUser& user, const TUser& of) {
    return asUser(user, "sqlite3", {of.Own() + "Data/kwoffice.db", "SELECT LastName FROM contacts ORDER BY LastName;"});
  };
  kw::test::WriteFile(Path("letter.rtf"), "{\\rtf1 Dear Ann,\\par}");
  for (const TUser& user : users) {
    const QString name = user.uid == 0 ? "Root" : "Nobody";
    const auto added = asUser(user, "sqlite3", {user.Own() + "Data/kwoffice.db", "INSERT INTO contacts(LastName) VALUES('" + name + "');"});
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(asUser(user, "cp", {Path("letter.rtf"), user.Own() + "Docs/letter.rtf"}).exitCode, 0);
  }
  EXPECT_EQ(contacts(users[0], users[0]).out.trimmed(), "Root");
  EXPECT_EQ(contacts(users[1], users[1]).out.trimmed(), "Nobody");
  EXPECT_NE(contacts(users[1], users[0]).exitCode, 0) << "root's data is his alone";
  EXPECT_FALSE(QFileInfo::exists(folder + "/Docs"));
  // The shipped folder: unchanged and as open to every user as it was installed.
  EXPECT_EQ(kw::test::ReadFile(shippedData + "/kwoffice.db"), shippedDatabase);
  EXPECT_EQ(QFile::permissions(shippedData), shippedMode);
  // The next start of the second user opens his copy as he left it.
  {
    QProcess again;
    StartOnDisplay(again, folder + "/kwoffice", users[1].home, users[1].uid);
    EXPECT_TRUE(WaitUntilOpen(again, users[1].Own() + "Data/kwoffice.db"));
    again.kill();
    again.waitForFinished();
    EXPECT_EQ(contacts(users[1], users[1]).out.trimmed(), "Nobody");
  }

  // The second user installs the suite for himself beside root's: into his own folder, with an
  // engine and a configuration of his own (root's aliases merged in), root's left as they were.
  {
    const QByteArray rootsConfig = kw::test::ReadFile(engineFolder + "/engine.cfg");
    const QByteArray systemRegistry = kw::test::ReadFile(Path("system-registry/HKEY_LOCAL_MACHINE.json"));
    RunSetup(users[1].home, users[1].uid);
    const QString own = users[1].home + "/.local/opt/";
    for (const char* file : {"Ve Ruvevu/kwoffice", "Ve Ruvevu/kwoffice-main.so", "Borland/Common Files/BDE/libkwdbengine.so"}) {
      EXPECT_TRUE(QFileInfo(own + file).isFile()) << file;
      EXPECT_EQ(QFileInfo(own + file).ownerId(), users[1].uid) << file;
    }
    const QByteArray hisConfig = kw::test::ReadFile(own + "Borland/Common Files/BDE/engine.cfg");
    EXPECT_TRUE(hisConfig.contains("OTHER=/srv/other")) << hisConfig.toStdString();
    EXPECT_TRUE(hisConfig.contains(("=" + own + "Ve Ruvevu/Data").toUtf8())) << hisConfig.toStdString();
    EXPECT_EQ(kw::test::ReadFile(engineFolder + "/engine.cfg"), rootsConfig);
    EXPECT_EQ(kw::test::ReadFile(Path("system-registry/HKEY_LOCAL_MACHINE.json")), systemRegistry);
    // His installation runs on his engine.
    QProcess his;
    StartOnDisplay(his, own + "Ve Ruvevu/kwoffice", users[1].home, users[1].uid);
    EXPECT_EQ(WaitForWindows(" Ze Ruzava 1.5", 1, std::span<const QProcess>(&his, 1)).size(), 1);
    const QString maps = "/proc/" + QString::number(his.processId()) + "/maps";
    EXPECT_TRUE(kw::test::ReadFile(maps).contains((own + "Borland/Common Files/BDE/libkwdbengine.so").toUtf8()));
    his.kill();
    his.waitForFinished();
    // His uninstaller takes his installation whole and nothing of root's.
    const QString home = users[1].home;
    const auto removed = kw::test::RunProgram(
        "setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "env", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                    "XDG_DATA_HOME=" + home + "/.local/share", own + "Ve Ruvevu/uninstall/kwuninstall", "Ve Ruvevu"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_TRUE(removed.out.contains("Ve Ruvevu has been removed.\n")) << removed.out.toStdString();
    EXPECT_EQ(removed.err, "");
    EXPECT_FALSE(QFileInfo::exists(own + "Ve Ruvevu/kwoffice"));
    EXPECT_FALSE(QFileInfo::exists(home + "/.config/kwregistry/HKEY_LOCAL_MACHINE.json"));
    EXPECT_EQ(kw::test::ReadFile(Path("system-registry/HKEY_LOCAL_MACHINE.json")), systemRegistry);
    EXPECT_TRUE(QFileInfo(folder + "/kwoffice").isFile());
    EXPECT_EQ(kw::test::ReadFile(engineFolder + "/engine.cfg"), rootsConfig);
  }

  // The user's changes to the database outlive a reinstall and the uninstall.
  const QString database = folder + "/Data/kwoffice.db";
  const auto sql = [&](const QString& statement) { return kw::test::RunProgram("sqlite3", {database, statement}); };
  ASSERT_EQ(sql("CREATE TABLE mine(note TEXT); INSERT INTO mine VALUES('kept');").exitCode, 0);

  // A newer engine on the computer stays through a reinstall, counted once for this product.
  const auto stamped = kw::test::RunProgram(KW_VERSIONSTAMP, {engineFolder + "/libkwdbengine.so", "9.0.0.0"});
  ASSERT_EQ(stamped.exitCode, 0) << stamped.err.toStdString();
  const QByteArray newer = kw::test::ReadFile(engineFolder + "/libkwdbengine.so");
  RunSetup();
  EXPECT_EQ(kw::test::ReadFile(engineFolder + "/libkwdbengine.so"), newer);
  EXPECT_EQ(FileVersionOf(engineFolder + "/libkwdbengine.so"), "9.0.0.0");
  TbrkwRegistry shared(kLocalMachineRoot);
  ASSERT_TRUE(shared.OpenKeyReadOnly("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"));
  EXPECT_EQ(shared.ReadInteger(engineFolder + "/libkwdbengine.so"), 1);
  EXPECT_EQ(EngineValue("UseCount"), "1");
  EXPECT_EQ(kw::db::TEngineConfig().AliasPath("OTHER"), "/srv/other");
  EXPECT_EQ(sql("SELECT note FROM mine;").out.trimmed(), "kept");

  // The menu entry runs the uninstaller in a terminal: it asks first, and only a yes removes.
  const auto uninstallInTerminal = [&](const QByteArray& typed) {
    const QString command = "'" + folder + "/uninstall/kwuninstall' Ve Ruvevu";
    return kw::test::RunProgram("script", {"-qec", command, "/dev/null"}, typed);
  };
  const auto refused = uninstallInTerminal("n\n");
  EXPECT_EQ(refused.exitCode, 0) << refused.err.toStdString();
  EXPECT_TRUE(refused.out.contains("Remove Ve Ruvevu from this computer?")) << refused.out.toStdString();
  EXPECT_TRUE(refused.out.contains("Nothing was removed.")) << refused.out.toStdString();
  EXPECT_TRUE(QFile::exists(folder + "/kwoffice-main.so"));
  const auto removed = uninstallInTerminal("y\n\n");
  EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
  EXPECT_TRUE(removed.out.contains(database.toUtf8())) << removed.out.toStdString();
  EXPECT_TRUE(removed.out.contains("Press Enter to close.")) << removed.out.toStdString();
  EXPECT_EQ(sql("SELECT note FROM mine;").out.trimmed(), "kept");
  // Besides the user's database, only the empty folders the program made for its user's documents
  // and mail may remain.
  for (QDirIterator left(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); left.hasNext();)
    if (const QString file = left.next(); file != database) ADD_FAILURE() << "left behind: " << file.toStdString();
  // The newer engine put in place of the one installed is not the installation's: it stays, named,
  // and keeps the engine registered with its configuration.
  EXPECT_EQ(kw::test::ReadFile(engineFolder + "/libkwdbengine.so"), newer);
  EXPECT_TRUE(removed.out.contains(("  " + engineFolder + "/libkwdbengine.so\r\n").toUtf8())) << removed.out.toStdString();
  EXPECT_FALSE(QFile::exists(Path("home/Desktop/Ve Ruvevu.desktop")));
  EXPECT_FALSE(QFileInfo::exists(Path("share/applications/Ve Ruvevu")));
  EXPECT_FALSE(QFileInfo::exists(Path("share/icons")));
  EXPECT_EQ(EngineValue("DLLPATH"), engineFolder);
  kw::db::TEngineConfig after;
  EXPECT_EQ(after.FileName(), engineFolder + "/engine.cfg");
  EXPECT_EQ(after.AliasPath("OTHER"), "/srv/other");
  EXPECT_TRUE(after.AliasPath("Zazizo").isEmpty());
}

}  // namespace
}  // namespace kw::installer::test
