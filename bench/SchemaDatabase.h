#pragma once
// A database file made by plain SQLite from the shipped schema, for a benchmark to fill, and the
// timing of one piece of work.

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace kw::bench {

// Runs `sql` on `db`; a failure ends the benchmark with SQLite's message.
inline void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", error);
    std::exit(1);
  }
}

// `file` made with the nine tables of data/schema.sql, open; the caller closes it.
inline sqlite3* NewSchemaDatabase(const QString& file) {
  QFile schema(QStringLiteral(KW_SOURCE_DIR "/data/schema.sql"));
  if (!schema.open(QIODevice::ReadOnly)) std::exit(1);
  sqlite3* db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  Exec(db, schema.readAll().constData());
  return db;
}

// Milliseconds of one run of `work`, the mean of `times` runs.
inline double Millis(const std::function<void()>& work, int times = 1) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < times; ++i) work();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6 / times;
}

}  // namespace kw::bench
