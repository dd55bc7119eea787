#include "platform/db/Table.h"

#include <sqlite3.h>

#include "platform/db/DataSource.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/SortKey.h"

namespace kw::db {
namespace {

// The key of a text (SortKey.h) as UTF-8, whose bytes give the order; none for an empty text, as
// the key column holds none for it.
std::optional<QByteArray> TextKey(const QVariant& value) {
  const QString text = value.isNull() ? QString() : value.toString();
  if (text.isEmpty()) return std::nullopt;
  return FoldedForOrder(text).toUtf8();
}

// A key as the key column holds it: text, since a blob would not compare with the column's texts.
QVariant KeyStorage(const std::optional<QByteArray>& key) {
  if (!key) return {};
  return key->isEmpty() ? QVariant(QStringLiteral("")) : QVariant(QString::fromUtf8(*key));
}

// Key order of two texts: an empty text first.
int CompareKeys(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b) {
  if (!a || !b) return Order(a.has_value(), b.has_value());
  return Order(*a, *b);
}

// Key order of two values of a field other than text: empty first.
int CompareValues(TFieldType type, const QVariant& a, const QVariant& b) {
  if (a.isNull() || b.isNull()) return Order(!a.isNull(), !b.isNull());
  switch (type) {
    case TFieldType::ftDate: return Order(a.toDate(), b.toDate());
    case TFieldType::ftTime: return Order(a.toTime(), b.toTime());
    case TFieldType::ftDateTime: return Order(a.toDateTime(), b.toDateTime());
    case TFieldType::ftBoolean: return Order(a.toBool(), b.toBool());
    case TFieldType::ftFloat: return Order(a.toDouble(), b.toDouble());
    default: return Order(a.toLongLong(), b.toLongLong());
  }
}

// Rows of the view before (or after) the row whose keys are `values`, in the order of `columns`:
// alternatives "equal on the first keys, beyond on the next". NULL sorts first ascending.
QString Beyond(const std::vector<QString>& columns, const std::vector<bool>& descending, const QVariantList& values,
               bool after, QVariantList& bindings) {
  QStringList alternatives;
  QString equal;
  QVariantList equalBindings;
  for (size_t i = 0; i < columns.size(); ++i) {
    const QString& c = columns[i];
    const QVariant& v = values[static_cast<qsizetype>(i)];
    const bool less = after == descending[i];  // below in ascending order, NULL lowest
    QString beyond;
    if (v.isNull()) {
      if (!less) beyond = c + QLatin1String(" IS NOT NULL");
    } else {
      beyond = less ? QStringLiteral("(%1 IS NULL OR %1 < ?)").arg(c) : c + QLatin1String(" > ?");
    }
    if (!beyond.isEmpty()) {
      alternatives << QLatin1Char('(') + equal + beyond + QLatin1Char(')');
      bindings << equalBindings;
      if (!v.isNull()) bindings << v;
    }
    if (v.isNull()) {
      equal += c + QLatin1String(" IS NULL AND ");
    } else {
      equal += c + QLatin1String(" = ? AND ");
      equalBindings << v;
    }
  }
  return alternatives.isEmpty() ? QStringLiteral("0") : QLatin1Char('(') + alternatives.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

// An index that serves a view read in windows: its equalities, then its order. Made once in the
// file; a file that cannot take it (read-only, busy) is read all the same, only slower.
void EnsureIndex(TDatabase& db, const QString& table, const QStringList& columns) {
  QString name = table + QLatin1Char(':') + columns.join(QLatin1String(", "));
  name.remove(QLatin1Char('"'));
  TStatement find(db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?1"));
  find.Bind(1, name);
  if (find.Step()) return;
  try {
    TStatement(db, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                       .arg(Quoted(name), Quoted(table), columns.join(QLatin1String(", "))))
        .Step();
  } catch (const EDBEngineError&) {
  }
}

QString Where(const QStringList& conditions) {
  return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QLatin1String(" AND "));
}

}  // namespace

class TTable::TMasterDataLink : public TDataLink {
 public:
  explicit TMasterDataLink(TTable& table) : table_(table) {}

