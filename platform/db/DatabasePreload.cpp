#include "platform/db/DatabasePreload.h"

#include <sqlite3.h>

#include <QThread>

#include "platform/db/EngineConfig.h"

namespace kw::db {
namespace {

std::shared_ptr<TDatabase> Preload(const QString& databaseName, const QStringList& tableNames) {
  // A library built without threads may not open a connection that another thread then uses.
  if (!sqlite3_threadsafe()) return nullptr;
  try {
    // A locked file fails at once: the tables' own open waits for it as it always did.
    const std::shared_ptr<TDatabase> db = TDatabase::Open(DatabaseFileOf(databaseName), TDatabase::TBusy::Fail);
    for (const QString& name : tableNames) db->TableDef(name);
    db->SetBusy(TDatabase::TBusy::Wait);
    return db;
  } catch (const std::exception&) {
    // Nothing is reported here: the same fault reaches the tables' own open, on the main thread.
    return nullptr;
  }
}

}  // namespace

TDatabasePreload::TDatabasePreload(const QString& databaseName, const QStringList& tableNames) {
  // Qt takes the first thread that makes one of its objects (here the worker's files) for the main
  // thread, where the application must be made: the calling thread claims it first.
  QThread::currentThread();
  worker_ = std::thread([this, databaseName, tableNames] { db_ = Preload(databaseName, tableNames); });
}

TDatabasePreload::~TDatabasePreload() { Join(); }

void TDatabasePreload::Join() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace kw::db
