#pragma once
// Opens a database and reads the definitions of its tables on a thread of its own, so that the
// program's start does it while the main thread makes its windows. The tables opened later find
// the connection open (there is one per file) and its definitions read. A preload that fails in any
// way leaves nothing open: the tables' own open then meets the fault and reports it as ever.
//
// No other code of the engine may run while the preload works: call Join() first.

#include <QString>
#include <QStringList>
#include <memory>
#include <thread>

#include "platform/db/Database.h"

namespace kw::db {

class TDatabasePreload {
 public:
  // Starts on `databaseName` (an alias, or a folder, as data sets name it) and its `tableNames`.
  TDatabasePreload(const QString& databaseName, const QStringList& tableNames);
  // Joins, then lets go of the database: it stays open while a data set has it open.
  ~TDatabasePreload();
  TDatabasePreload(const TDatabasePreload&) = delete;
  TDatabasePreload& operator=(const TDatabasePreload&) = delete;

  // Waits for the preload to end; after it the engine may be used on this thread.
  void Join();
  // After Join(): the preloaded database, or null when the preload gave up.
  const std::shared_ptr<TDatabase>& Database() const { return db_; }

 private:
  std::shared_ptr<TDatabase> db_;  // written by the worker until it is joined
  std::thread worker_;
};

}  // namespace kw::db
