// The database layer on a mail list of 20000 rows, side by side with plain SQLite reading the same
// rows (the floor: a connection and a statement stepped into memory, no cursor).

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "platform/db/EngineConfig.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

namespace {

constexpr int kRows = 20000;
const char* const kFolders[] = {"InBox", "Sent", "Trash", "OutBox"};

double Millis(const std::function<void()>& work, int times = 1) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < times; ++i) work();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6 / times;
}

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", error);
    std::exit(1);
  }
}

void Fill(const QString& file) {
  QFile schemaFile(QStringLiteral(KW_SOURCE_DIR "/data/schema.sql"));
  if (!schemaFile.open(QIODevice::ReadOnly)) std::exit(1);
  sqlite3* db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  Exec(db, schemaFile.readAll().constData());
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO email (RecordNum, MailCategory, SenderName, SenderAddress, MailDate, MailTime, Subject)"
                         " VALUES (?1, ?2, 'Sender', ?3, ?4, '10:00:00', ?5)", -1, &insert, nullptr);
  for (int i = 1; i <= kRows; ++i) {
    const QByteArray address = QStringLiteral("user%1@mail.test").arg(i % 997).toUtf8();
    const QByteArray date = QDate(2000, 1, 1).addDays(i % 3000).toString(Qt::ISODate).toUtf8();
    const QByteArray subject = QStringLiteral("Subject %1 news").arg(i).toUtf8();
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, kFolders[i % 4], -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, address.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, date.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, subject.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// The floor: a new connection reads one folder's rows in the list's order into memory and closes,
// as the table's open makes its connection and reads the rows.
void PlainSqliteFolder(const QString& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid, * FROM email WHERE MailCategory = 'InBox' ORDER BY MailDate DESC, MailTime DESC",
                     -1, &select, nullptr);
  std::vector<QString> subjects;
  while (sqlite3_step(select) == SQLITE_ROW)
    subjects.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 7))));
  sqlite3_finalize(select);
  sqlite3_close(db);
}

}  // namespace

int main() {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("kwoffice.db"));
  Fill(file);
  qputenv("KW_DBENGINE_CONFIG", dir.filePath(QStringLiteral("engine.cfg")).toUtf8());
  kw::db::TEngineConfig().SetAlias(QStringLiteral("Zazizo"), dir.path());

  kw::db::TTable email;
  email.SetDatabaseName(QStringLiteral("Zazizo"));
  email.SetTableName(QStringLiteral("email"));
  email.SetIndexName(QStringLiteral("mltime.idx"));
  email.SetFilter(QStringLiteral("MailCategory = 'InBox'"));
  email.SetFiltered(true);
  // The open and the floor on the same footing: the first time, then the average of 20 more (each a
  // new connection: the table's closes with it).
  const double plainFirst = Millis([&] { PlainSqliteFolder(file); });
  const double plainWarm = Millis([&] { PlainSqliteFolder(file); }, 20);
  const double open = Millis([&] { email.Open(); });
  const double openWarm = Millis([&] {
    email.Close();
    email.Open();
  }, 20);
  int folder = 0;
  const double switchFolder = Millis([&] {
    email.SetFilter(QStringLiteral("MailCategory = '%1'").arg(QLatin1String(kFolders[++folder % 4])));
  }, 20);
  email.SetFilter(QStringLiteral("MailCategory = 'InBox'"));
  const double move = Millis([&] {  // to Trash: the row leaves the folder shown
    email.Edit();
    email.FieldByName(QStringLiteral("MailCategory")).SetAsString(QStringLiteral("Trash"));
    email.Post();
  }, 200);
  const double refresh = Millis([&] { email.Refresh(); }, 20);
  const double sort = Millis([&] { email.SetIndexFieldNames(QStringLiteral("Subject")); });

  kw::db::TQuery search;
  search.SetDatabaseName(QStringLiteral("Zazizo"));
  search.SetSQL({QStringLiteral("SELECT * FROM email WHERE UPPER(Subject) LIKE :s OR UPPER(SenderAddress) LIKE :s")});
  const double query = Millis([&] {
    search.Close();
    search.Params(0).SetAsString(QStringLiteral("%999 NEWS%"));
    search.Params(1).SetAsString(QStringLiteral("%999 NEWS%"));
    search.Open();
  }, 10);

  std::printf("rows in the table                          %d\n", kRows);
  std::printf("                                            first   average of 20\n");
  std::printf("plain SQLite: one folder into memory       %8.2f ms %8.2f ms\n", plainFirst, plainWarm);
  std::printf("open the mail list on one folder           %8.2f ms %8.2f ms  (ratio %.1f, %.1f)\n", open, openWarm,
              open / plainFirst, openWarm / plainWarm);
  std::printf("switch folder (filter change)              %8.2f ms\n", switchFolder);
  std::printf("move a row to Trash (edit, post)           %8.3f ms\n", move);
  std::printf("refresh keeping the position               %8.2f ms\n", refresh);
  std::printf("sort by another field                      %8.2f ms\n", sort);
  std::printf("search query, UPPER/LIKE over every letter %8.2f ms\n", query);
  return 0;
}
