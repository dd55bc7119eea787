// A mail list ordered by Subject on a read-only file, which cannot take the key columns the table
// keeps for text orders, so the table orders the rows in memory: opening and refreshing at growing
// row counts, beside the same list on a writable file, where SQLite orders through the key column.
// Each run checks that it read every row and that the order it produced is the letters' order.

#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "bench/BenchStats.h"
#include "bench/SchemaDatabase.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/SortKey.h"
#include "platform/db/Table.h"

namespace {

using kw::bench::Exec;
using kw::bench::Millis;

const char* const kWords[] = {"Ärger", "news", "Straße", "Offer", "Čapek", "meeting", "Émile", "invoice", "Łódź", "Re:"};

// `rows` mails in one folder with subjects of mixed case and accents.
void Fill(const QString& file, int rows) {
  sqlite3* db = kw::bench::NewSchemaDatabase(file);
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO email (RecordNum, MailCategory, MailDate, MailTime, Subject)"
                         " VALUES (?1, 'InBox', '2024-01-01', '10:00:00', ?2)", -1, &insert, nullptr);
  for (int i = 1; i <= rows; ++i) {
    const int word = (i * 7919) % 10;
    QString subject = QString::fromUtf8(kWords[word]) + QStringLiteral(" %1").arg((i * 104729) % rows);
    if (i % 3 == 0) subject = subject.toUpper();
    const QByteArray utf8 = subject.toUtf8();
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, utf8.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// Whether the view holds `rows` rows in the order of their subjects' letters.
bool InLetterOrder(kw::db::TTable& email, int rows) {
  if (email.RecordCount() != rows) return false;
  kw::db::TField& subject = email.FieldByName(QStringLiteral("Subject"));
  QString before;
  int seen = 0;
  for (email.First(); !email.Eof(); email.Next(), ++seen) {
    const QString text = subject.AsString();
    if (seen > 0 && kw::db::CompareForOrder(before, text) > 0) return false;
    before = text;
  }
  return seen == rows;
}

struct TTimes {
  double open = 0;
  kw::bench::TSeries refresh;
};

// Opens the list on the folder `dir` and refreshes it five times.
TTimes Measure(const QString& dir, int rows) {
  kw::db::TEngineConfig().SetAlias(QStringLiteral("Zazizo"), dir);
  kw::db::TTable email;
  email.SetDatabaseName(QStringLiteral("Zazizo"));
  email.SetTableName(QStringLiteral("email"));
  email.SetIndexFieldNames(QStringLiteral("Subject"));
  email.SetFilter(QStringLiteral("MailCategory = 'InBox'"));
  email.SetFiltered(true);
  TTimes times;
  times.open = Millis([&] { email.Open(); });
  for (int i = 0; i < 5; ++i) times.refresh.Add(Millis([&] { email.Refresh(); }));
  if (!InLetterOrder(email, rows)) {
    std::fprintf(stderr, "%d rows in %s: not every row in the letters' order\n", rows, qPrintable(dir));
    std::exit(1);
  }
  return times;
}

// Makes `dir`, with its database, read-only: a tmpfs remounted read-only where the benchmark may
// mount (root, whose writes no file mode stops), else by the modes of the file and its folder.
void MakeReadOnly(const QString& dir, int rows, bool& mounted) {
  mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                        QStringLiteral("size=512m"), QStringLiteral("tmpfs"), dir}) == 0;
  Fill(dir + QStringLiteral("/kwoffice.db"), rows);
  if (mounted) {
    mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), dir}) == 0;
  } else {
    QFile::setPermissions(dir + QStringLiteral("/kwoffice.db"), QFile::ReadOwner);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
  }
  if (!kw::db::TDatabase::Open(dir + QStringLiteral("/kwoffice.db"))->ReadOnly()) {
    std::fprintf(stderr, "%s could not be made read-only\n", qPrintable(dir));
    std::exit(1);
  }
}

}  // namespace

int main() {
  QTemporaryDir root;
  qputenv("KW_DBENGINE_CONFIG", root.filePath(QStringLiteral("engine.cfg")).toUtf8());
  std::printf("mail list ordered by Subject; open, then the median of five refreshes\n");
  std::printf("   rows   read-only open  refresh  (per row)   writable open  refresh\n");
  for (const int rows : {10000, 20000, 40000, 80000}) {
    const QString readOnly = root.filePath(QStringLiteral("ro%1").arg(rows));
    const QString writable = root.filePath(QStringLiteral("rw%1").arg(rows));
    QDir().mkpath(readOnly);
    QDir().mkpath(writable);
    Fill(writable + QStringLiteral("/kwoffice.db"), rows);
    bool mounted = false;
    MakeReadOnly(readOnly, rows, mounted);
    const TTimes ro = Measure(readOnly, rows);
    const TTimes rw = Measure(writable, rows);
    if (mounted) QProcess::execute(QStringLiteral("umount"), {readOnly});
    else QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::printf("%7d   %10.1f ms %6.1f ms (%5.2f us)   %10.1f ms %6.1f ms\n", rows, ro.open, ro.refresh.Median(),
                ro.refresh.Median() * 1000.0 / rows, rw.open, rw.refresh.Median());
  }
  return 0;
}
