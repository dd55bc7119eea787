#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

using kw::registry::DataType;
using kw::registry::RootKey;
using kw::registry::TRegistry;

class RegistryTest : public testing::Test {
 protected:
  void SetUp() override { qputenv("KW_REGISTRY_ROOT", dir_.path().toUtf8()); }
  void TearDown() override { qunsetenv("KW_REGISTRY_ROOT"); }
  QTemporaryDir dir_;
};

TEST_F(RegistryTest, KeysAndTypedValuesPersistWithoutCase) {
  {
    TRegistry reg(RootKey::CurrentUser);
    EXPECT_FALSE(reg.OpenKey("\\Software\\Ze Ruzava 1.5\\PageSetupForm", false));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Ze Ruzava 1.5\\PageSetupForm", true));
    ASSERT_TRUE(reg.OpenKey("Values", true));  // relative to the open key
    reg.WriteString("Margin", "900");
    reg.WriteInteger("Count", -7);
    reg.WriteBinaryData("Blob", QByteArray("\0\1\2", 3));
    reg.WriteString("margin", "1000");  // same value, other case
  }
  TRegistry reg(RootKey::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\ze ruzava 1.5\\pagesetupform\\VALUES"));
  EXPECT_EQ(reg.ReadString("MARGIN"), "1000");
  EXPECT_EQ(reg.ReadInteger("count"), -7);
  EXPECT_EQ(reg.ReadBinaryData("blob"), QByteArray("\0\1\2", 3));
  EXPECT_EQ(reg.GetValueNames(), (QStringList{"Margin", "Count", "Blob"}));
  EXPECT_EQ(reg.GetDataType("Missing"), DataType::None);
  EXPECT_THROW(reg.ReadInteger("Missing"), std::runtime_error);
  EXPECT_THROW(reg.WriteString("x", "y"), std::runtime_error);  // read-only
  EXPECT_FALSE(TRegistry(RootKey::LocalMachine).KeyExists("\\Software"));  // roots are apart
}

// The roots hold the scrambler's key and the installer's passwords: no other user may read them.
TEST_F(RegistryTest, RootsAreTheUsersAlone) {
  const QString folder = dir_.filePath("kwregistry");
  qputenv("KW_REGISTRY_ROOT", folder.toUtf8());
  ASSERT_TRUE(QDir().mkdir(folder));
  ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0755), 0);
  const QString left = folder + "/HKEY_LOCAL_MACHINE.json";  // as an older version left it
  {
    QFile file(left);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"keys": {}, "values": []})");
  }
  ASSERT_EQ(chmod(QFile::encodeName(left).constData(), 0644), 0);
  TRegistry reg(RootKey::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Kw", true));
  reg.WriteString("Key", "secret");
  const auto mode = [](const QString& path) {
    struct stat st{};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(folder + "/HKEY_CURRENT_USER.json"), 0600u);
  EXPECT_EQ(mode(left), 0600u);
}

