/*
 * Wraps SQLite for the data sets: it shares one connection per file, converts values between field
 * types and stored form, and reads table definitions from the schema. TDatabase::Open returns the
 * live connection or makes one, whose constructor registers the SQL functions before the first
 * statement runs. Statements go through TStatement, whose SQLite failures end in TDatabase::Fail
 * and come out as exceptions. Definitions are cached by lower-case table name, and SortKeyColumn
 * extends the cached entry when it adds a key column to the file.
 */
#include "platform/db/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringView>
#include <QTime>

#include "platform/db/DbError.h"
#include "platform/db/SortKey.h"

namespace kw::db {
namespace {

QString Lower(const QString& s) { return s.toLower(); }

QString Utf8Text(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  // The text is fetched in the line before its size, because asking for it may convert the value
  // and so change the byte count.
  return QString::fromUtf8(text, sqlite3_value_bytes(value));
}

void ResultText(sqlite3_context* context, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // SQLITE_TRANSIENT makes SQLite take its own copy, as utf8 is gone when this function returns.
  sqlite3_result_text(context, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// UPPER that knows every letter, not only ASCII.
void UpperFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  ResultText(context, Utf8Text(argv[0]).toUpper());
}

// LIKE matching with % and _, letters compared by their case-folded form.
bool LikeMatch(const std::vector<char32_t>& pattern, const std::vector<char32_t>& text, char32_t escape) {
  // Runs without recursion by remembering only the last %: starP is the pattern position after it,
  // starT the text position where its remainder was last tried. For "a%bc" against "abxbc", "b"
  // matches at 1 but "c" fails on "x", so the remainder is tried again from 2 and then from 3,
  // where "bc" fits.
  size_t p = 0, t = 0, starP = SIZE_MAX, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      char32_t c = pattern[p];
      if (c == U'%') {
        starP = ++p;
        starT = t;
        continue;
      }
      bool literal = false;
      // An escaped character loses its special meaning: with escape "!", the pattern "50!%"
      // matches "50%" but not "501". An escape at the very end of the pattern counts as an
      // ordinary letter.
      if (escape && c == escape && p + 1 < pattern.size()) {
        c = pattern[++p];
        literal = true;
      }
      if ((!literal && c == U'_') || c == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    // Also reached when the pattern is used up but text remains. Without an earlier % to stretch
    // there is nothing left to try.
    if (starP == SIZE_MAX) return false;
    p = starP;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == U'%') ++p;
  return p == pattern.size();
}

std::vector<char32_t> Folded(const QString& s) {
  // UCS-4 makes a letter outside the basic plane one element, so that _ matches it as a single
  // letter.
  const QList<uint> ucs4 = s.toCaseFolded().toUcs4();
  return {ucs4.begin(), ucs4.end()};
}

void LikeFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  // SQLite calls like(pattern, text) for "text LIKE pattern", so argv[0] is the pattern. NULL on
  // either side gives NULL.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(context);
  char32_t escape = 0;
  if (argc == 3) {
    // The escape is folded like the pattern, or an upper-case escape letter would not be found in
    // it.
    const std::vector<char32_t> esc = Folded(Utf8Text(argv[2]));
    if (esc.size() != 1) return sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
    escape = esc[0];
  }
  sqlite3_result_int(context, LikeMatch(Folded(Utf8Text(argv[0])), Folded(Utf8Text(argv[1])), escape) ? 1 : 0);
}

// The sort key of a text (SortKey.h), for filling the key columns; never named in the file. An
// empty text has none, as an empty field reads as none.
void SortKeyFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  const QString text = sqlite3_value_type(argv[0]) == SQLITE_NULL ? QString() : Utf8Text(argv[0]);
  if (text.isEmpty()) return sqlite3_result_null(context);
  ResultText(context, FoldedForOrder(text));
}

// The open connections by file, under their lock: a worker thread may open one while the main
// thread makes its windows.
struct TOpenDatabases {
  std::mutex lock;
  // Weak pointers, so the map keeps no connection open: the last user's release closes it.
  std::map<QString, std::weak_ptr<TDatabase>> byFile;
};

TOpenDatabases& OpenDatabases() {
  static TOpenDatabases databases;
  return databases;
}

constexpr int kBusyTimeoutMs = 5000;

const char* const kDateFormat = "yyyy-MM-dd";
const char* const kTimeFormat = "HH:mm:ss";
const char* const kTimeMsFormat = "HH:mm:ss.zzz";  // when the time has milliseconds

QString StoredTimeText(const QTime& time) {
  // 09:05:07 is stored as "09:05:07" and a quarter of a second later as "09:05:07.250", the two
  // lengths ParseStoredTime accepts.
  return time.toString(time.msec() ? QLatin1String(kTimeMsFormat) : QLatin1String(kTimeFormat));
}

// Stored dates and times are read for every row, so they are parsed by hand: "yyyy-MM-dd",
// "HH:mm:ss" and "HH:mm:ss.zzz"; anything else is invalid.
int Digits(const char* p, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    // A sign or blank fails here as well, so -1 can't be confused with a parsed value and callers
    // need only test for < 0.
    if (p[i] < '0' || p[i] > '9') return -1;
    value = value * 10 + (p[i] - '0');
  }
  return value;
}

