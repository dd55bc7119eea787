// The database layer on a mail list of 20000 rows, side by side with plain SQLite reading the same
// rows (the floor: a connection and the very statements the table runs, stepped into memory, no
// cursor), and with plain SQLite reading the folder sorted through the list's index. The query
// plans of all are printed. Times: median and minimum of alternating rounds.

#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/SchemaDatabase.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

namespace {

using kw::bench::Exec;
using kw::bench::Millis;

// Fill() spreads these evenly over the four folders, so each gets 5000. Keep it a multiple of 4 if
// the folders are to stay equal.
constexpr int kRows = 20000;
const char* const kFolders[] = {"InBox", "Sent", "Trash", "OutBox"};

// Writes every row in a single transaction through one prepared statement, so SQLite commits once
// rather than 20000 times. The data depends only on `i`, which makes each run read the same list:
// row 4 goes to InBox (4 % 4 = 0), dated 2000-01-05. MailTime is the same throughout and dates
// repeat after 3000 rows, so many rows tie on both.
void Fill(const QString& file) {
  sqlite3* db = kw::bench::NewSchemaDatabase(file);
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO email (RecordNum, MailCategory, SenderName, SenderAddress, MailDate, MailTime, Subject)"
                         " VALUES (?1, ?2, 'Sender', ?3, ?4, '10:00:00', ?5)", -1, &insert, nullptr);
  for (int i = 1; i <= kRows; ++i) {
    const QByteArray address = QStringLiteral("user%1@mail.test").arg(i % 997).toUtf8();
    const QByteArray date = QDate(2000, 1, 1).addDays(i % 3000).toString(Qt::ISODate).toUtf8();
    const QByteArray subject = QStringLiteral("Subject %1 news").arg(i).toUtf8();
    sqlite3_bind_int(insert, 1, i);
    // The folder names are literals that outlive the statement, so SQLite may keep the pointer.
    // The other texts die at the end of each pass and must be copied, hence SQLITE_TRANSIENT.
    sqlite3_bind_text(insert, 2, kFolders[i % 4], -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, address.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, date.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, subject.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  // The statement has to go first: sqlite3_close refuses to close a connection that still has one.
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// Steps `sql` on a new connection into memory (every column read, text as QString) and closes.
void PlainSqlite(const QString& file, const QByteArray& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &select, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  // Holds the whole result until the function returns, so building and freeing it both count in
  // the caller's timing.
  std::vector<std::vector<QVariant>> rows;
  const int columns = sqlite3_column_count(select);
  while (sqlite3_step(select) == SQLITE_ROW) {
    std::vector<QVariant> row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) {
      // The type is asked before the text is fetched, since a text conversion can change what
      // SQLite reports. NULL becomes an invalid QVariant, and a floating-point value is read as
      // text.
      if (sqlite3_column_type(select, i) == SQLITE_INTEGER) row.emplace_back(sqlite3_column_int64(select, i));
      else if (sqlite3_column_type(select, i) == SQLITE_NULL) row.emplace_back();
      else row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, i))));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
}

// Column 3 of EXPLAIN QUERY PLAN is the readable detail. A line about a temporary B-tree for ORDER
// BY means that SQLite sorts the rows itself instead of reading them in index order.
void PrintPlan(const QString& file, const QByteArray& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  sqlite3_stmt* explain = nullptr;
  sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).constData(), -1, &explain, nullptr);
  std::printf("    %s\n", sql.constData());
  while (sqlite3_step(explain) == SQLITE_ROW)
    std::printf("      plan: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(explain, 3)));
  sqlite3_finalize(explain);
  sqlite3_close(db);
}

// The statements that read rows on connection `db` while `work` runs, with their values.
std::vector<QByteArray> StatementsOf(sqlite3* db, const std::function<void()>& work) {
  std::vector<QByteArray> statements;
  // Captures nothing, as SQLite takes a plain function pointer; the vector arrives through
  // `context`. The expanded SQL has its bound values written in, so it can be run again later
  // without binding. It is SQLite's memory, copied into the list before being freed.
  const auto trace = [](unsigned, void* context, void* statement, void*) {
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql && QByteArray(sql).startsWith("SELECT") && sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(statement)))
      static_cast<std::vector<QByteArray>*>(context)->push_back(sql);
    sqlite3_free(sql);
    return 0;
  };
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, trace, &statements);
  work();
  // Tracing ends here because the callback holds a pointer to the local vector.
  sqlite3_trace_v2(db, 0, nullptr, nullptr);
  return statements;
}

}  // namespace

