/*
 * Makes one scratch copy of the database on the first Get() and queries it in a separate sqlite3
 * process, so tests can check what really reached the file.
 */
#include "tests/controls/DataFolder.h"

#include <QFile>
#include <gtest/gtest.h>

#include "platform/db/EngineConfig.h"
#include "tests/support/TestSupport.h"

namespace kw::controls::test {

DataFolder& DataFolder::Get() {
  static DataFolder* folder = new DataFolder;  // lives to the end of the program, as its files
  return *folder;
}

DataFolder::DataFolder() {
  EXPECT_TRUE(kw::test::HaveProgram(QStringLiteral("sqlite3"))) << "the sqlite3 program is missing";
  EXPECT_TRUE(QFile::copy(QStringLiteral(KW_APPDIR "Data/kwoffice.db"), File()));
  // QFile::copy carries the source's permissions over, so a read-only original would otherwise
  // give a copy that refuses writes.
  QFile::setPermissions(File(), QFile::ReadOwner | QFile::WriteOwner);
  qputenv("KW_DBENGINE_CONFIG", dir_.filePath(QStringLiteral("engine.cfg")).toUtf8());
  db::TEngineConfig().SetAlias(QStringLiteral("Zazizo"), dir_.path());
}

QString DataFolder::Sql(const QString& sql) const {
  const auto result = kw::test::RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), File(), sql});
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  // Drops sqlite3's final newline, and with it blanks at either end.
  return QString::fromUtf8(result.out).trimmed();
}

}  // namespace kw::controls::test