 protected:
  void ActiveChanged() override { table_.MasterChanged(); }
  void DataSetChanged() override { table_.MasterChanged(); }
  void DataSetScrolled(int) override { table_.MasterChanged(); }
  void RecordChanged(TField*) override { table_.MasterChanged(); }

 private:
  TTable& table_;
};

TTable::TTable() : masterLink_(std::make_unique<TMasterDataLink>(*this)) {}

TTable::~TTable() {
  Close();
  masterLink_->SetDataSource(nullptr);
}

void TTable::CheckClosed() const {
  if (Active()) Fail(QStringLiteral("Cannot perform this operation on an open dataset"));
}

void TTable::SetDatabaseName(const QString& name) {
  CheckClosed();
  databaseName_ = name;
}

void TTable::SetTableName(const QString& name) {
  CheckClosed();
  tableName_ = name;
}

TDatabase& TTable::Database() const {
  if (!db_) Fail(QStringLiteral("Table %1 is not open").arg(tableName_));
  return *db_;
}

QStringList TTable::IndexNames() const {
  QStringList names;
  for (const TIndexDef& index : def_.indexes) names << index.name;
  return names;
}

TField& TTable::IndexFields(int index) const {
  if (index < 0 || index >= IndexFieldCount()) Fail(QStringLiteral("Index field %1 out of range").arg(index));
  return Fields(orderFields_[index]);
}

void TTable::ResolveOrder(const QString& indexName, const QString& indexFieldNames) {
  std::vector<int> fields;
  std::vector<bool> descending;
  if (!indexFieldNames.trimmed().isEmpty()) {
    for (const QString& name : indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const int field = def_.FieldIndex(name.trimmed());
      if (field < 0) Fail(QStringLiteral("Field '%1' not found in table %2").arg(name.trimmed(), def_.name));
      fields.push_back(field);
      descending.push_back(false);
    }
  } else if (!indexName.isEmpty()) {
    const TIndexDef* found = nullptr;
    for (const TIndexDef& index : def_.indexes)
      if (index.name.compare(indexName, Qt::CaseInsensitive) == 0) found = &index;
    if (!found) Fail(QStringLiteral("Index '%1' not found in table %2").arg(indexName, def_.name));
    fields = found->fields;
    descending = found->descending;
  } else {
    for (size_t i = 0; i < def_.fields.size(); ++i)  // the primary order: the record number
      if (def_.fields[i].type == TFieldType::ftAutoInc) {
        fields.push_back(static_cast<int>(i));
        descending.push_back(false);
      }
  }
  orderFields_ = std::move(fields);
  orderDescending_ = std::move(descending);
}

void TTable::SetIndexName(const QString& name) {
  if (Active()) {
    CheckBrowseMode();
    ResolveOrder(name, {});
  }
  indexName_ = name;
  indexFieldNames_.clear();
  if (Active()) Reload(true);
}

void TTable::SetIndexFieldNames(const QString& names) {
  if (Active()) {
    CheckBrowseMode();
    ResolveOrder({}, names);
  }
  indexFieldNames_ = names;
  if (!names.isEmpty()) indexName_.clear();
  if (Active()) Reload(true);
}

TDataSource* TTable::MasterSource() const { return masterLink_->DataSource(); }

void TTable::SetMasterSource(TDataSource* source) {
  if (source && source->DataSet() == this) Fail(QStringLiteral("Circular data link"));
  masterLink_->SetDataSource(source);
  MasterChanged();
}

void TTable::SetMasterFields(const QString& fields) {
  masterFields_ = fields;
  MasterChanged();
}

QVariantList TTable::CurrentMasterValues(bool& hasMaster) const {
  hasMaster = false;
  QVariantList values;
  if (masterFields_.trimmed().isEmpty() || !masterLink_->DataSource()) return values;
  hasMaster = true;
  TDataSet* master = masterLink_->DataSet();
  if (!master || !master->Active() || master->CurrentRow() < 0) return values;
  for (const QString& name : masterFields_.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    values << master->RowValue(master->CurrentRow(), master->FieldByName(name.trimmed()).Index());
  return values;
}

void TTable::MasterChanged() {
  if (!Active()) return;
  bool hasMaster = false;
  const QVariantList values = CurrentMasterValues(hasMaster);
  if (hasMaster == hasMaster_ && values == masterValues_) return;
  CheckBrowseMode();
  hasMaster_ = hasMaster;
  masterValues_ = values;
  Reload(false);
}

std::vector<TFieldDef> TTable::OpenCursor() {
  if (tableName_.isEmpty()) Fail(QStringLiteral("No table name given"));
  db_ = TDatabase::Open(DatabaseFileOf(databaseName_));
  try {
    def_ = db_->TableDef(tableName_);
    ResolveOrder(indexName_, indexFieldNames_);
    masterValues_ = CurrentMasterValues(hasMaster_);
  } catch (...) {
    db_.reset();
    throw;
  }
  return def_.fields;
}

void TTable::CloseCursor() { db_.reset(); }

// The fields; in a view read in windows also the key columns of the text order, so that a row read
// stands where the file orders it even when its key is not yet the fold of its text (written by a
// program that does not know the keys).
QString TTable::SelectSql() const {
  QString sql = QStringLiteral("SELECT rowid");
  for (const TFieldDef& field : def_.fields) sql += QLatin1String(", ") + Quoted(field.name);
  if (Windowed())
    for (int field : orderFields_)
      if (IsText(def_.fields[field].type)) sql += QLatin1String(", ") + Quoted(SortKeyColumnName(def_.fields[field].name));
  return sql + QLatin1String(" FROM ") + Quoted(def_.name);
}

bool TTable::OrdersByText() const {
  for (int field : orderFields_)
    if (IsText(def_.fields[field].type)) return true;
  return false;
}

std::vector<TDataSet::TRow> TTable::ReadWith(const QString& where, const QVariantList& bindings) {
  TStatement select(*db_, SelectSql() + where);
  for (qsizetype i = 0; i < bindings.size(); ++i) select.Bind(static_cast<int>(i) + 1, bindings[i]);
  const int fieldCount = static_cast<int>(def_.fields.size());
  const bool textKeys = OrdersByText(), stored = Windowed();
  std::vector<TRow> rows;
  while (select.Step()) {
    TRow row;
    row.rowId = select.ColumnInt64(0);
    row.values.reserve(fieldCount);
    for (int i = 0; i < fieldCount; ++i) row.values.push_back(FromStorage(def_.fields[i].type, select.Handle(), i + 1));
    if (textKeys) {  // each text folded once per read, not at every comparison
      row.keys.resize(orderFields_.size());
      int column = fieldCount + 1;
      for (size_t i = 0; i < orderFields_.size(); ++i) {
        const int field = orderFields_[i];
        if (!IsText(def_.fields[field].type)) continue;
        if (!stored) {
          row.keys[i] = TextKey(row.values[field]);
        } else if (!select.ColumnIsNull(column)) {
          const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(select.Handle(), column));
          row.keys[i] = QByteArray(utf8, sqlite3_column_bytes(select.Handle(), column));
        }
        if (stored) ++column;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Key `i` of the order of a row: as read with it, else made from its text into `made`. Sorting asks
// for keys at every comparison: those read are not copied.
const std::optional<QByteArray>& TTable::KeyOf(const TRow& row, size_t i, std::optional<QByteArray>& made) const {
  if (row.keys.size() == orderFields_.size()) return row.keys[i];
  made = TextKey(row.values[orderFields_[i]]);
  return made;
}

bool TTable::MasterConditions(QStringList& conditions, QVariantList& bindings) const {
  if (!hasMaster_) return true;
  if (masterValues_.isEmpty()) return false;  // the master has no current record
  if (masterValues_.size() > static_cast<qsizetype>(orderFields_.size()))
    Fail(QStringLiteral("Table %1: the index has fewer fields than MasterFields \"%2\"").arg(def_.name, masterFields_));
  for (qsizetype i = 0; i < masterValues_.size(); ++i) {
    const TFieldDef& field = def_.fields[orderFields_[i]];
    conditions << Quoted(field.name) + QLatin1String(" = ?");
    bindings << ToStorage(field.type, masterValues_[i]);
  }
  return true;
}

std::vector<TDataSet::TRow> TTable::ReadRows() {
  QStringList conditions;
  QVariantList bindings;
  if (!MasterConditions(conditions, bindings)) return {};
  // The filter still judges every row read; this only spares reading rows it would refuse.
  for (const auto& [field, text] : FilterEqualities()) {
    conditions << Quoted(def_.fields[field].name) + QLatin1String(" = ?");
    bindings << text;
  }
  return ReadWith(Where(conditions), bindings);
}

bool TTable::ReadsWindows() const {
  if (FilterEventInForce()) return false;
  // A text order needs its key column in the file, with every key there.
  for (int field : orderFields_)
    if (IsText(def_.fields[field].type) && db_->SortKeyColumn(def_.name, field).isEmpty()) return false;
  const TFilterExpression* filter = FilterInForce();
  QVariantList bindings;
  return !filter || filter->ToSql([this](int field) { return Quoted(def_.fields[field].name); }, bindings).has_value();
}

bool TTable::ViewConditions(QStringList& conditions, QVariantList& bindings) const {
  if (!MasterConditions(conditions, bindings)) return false;
  if (const TFilterExpression* filter = FilterInForce())
    conditions << *filter->ToSql([this](int field) { return Quoted(def_.fields[field].name); }, bindings);
  return true;
}

// The view's whole order: the order fields, a text by its key column (its letters without case or
// accents); then the texts exactly; then the record's age.
std::vector<TTable::TKeyColumn> TTable::OrderColumns() const {
  std::vector<TKeyColumn> columns;
  for (size_t i = 0; i < orderFields_.size(); ++i) {
    const TFieldDef& field = def_.fields[orderFields_[i]];
    const bool text = IsText(field.type);
    columns.push_back({Quoted(text ? SortKeyColumnName(field.name) : field.name), orderDescending_[i], text});
  }
  for (size_t i = 0; i < orderFields_.size(); ++i) {
    const TFieldDef& field = def_.fields[orderFields_[i]];
    if (IsText(field.type)) columns.push_back({Quoted(field.name), orderDescending_[i], false});
  }
  columns.push_back({QStringLiteral("rowid"), false, false});
  return columns;
}

QVariantList TTable::OrderValues(const TRow& row) const {
  QVariantList values;
  for (size_t i = 0; i < orderFields_.size(); ++i) {
    const int field = orderFields_[i];
    const TFieldType type = def_.fields[field].type;
    std::optional<QByteArray> made;
    values << (IsText(type) ? KeyStorage(KeyOf(row, i, made)) : ToStorage(type, row.values[field]));
  }
  for (int field : orderFields_)
    if (IsText(def_.fields[field].type)) values << ToStorage(def_.fields[field].type, row.values[field]);
  values << row.rowId;
  return values;
}

QString TTable::OrderBySql() const {
  QStringList terms;
  for (const TKeyColumn& column : OrderColumns()) terms << column.sql + (column.descending ? QLatin1String(" DESC") : QLatin1String());
  return QStringLiteral(" ORDER BY ") + terms.join(QLatin1String(", "));
}

qint64 TTable::CountWhere(const QStringList& conditions, const QVariantList& bindings) const {
  TStatement count(*db_, QStringLiteral("SELECT COUNT(*) FROM ") + Quoted(def_.name) + Where(conditions));
  for (qsizetype i = 0; i < bindings.size(); ++i) count.Bind(static_cast<int>(i) + 1, bindings[i]);
  count.Step();
  return count.ColumnInt64(0);
}

int TTable::CountView() {
  QStringList columns;
  for (const auto& [field, text] : FilterEqualities()) columns << Quoted(def_.fields[field].name);
  bool text = false;
  for (const TKeyColumn& column : OrderColumns()) {
    if (column.sql == QLatin1String("rowid")) continue;
    text = text || column.text;
    columns << column.sql + (column.descending ? QLatin1String(" DESC") : QLatin1String());
  }
  // An index of the file serves an order without text and without equalities.
  if (text || !FilterEqualities().empty()) EnsureIndex(*db_, def_.name, columns);
  QStringList conditions;
  QVariantList bindings;
  if (!ViewConditions(conditions, bindings)) return 0;
  return static_cast<int>(CountWhere(conditions, bindings));
}

int TTable::PositionInView(const TRow& row) {
  QStringList conditions;
  QVariantList bindings;
  if (!ViewConditions(conditions, bindings)) return -1;
  std::vector<QString> columns;
  std::vector<bool> descending;
  for (const TKeyColumn& column : OrderColumns()) {
    columns.push_back(column.sql);
    descending.push_back(column.descending);
  }
  const QVariantList values = OrderValues(row);
  QStringList before = conditions;
  QVariantList beforeBindings = bindings;
  before << Beyond(columns, descending, values, false, beforeBindings);
  // A bound on the first key lets SQLite count only the rows up to this one instead of going
  // through the whole view; going up, the rows whose first key is empty come first and are
  // counted on their own.
  const QVariant& lead = values.front();
  if (lead.isNull()) return static_cast<int>(CountWhere(before, beforeBindings));
  const bool down = descending.front();
  before << columns.front() + (down ? QLatin1String(" >= ?") : QLatin1String(" <= ?"));
  beforeBindings << lead;
  qint64 count = CountWhere(before, beforeBindings);
  if (!down) {
    conditions << columns.front() + QLatin1String(" IS NULL");
    count += CountWhere(conditions, bindings);
  }
  return static_cast<int>(count);
}

std::vector<TDataSet::TRow> TTable::ReadView(int first, int count, const TRow* after) {
  QStringList conditions;
  QVariantList bindings;
  if (!ViewConditions(conditions, bindings)) return {};
  if (!after) {
    bindings << count << first;
    return ReadWith(Where(conditions) + OrderBySql() + QLatin1String(" LIMIT ? OFFSET ?"), bindings);
  }
  std::vector<QString> columns;
  std::vector<bool> descending;
  for (const TKeyColumn& column : OrderColumns()) {
    columns.push_back(column.sql);
    descending.push_back(column.descending);
  }
  const QVariantList values = OrderValues(*after);
  conditions << Beyond(columns, descending, values, true, bindings);
  // A bound on the first key lets SQLite seek to the row instead of walking up to it; going down,
  // the rows whose first key is empty come after all others and are read on their own.
  const QVariant& lead = values.front();
  if (lead.isNull()) {
    bindings << count;
    return ReadWith(Where(conditions) + OrderBySql() + QLatin1String(" LIMIT ?"), bindings);
  }
  const bool down = descending.front();
  QStringList bounded = conditions;
  QVariantList boundedBindings = bindings;
  bounded << columns.front() + (down ? QLatin1String(" <= ?") : QLatin1String(" >= ?"));
  boundedBindings << lead << count;
  std::vector<TRow> rows = ReadWith(Where(bounded) + OrderBySql() + QLatin1String(" LIMIT ?"), boundedBindings);
  if (down && static_cast<int>(rows.size()) < count) {
    conditions << columns.front() + QLatin1String(" IS NULL");
    bindings << count - static_cast<int>(rows.size());
    for (TRow& row : ReadWith(Where(conditions) + OrderBySql() + QLatin1String(" LIMIT ?"), bindings)) rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<TDataSet::TRow> TTable::ReadRow(qint64 rowId) {
  std::vector<TRow> rows = ReadWith(QStringLiteral(" WHERE rowid = ?1"), {rowId});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void TTable::RethrowWriteError(const EDBEngineError& error) const {
  if (!dynamic_cast<const EKeyViolation*>(&error)) throw error;
  // "UNIQUE constraint failed: refdocs.RecordName" names the key after the colon.
  const QString message = error.Message();
  QString key = message.mid(message.lastIndexOf(QLatin1String("failed: ")) + 8);
  key.replace(def_.name + QLatin1Char('.'), QString());
  throw EKeyViolation(QStringLiteral("Key violation: table %1 already has a record with this %2").arg(def_.name, key));
}

// The key columns the file holds now (other cursors may have added some) with the keys of a row.
std::vector<std::pair<QString, QVariant>> TTable::SortKeyValues(const std::vector<QVariant>& values) const {
  std::vector<std::pair<QString, QVariant>> keys;
  for (const TSortKeyDef& key : db_->TableDef(def_.name).sortKeys)
    if (key.field >= 0 && key.field < static_cast<int>(values.size()))
      keys.emplace_back(Quoted(key.column), KeyStorage(TextKey(values[key.field])));
  return keys;
}

qint64 TTable::WriteInsert(const std::vector<QVariant>& values) {
  QStringList names, marks;
  QVariantList bindings;
  for (size_t i = 0; i < def_.fields.size(); ++i) {
    if (def_.fields[i].type == TFieldType::ftAutoInc && values[i].isNull()) continue;
    names << Quoted(def_.fields[i].name);
    marks << QStringLiteral("?%1").arg(bindings.size() + 1);
    bindings << ToStorage(def_.fields[i].type, values[i]);
  }
  for (const auto& [column, key] : SortKeyValues(values)) {
    names << column;
    marks << QStringLiteral("?%1").arg(bindings.size() + 1);
    bindings << key;
  }
  const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Quoted(def_.name))
                                      : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(Quoted(def_.name), names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
  TStatement insert(*db_, sql);
  for (qsizetype i = 0; i < bindings.size(); ++i) insert.Bind(static_cast<int>(i) + 1, bindings[i]);
  try {
    insert.Step();
  } catch (const EDBEngineError& error) {
    RethrowWriteError(error);
  }
  return sqlite3_last_insert_rowid(db_->Handle());
}

// Runs "UPDATE ... SET `sets` WHERE rowid = `rowId`" with `bindings` for the sets' marks; the rows
// it changed.
int TTable::UpdateRow(qint64 rowId, const QStringList& sets, const QVariantList& bindings) {
  TStatement update(*db_, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                              .arg(Quoted(def_.name), sets.join(QLatin1String(", ")))
                              .arg(bindings.size() + 1));
  for (qsizetype i = 0; i < bindings.size(); ++i) update.Bind(static_cast<int>(i) + 1, bindings[i]);
  update.Bind(static_cast<int>(bindings.size()) + 1, rowId);
  update.Step();
  return sqlite3_changes(db_->Handle());
}

void TTable::WriteUpdate(qint64 rowId, const std::vector<QVariant>& values) {
  QStringList sets;
  QVariantList bindings;
  for (size_t i = 0; i < def_.fields.size(); ++i) {
    sets << Quoted(def_.fields[i].name) + QStringLiteral(" = ?%1").arg(bindings.size() + 1);
    bindings << ToStorage(def_.fields[i].type, values[i]);
  }
  TSavepoint savepoint(*db_, "kw_update");
  int changed = 0;
  try {
    changed = UpdateRow(rowId, sets, bindings);
  } catch (const EDBEngineError& error) {
    RethrowWriteError(error);
  }
  if (changed != 1) throw EDBEngineError(QStringLiteral("Table %1: the record was deleted by another user").arg(def_.name));
  // The keys go in after the row, by a statement of their own: the file's trigger (Database.cpp)
  // empties the key of a row whose text an update changes while leaving the key as it was, which
  // is also what an edit of the case or the accents alone looks like.
  QStringList keySets;
  QVariantList keyBindings;
  for (const auto& [column, key] : SortKeyValues(values)) {
    keySets << column + QStringLiteral(" = ?%1").arg(keyBindings.size() + 1);
    keyBindings << key;
  }
  if (!keySets.isEmpty()) UpdateRow(rowId, keySets, keyBindings);
  savepoint.Release();
}

void TTable::WriteDelete(qint64 rowId) {
  TStatement remove(*db_, QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(Quoted(def_.name)));
  remove.Bind(1, rowId);
  remove.Step();
  if (sqlite3_changes(db_->Handle()) != 1)
    throw EDBEngineError(QStringLiteral("Table %1: the record was deleted by another user").arg(def_.name));
}

bool TTable::InRange(const TRow& row) const {
  if (!hasMaster_) return true;
  if (masterValues_.isEmpty() || masterValues_.size() > static_cast<qsizetype>(orderFields_.size())) return false;
  for (qsizetype i = 0; i < masterValues_.size(); ++i) {
    const TFieldDef& field = def_.fields[orderFields_[i]];
    if (ToStorage(field.type, row.values[orderFields_[i]]) != ToStorage(field.type, masterValues_[i])) return false;
  }
  return true;
}

int TTable::CompareRows(const TRow& a, const TRow& b) const {
  for (size_t i = 0; i < orderFields_.size(); ++i) {
    const int field = orderFields_[i];
    const TFieldType type = def_.fields[field].type;
    std::optional<QByteArray> madeA, madeB;
    const int order = IsText(type) ? CompareKeys(KeyOf(a, i, madeA), KeyOf(b, i, madeB))
                                   : CompareValues(type, a.values[field], b.values[field]);
    if (order) return orderDescending_[i] ? -order : order;
  }
  for (size_t i = 0; i < orderFields_.size(); ++i) {  // equal by their letters: exactly
    const int field = orderFields_[i];
    if (!IsText(def_.fields[field].type)) continue;
    const int order = Order(a.values[field].toString().toUtf8(), b.values[field].toString().toUtf8());
    if (order) return orderDescending_[i] ? -order : order;
  }
  if (a.rowId == 0 || b.rowId == 0) return Order(a.rowId == 0, b.rowId == 0);  // a new row sorts last
  return Order(a.rowId, b.rowId);
}

void TTable::InitNewRecord(std::vector<QVariant>& values) {
  if (!hasMaster_) return;
  for (qsizetype i = 0; i < masterValues_.size() && i < static_cast<qsizetype>(orderFields_.size()); ++i)
    values[orderFields_[i]] = masterValues_[i];
}

int TTable::SearchKeys(const QVariantList& values, bool& exact) const {
  if (values.isEmpty() || values.size() > static_cast<qsizetype>(orderFields_.size()))
    Fail(QStringLiteral("Table %1: %2 key values for an index of %3 fields")
             .arg(def_.name).arg(values.size()).arg(orderFields_.size()));
  QVariantList keys;
  std::vector<std::optional<QByteArray>> textKeys(values.size());
  for (qsizetype i = 0; i < values.size(); ++i) {
    keys << Fields(orderFields_[i]).Convert(values[i]);
    if (IsText(def_.fields[orderFields_[i]].type)) textKeys[i] = TextKey(keys[i]);
  }
  const auto compare = [&](const TRow& row) {
    for (qsizetype i = 0; i < keys.size(); ++i) {
      const int field = orderFields_[i];
      const TFieldType type = def_.fields[field].type;
      std::optional<QByteArray> made;
      const int order = IsText(type) ? CompareKeys(KeyOf(row, i, made), textKeys[i]) : CompareValues(type, row.values[field], keys[i]);
      if (order) return orderDescending_[i] ? -order : order;
    }
    return 0;
  };
  int low = 0, high = ViewRowCount();
  if (Windowed()) {  // SQLite counts the rows before the keys
    QStringList conditions;
    QVariantList bindings;
    if (ViewConditions(conditions, bindings)) {
      std::vector<QString> columns;
      std::vector<bool> descending;
      QVariantList storage;
      const std::vector<TKeyColumn> order = OrderColumns();
      for (qsizetype i = 0; i < keys.size(); ++i) {
        columns.push_back(order[i].sql);
        descending.push_back(order[i].descending);
        const TFieldType type = def_.fields[orderFields_[i]].type;
        storage << (IsText(type) ? KeyStorage(textKeys[i]) : ToStorage(type, keys[i]));
      }
      conditions << Beyond(columns, descending, storage, false, bindings);
      low = static_cast<int>(CountWhere(conditions, bindings));
    }
    high = low;
  }
  while (low < high) {  // first row not before the keys
    const int mid = (low + high) / 2;
    const TRow& row = ViewRow(mid);
    if (row.rowId != 0 && compare(row) < 0) low = mid + 1;
    else high = mid;
  }
  exact = low < ViewRowCount() && compare(ViewRow(low)) == 0;
  return low;
}

bool TTable::FindKey(const QVariantList& values) {
  CheckActive();
  CheckBrowseMode();
  bool exact = false;
  const int row = SearchKeys(values, exact);
  if (exact) ScrollTo(row, false, false);
  return exact;
}

void TTable::FindNearest(const QVariantList& values) {
  CheckActive();
  CheckBrowseMode();
  bool exact = false;
  const int row = SearchKeys(values, exact);
  if (row >= ViewRowCount()) return Last();
  ScrollTo(row, false, false);
}

}  // namespace kw::db
