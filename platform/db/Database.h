#pragma once
// One SQLite connection per database file, shared by every data set opened on that file, and the
// table definitions read back from the file itself (fields with type, size and required flag; named
// indexes). Opening never creates anything: a missing folder or file, or a file that is no database,
// raises EDBEngineError. The connection folds non-ASCII letters in UPPER and LIKE.
// One thread at a time: a connection may be opened on one thread and used on another after that
// thread is joined (DatabasePreload.h); the list of open connections itself is safe from any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <set>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kw::db {

enum class TFieldType { ftString, ftInteger, ftAutoInc, ftFloat, ftBoolean, ftDate, ftTime, ftDateTime, ftMemo, ftFmtMemo, ftBlob };

inline bool IsText(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftMemo || type == TFieldType::ftFmtMemo;
}

// -1, 0 or 1 as `a` sorts before, with or after `b`.
template <typename T>
int Order(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

struct TFieldDef {
  QString name;
  TFieldType type = TFieldType::ftString;
  int size = 0;  // characters of a text field; 0 = no limit
  bool required = false;
};

struct TIndexDef {
  QString name;  // as the program names it ("lastname.idx"); empty for the primary order
  std::vector<int> fields;
  std::vector<bool> descending;
  bool unique = false;
};

// A column of the file that holds the sort key of a text field (SortKey.h), not a field itself.
struct TSortKeyDef {
  int field = -1;
  QString column;
};

struct TTableDef {
  QString name;
  std::vector<TFieldDef> fields;
  std::vector<TIndexDef> indexes;  // named indexes; the primary order is the row id's
  std::vector<TSortKeyDef> sortKeys;
  int FieldIndex(const QString& fieldName) const;  // -1 when missing; names compared without case
};

// `name` as an SQL identifier, in double quotes.
QString Quoted(const QString& name);

// Maps a column's declared SQL type to our field type and size ("VARCHAR(15)" -> ftString, 15;
// "BLOB" -> ftBlob, bytes such as a picture's file).
TFieldDef FieldDefFromDeclType(const QString& name, const QString& declType, bool primaryKey);

// Converts between field values (QString, int, double, bool, QDate, QTime, QDateTime, QByteArray;
// null = invalid QVariant) and what the file stores (text, integer, real, blob; dates and times as
// ISO text).
QVariant ToStorage(TFieldType type, const QVariant& value);
QVariant FromStorage(TFieldType type, sqlite3_stmt* stmt, int column);

class TDatabase {
 public:
  // What a statement does on a file another connection has locked: wait for it (up to a few
  // seconds) or fail at once.
  enum class TBusy { Wait, Fail };

  // The open connection of `fileName`, opened on first use with `busy`. Throws EDBEngineError when
  // the file is missing or is not a database; never creates it.
  static std::shared_ptr<TDatabase> Open(const QString& fileName, TBusy busy = TBusy::Wait);

  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;
  ~TDatabase();

  const QString& FileName() const { return fileName_; }
  sqlite3* Handle() const { return db_; }
  // Whether the file could be opened for reading only (a read-only file or disk).
  bool ReadOnly() const;
  void SetBusy(TBusy busy);

  // The definition of `tableName` (compared without case); throws EDBEngineError when missing.
  const TTableDef& TableDef(const QString& tableName);
  // Forgets cached definitions (after the schema was changed through SQL).
  void SchemaChanged() { tableDefs_.clear(); }

  // The key column of text field `field` of `tableName`, made when the file lacks it and filled
  // where a writer other than ours left keys missing. Empty when the file cannot take the column
  // or its keys (a read-only file): the caller then orders the rows itself.
  QString SortKeyColumn(const QString& tableName, int field);

  // Throws EDBEngineError with the connection's last error, prefixed by `context`.
  [[noreturn]] void Fail(const QString& context) const;

 private:
  TDatabase(const QString& fileName, TBusy busy);
  TTableDef ReadTableDef(const QString& tableName);
  void AddSortKeyColumn(const TTableDef& def, int field);
  bool SortKeysFilled(const QString& table, const QString& field, const QString& column);

  QString fileName_;
  sqlite3* db_ = nullptr;
  std::map<QString, TTableDef> tableDefs_;  // by lower-case name
  std::set<QString> sortKeysRefused_;        // "table.field" whose key column the file refused
};

// A savepoint of `db` named `name`: its statements take effect together on Release, and are undone
// when it ends without (an exception passing).
class TSavepoint {
 public:
  TSavepoint(TDatabase& db, const char* name);
  TSavepoint(const TSavepoint&) = delete;
  TSavepoint& operator=(const TSavepoint&) = delete;
  ~TSavepoint();
  void Release();

 private:
  TDatabase& db_;
  QByteArray name_;
  bool released_ = false;
};

// A prepared statement, finalised on destruction. Parameters are bound by position (1-based).
class TStatement {
 public:
  TStatement(TDatabase& db, const QString& sql);
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  ~TStatement();

  void Bind(int index, const QVariant& storageValue);
  // Runs one step: true when a row is ready, false when done. Throws EDBEngineError on failure
  // (EKeyViolation when a unique index refused the row).
  bool Step();
  void Reset();
  int ColumnCount() const;
  int ParameterCount() const;
  QString ColumnName(int column) const;
  QString ColumnDeclType(int column) const;
  qint64 ColumnInt64(int column) const;
  bool ColumnIsNull(int column) const;
  QVariant ColumnValue(int column) const;  // raw storage value
  sqlite3_stmt* Handle() const { return stmt_; }
  // True when the statement reads rows (a SELECT or a pragma with results).
  bool ReturnsRows() const;

 private:
  TDatabase& db_;
  sqlite3_stmt* stmt_ = nullptr;
  QString sql_;
};

}  // namespace kw::db
