#pragma once
// TDBGrid: a table view of a data source's rows, one column per field (Columns, else every visible
// field), with whole-row selection that follows the data set's current record both ways: a click
// makes the row current, a move of the data set selects its row. Unless ReadOnly, a cell can be
// edited; the data set goes into edit state and posts when it moves to another row.
// TDataSetModel is the item model under it, usable by any Qt view.

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/DataSource.h"

namespace kw::dbctrls {

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

struct TColumn {
  QString fieldName;
  QString title;  // empty: the field's DisplayLabel
  int width = 0;  // pixels; 0: from the field's DisplayWidth
  QPointer<QMenu> popupMenu = nullptr;  // shown on a right click on the column, where the grid offers it
  // The cell editor: a drop-down of these choices under cbsAuto; cbsEllipsis adds a "..." button
  // (the grid's OnEditButtonClick); cbsNone a plain editor.
  QStringList pickList = {};
  TColumnButtonStyle buttonStyle = cbsAuto;
  QString editMask = {};  // the class library's form, "!99/99/0000;1;_"
  std::optional<QFont> font = std::nullopt;
  std::optional<QColor> color = std::nullopt;  // the cells' background
  std::optional<Qt::Alignment> alignment = std::nullopt;  // else the field's
  bool readOnly = false;
  // The title's own look; else the grid's title font, the fixed colour and left alignment.
  std::optional<QFont> titleFont = std::nullopt;
  std::optional<QColor> titleColor = std::nullopt;  // the title's background
  std::optional<Qt::Alignment> titleAlignment = std::nullopt;
};

// An edit mask of the class library ("mask;keep literals;blank") as a Qt input mask.
QString InputMaskOf(const QString& editMask);

// The role under which the model gives a cell's stored value (a QDate for a date field), for code
// that must not read back the shown text.
constexpr int kFieldValueRole = Qt::UserRole;

class TDataSetModel : public QAbstractTableModel {
 public:
  explicit TDataSetModel(QObject* parent = nullptr);
  ~TDataSetModel() override;

  db::TDataSource* DataSource() const;
  void SetDataSource(db::TDataSource* source);
  const std::vector<TColumn>& Columns() const { return columns_; }
  void SetColumns(std::vector<TColumn> columns);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  db::TField* ColumnField(int column) const;  // nullptr when the column's field is missing

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // A column's title (the language list sets them); only for the columns set with SetColumns.
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Told when the data set's current row changed (row -1: none).
  std::function<void(int row)> OnCurrentChanged;

 private:
  class TGridDataLink;
  friend class TGridDataLink;
  void Reset();
  void RowChanged();
  const TColumn* ColumnOf(int column) const;
  std::vector<db::TField*> VisibleFields() const;

  std::unique_ptr<TGridDataLink> link_;
  std::vector<TColumn> columns_;
  bool readOnly_ = false;
};

class TDBGrid : public QTableView {
 public:
  explicit TDBGrid(QWidget* parent = nullptr);

  db::TDataSource* DataSource() const { return model_->DataSource(); }
  void SetDataSource(db::TDataSource* source) { model_->SetDataSource(source); }
  void SetColumns(std::vector<TColumn> columns);
  bool ReadOnly() const { return model_->ReadOnly(); }
  void SetReadOnly(bool readOnly);
  TDataSetModel* Model() const { return model_; }
  // For pick lists, whose values must show whole: widens each column to its title and its widest
  // value, and asks the window for room for them all, no wider than the screen.
  void FitToContents();

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void FollowDataSet(int row);
  void ApplyWidths();

  TDataSetModel* model_;
  bool following_ = false;
};

}  // namespace kw::dbctrls
