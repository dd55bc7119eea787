#pragma once
// TTable: one table of a database, opened by DatabaseName (an alias of the engine configuration or
// a folder, EngineConfig.h) and TableName. The view's order is IndexName (a named index of the
// table; "" = the primary order, by record number) or IndexFieldNames ("A;B", ascending); setting
// one clears the other. Text keys order by base letter without case (SortKey.h), through a key
// column the table keeps beside the field in the file, then by the exact text; equal keys keep
// insertion order. SQLite orders, counts and filters the view itself
// and the table reads windows of it, unless the filter needs the OnFilterRecord event or compares
// dates or times.
// FindKey and FindNearest search the current order's first fields, text by base letter without case.
// Master/detail: with MasterSource and MasterFields ("A;B"), the view holds only the rows whose
// first order fields equal the master's current MasterFields (none while the master has no current
// record), follows the master as it moves, and a new row starts with those values.
// Writes go to the file at once; a unique index refuses a duplicate with EKeyViolation.

#include <QString>
#include <memory>

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"

namespace kw::db {

class TDataSource;

class TTable : public TDataSet {
 public:
  TTable();
  ~TTable() override;

  const QString& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const QString& name);  // while closed
  const QString& TableName() const { return tableName_; }
  void SetTableName(const QString& name);     // while closed

  const QString& IndexName() const { return indexName_; }
  void SetIndexName(const QString& name);     // throws EDatabaseError for an index the table lacks
  const QString& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const QString& names);
  QStringList IndexNames() const;             // the table's named indexes
  int IndexFieldCount() const { return static_cast<int>(orderFields_.size()); }
  TField& IndexFields(int index) const;

  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* source);
  const QString& MasterFields() const { return masterFields_; }
  void SetMasterFields(const QString& fields);

  // Goes to the row whose first order fields equal `values`; false (no move) when none.
  bool FindKey(const QVariantList& values);
  // Goes to the first row whose first order fields are at or after `values` (a text compares as a
  // prefix); to the last row when every row is before.
  void FindNearest(const QVariantList& values);

  TDatabase& Database() const;

 protected:
  std::vector<TFieldDef> OpenCursor() override;
  void CloseCursor() override;
  std::vector<TRow> ReadRows() override;
  bool ReadsWindows() const override;
  int CountView() override;
  std::vector<TRow> ReadView(int first, int count, const TRow* after) override;
  int PositionInView(const TRow& row) override;
  std::optional<TRow> ReadRow(qint64 rowId) override;
  qint64 WriteInsert(const std::vector<QVariant>& values) override;
  void WriteUpdate(qint64 rowId, const std::vector<QVariant>& values) override;
  void WriteDelete(qint64 rowId) override;
  bool InRange(const TRow& row) const override;
  int CompareRows(const TRow& a, const TRow& b) const override;
  void InitNewRecord(std::vector<QVariant>& values) override;

 private:
  class TMasterDataLink;
  friend class TMasterDataLink;

  void ResolveOrder(const QString& indexName, const QString& indexFieldNames);
  void MasterChanged();
  QVariantList CurrentMasterValues(bool& hasMaster) const;
  int SearchKeys(const QVariantList& values, bool& exact) const;
  void CheckClosed() const;
  QString SelectSql() const;
  struct TKeyColumn {
    QString sql;
    bool descending = false;
    bool text = false;  // a text field's key column
  };
  std::vector<TKeyColumn> OrderColumns() const;
  QVariantList OrderValues(const TRow& row) const;
  std::vector<std::pair<QString, QVariant>> SortKeyValues(const std::vector<QVariant>& values) const;
  int UpdateRow(qint64 rowId, const QStringList& sets, const QVariantList& bindings);
  QString OrderBySql() const;
  bool MasterConditions(QStringList& conditions, QVariantList& bindings) const;
  bool ViewConditions(QStringList& conditions, QVariantList& bindings) const;
  qint64 CountWhere(const QStringList& conditions, const QVariantList& bindings) const;
  std::vector<TRow> ReadWith(const QString& where, const QVariantList& bindings);
  bool OrdersByText() const;
  const std::optional<QByteArray>& KeyOf(const TRow& row, size_t i, std::optional<QByteArray>& made) const;
  [[noreturn]] void RethrowWriteError(const EDBEngineError& error) const;

  QString databaseName_;
  QString tableName_;
  QString indexName_;
  QString indexFieldNames_;
  QString masterFields_;
  std::shared_ptr<TDatabase> db_;
  TTableDef def_;
  std::vector<int> orderFields_;
  std::vector<bool> orderDescending_;
  std::unique_ptr<TMasterDataLink> masterLink_;
  QVariantList masterValues_;
  bool hasMaster_ = false;
};

}  // namespace kw::db