QDate ParseStoredDate(const char* p, int size) {
  // The size is tested first, which keeps the fixed positions read here and below inside the text.
  // A well-formed but impossible date such as "2023-02-30" passes on and becomes an invalid QDate.
  if (size != 10 || p[4] != '-' || p[7] != '-') return {};
  const int year = Digits(p, 4), month = Digits(p + 5, 2), day = Digits(p + 8, 2);
  if (year < 0 || month < 0 || day < 0) return {};
  return QDate(year, month, day);
}

QTime ParseStoredTime(const char* p, int size) {
  if ((size != 8 && size != 12) || p[2] != ':' || p[5] != ':' || (size == 12 && p[8] != '.')) return {};
  const int hour = Digits(p, 2), minute = Digits(p + 3, 2), second = Digits(p + 6, 2);
  const int msec = size == 12 ? Digits(p + 9, 3) : 0;
  if (hour < 0 || minute < 0 || second < 0 || msec < 0) return {};
  return QTime(hour, minute, second, msec);
}

}  // namespace

QString Quoted(const QString& name) {
  QString quoted = name;
  // A quote inside a name is doubled, as SQL asks: a"b becomes "a""b".
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

int TTableDef::FieldIndex(const QString& fieldName) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name.compare(fieldName, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

namespace {

// The length of "CHAR(n)", "VARCHAR(n)" or "CHARACTER(n)" (blanks allowed around the parentheses'
// content), read by hand: a regular expression costs the start its compilation.
std::optional<int> CharacterLength(QStringView type) {
  // Expects upper case. "VARCHAR ( 40 )" loses VAR and CHAR, is trimmed to "( 40 )" and gives 40.
  // "CHAR" without a length gives no value, and the caller then falls through to a string of
  // unstated size. Digits too large for an int give 0.
  if (type.startsWith(u"VAR")) type = type.mid(3);
  if (!type.startsWith(u"CHAR")) return std::nullopt;
  type = type.mid(4);
  if (type.startsWith(u"ACTER")) type = type.mid(5);
  type = type.trimmed();
  if (type.size() < 3 || type.front() != u'(' || type.back() != u')') return std::nullopt;
  const QStringView digits = type.mid(1, type.size() - 2).trimmed();
  if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
    return std::nullopt;
  return digits.toInt();
}

}  // namespace

TFieldDef FieldDefFromDeclType(const QString& name, const QString& declType, bool primaryKey) {
  TFieldDef def;
  def.name = name;
  const QString type = declType.trimmed().toUpper();
  if (const std::optional<int> length = CharacterLength(type)) {
    def.type = TFieldType::ftString;
    def.size = *length;
  } else if (type.startsWith(QLatin1String("INT"))) {
    // SQLite numbers rows itself only for a primary key declared exactly INTEGER; "INT" as a
    // primary key is an ordinary integer column.
    def.type = primaryKey && type == QLatin1String("INTEGER") ? TFieldType::ftAutoInc : TFieldType::ftInteger;
  } else if (type == QLatin1String("REAL") || type.startsWith(QLatin1String("DOUB")) || type == QLatin1String("FLOAT")) {
    def.type = TFieldType::ftFloat;
  } else if (type == QLatin1String("BOOLEAN") || type == QLatin1String("LOGICAL")) {
    def.type = TFieldType::ftBoolean;
  } else if (type == QLatin1String("DATE")) {
    def.type = TFieldType::ftDate;
  } else if (type == QLatin1String("TIME")) {
    def.type = TFieldType::ftTime;
  } else if (type == QLatin1String("DATETIME") || type == QLatin1String("TIMESTAMP")) {
    def.type = TFieldType::ftDateTime;
  } else if (type == QLatin1String("FMTCLOB")) {
    def.type = TFieldType::ftFmtMemo;
  } else if (type == QLatin1String("CLOB") || type == QLatin1String("MEMO")) {
    def.type = TFieldType::ftMemo;
  } else if (type == QLatin1String("BLOB")) {
    def.type = TFieldType::ftBlob;
  } else {
    def.type = TFieldType::ftString;  // TEXT, or an expression of a query: text of any length
  }
  return def;
}

QVariant ToStorage(TFieldType type, const QVariant& value) {
  if (value.isNull() || !value.isValid()) return {};
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo: {
      const QString text = value.toString();
      // Empty text is written as NULL, and FromStorage reads empty text as null, so the two are
      // one value to the data sets. Blobs are treated alike.
      return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return QVariant(value.toLongLong());
    case TFieldType::ftFloat:
      return QVariant(value.toDouble());
    case TFieldType::ftBoolean:
      return QVariant(value.toBool() ? 1LL : 0LL);
    case TFieldType::ftDate:
      return QVariant(value.toDate().toString(QLatin1String(kDateFormat)));
    case TFieldType::ftTime:
      return QVariant(StoredTimeText(value.toTime()));
    case TFieldType::ftDateTime: {
      const QDateTime dt = value.toDateTime();
      // Year first and fixed width, as in "2024-03-01 09:05:00", so comparing the stored texts
      // also compares the times.
      return QVariant(dt.date().toString(QLatin1String(kDateFormat)) + QLatin1Char(' ') + StoredTimeText(dt.time()));
    }
    case TFieldType::ftBlob: {
      const QByteArray bytes = value.toByteArray();
      return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
  }
  return {};
}

QVariant FromStorage(TFieldType type, sqlite3_stmt* stmt, int column) {
  // The type has to be asked for before any text is fetched, since after a conversion SQLite no
  // longer defines what it reports.
  const int storage = sqlite3_column_type(stmt, column);
  if (storage == SQLITE_NULL) return {};
  if (type == TFieldType::ftBlob) {
    // Bytes as stored: the text pointer must not be asked for first, as it may convert the value.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    const QByteArray bytes(data, sqlite3_column_bytes(stmt, column));
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
  }
  const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  const int bytes = sqlite3_column_bytes(stmt, column);
  // Decoding is put off to the cases that need a string; dates and times are parsed straight from
  // the bytes.
  const auto text = [&] { return QString::fromUtf8(utf8, bytes); };
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo: {
      const QString s = text();
      return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return QVariant(static_cast<int>(sqlite3_column_int64(stmt, column)));
    case TFieldType::ftFloat:
      return QVariant(sqlite3_column_double(stmt, column));
    case TFieldType::ftBoolean:
      return QVariant(sqlite3_column_int64(stmt, column) != 0);
    case TFieldType::ftDate: {
      const QDate date = ParseStoredDate(utf8, bytes);
      // Text that doesn't parse as a date reads as null and raises no error; times behave the same
      // way.
      return date.isValid() ? QVariant(date) : QVariant();
    }
    case TFieldType::ftTime: {
      const QTime time = ParseStoredTime(utf8, bytes);
      return time.isValid() ? QVariant(time) : QVariant();
    }
    case TFieldType::ftDateTime: {
      // Characters 0 to 9 are the date and those from 11 on the time; the separator at 10 isn't
      // looked at, so a blank and a "T" both pass. A bare date, or one with an unreadable time,
      // reads as midnight.
      const QDate date = ParseStoredDate(utf8, std::min(bytes, 10));
      const QTime time = bytes > 11 ? ParseStoredTime(utf8 + 11, bytes - 11) : QTime(0, 0);
      return date.isValid() ? QVariant(QDateTime(date, time.isValid() ? time : QTime(0, 0))) : QVariant();
    }
    case TFieldType::ftBlob:
      break;  // read above
  }
  return {};
}

std::shared_ptr<TDatabase> TDatabase::Open(const QString& fileName, TBusy busy) {
  const QFileInfo info(fileName);
  if (!info.dir().exists())
    throw EDBEngineError(QStringLiteral("The database folder \"%1\" does not exist").arg(info.absolutePath()));
  if (!info.isFile())
    throw EDBEngineError(QStringLiteral("The database file \"%1\" does not exist").arg(info.absoluteFilePath()));
  // The canonical path is the key, so a link and its target share one connection. It comes after
  // the checks above because it is empty for a file that doesn't exist.
  const QString key = info.canonicalFilePath();
  TOpenDatabases& open = OpenDatabases();
  // Held until the new connection is entered, so two threads can't both open the same file. A
  // connection found here keeps its own busy setting; `busy` counts only for a new one.
  const std::lock_guard guard(open.lock);
  if (auto it = open.byFile.find(key); it != open.byFile.end())
    if (auto db = it->second.lock()) return db;
  std::shared_ptr<TDatabase> db(new TDatabase(key, busy));
  open.byFile[key] = db;
  return db;
}

TDatabase::TDatabase(const QString& fileName, TBusy busy) : fileName_(fileName) {
  // READWRITE without CREATE: a file that vanished meanwhile is an error, never a new database.
  const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails. It carries the message and still
    // has to be closed; it is null only when memory ran out.
    const QString reason = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    throw EDBEngineError(QStringLiteral("Cannot open the database \"%1\": %2").arg(fileName, reason));
  }
  // Set before the statements below, which may already meet a locked file.
  SetBusy(busy);
  sqlite3_extended_result_codes(db_, 1);
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(db_, "upper", 1, flags, nullptr, UpperFunction, nullptr, nullptr);
  // Registering "like" under both argument counts replaces what the LIKE operator calls, with and
  // without ESCAPE.
  sqlite3_create_function(db_, "like", 2, flags, nullptr, LikeFunction, nullptr, nullptr);
  sqlite3_create_function(db_, "like", 3, flags, nullptr, LikeFunction, nullptr, nullptr);
  sqlite3_create_function(db_, "kw_sortkey", 1, flags, nullptr, SortKeyFunction, nullptr, nullptr);
  try {
    // Opening alone doesn't read the file. This first query does, so a file that is no database
    // fails here and not at some later statement.
    TStatement probe(*this, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    probe.Step();
    // A commit ends with the journal's removal; unless the folder is flushed after it, a power cut
    // brings the journal back and undoes a commit that others (a mail server's deletions) already
    // acted on.
    TStatement(*this, QStringLiteral("PRAGMA synchronous = EXTRA")).Step();
  } catch (...) {
    // The destructor doesn't run when a constructor throws, so the handle is closed here. Leaving
    // the try block has already finalized the statements, without which sqlite3_close would
    // refuse.
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

TDatabase::~TDatabase() {
  // SQLite refuses to close while statements are still prepared, so every TStatement on this
  // connection must be gone by now.
  sqlite3_close(db_);
  TOpenDatabases& open = OpenDatabases();
  const std::lock_guard guard(open.lock);
  // Another thread may have opened the file anew since this connection's last user let go.
  if (auto it = open.byFile.find(fileName_); it != open.byFile.end() && it->second.expired()) open.byFile.erase(it);
}

bool TDatabase::ReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

// With a timeout of 0 a locked file fails at once, and Fail reports it as in use.
void TDatabase::SetBusy(TBusy busy) { sqlite3_busy_timeout(db_, busy == TBusy::Wait ? kBusyTimeoutMs : 0); }

namespace {

// What the user is told when the file, not the statement, is at fault; empty for other errors,
// which keep the statement for whoever has to mend it.
QString FileFailure(int code, const QString& detail) {
  // The low byte of an extended code is its primary code: a failed write, 778, masks to 10, which
  // is SQLITE_IOERR. One case thus covers all variants of an error.
  switch (code & 0xFF) {
    case SQLITE_READONLY:
      return QStringLiteral("The suite's database cannot be written: the file or its folder is read-only.");
    case SQLITE_CANTOPEN:
      return QStringLiteral("The suite's database cannot be written: its folder cannot be written to (%1).").arg(detail);
    case SQLITE_PERM:
      return QStringLiteral("The suite's database cannot be written: access is denied.");
    case SQLITE_FULL:
      return QStringLiteral("The suite's database cannot be written: the disk is full.");
    case SQLITE_IOERR:
      return QStringLiteral("The suite's database cannot be written: the disk reported an error (%1).").arg(detail);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return QStringLiteral("The suite's database is damaged (%1).").arg(detail);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return QStringLiteral("The suite's database is in use by another program; try again later.");
    default:
      return {};
  }
}

}  // namespace

void TDatabase::Fail(const QString& context) const {
  // Code and message describe the connection's latest call, so callers must come here before
  // making another one that could replace them.
  const int code = sqlite3_extended_errcode(db_);
  const QString detail = QString::fromUtf8(sqlite3_errmsg(db_));
  const QString sentence = FileFailure(code, detail);
  const QString message = sentence.isEmpty() ? QStringLiteral("%1: %2").arg(context, detail) : sentence;
  if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) throw EKeyViolation(message);
  throw EDBEngineError(message);
}

const TTableDef& TDatabase::TableDef(const QString& tableName) {
  const QString key = Lower(tableName);
  auto it = tableDefs_.find(key);
  // A missing table throws inside ReadTableDef, before anything is cached, so a table created
  // later is still found.
  if (it == tableDefs_.end()) it = tableDefs_.emplace(key, ReadTableDef(tableName)).first;
  return it->second;
}

TTableDef TDatabase::ReadTableDef(const QString& tableName) {
  TTableDef def;
  {
    TStatement find(*this, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    find.Bind(1, tableName);
    if (!find.Step())
      throw EDBEngineError(QStringLiteral("Table \"%1\" does not exist in \"%2\"").arg(tableName, fileName_));
    // From here on the name is spelled as in the schema, whatever case the caller used.
    def.name = find.ColumnValue(0).toString();
  }
  // Index information counts all columns, but fields leave out the key columns. For columns id,
  // name, a key column and city this holds 0, 1, -1, 2, so an index on column 3 is one on field 2.
  std::vector<int> fieldOfColumn;  // by column number; -1 for a key column
  QStringList keyColumns;
  {
    TStatement columns(*this, QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)"));
    columns.Bind(1, def.name);
    while (columns.Step()) {
      const QString name = columns.ColumnValue(0).toString();
      if (IsSortKeyColumn(name)) {
        keyColumns << name;
        fieldOfColumn.push_back(-1);
        continue;
      }
      TFieldDef field = FieldDefFromDeclType(name, columns.ColumnValue(1).toString(), columns.ColumnInt64(3) == 1);
      // A self-numbering key may be left empty, as SQLite fills it in on insert; requiring it
      // would block each new row.
      field.required = columns.ColumnInt64(2) != 0 && field.type != TFieldType::ftAutoInc;
      fieldOfColumn.push_back(static_cast<int>(def.fields.size()));
      def.fields.push_back(field);
    }
  }
  for (const QString& column : keyColumns) {
    // The column name made for an empty field name is just the suffix, so its length tells how
    // much to cut off. A key column whose field is gone stays out of both lists.
    const int field = def.FieldIndex(column.chopped(SortKeyColumnName(QString()).size()));
    if (field >= 0) def.sortKeys.push_back({field, column});
  }
  // Index names in the file are "<table>.<name>" since SQLite's names are per database.
  const QString prefix = def.name + QLatin1Char('.');
  TStatement indexes(*this, QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?1) ORDER BY name"));
  indexes.Bind(1, def.name);
  while (indexes.Step()) {
    const QString sqlName = indexes.ColumnValue(0).toString();
    // Skips the indexes SQLite makes for itself. For table "Orders", the index "Orders.ByDate" is
    // known as "ByDate".
    if (!sqlName.startsWith(prefix, Qt::CaseInsensitive)) continue;
    TIndexDef index;
    index.name = sqlName.mid(prefix.size());
    index.unique = indexes.ColumnInt64(1) != 0;
    // "key = 1" drops the columns SQLite appends to an index to find the row, which are no part of
    // its order.
    TStatement keys(*this, QStringLiteral("SELECT cid, \"desc\" FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno"));
    keys.Bind(1, sqlName);
    bool onFields = true;
    while (keys.Step()) {
      const qint64 column = keys.ColumnInt64(0);
      const int field = column >= 0 && column < static_cast<qint64>(fieldOfColumn.size()) ? fieldOfColumn[column] : -1;
      // One key that is not a field (the rowid, an expression or a key column) rules out the whole
      // index, since field numbers couldn't describe its order.
      onFields = onFields && field >= 0;
      index.fields.push_back(field);
      index.descending.push_back(keys.ColumnInt64(1) != 0);
    }
    if (onFields) def.indexes.push_back(index);
  }
  return def;
}

QString TDatabase::SortKeyColumn(const QString& tableName, int field) {
  const TTableDef& def = TableDef(tableName);
  if (field < 0 || field >= static_cast<int>(def.fields.size())) return {};
  const QString fieldName = def.fields[field].name;
  // An existing column is checked at each request, because other writers may have left or made
  // keys empty since. An empty result tells the caller to order without the column.
  for (const TSortKeyDef& key : def.sortKeys)
    if (key.field == field) return SortKeysFilled(def.name, fieldName, key.column) ? key.column : QString();
  const QString wanted = def.name + QLatin1Char('.') + fieldName;
  if (ReadOnly() || sortKeysRefused_.count(wanted)) return {};
  try {
    AddSortKeyColumn(def, field);
  } catch (const EDBEngineError&) {
    // Busy or not writable: ordered without the column for this run, not asked at every read,
    // each of which would wait for the file's lock again.
    sortKeysRefused_.insert(wanted);
    return {};
  }
  const QString column = SortKeyColumnName(fieldName);
  // The cached definition is extended by hand, so that the next call finds the column and doesn't
  // try to add it again.
  tableDefs_.at(Lower(tableName)).sortKeys.push_back({field, column});
  return SortKeysFilled(def.name, fieldName, column) ? column : QString();
}

// The column and, since other writers do not know the keys, a trigger that empties a row's key
// when its text changes without it; both only SQL that any SQLite reads and runs. Our own writes
// set the keys after the row, by a statement the trigger does not watch (TTable::WriteUpdate).
void TDatabase::AddSortKeyColumn(const TTableDef& def, int field) {
  const QString table = Quoted(def.name), text = Quoted(def.fields[field].name);
  const QString column = SortKeyColumnName(def.fields[field].name);
  const QString key = Quoted(column);
  // Column and trigger come together or not at all: if the trigger can't be created, leaving the
  // scope takes the column back.
  TSavepoint savepoint(*this, "sortkey");
  TStatement(*this, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(table, key)).Step();
  // IS and IS NOT compare NULL like a value, so a change from or to NULL counts. A statement that
  // sets text and key together keeps its key. Changing a name alone empties the key, and
  // SortKeysFilled makes it anew. Emptying it doesn't fire the trigger again, as that watches the
  // text column only.
  TStatement(*this, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3 "
                                   "WHEN new.%2 IS NOT old.%2 AND new.%4 IS old.%4 "
                                   "BEGIN UPDATE %3 SET %4 = NULL WHERE rowid = new.rowid; END")
                        .arg(Quoted(def.name + QLatin1Char(':') + column + QLatin1String(" on update")), text, table, key))
      .Step();
  savepoint.Release();
}

// Whether every row with text has its key, after filling those that lack one where the file can
// be written.
bool TDatabase::SortKeysFilled(const QString& table, const QString& field, const QString& column) {
  // Empty text is left out because kw_sortkey gives it NULL; such rows would otherwise count as
  // missing after every fill.
  const QString missing = QStringLiteral(" FROM %1 WHERE %2 IS NULL AND %3 IS NOT NULL AND %3 <> ''")
                              .arg(Quoted(table), Quoted(column), Quoted(field));
  const auto anyMissing = [&] { return TStatement(*this, QStringLiteral("SELECT 1") + missing + QLatin1String(" LIMIT 1")).Step(); };
  if (!anyMissing()) return true;
  if (ReadOnly()) return false;
  try {
    // Writes only the rows that lack a key, and only the key column, so the trigger stays quiet.
    // All the names go into one arg call, which replaces them in a single pass, so a "%1" inside a
    // name is not replaced in turn.
    TStatement(*this, QStringLiteral("UPDATE %1 SET %2 = kw_sortkey(%3) WHERE rowid IN (SELECT rowid%4)")
                          .arg(Quoted(table), Quoted(column), Quoted(field), missing))
        .Step();
  } catch (const EDBEngineError&) {
    // Unlike a refused column, a failed fill is not remembered: the next request tries it again.
    return false;
  }
  // Looks again because another program may have added rows without keys in the meantime.
  return !anyMissing();
}

TSavepoint::TSavepoint(TDatabase& db, const char* name) : db_(db), name_(name) {
  TStatement(db_, QStringLiteral("SAVEPOINT ") + QString::fromLatin1(name_)).Step();
}

TSavepoint::~TSavepoint() {
  if (released_) return;
  // ROLLBACK TO undoes the changes but leaves the savepoint standing, so RELEASE has to follow or
  // the transaction would stay open. sqlite3_exec runs both and reports failure by its result,
  // where a TStatement would throw out of a destructor.
  const QByteArray undo = "ROLLBACK TO " + name_ + "; RELEASE " + name_;
  sqlite3_exec(db_.Handle(), undo.constData(), nullptr, nullptr, nullptr);
}

void TSavepoint::Release() {
  TStatement(db_, QStringLiteral("RELEASE ") + QString::fromLatin1(name_)).Step();
  // Set only once RELEASE has succeeded; if that throws, the destructor still rolls back.
  released_ = true;
}

TStatement::TStatement(TDatabase& db, const QString& sql) : db_(db), sql_(sql) {
  const QByteArray utf8 = sql.toUtf8();
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db.Handle(), utf8.constData(), static_cast<int>(utf8.size()), &stmt_, &tail) != SQLITE_OK)
    db.Fail(QStringLiteral("Cannot prepare \"%1\"").arg(sql.simplified()));
  // Blanks or a comment alone prepare without an error but yield no statement.
  if (!stmt_) throw EDBEngineError(QStringLiteral("The SQL text is empty"));
  // One statement per text: anything after it other than blanks and semicolons is refused.
  for (const char* p = tail; p && *p; ++p) {
    // "SELECT 1; " passes, while a second statement or even a trailing comment is refused. The
    // cast keeps bytes above 127 from turning negative where char is signed.
    if (*p != ';' && !QChar::isSpace(static_cast<unsigned char>(*p))) {
      // The destructor won't run after a throw from here, so the statement is finalized by hand.
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
      throw EDBEngineError(QStringLiteral("Only one SQL statement may be given: \"%1\"").arg(sql.simplified()));
    }
  }
}

TStatement::~TStatement() { sqlite3_finalize(stmt_); }

void TStatement::Bind(int index, const QVariant& value) {
  int rc = SQLITE_OK;
  // `index` counts from 1, as in ?1. Null is bound as NULL whatever type the variant holds.
  if (!value.isValid() || value.isNull()) {
    rc = sqlite3_bind_null(stmt_, index);
  } else {
    switch (value.typeId()) {
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::UInt:
      case QMetaType::Bool:
        rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
        break;
      case QMetaType::Double:
      case QMetaType::Float:
        rc = sqlite3_bind_double(stmt_, index, value.toDouble());
        break;
      case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        rc = sqlite3_bind_blob(stmt_, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
      }
      default: {
        // Other types go in as QVariant's own text. A QDateTime should pass through ToStorage
        // first, which puts a blank where that text has a "T".
        const QByteArray utf8 = value.toString().toUtf8();
        rc = sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
      }
    }
  }
  if (rc != SQLITE_OK) db_.Fail(QStringLiteral("Cannot bind parameter %1").arg(index));
}

bool TStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Ends the failed run before reporting it. Resetting raises the same error again, so Fail still
  // finds its code and message.
  sqlite3_reset(stmt_);
  db_.Fail(QStringLiteral("\"%1\" failed").arg(sql_.simplified()));
}

void TStatement::Reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bound values; clearing them makes a parameter that is not bound again
  // NULL instead of left over from the last run.
  sqlite3_clear_bindings(stmt_);
}

int TStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }
int TStatement::ParameterCount() const { return sqlite3_bind_parameter_count(stmt_); }
QString TStatement::ColumnName(int column) const { return QString::fromUtf8(sqlite3_column_name(stmt_, column)); }
QString TStatement::ColumnDeclType(int column) const {
  const char* type = sqlite3_column_decltype(stmt_, column);
  // SQLite gives no declared type for an expression; the empty text then leads
  // FieldDefFromDeclType to a string field.
  return type ? QString::fromUtf8(type) : QString();
}
qint64 TStatement::ColumnInt64(int column) const { return sqlite3_column_int64(stmt_, column); }
bool TStatement::ColumnIsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
// Tells a query from a command by its columns, so it holds before the first Step and for a query
// that finds nothing.
bool TStatement::ReturnsRows() const { return sqlite3_column_count(stmt_) > 0; }

QVariant TStatement::ColumnValue(int column) const {
  // Goes by how the value is stored, not by a field type, so a boolean comes out as a number, a
  // date as text, and a blob is read as text too.
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return QVariant(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(stmt_, column));
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
      return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column)));
    }
  }
}

}  // namespace kw::db
