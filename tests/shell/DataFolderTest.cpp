// An installation for every user ships its Data read-only, or it is another user's: each user,
// root too, starts on his own copy of it under his data home, which the database alias then names;
// the shipped folder is never changed or made private. An installation of the user's own keeps its
// data beside the program.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/db/EngineConfig.h"
#include "shell/DataFolder.h"
#include "tests/shell/SuiteFixture.h"
#include "words/kwRich.h"

namespace {

mode_t Mode(const QString& path) {
  struct stat st{};
  return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

enum class Shipped { Own, ReadOnly, OtherUsers };

struct FolderCase {
  const char* name;
  Shipped shipped;
};

class DataFolderTest : public SuiteTest, public testing::WithParamInterface<FolderCase> {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    // No configuration named for this run: the machine's names the shipped Data, and the user's own
    // aliases are looked up first.
    qunsetenv("KW_DBENGINE_CONFIG");
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/home/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (dir_.path() + "/home/.local/share").toUtf8());
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/home/.config/kwdbengine"));
    kw::test::WriteFile(dir_.path() + "/home/.config/kwdbengine/engine.cfg", ("[Aliases]\nZazizo=" + app_ + "Data\n").toUtf8());
    kw::test::WriteFile(app_ + "proxies.txt", {});
    switch (GetParam().shipped) {
      case Shipped::Own:
        break;
      case Shipped::ReadOnly:  // as root's installation leaves it
        ASSERT_EQ(chmod(QFile::encodeName(app_ + "Data/kwoffice.db").constData(), 0444), 0);
        ASSERT_EQ(chmod(QFile::encodeName(app_ + "Data").constData(), 0555), 0);
        break;
      case Shipped::OtherUsers:
        ASSERT_EQ(geteuid(), 0u) << "the folder of another user is made by root";
        for (const QString& path : {app_ + "Data", app_ + "Data/kwoffice.db"})
          ASSERT_EQ(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        ASSERT_EQ(chmod(QFile::encodeName(app_ + "Data/kwoffice.db").constData(), 0644), 0);
        break;
    }
    shippedDatabase_ = kw::test::ReadFile(app_ + "Data/kwoffice.db");
    shippedMode_ = Mode(app_ + "Data");
  }
  void TearDown() override {
    SuiteTest::TearDown();
    UserDataDir().clear();
    for (const auto& [name, value] : saved_) value ? qputenv(name, *value) : qunsetenv(name);
  }

  QString Own() const { return GetParam().shipped == Shipped::Own ? app_ : dir_.path() + "/home/.local/share/app/"; }

  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
  QByteArray shippedDatabase_;
  mode_t shippedMode_ = 0;
};

TEST_P(DataFolderTest, EachUserWorksOnHisOwnDataAndTheShippedFolderStaysAsItIs) {
  Start();
  ASSERT_TRUE(script_->Unexpected().isEmpty()) << script_->Log().join("; ").toStdString();
  EXPECT_EQ(DataDir(), Own());
  EXPECT_EQ(kw::db::DatabaseFileOf("Zazizo"), Own() + "Data/kwoffice.db");
  for (const char* folder : {"Data", "Backup", "Docs", "Fax-Recv", "Fax-Sent", "Mail", "SigFiles"})
    EXPECT_EQ(Mode(Own() + folder), 0700u) << folder;
  EXPECT_EQ(Mode(Own() + "Data/kwoffice.db"), 0600u);
  // A letter in the backups and the window's state in the database land in the user's folder.
  MnForm->Words->RichEdit->setFocus();
  QTest::keyClicks(MnForm->Words->RichEdit, "Dear Ann");
  DataMod->TimerBackupTimer();
  EXPECT_TRUE(QFileInfo::exists(Own() + "Backup/BK000001"));
  MnForm->Words->RichEdit->Clear();
  MnForm->Words->RichEdit->SetModified(false);
  ASSERT_TRUE(MnForm->close()) << script_->Log().join("; ").toStdString();
  Stop();
  EXPECT_TRUE(QFileInfo::exists(Own() + "proxies.txt"));
  if (GetParam().shipped == Shipped::Own) return;

  // The shipped folder: unchanged, as open to every user as it was, with no folder of the user's.
  EXPECT_EQ(kw::test::ReadFile(app_ + "Data/kwoffice.db"), shippedDatabase_);
  EXPECT_EQ(Mode(app_ + "Data"), shippedMode_);
  for (const char* folder : {"Backup", "Docs", "Mail"}) EXPECT_FALSE(QFileInfo::exists(app_ + folder)) << folder;
  EXPECT_NE(kw::test::ReadFile(Own() + "Data/kwoffice.db"), shippedDatabase_);

  // The next start opens the copy as it was left, not a new one.
  kw::test::WriteFile(Own() + "Docs/letter.rtf", "{\\rtf1 Dear Ann}");
  const auto sql = [&](const QString& statement) {
    return kw::test::RunProgram("sqlite3", {Own() + "Data/kwoffice.db", statement}).out.trimmed();
  };
  sql("CREATE TABLE mine(note TEXT); INSERT INTO mine VALUES('kept');");
  StartUndrawn();
  EXPECT_EQ(kw::db::DatabaseFileOf("Zazizo"), Own() + "Data/kwoffice.db");
  Stop();
  EXPECT_TRUE(QFileInfo::exists(Own() + "Docs/letter.rtf"));
  EXPECT_EQ(sql("SELECT note FROM mine;"), "kept");
}

INSTANTIATE_TEST_SUITE_P(, DataFolderTest,
                         testing::Values(FolderCase{"TheUsersOwnInstallation", Shipped::Own},
                                         FolderCase{"ReadOnlyForEveryUser", Shipped::ReadOnly},
                                         FolderCase{"AnotherUsers", Shipped::OtherUsers}),
                         [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
