#pragma once
// TVDBGrid: the data grid (platform/dbctrls TDBGrid's model of a data set) that can turn its axes:
// with Vertical every field is a row, titled in a column at the left (TitlesWidth wide), and every
// record is a column (DefaultColWidth wide); with OnlyOne only the current record is shown.
// The record axis holds the records of the data link's window only, as many as fit; the record
// scroll bar (horizontal in vertical mode) moves the data set, and the window follows it. The
// indicator (dgIndicator) marks the current record: an arrow while browsing, an I-beam while
// editing, a star while inserting, a dot on a record selected under dgMultiSelect. With dgEditing
// and not ReadOnly a cell can be edited; the record is posted when the grid moves to another one.
// Keys follow the turned axes (Left and Right go to the previous and next record in vertical mode,
// Right past the last appends one). With dgColumnResize the user moves field rows (columns when not
// vertical) by dragging their titles. Errors of the data set reach the caller of the event (the
// application's error box). With dgCancelOnExit a record inserted and left untouched is cancelled
// when the focus leaves the grid; without dgAlwaysShowSelection the current cell shows as selected
// only while the grid has the focus.

#include <QFont>
#include <QStyle>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dbctrls/DBGrid.h"

class QMouseEvent;
class QScrollBar;

namespace kw::controls {

enum TDBGridOption : unsigned {
  dgEditing = 1, dgAlwaysShowEditor = 2, dgTitles = 4, dgIndicator = 8, dgColumnResize = 16, dgColLines = 32,
  dgRowLines = 64, dgTabs = 128, dgRowSelect = 256, dgAlwaysShowSelection = 512, dgConfirmDelete = 1024,
  dgCancelOnExit = 2048, dgMultiSelect = 4096
};
using TDBGridOptions = unsigned;
constexpr TDBGridOptions kDefaultGridOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                                               dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit;

using dbctrls::TColumn;
using dbctrls::TColumnButtonStyle;
using dbctrls::cbsAuto;
using dbctrls::cbsEllipsis;
using dbctrls::cbsNone;

// The records selected under dgMultiSelect, as bookmarks in the data set's bookmark order.
class TBookmarkList {
 public:
  explicit TBookmarkList(std::function<db::TDataSet*()> dataSet) : dataSet_(std::move(dataSet)) {}
  int Count() const { return static_cast<int>(items_.size()); }
  const db::TBookmark& Items(int index) const { return items_.at(index); }
  bool Contains(const db::TBookmark& bookmark) const;
  void Clear() { items_.clear(); }
  bool CurrentRowSelected() const;
  void SetCurrentRowSelected(bool selected);

 private:
  std::vector<db::TBookmark>::iterator Place(const db::TBookmark& bookmark);

  std::function<db::TDataSet*()> dataSet_;
  std::vector<db::TBookmark> items_;
};

class TVDBGridModel;
class TVDBGridDataLink;
class TVDBGridCellDelegate;

class TCustomVDBGrid : public QTableView {
 public:
  explicit TCustomVDBGrid(QWidget* parent = nullptr);
  ~TCustomVDBGrid() override;

  db::TDataSource* DataSource() const;
  void SetDataSource(db::TDataSource* source);
  // Columns: field name, title (empty: the field's label), width, popup menu, the cell editor's
  // pick list, button and edit mask, and the cells' font, colour, alignment and read-only flag;
  // none: every visible field.
  void SetColumns(std::vector<TColumn> columns);
  const std::vector<TColumn>& Columns() const { return source_->Columns(); }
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
  // The data column of the current cell.
  int SelectedIndex() const;
  // The records in the view: as many as fit, the data link's window.
  int VisibleRecordCount() const;
  QScrollBar* RecordScrollBar() const { return recordBar_; }
  TBookmarkList& SelectedRows() { return bookmarks_; }

  // Data columns (from, to) after the user moved one.
  std::function<void(int from, int to)> OnColumnMoved;
  // The data column of a title released on, and of the current cell after a click in it.
  std::function<void(int dataColumn)> OnTitleClick;
  std::function<void(int dataColumn)> OnCellClick;
  // The current cell moved from one data column to another: first the one left, then the one entered.
  std::function<void(int dataColumn)> OnColExit;
  std::function<void(int dataColumn)> OnColEnter;
  // The "..." button of a cbsEllipsis column's editor was pressed.
  std::function<void(int dataColumn)> OnEditButtonClick;
  // After a record cell was drawn: OnDrawColumnCell for every column (`column` is null for the
  // columns made from the fields), OnDrawDataCell only while the columns are those made from the
  // fields. They may draw over the cell.
  std::function<void(QPainter& canvas, const QRect& rect, int dataColumn, const TColumn* column, QStyle::State state)>
      OnDrawColumnCell;
  std::function<void(QPainter& canvas, const QRect& rect, db::TField& field, QStyle::State state)> OnDrawDataCell;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event = nullptr) const override;

 private:
  friend class TVDBGridDataLink;
  friend class TVDBGridCellDelegate;
  friend class TVDBGridModel;
  db::TDataSet* ActiveDataSet() const;
  // The column set for a data column; null for the columns made from the fields.
  const TColumn* ColumnAt(int dataColumn) const;
  void RecalcLayout();
  void UpdateRecordCount();
  void UpdateScrollBar();
  void PlaceScrollBar();
  void ScrollRecords(int distance);
  void FollowDataSet();
  void RecordBarAction(int action);
  int RecordOf(const QModelIndex& index) const;
  int DataColumnOf(const QModelIndex& index) const;
  QModelIndex CellOf(int record, int dataColumn) const;
  void SetCurrentDataColumn(int dataColumn);
  bool CanInsert() const;
  bool IsTabStop(int dataColumn) const;
  void TabToField(bool forward);
  // Moves the data set by `distance` records; with `select` (Shift) it extends the multi-selection,
  // else it clears it.
  void MoveRecords(int distance, bool select);
  void GoToRecord(const std::function<void(db::TDataSet&)>& move);
  void DeleteRecords();
  void ShowColumnPopup(int dataColumn, const QPoint& globalPos);
  void ColumnMoved(int from, int to);
  bool HoldsFocus(const QWidget* widget) const { return widget && (widget == this || isAncestorOf(widget)); }
  // The focus went from the grid (or its editor) to another control.
  void FocusLeft();
  bool SelectionShown() const;
  void ShowSelection();
  // A press on the titles column's right edge and the moves after it size that column; true when
  // the event was that.
  bool SizeTitles(const QMouseEvent& mouse);

  std::unique_ptr<TVDBGridDataLink> link_;
  dbctrls::TDataSetModel* source_;
  TVDBGridModel* model_;
  QScrollBar* recordBar_;
  TBookmarkList bookmarks_;
  TDBGridOptions options_ = kDefaultGridOptions;
  bool readOnly_ = false;
  bool vertical_ = false;
  bool onlyOne_ = false;
  int defaultColWidth_ = 64;
  int titlesWidth_ = 100;
  QFont titleFont_;
  bool following_ = false;
  bool selecting_ = false;
  db::TBookmark selectionAnchor_;
  bool moving_ = false;
  bool sizingTitles_ = false;
  int titlePressed_ = -1;
  int enteredColumn_ = -1;
  QPoint titlePressPos_;
  // In horizontal mode the widths the columns were given (by dragging or by code) after the
  // layout's own, by data column; 0 where none was given.
  std::vector<int> columnWidths_;
  bool layingOut_ = false;
};

class TVDBGrid : public TCustomVDBGrid {
 public:
  using TCustomVDBGrid::TCustomVDBGrid;
};

}  // namespace kw::controls
