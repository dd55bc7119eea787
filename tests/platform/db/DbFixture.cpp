/*
 * Gives each test a fresh database in a temporary directory, built from the schema script by the
 * sqlite3 program, and an alias that leads tables to it. SetUp must run first, as Sql needs the
 * file and OpenTable the alias too. Sql runs in a process of its own, so it sees only what the
 * tables have committed.
 */
#include "tests/platform/db/DbFixture.h"

#include "platform/db/EngineConfig.h"
#include "tests/support/TestSupport.h"

namespace kw::db::test {

void DbFixture::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  ASSERT_TRUE(kw::test::HaveProgram(QStringLiteral("sqlite3"))) << "the sqlite3 program is missing";
  const QByteArray schema = kw::test::ReadFile(kw::test::SourcePath(QStringLiteral("data/schema.sql")));
  const auto made = kw::test::RunProgram(QStringLiteral("sqlite3"), {DbFile()}, schema);
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  savedConfig_ = qgetenv("KW_DBENGINE_CONFIG");
  // Set before the alias is stored, so that the alias goes into this test's own configuration
  // file.
  qputenv("KW_DBENGINE_CONFIG", dir_.filePath(QStringLiteral("engine.cfg")).toUtf8());
  TEngineConfig().SetAlias(QStringLiteral("Zazizo"), dir_.path());
}

void DbFixture::TearDown() {
  // qgetenv gives an empty array for an unset variable, so one that was set but empty ends up
  // unset.
  if (savedConfig_.isEmpty()) qunsetenv("KW_DBENGINE_CONFIG");
  else qputenv("KW_DBENGINE_CONFIG", savedConfig_);
}

QString DbFixture::DbFile() const { return dir_.filePath(QStringLiteral("kwoffice.db")); }

QString DbFixture::Sql(const QString& sql) const {
  const auto result = kw::test::RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), DbFile(), sql});
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  return QString::fromUtf8(result.out).trimmed();
}

std::unique_ptr<TTable> DbFixture::OpenTable(const QString& name, const QString& indexName) {
  auto table = std::make_unique<TTable>();
  table->SetDatabaseName(QStringLiteral("zazizo"));  // aliases compare without case
  table->SetTableName(name);
  table->SetIndexName(indexName);
  table->Open();
  return table;
}

}  // namespace kw::db::test