int main() {
  // Declared first and so destroyed last, after the table and the query that use files in this
  // folder.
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
  // The statements of an open, seen on the file's one connection kept open meanwhile.
  std::vector<QByteArray> statements;
  {
    const auto connection = kw::db::TDatabase::Open(file);
    // Only statements run on this very connection are traced, so the table must open while
    // `connection` is held. It is closed again before the block ends, leaving no connection open
    // for the timed rounds.
    statements = StatementsOf(connection->Handle(), [&] { email.Open(); });
    email.Close();
  }
  const QByteArray sorted = "SELECT rowid, * FROM email WHERE MailCategory = 'InBox' ORDER BY MailDate DESC, MailTime DESC";
  // Each time on a new connection (the table's closes with it), in alternating rounds.
  kw::bench::TSeries plain, plainSorted, open;
  // An odd count gives the median a true middle value: the 11th of 21 sorted times.
  for (int round = 0; round < 21; ++round) {
    const auto floor = [&] { plain.Add(Millis([&] { for (const QByteArray& sql : statements) PlainSqlite(file, sql); })); };
    const auto ours = [&] {
      open.Add(Millis([&] { email.Open(); }));
      // Outside the timed part, so the figure covers opening only.
      email.Close();
    };
    if (round % 2) floor(), ours();
    else ours(), floor();
    plainSorted.Add(Millis([&] { PlainSqlite(file, sorted); }));
  }
  email.Open();
  // Read before rows are moved to Trash below, so the report gives the size of the folder as it
  // was opened.
  const int folderRows = email.RecordCount();
  int folder = 0;
  // The increment comes first, so the 20 runs go Sent, Trash, OutBox, InBox and round again. Each
  // call therefore changes the filter, and each folder is shown five times.
  const double switchFolder = Millis([&] {
    email.SetFilter(QStringLiteral("MailCategory = '%1'").arg(QLatin1String(kFolders[++folder % 4])));
  }, 20);
  email.SetFilter(QStringLiteral("MailCategory = 'InBox'"));
  // Each pass edits the current row, and as that row leaves the view the next pass finds another.
  // The 200 moves take InBox from 5000 rows to 4800, which is what the refresh and sort below work
  // on.
  const double move = Millis([&] {  // to Trash: the row leaves the folder shown
    email.Edit();
    email.FieldByName(QStringLiteral("MailCategory")).SetAsString(QStringLiteral("Trash"));
    email.Post();
  }, 200);
  const double refresh = Millis([&] { email.Refresh(); }, 20);
  // Timed once, since a repeat would ask for the order already set.
  const double sort = Millis([&] { email.SetIndexFieldNames(QStringLiteral("Subject")); });

  kw::db::TQuery search;
  search.SetDatabaseName(QStringLiteral("Zazizo"));
  // The name :s occurs twice and each occurrence is filled separately below, as parameters 0 and
  // 1. UPPER() around the columns and the leading % of the pattern rule out an ordinary index
  // search, so the table is scanned.
  search.SetSQL({QStringLiteral("SELECT * FROM email WHERE UPPER(Subject) LIKE :s OR UPPER(SenderAddress) LIKE :s")});
  const double query = Millis([&] {
    search.Close();
    // Matches the subjects whose number ends in 999, from 999 to 19999: 20 rows. No address
    // matches, so the time is mostly that of the scan.
    search.Params(0).SetAsString(QStringLiteral("%999 NEWS%"));
    search.Params(1).SetAsString(QStringLiteral("%999 NEWS%"));
    search.Open();
  }, 10);

  std::printf("rows in the table %d; opening one folder of the mail list (%d rows), each time on a new connection,"
              " 21 alternating rounds\n", kRows, folderRows);
  std::printf("  plans: the statements the table runs\n");
  for (const QByteArray& sql : statements) PrintPlan(file, sql);
  std::printf("  plan: plain SQLite sorting through the index\n");
  PrintPlan(file, sorted);
  std::printf("                                              median      min\n");
  std::printf("open the mail list on one folder           %8.2f ms %8.2f ms\n", open.Median(), open.Min());
  // The ratio is the table's median over plain SQLite's; above 1 the table is slower.
  std::printf("plain SQLite, the table's statements       %8.2f ms %8.2f ms  (ratio %.2f)\n", plain.Median(), plain.Min(),
              open.Median() / plain.Median());
  std::printf("plain SQLite, sorted through the index     %8.2f ms %8.2f ms  (ratio %.2f)\n", plainSorted.Median(),
              plainSorted.Min(), open.Median() / plainSorted.Median());
  std::printf("switch folder (filter change)              %8.2f ms\n", switchFolder);
  std::printf("move a row to Trash (edit, post)           %8.3f ms\n", move);
  std::printf("refresh keeping the position               %8.2f ms\n", refresh);
  std::printf("sort by another field                      %8.2f ms\n", sort);
  std::printf("search query, UPPER/LIKE over every letter %8.2f ms\n", query);
  return 0;
}
