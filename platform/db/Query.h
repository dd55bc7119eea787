#pragma once
// TQuery: the rows of one SQL statement on a database (DatabaseName as for TTable). Parameters are
// written :Name in the SQL text; every occurrence is a parameter of its own, in text order
// (Params(i)), and ParamByName gives the first of that name. Values are always bound, never pasted
// into the text. The rows are read-only; Refresh runs the statement again. ExecSQL runs a statement
// that returns no rows. UPPER and LIKE fold every letter (Database.h).

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/db/DataSet.h"

namespace kw::db {

class TParam {
 public:
  explicit TParam(const QString& name) : name_(name) {}
  const QString& Name() const { return name_; }
  const QVariant& Value() const { return value_; }
  void SetValue(const QVariant& value) { value_ = value; }
  bool IsNull() const { return value_.isNull(); }
  void Clear() { value_ = QVariant(); }
  QString AsString() const { return value_.toString(); }
  void SetAsString(const QString& value) { value_ = value; }
  int AsInteger() const { return value_.toInt(); }
  void SetAsInteger(int value) { value_ = value; }

 private:
  QString name_;
  QVariant value_;
};

class TQuery : public TDataSet {
 public:
  TQuery();
  ~TQuery() override;

  const QString& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const QString& name);  // while closed
  const QStringList& SQL() const { return sql_; }
  void SetSQL(const QStringList& lines);       // closes the query; parameters start empty

  int ParamCount() const { return static_cast<int>(params_.size()); }
  TParam& Params(int index);
  TParam& ParamByName(const QString& name);  // names without case; throws EDatabaseError when missing

  // Checks the statement (EDBEngineError when it cannot be prepared).
  void Prepare();
  // Runs a statement that returns no rows; RowsAffected tells how many rows it changed.
  void ExecSQL();
  int RowsAffected() const { return rowsAffected_; }

  bool CanModify() const override { return false; }

 protected:
  std::vector<TFieldDef> OpenCursor() override;
  void CloseCursor() override;
  std::vector<TRow> ReadRows() override;
  std::optional<TRow> ReadRow(qint64 rowId) override;

 private:
  std::unique_ptr<TStatement> PrepareBound();
  std::vector<TRow> Execute(std::vector<TFieldDef>* defs);

  QString databaseName_;
  QStringList sql_;
  QString boundSql_;  // the text with every :Name turned into ?N
  std::vector<TParam> params_;
  std::shared_ptr<TDatabase> db_;
  std::vector<TRow> firstRows_;  // rows read while opening, handed to the first ReadRows
  bool haveFirstRows_ = false;
  int rowsAffected_ = 0;
};

// A LIKE pattern, for "LIKE … ESCAPE '\'", that matches the texts containing `text` as it stands:
// a searched "%" or "_" is a letter, not a wildcard.
QString LikeContains(const QString& text);

}  // namespace kw::db
