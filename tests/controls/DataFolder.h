#pragma once
// A copy of the shipped Data folder for the whole test program, reached through the alias of a
// private engine configuration; sqlite3 reads the same file back as the oracle.

#include <QString>
#include <QTemporaryDir>

namespace kw::controls::test {

class DataFolder {
 public:
  static DataFolder& Get();
  QString File() const { return dir_.filePath(QStringLiteral("kwoffice.db")); }
  // Runs `sql` in the sqlite3 program; rows one a line, fields split by "|".
  QString Sql(const QString& sql) const;

 private:
  DataFolder();
  QTemporaryDir dir_;
};

}  // namespace kw::controls::test
