#include "platform/db/Table.h"

#include <sqlite3.h>

#include "platform/db/DataSource.h"
#include "platform/db/EngineConfig.h"

namespace kw::db {
namespace {

QString Quoted(const QString& name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool IsText(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftMemo || type == TFieldType::ftFmtMemo;
}

template <typename T>
int Order(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Key order of two values of one field: empty first, text without case.
int CompareKey(TFieldType type, const QVariant& a, const QVariant& b) {
  if (a.isNull() || b.isNull()) return Order(!a.isNull(), !b.isNull());
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo: {
      return Order(a.toString().compare(b.toString(), Qt::CaseInsensitive), 0);
    }
    case TFieldType::ftDate: return Order(a.toDate(), b.toDate());
    case TFieldType::ftTime: return Order(a.toTime(), b.toTime());
    case TFieldType::ftDateTime: return Order(a.toDateTime(), b.toDateTime());
    case TFieldType::ftBoolean: return Order(a.toBool(), b.toBool());
    case TFieldType::ftFloat: return Order(a.toDouble(), b.toDouble());
    default: return Order(a.toLongLong(), b.toLongLong());
  }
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
  masterLink_->SetDataSource(nullptr);
  Close();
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

QString TTable::SelectSql() const {
  QString sql = QStringLiteral("SELECT rowid");
  for (const TFieldDef& field : def_.fields) sql += QLatin1String(", ") + Quoted(field.name);
  return sql + QLatin1String(" FROM ") + Quoted(def_.name);
}

std::vector<TDataSet::TRow> TTable::ReadWith(const QString& where, const QVariantList& bindings) {
  TStatement select(*db_, SelectSql() + where);
  for (qsizetype i = 0; i < bindings.size(); ++i) select.Bind(static_cast<int>(i) + 1, bindings[i]);
  std::vector<TRow> rows;
  while (select.Step()) {
    TRow row;
    row.rowId = select.ColumnInt64(0);
    row.values.reserve(def_.fields.size());
    for (size_t i = 0; i < def_.fields.size(); ++i)
      row.values.push_back(FromStorage(def_.fields[i].type, select.Handle(), static_cast<int>(i) + 1));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TDataSet::TRow> TTable::ReadRows() {
  if (!hasMaster_) return ReadWith({}, {});
  if (masterValues_.isEmpty()) return {};  // the master has no current record
  if (masterValues_.size() > static_cast<qsizetype>(orderFields_.size()))
    Fail(QStringLiteral("Table %1: the index has fewer fields than MasterFields \"%2\"").arg(def_.name, masterFields_));
  QString where = QStringLiteral(" WHERE ");
  QVariantList bindings;
  for (qsizetype i = 0; i < masterValues_.size(); ++i) {
    const TFieldDef& field = def_.fields[orderFields_[i]];
    if (i) where += QLatin1String(" AND ");
    where += Quoted(field.name) + QStringLiteral(" = ?%1").arg(i + 1);
    bindings << ToStorage(field.type, masterValues_[i]);
  }
  return ReadWith(where, bindings);
}

std::optional<TDataSet::TRow> TTable::ReadRow(qint64 rowId) {
  std::vector<TRow> rows = ReadWith(QStringLiteral(" WHERE rowid = ?1"), {rowId});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void TTable::RethrowWriteError(const EDBEngineError& error) const {
  if (!dynamic_cast<const EKeyViolation*>(&error)) throw error;
  // "UNIQUE constraint failed: refdocs.RecordName" names the key after the colon.
  QString key = error.Message().section(QLatin1String("failed: "), 1);
  key.replace(def_.name + QLatin1Char('.'), QString());
  throw EKeyViolation(QStringLiteral("Key violation: table %1 already has a record with this %2").arg(def_.name, key));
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

void TTable::WriteUpdate(qint64 rowId, const std::vector<QVariant>& values) {
  QStringList sets;
  TStatement update(*db_, [&] {
    for (size_t i = 0; i < def_.fields.size(); ++i) sets << Quoted(def_.fields[i].name) + QStringLiteral(" = ?%1").arg(i + 1);
    return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
        .arg(Quoted(def_.name), sets.join(QLatin1String(", ")))
        .arg(def_.fields.size() + 1);
  }());
  for (size_t i = 0; i < def_.fields.size(); ++i)
    update.Bind(static_cast<int>(i) + 1, ToStorage(def_.fields[i].type, values[i]));
  update.Bind(static_cast<int>(def_.fields.size()) + 1, rowId);
  try {
    update.Step();
  } catch (const EDBEngineError& error) {
    RethrowWriteError(error);
  }
  if (sqlite3_changes(db_->Handle()) != 1)
    throw EDBEngineError(QStringLiteral("Table %1: the record was deleted by another user").arg(def_.name));
}

void TTable::WriteDelete(qint64 rowId) {
  TStatement remove(*db_, QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(Quoted(def_.name)));
  remove.Bind(1, rowId);
  remove.Step();
  if (sqlite3_changes(db_->Handle()) != 1)
    throw EDBEngineError(QStringLiteral("Table %1: the record was deleted by another user").arg(def_.name));
}

int TTable::CompareRows(const TRow& a, const TRow& b) const {
  for (size_t i = 0; i < orderFields_.size(); ++i) {
    const int field = orderFields_[i];
    const int order = CompareKey(def_.fields[field].type, a.values[field], b.values[field]);
    if (order) return orderDescending_[i] ? -order : order;
  }
  for (size_t i = 0; i < orderFields_.size(); ++i) {  // equal without case: by case
    const int field = orderFields_[i];
    if (!IsText(def_.fields[field].type)) continue;
    const int order = Order(a.values[field].toString().compare(b.values[field].toString(), Qt::CaseSensitive), 0);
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
  for (qsizetype i = 0; i < values.size(); ++i) keys << Fields(orderFields_[i]).Convert(values[i]);
  const auto compare = [&](const TRow& row) {
    for (qsizetype i = 0; i < keys.size(); ++i) {
      const int field = orderFields_[i];
      const int order = CompareKey(def_.fields[field].type, row.values[field], keys[i]);
      if (order) return orderDescending_[i] ? -order : order;
    }
    return 0;
  };
  const std::vector<TRow>& rows = Rows();
  int low = 0, high = static_cast<int>(rows.size());
  while (low < high) {  // first row not before the keys
    const int mid = (low + high) / 2;
    if (rows[mid].rowId != 0 && compare(rows[mid]) < 0) low = mid + 1;
    else high = mid;
  }
  exact = low < static_cast<int>(rows.size()) && compare(rows[low]) == 0;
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
  if (row >= static_cast<int>(Rows().size())) return Last();
  ScrollTo(row, false, false);
}

}  // namespace kw::db
