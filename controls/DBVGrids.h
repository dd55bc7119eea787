#pragma once
// TVDBGrid: the data grid (platform/dbctrls TDBGrid's model of a data set) that can turn its axes:
// with Vertical every field is a row, titled in a column at the left (TitlesWidth wide), and every
// record is a column (DefaultColWidth wide); with OnlyOne only the current record is shown. The
// indicator (dgIndicator) marks the current record: an arrow while browsing, an I-beam while
// editing, a star while inserting. With dgEditing and not ReadOnly a cell can be edited; the record
// is posted when the grid moves to another one. Keys follow the turned axes: Left and Right go to
// the previous and next record (Right past the last appends one), Up and Down to the field rows,
// Esc cancels the edit, Insert inserts, Ctrl+Del deletes after "Delete record?" (dgConfirmDelete).
// Errors of the data set reach the caller of the event (the application's error box).

#include <QFont>
#include <QTableView>
#include <vector>

#include "platform/dbctrls/DBGrid.h"

namespace kw::controls {

enum TDBGridOption : unsigned {
  dgEditing = 1, dgAlwaysShowEditor = 2, dgTitles = 4, dgIndicator = 8, dgColumnResize = 16, dgColLines = 32,
  dgRowLines = 64, dgTabs = 128, dgRowSelect = 256, dgAlwaysShowSelection = 512, dgConfirmDelete = 1024,
  dgCancelOnExit = 2048, dgMultiSelect = 4096
};
using TDBGridOptions = unsigned;
constexpr TDBGridOptions kDefaultGridOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                                               dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit;

class TVDBGridModel;

class TCustomVDBGrid : public QTableView {
 public:
  explicit TCustomVDBGrid(QWidget* parent = nullptr);
  ~TCustomVDBGrid() override;

  db::TDataSource* DataSource() const;
  void SetDataSource(db::TDataSource* source);
  // Columns: field name, title (empty: the field's label) and width; none: every visible field.
  void SetColumns(std::vector<dbctrls::TColumn> columns);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  TDBGridOptions Options() const { return options_; }
  void SetOptions(TDBGridOptions options);
  bool Vertical() const { return vertical_; }
  void SetVertical(bool vertical);
  bool OnlyOne() const { return onlyOne_; }
  void SetOnlyOne(bool onlyOne);
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int width);
  int TitlesWidth() const { return titlesWidth_; }
  void SetTitlesWidth(int width);
  const QFont& TitleFont() const { return titleFont_; }
  void SetTitleFont(const QFont& font);

  // The field of a data column (a grid row in vertical mode); nullptr when none.
  db::TField* ColumnField(int dataColumn) const;
  int DataColumnCount() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void RecalcLayout();
  void FollowDataSet(int row);
  int RecordOf(const QModelIndex& index) const;
  int DataColumnOf(const QModelIndex& index) const;
  QModelIndex CellOf(int record, int dataColumn) const;
  bool CanInsert() const;
  void DeleteRecords();

  dbctrls::TDataSetModel* source_;
  TVDBGridModel* model_;
  TDBGridOptions options_ = kDefaultGridOptions;
  bool readOnly_ = false;
  bool vertical_ = false;
  bool onlyOne_ = false;
  int defaultColWidth_ = 64;
  int titlesWidth_ = 100;
  QFont titleFont_;
  bool following_ = false;
};

class TVDBGrid : public TCustomVDBGrid {
 public:
  using TCustomVDBGrid::TCustomVDBGrid;
};

}  // namespace kw::controls
