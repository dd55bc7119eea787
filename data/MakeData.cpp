// Builds the shipped database: the schema, the shipped rows and the settings record, whose lines
// come one a line from a text file and are stored ended by CR LF. Written beside the target and
// renamed over it, so a failed build never leaves half a database.
//   kwmakedata <schema.sql> <rows.sql> <SetupRecord.txt> <output.db>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kSetupLines = 150;

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return file.readAll();
}

class Database {
 public:
  explicit Database(const QString& path) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      Fail("cannot create " + path.toStdString());
  }
  ~Database() { sqlite3_close(db_); }
  void Exec(const QByteArray& sql) {
    if (sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail("SQL failed");
  }
  void InsertSetupRecord(const QString& memo) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT INTO refdocs (RecordName, Memo1) VALUES ('SetupRecord', ?1)", -1, &stmt, nullptr) != SQLITE_OK)
      Fail("cannot prepare the settings record");
    const QByteArray utf8 = memo.toUtf8();
    sqlite3_bind_text(stmt, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    // Finalized before rc is checked, so the throwing path releases the statement too; an open one
    // would make sqlite3_close refuse to close.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) Fail("cannot insert the settings record");
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    // db_ is null only when SQLite could not allocate the handle; after other open errors it still
    // carries the message.
    throw std::runtime_error(what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
  }
  sqlite3* db_ = nullptr;
};

QString SetupMemo(const QString& path) {
  QString text = QString::fromUtf8(ReadAll(path));
  // Folded first so that no line keeps a CR, which would be stored as CR CR LF.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (lines.size() == kSetupLines + 1 && lines.back().isEmpty()) lines.removeLast();
  if (lines.size() != kSetupLines)
    throw std::runtime_error(path.toStdString() + " must hold " + std::to_string(kSetupLines) + " lines");
  QString memo;
  for (const QString& line : lines) memo += line + QLatin1String("\r\n");
  return memo;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kwmakedata schema.sql rows.sql SetupRecord.txt output.db\n");
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[4]);
  const QString temporary = output + QLatin1String(".new");
  try {
    QDir().mkpath(QFileInfo(output).absolutePath());
    // A file left by an interrupted run would be opened as it is, and the schema could meet tables
    // that already exist.
    QFile::remove(temporary);
    {
      // The inner block closes the database before the rename, and on an exception before the
      // catch removes the file.
      Database db(temporary);
      // One transaction spans both scripts and the settings record, so neither script may hold its
      // own BEGIN or COMMIT.
      db.Exec("BEGIN");
      db.Exec(ReadAll(QString::fromLocal8Bit(argv[1])));
      db.Exec(ReadAll(QString::fromLocal8Bit(argv[2])));
      db.InsertSetupRecord(SetupMemo(QString::fromLocal8Bit(argv[3])));
      db.Exec("COMMIT");
    }
    // std::rename replaces an existing target on POSIX systems, which QFile::rename refuses to do.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(output).constData()) != 0)
      throw std::runtime_error("cannot replace " + output.toStdString());
  } catch (const std::exception& error) {
    QFile::remove(temporary);
    std::fprintf(stderr, "kwmakedata: %s\n", error.what());
    return 1;
  }
  return 0;
}