TEST_F(RegistryTest, DeleteKeyTakesSubkeys) {
  TRegistry reg(RootKey::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\Software\\A\\B", true));
  reg.WriteString("v", "1");
  reg.CloseKey();
  EXPECT_TRUE(reg.DeleteKey("\\software\\a"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\A\\B"));
  EXPECT_TRUE(reg.KeyExists("\\Software"));
  EXPECT_FALSE(reg.DeleteKey("\\Software\\A"));
}

TEST_F(RegistryTest, ClassesRootFallsBackToTheMimeDatabase) {
  TRegistry reg(RootKey::ClassesRoot);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\.txt"));
  EXPECT_EQ(reg.ReadString("Content Type"), "text/plain");
  EXPECT_FALSE(reg.KeyExists("\\.nosuchextension"));
  ASSERT_TRUE(reg.OpenKey("\\.txt", true));  // a stored value wins
  reg.WriteString("Content Type", "text/x-own");
  EXPECT_EQ(reg.ReadString("Content Type"), "text/x-own");
}

namespace {
int registryWarnings = 0;
void CountRegistryWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg && message.contains("damaged")) ++registryWarnings;
}
}  // namespace

// A damaged root file is kept beside under a new name, reported once, and never written over;
// whatever holds a name already (a link to nothing too) stays.
TEST_F(RegistryTest, DamagedRootIsKeptAsideAndReportedOnce) {
  {
    TRegistry reg(RootKey::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Ze Ruzava 1.5\\DataMod", true));
    reg.WriteString("EncryptKey", "secret");
  }
  const QString file = dir_.filePath("HKEY_CURRENT_USER.json");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const QByteArray damaged = f.readAll().left(40);
  f.resize(0);
  f.write(damaged);
  f.close();
  // An older kept copy stays too.
  QFile older(file + ".damaged");
  ASSERT_TRUE(older.open(QIODevice::WriteOnly));
  older.write("older");
  older.close();
  // So does a link to nothing under the next name.
  const QString nowhere = dir_.filePath("nowhere");
  ASSERT_TRUE(QFile::link(nowhere, file + ".damaged.2"));

  registryWarnings = 0;
  const auto previous = qInstallMessageHandler(CountRegistryWarnings);
  TRegistry reg(RootKey::CurrentUser);
  EXPECT_FALSE(reg.KeyExists("\\Software\\Ze Ruzava 1.5\\DataMod"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Other", true));
  reg.WriteString("v", "1");
  EXPECT_EQ(reg.ReadString("v"), "1");
  qInstallMessageHandler(previous);
  EXPECT_EQ(registryWarnings, 1);

  QFile kept(file + ".damaged.3");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), damaged);
  ASSERT_TRUE(older.open(QIODevice::ReadOnly));
  EXPECT_EQ(older.readAll(), "older");
  EXPECT_EQ(QFileInfo(file + ".damaged.2").symLinkTarget(), nowhere);
  EXPECT_FALSE(QFileInfo::exists(nowhere));
}

// The machine root is every user's: what root writes, another user (another home) reads, beneath
// that user's own machine root (a per-user installation).
TEST(MachineRegistryTest, RootsMachineRootIsReadByEveryUserBeneathTheirOwn) {
  ASSERT_EQ(::geteuid(), 0u) << "a machine root for every user is written by root";
  QTemporaryDir dir;
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther));
  qunsetenv("KW_REGISTRY_ROOT");
  qputenv("KW_SYSTEM_REGISTRY_ROOT", (dir.path() + "/system").toUtf8());
  qputenv("XDG_CONFIG_HOME", (dir.path() + "/first").toUtf8());
  const auto write = [](RootKey root, const QString& name, const QString& value) {
    TRegistry reg(root);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Borland\\Database Engine", true));
    reg.WriteString(name, value);
  };
  const auto read = [](RootKey root, const QString& name) {
    TRegistry reg(root);
    return reg.OpenKeyReadOnly("\\Software\\Borland\\Database Engine") ? reg.ReadString(name) : QString("(no key)");
  };
  write(RootKey::LocalMachine, "DLLPATH", "/opt/Borland");
  write(RootKey::LocalMachine, "RESOURCE", "0009");
  write(RootKey::CurrentUser, "DLLPATH", "first user's");

  qputenv("XDG_CONFIG_HOME", (dir.path() + "/second").toUtf8());
  EXPECT_EQ(read(RootKey::LocalMachine, "DLLPATH"), "/opt/Borland");
  EXPECT_EQ(read(RootKey::CurrentUser, "DLLPATH"), "(no key)");

  // Another account installs for itself: its own entries win for it alone.
  // His configuration folder is his own: one of another user's is never taken for it.
  QDir().mkpath(dir.path() + "/second");
  ASSERT_EQ(::chown(QFile::encodeName(dir.path() + "/second").constData(), 65534, 65534), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    write(RootKey::LocalMachine, "DLLPATH", "/home/second/Borland");
    int failed = 0;
    failed |= read(RootKey::LocalMachine, "DLLPATH") != "/home/second/Borland" ? 1 : 0;
    failed |= read(RootKey::LocalMachine, "RESOURCE") != "0009" ? 2 : 0;
    // His own layer alone holds what he wrote, and nothing of the system's.
    TRegistry own(RootKey::LocalMachine, kw::registry::Layer::Own);
    failed |= own.OpenKeyReadOnly("\\Software\\Borland\\Database Engine") && own.ReadString("DLLPATH") == "/home/second/Borland" &&
                      !own.ValueExists("RESOURCE")
                  ? 0
                  : 16;
    failed |= TRegistry(RootKey::LocalMachine).DeleteKey("\\Software\\Borland\\Database Engine") ? 0 : 4;
    failed |= read(RootKey::LocalMachine, "DLLPATH") != "/opt/Borland" ? 8 : 0;
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(RootKey::LocalMachine, "DLLPATH"), "/opt/Borland");
  qunsetenv("KW_SYSTEM_REGISTRY_ROOT");
  qunsetenv("XDG_CONFIG_HOME");
}

// A registry folder that cannot be written (a read-only disk) is named as the cause of a failed
// write, whether the key could not be made or the value could not be stored.
TEST_F(RegistryTest, AWriteIntoAFolderThatCannotBeWrittenSaysSo) {
  const QString folder = dir_.filePath("readonly");
  ASSERT_TRUE(QDir().mkdir(folder));
  ASSERT_EQ(kw::test::RunProgram("mount", {"-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs", folder}).exitCode, 0);
  const auto unmount = qScopeGuard([&] { kw::test::RunProgram("umount", {folder}); });
  qputenv("KW_REGISTRY_ROOT", folder.toUtf8());
  TRegistry existing(RootKey::CurrentUser);
  ASSERT_TRUE(existing.OpenKey("\\Software\\Kw", true));
  ASSERT_EQ(kw::test::RunProgram("mount", {"-o", "remount,ro", folder}).exitCode, 0);
  const std::string expected = "Failed to set data for 'F0': the folder \"" + folder.toStdString() + "\" cannot be written";
  TRegistry fresh(RootKey::CurrentUser);
  EXPECT_FALSE(fresh.OpenKey("\\Software\\Other", true));
  for (TRegistry* reg : {&fresh, &existing}) {
    try {
      reg->WriteString("F0", "x");
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), expected);
    }
  }
}
