// The Data folder the build ships: it opens through the alias, holds no personal records, the
// settings record with its 150 lines and the four fixed mail folders.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/db/EngineConfig.h"
#include "platform/db/Table.h"
#include "tests/support/TestSupport.h"

namespace kw::db::test {
namespace {

// Each test looks at the shipped database in two ways: Sql asks the sqlite3 program, and Open goes
// through the alias and TTable, so the file and the table layer are checked against each other.
class ShippedData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::exists(DbFile())) << "the build did not make " << DbFile().toStdString();
    ASSERT_TRUE(kw::test::HaveProgram(QStringLiteral("sqlite3"))) << "the sqlite3 program is missing";
    savedConfig_ = qgetenv("KW_DBENGINE_CONFIG");
    // The alias is written to a configuration in a temporary folder, so the variable must be set
    // before TEngineConfig is used; otherwise the alias would land in the configuration the
    // environment names.
    qputenv("KW_DBENGINE_CONFIG", config_.filePath(QStringLiteral("engine.cfg")).toUtf8());
    TEngineConfig().SetAlias(QStringLiteral("Zazizo"), QStringLiteral(KW_APPDIR) + QStringLiteral("Data"));
  }
  void TearDown() override {
    // qgetenv returns an empty array for a variable that was not set, so an empty one is removed
    // rather than set to nothing.
    if (savedConfig_.isEmpty()) qunsetenv("KW_DBENGINE_CONFIG");
    else qputenv("KW_DBENGINE_CONFIG", savedConfig_);
  }

  // KW_APPDIR must end with a slash, because the folder name is appended directly.
  static QString DbFile() { return QStringLiteral(KW_APPDIR) + QStringLiteral("Data/kwoffice.db"); }
  static QString Sql(const QString& sql) {
    // Opened read-only, so a check cannot change the file that ships.
    const auto result = kw::test::RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), DbFile(), sql});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return QString::fromUtf8(result.out).trimmed();
  }
  static std::unique_ptr<TTable> Open(const QString& name) {
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(QStringLiteral("Zazizo"));
    table->SetTableName(name);
    table->Open();
    return table;
  }

  QTemporaryDir config_;
  QByteArray savedConfig_;
};

TEST_F(ShippedData, NineTablesWithoutPersonalRecords) {
  EXPECT_EQ(Sql(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name")),
            QStringLiteral("calappts\ncaltasks\ncbnotes\ncontacts\nemail\nmailaccts\nmailcats\nrefdocs\nwebmarks"));
  // Seven of the nine tables must be empty; refdocs and mailcats ship with rows, which the tests
  // below check.
  for (const char* name : {"contacts", "cbnotes", "calappts", "caltasks", "webmarks", "email", "mailaccts"}) {
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(name))), QStringLiteral("0")) << name;
    EXPECT_EQ(Open(QLatin1String(name))->RecordCount(), 0) << name;
  }
  EXPECT_EQ(Open(QStringLiteral("contacts"))->IndexNames(), QStringList({"category.idx", "compname.idx", "lastname.idx"}));
  EXPECT_EQ(Open(QStringLiteral("webmarks"))->IndexNames(), QStringList({"wmaddress", "wmcategory", "wmname"}));
  EXPECT_EQ(Open(QStringLiteral("mailaccts"))->FieldByName(QStringLiteral("PopPassword")).Size(), 130);
}

TEST_F(ShippedData, SettingsRecordHasItsLinesAndDefaults) {
  // Removing each CR LF pair shortens the text by two characters, so half the difference is the
  // number of line ends. The "|" is what sqlite3 prints between columns.
  EXPECT_EQ(Sql(QStringLiteral("SELECT RecordName, (length(Memo1) - length(replace(Memo1, char(13, 10), ''))) / 2 FROM refdocs")),
            QStringLiteral("SetupRecord|150"));
  auto refdocs = Open(QStringLiteral("refdocs"));
  refdocs->SetFilter(QStringLiteral("RecordName = 'SetupRecord'"));
  refdocs->SetFiltered(true);
  ASSERT_EQ(refdocs->RecordCount(), 1);
  QStringList lines = refdocs->FieldByName(QStringLiteral("Memo1")).AsString().split(QStringLiteral("\r\n"));
  // 150 line ends split the text into 151 pieces, the last one empty; it is taken off before the
  // lines are compared.
  ASSERT_EQ(lines.size(), 151);
  EXPECT_TRUE(lines.takeLast().isEmpty());
  // Line numbers count from zero. Lines not listed here must be empty, so a new default needs an
  // entry.
  const std::map<int, QString> set = {{4, "Times New Roman"}, {5, "12"}, {6, "0"}, {7, "0"}, {8, "0"},
                                      {9, "1"}, {15, "0"}, {25, "0"}, {29, "0"}};
  for (int i = 0; i < 150; ++i) {
    const auto it = set.find(i);
    EXPECT_EQ(lines[i], it == set.end() ? QString() : it->second) << "line " << i;
  }
}

TEST_F(ShippedData, FourFixedMailFolders) {
  EXPECT_EQ(Sql(QStringLiteral("SELECT CategoryName FROM mailcats ORDER BY rowid")), QStringLiteral("InBox\nOutBox\nSent\nTrash"));
  auto mailcats = Open(QStringLiteral("mailcats"));
  EXPECT_EQ(mailcats->RecordCount(), 4);
  // Locate makes the record it finds the current one, so the next line reads the stored spelling,
  // not the one searched for.
  EXPECT_TRUE(mailcats->Locate(QStringLiteral("CategoryName"), QStringLiteral("inbox"), loCaseInsensitive));
  EXPECT_EQ(mailcats->FieldByName(QStringLiteral("CategoryName")).AsString(), QStringLiteral("InBox"));
}

}  // namespace
}  // namespace kw::db::test
