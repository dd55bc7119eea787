/*
 * Gives each install test a private home and the tools to fill it. SetUp points the environment at
 * one temporary folder through SetEnv, which remembers the caller's values in saved_ so that
 * TearDown can put them back. Tests then write sources and stamped programs below src/, and build
 * scripts whose components belong to script_, so NewScript comes before AddFile. RegValues and
 * ExecArguments read back what a run left, as plain values to compare.
 */
#include "tests/installer/InstallFixture.h"

#include "installer/VersionNote.h"
#include "installer/routines_Registry.h"
#include "platform/files/TempFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kw::installer::test {

void InstallFixture::SetEnv(const char* name, const QString& value) {
  // Only the first call for a name saves its value, so setting a variable twice still restores the
  // caller's. An empty optional means it was not set, which differs from set but empty.
  if (!saved_.count(name)) saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
  if (value.isNull())
    qunsetenv(name);
  else
    qputenv(name, value.toUtf8());
}

void InstallFixture::StartDisplay(QProcess& xserver) {
  // With -displayfd the server picks a free display itself and writes its number to descriptor 1,
  // its standard output.
  xserver.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
  ASSERT_TRUE(xserver.waitForStarted(30000)) << "Xvfb is needed (package xvfb)";
  QByteArray number;
  while (!number.contains('\n') && xserver.waitForReadyRead(30000)) number += xserver.readAllStandardOutput();
  // The number may come in pieces, so the loop above reads up to the newline; "7\n" becomes
  // DISPLAY ":7". A failed assertion leaves only this function, and the caller goes on.
  ASSERT_FALSE(number.trimmed().isEmpty()) << "Xvfb gave no display";
  SetEnv("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
}

void InstallFixture::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  QDir().mkpath(Path("home/Desktop"));
  SetEnv("HOME", Path("home"));
  SetEnv("XDG_CONFIG_HOME", Path("home/.config"));
  SetEnv("XDG_DATA_HOME", Path("home/.local/share"));
  SetEnv("XDG_DATA_DIRS", Path("share"));
  SetEnv("KW_REGISTRY_ROOT", Path("registry"));
  // Unset, so that the engine configuration falls back to its default place below the private
  // XDG_CONFIG_HOME.
  SetEnv("KW_DBENGINE_CONFIG", QString());
  SetEnv("KW_PROGRAM_FILES", Prefix());
  // Nothing of the caller's environment reaches a test: the machine's registry follows the private
  // one, temporary files go to the system's folder, no loader or library of another run is taken, no window opens on
  // the caller's display, texts are the installer's own.
  SetEnv("KW_SYSTEM_REGISTRY_ROOT", QString());
  SetEnv("TMPDIR", QStringLiteral("/tmp"));
  // The program's private temporary folder is made once, at its first use: here, in /tmp, never in
  // a test's folder that goes at its end.
  files::PrivateTempFolder();
  for (const char* name : {"KW_INSTALLER_LIBRARY", "KW_SETUP_LOADER", "KW_SETUP_REPORT", "KW_TEST_SOURCE", "KW_TEST_BUILD",
                           "KW_TEST_REBOOT", "KW_TEST_DISK_CAPACITY", "DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_MESSAGES"})
    SetEnv(name, QString());
  SetEnv("LANG", "C.UTF-8");
  // TearDown does not restore this flag, so one left set by a cancelled run would reach the next
  // test.
  NetDownloadAborted = false;
}

void InstallFixture::TearDown() {
  // The components go first, while the environment still names the private folders.
  script_.reset();
  for (const auto& [name, value] : saved_) value ? qputenv(name.c_str(), *value) : qunsetenv(name.c_str());
}

QObject* InstallFixture::NewScript() {
  // Frees the old components before the new owner is made; pointers into the previous script are
  // dangling from here on.
  script_.reset();
  script_ = std::make_unique<TDataModule>();
  return script_.get();
}

QString InstallFixture::MakeSource(const QString& relative, const QByteArray& data) {
  const QString path = Path("src/" + relative);
  QDir().mkpath(QFileInfo(path).path());
  kw::test::WriteFile(path, data);
  return path;
}

