/*
 * Runs one SQL statement, either as a dataset's rows or for its effect alone. SetSQL turns the
 * named parameters into numbered ones, and PrepareBound opens the database if needed and binds the
 * current values for each run. Opening reads the whole result at once: OpenCursor keeps the rows
 * and the first ReadRows hands them over, so opening does not run the statement twice, while later
 * reads run it again. db_ stays set while the query is open; ExecSQL on a closed query holds a
 * connection only for its run.
 */
#include "platform/db/Query.h"

#include <sqlite3.h>

#include "platform/db/DbError.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/SortKey.h"

namespace kw::db {
namespace {

// A digit cannot start a name, so the colon in an unquoted 12:30 stays plain text.
bool IsNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsNamePart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Turns each :Name outside quotes and comments into ?N and collects the names in text order.
QString BindParameters(const QString& sql, QStringList& names) {
  QString out;
  out.reserve(sql.size());
  for (qsizetype i = 0; i < sql.size();) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      const qsizetype end = sql.indexOf(c, i + 1);
      // An unclosed quote takes the rest of the text. A doubled quote needs no case of its own:
      // 'it''s' is copied as two neighbouring literals, 'it' and 's'.
      const qsizetype stop = end < 0 ? sql.size() : end + 1;
      out += sql.mid(i, stop - i);
      i = stop;
    } else if (c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--")) {
      const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
      const qsizetype stop = end < 0 ? sql.size() : end;
      out += sql.mid(i, stop - i);
      // The line break itself is left for the next round, so the comment still ends in the output.
      i = stop;
    } else if (c == QLatin1Char(':') && i + 1 < sql.size() && IsNameStart(sql[i + 1]) &&
               (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
      // Numbers follow the text, not the name: "a = :x AND b = :x" becomes "a = ?1 AND b = ?2"
      // with x listed twice. The test for a preceding colon leaves "a::b" as it is.
      qsizetype end = i + 1;
      while (end < sql.size() && IsNamePart(sql[end])) ++end;
      names << sql.mid(i + 1, end - i - 1);
      out += QStringLiteral("?%1").arg(names.size());
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Type of an expression column, judged by its first value.
TFieldType TypeOfValue(sqlite3_stmt* stmt, int column) {
  // A NULL first value falls to the default and makes the column text.
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return TFieldType::ftInteger;
    case SQLITE_FLOAT: return TFieldType::ftFloat;
    default: return TFieldType::ftString;
  }
}

}  // namespace

TQuery::TQuery() = default;

// Close runs here because virtual calls made from the base destructor no longer reach this class's
// CloseCursor.
TQuery::~TQuery() { Close(); }

void TQuery::SetDatabaseName(const QString& name) {
  if (Active()) Fail(QStringLiteral("Cannot perform this operation on an open dataset"));
  databaseName_ = name;
}

void TQuery::SetSQL(const QStringList& lines) {
  Close();
  sql_ = lines;
  QStringList names;
  boundSql_ = BindParameters(lines.join(QLatin1Char('\n')), names);
  params_.clear();
  // Rebuilt in the order of the ?N marks, so params_[i] belongs to ?(i+1). Values set before are
  // lost, even for names that occur again.
  for (const QString& name : names) params_.emplace_back(name);
}

TParam& TQuery::Params(int index) {
  if (index < 0 || index >= ParamCount()) Fail(QStringLiteral("Parameter index %1 out of range").arg(index));
  return params_[index];
}

TParam& TQuery::ParamByName(const QString& name) {
  for (TParam& param : params_)
    if (param.Name().compare(name, Qt::CaseInsensitive) == 0) return param;
  Fail(QStringLiteral("Parameter '%1' not found").arg(name));
}

std::unique_ptr<TStatement> TQuery::PrepareBound() {
  if (boundSql_.trimmed().isEmpty()) Fail(QStringLiteral("No SQL statement available"));
  // An existing connection is reused. A new one stays in db_, and the caller decides whether to
  // drop it.
  if (!db_) db_ = TDatabase::Open(DatabaseFileOf(databaseName_));
  auto statement = std::make_unique<TStatement>(*db_, boundSql_);
  for (int i = 0; i < ParamCount(); ++i) {
    QVariant value = params_[i].Value();
    switch (value.typeId()) {  // dates and times as the tables store them
      case QMetaType::QDate: value = ToStorage(TFieldType::ftDate, value); break;
      case QMetaType::QTime: value = ToStorage(TFieldType::ftTime, value); break;
      case QMetaType::QDateTime: value = ToStorage(TFieldType::ftDateTime, value); break;
      default: break;
    }
    statement->Bind(i + 1, value);
  }
  return statement;
}

void TQuery::Prepare() {
  // Noted before PrepareBound, which sets db_ itself; afterwards a borrowed connection could not
  // be told from one already held.
  const bool keep = db_ != nullptr;
  PrepareBound();
  if (!keep && !Active()) db_.reset();
}

void TQuery::ExecSQL() {
  const bool wasOpen = db_ != nullptr;
  try {
    // Declared inside the try block so that the statement is destroyed before db_ is reset, on
    // success and on failure alike.
    auto statement = PrepareBound();
    while (statement->Step()) {
    }
    rowsAffected_ = sqlite3_changes(db_->Handle());
    // True for plain data changes as well as for CREATE or ALTER, so SchemaChanged is called after
    // more than real schema changes.
    if (!sqlite3_stmt_readonly(statement->Handle())) db_->SchemaChanged();
  } catch (...) {
    if (!wasOpen) db_.reset();
    throw;
  }
  if (!wasOpen) db_.reset();
}

// With `defs` the columns are worked out and returned; with null the rows are read into the fields
// the query already has.
std::vector<TDataSet::TRow> TQuery::Execute(std::vector<TFieldDef>* defs) {
  auto statement = PrepareBound();
  if (!statement->ReturnsRows()) Fail(QStringLiteral("The SQL statement returns no rows; run it with ExecSQL"));
  std::vector<TRow> rows;
  // A table's sort-key columns (SortKey.h) are the table's bookkeeping, not fields.
  std::vector<int> shown;
  // Maps field index to statement column: for columns Name, Name:sortkey, Id it holds 0 and 2, so
  // field 1 is read from column 2.
  for (int i = 0; i < statement->ColumnCount(); ++i)
    if (!IsSortKeyColumn(statement->ColumnName(i))) shown.push_back(i);
  const int columns = static_cast<int>(shown.size());
  // Opening decides the fields; a refresh reads into the fields it has.
  std::vector<TFieldDef> columnDefs = defs ? std::vector<TFieldDef>() : FieldDefs();
  if (defs) {
    for (int i : shown)
      columnDefs.push_back(FieldDefFromDeclType(statement->ColumnName(i), statement->ColumnDeclType(i), false));
  } else if (static_cast<int>(columnDefs.size()) != columns) {
    // Only the number of columns is compared, not their names or types.
    Fail(QStringLiteral("The query's columns changed since it was opened"));
  }
  bool typed = !defs;
  while (statement->Step()) {
    if (!typed) {  // an expression has no declared type: take its first value's
      // Needs a row to look at, so it waits for the first Step; without rows the types stay as
      // FieldDefFromDeclType gave them. COUNT(*) becomes ftInteger here.
      for (int i = 0; i < columns; ++i)
        if (statement->ColumnDeclType(shown[i]).isEmpty()) columnDefs[i].type = TypeOfValue(statement->Handle(), shown[i]);
      typed = true;
    }
    TRow row;
    // The row's place in this result, from 1, not a rowid of the file. Another run may give the
    // same number to a different record.
    row.rowId = static_cast<qint64>(rows.size()) + 1;
    for (int i = 0; i < columns; ++i) row.values.push_back(FromStorage(columnDefs[i].type, statement->Handle(), shown[i]));
    rows.push_back(std::move(row));
  }
  if (defs) *defs = std::move(columnDefs);
  return rows;
}

std::vector<TFieldDef> TQuery::OpenCursor() {
  std::vector<TFieldDef> defs;
  try {
    firstRows_ = Execute(&defs);
  } catch (...) {
    // A failed open must not leave db_ set, since Prepare and ExecSQL take a set db_ as a
    // connection to keep.
    db_.reset();
    throw;
  }
  haveFirstRows_ = true;
  return defs;
}

void TQuery::CloseCursor() {
  db_.reset();
  firstRows_.clear();
  haveFirstRows_ = false;
}

std::vector<TDataSet::TRow> TQuery::ReadRows() {
  if (haveFirstRows_) {
    // Cleared at once because the rows are moved out; the next call must query again.
    haveFirstRows_ = false;
    return std::move(firstRows_);
  }
  return Execute(nullptr);
}

std::optional<TDataSet::TRow> TQuery::ReadRow(qint64 rowId) {
  // Searches the rows in the view and never asks the database, as the number means nothing there.
  for (int i = 0; i < ViewRowCount(); ++i)
    if (ViewRow(i).rowId == rowId) return ViewRow(i);
  return std::nullopt;
}

QString LikeContains(const QString& text) {
  QString pattern = QStringLiteral("%");
  for (const QChar c : text) {
    // The backslash is escaped too, being the escape sign itself: "50%" gives "%50\%%". An empty
    // text gives "%%", which matches any text.
    if (c == u'%' || c == u'_' || c == u'\\') pattern += u'\\';
    pattern += c;
  }
  return pattern + u'%';
}

}  // namespace kw::db
