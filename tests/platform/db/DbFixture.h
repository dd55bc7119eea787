#pragma once
// A private Data folder built by the sqlite3 program from the shipped schema, reached through an
// alias of a private engine configuration; sqlite3 reads the same file back as the oracle.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "platform/db/Query.h"
#include "platform/db/Table.h"

namespace kw::db::test {

class DbFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QString DbFile() const;
  // Runs `sql` in the sqlite3 program on the database file; rows one a line, fields split by "|".
  QString Sql(const QString& sql) const;
  std::unique_ptr<TTable> OpenTable(const QString& name, const QString& indexName = {});

  QTemporaryDir dir_;
  QByteArray savedConfig_;
};

}  // namespace kw::db::test