QString InstallFixture::MakeProgram(const QString& path, const QString& version, const QString& from) {
  QDir().mkpath(QFileInfo(path).path());
  // QFile::copy does not overwrite, so an earlier program at this path has to go first.
  QFile::remove(path);
  EXPECT_TRUE(QFile::copy(from, path));
  TVersionStamp stamp;
  const QStringList parts = version.split('.');
  // Missing parts count as 0: "2.1" gives 2, 1, 0, 0.
  for (int i = 0; i < 4; ++i) stamp.FileVersion[size_t(i)] = uint16_t(parts.value(i).toUInt());
  stamp.ProductVersion = stamp.FileVersion;
  const QString note = path + ".note";
  kw::test::WriteFile(note, EncodeVersionNote(stamp));
  const auto result = kw::test::RunProgram("objcopy", {"--add-section", ".note.kwversion=" + note, path});
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  QFile::remove(note);
  return path;
}

TInstallFile* InstallFixture::AddFile(TFileContainer* container, const QString& source, TOverwriteType mode) {
  auto* file = new TInstallFile(script_.get());
  // The name drops dots and hyphens: "big.txt" becomes "Filebigtxt". The folder plays no part, so
  // equal file names in two folders get equal component names.
  file->SetName("File" + QFileInfo(source).fileName().remove('.').remove('-'));
  file->OverwriteMode = mode;
  file->SetIncludeFromDir(QFileInfo(source).path());
  file->SetFileName(QFileInfo(source).fileName());
  file->SetContainer(container);
  return file;
}

TInstall* InstallFixture::LoadedRoot(QObject* owner, TCustomNetInstallLocation* location, TDistributeType type) {
  // Has to live until the return, as the location and type are set under it.
  TScriptLoading loading;
  auto* root = new TInstall(owner);
  root->SetNetLocation(location);
  root->SetDistributeType(type);
  return root;
}

TInstall* InstallFixture::OneFileScript(QObject* owner, TCustomNetInstallLocation* location, TDistributeType type) {
  // Without a location, `type` is ignored.
  TInstall* root = location ? LoadedRoot(owner, location, type) : new TInstall(owner);
  root->Information.ProductName = "Ve Ruvevu";
  root->SetDestDir("/Ve Ruvevu");
  root->SourceFolder = Path("build");
  auto* group = new TInstallGroup(owner);
  group->SetContainer(root);
  // A read-me the test wrote beforehand is kept, so a test can choose its content, even an empty
  // one.
  if (!QFile::exists(Path("src/readme.txt"))) MakeSource("readme.txt", "Read me\n");
  AddFile(group, Path("src/readme.txt"));
  return root;
}

std::map<QString, QString> InstallFixture::RegValues(const QString& key) const {
  std::map<QString, QString> values;
  TbrkwRegistry reg(kLocalMachineRoot);
  // A key that cannot be opened gives the same empty map as a key without values.
  if (!reg.OpenKeyReadOnly(key)) return values;
  for (const QString& name : reg.GetValueNames()) values[name] = reg.ReadString(name);
  return values;
}

QStringList ExecArguments(const QByteArray& entry) {
  // The value's own escapes first, then the quoting of the command line.
  const QString exec = QString::fromUtf8(entry).section("\nExec=", 1).section('\n', 0, 0).replace("\\\\", "\\");
  QStringList arguments;
  QString current;
  bool quoted = false, any = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec.at(i);
    // Four backslashes in the entry are two by now, and this step makes them one.
    if (quoted && c == '\\' && i + 1 < exec.size()) {
      current += exec.at(++i);
    } else if (c == '"') {
      // A quote does not end the argument; `any` records that it was there, so "" counts as an
      // empty argument.
      quoted = !quoted, any = true;
    } else if (c == ' ' && !quoted) {
      // Several spaces in a row add no empty arguments.
      if (any || !current.isEmpty()) arguments << current;
      current.clear(), any = false;
    } else {
      current += c;
    }
  }
  // The last argument has no space after it to end it.
  if (any || !current.isEmpty()) arguments << current;
  return arguments.replaceInStrings("%%", "%");
}

}  // namespace kw::installer::test
