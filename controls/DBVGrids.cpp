/*
 * Shows a window of a data set's records in a QTableView, with the fields running down the side or
 * across the top. The data link holds the window and the active record, the table model maps each
 * cell to a row and field of the source model, and the delegate supplies editors and drawing
 * events. Control runs both ways: a move of the data set reaches the grid through the link and
 * ends in FollowDataSet, while a move of the current cell reaches the data set through
 * currentChanged. The flag following_ is shared by both paths and keeps one from setting off the
 * other. Changes of layout go through RecalcLayout, which ends in UpdateRecordCount, where the
 * window is sized to the space left.
 */
#include "controls/DBVGrids.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/dbctrls/DBControls.h"
#include "platform/ui/Dialogs.h"

namespace kw::controls {

using db::TDataSetState;

namespace {

enum TIndicator { kArrow, kEdit, kInsert, kMultiDot, kMultiArrow };

// The indicator glyphs, 7 x 12, black with a dark grey shadow on the right and lower edges.
QPixmap IndicatorGlyph(TIndicator which) {
  QImage image(7, 12, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  auto draw = [&](const QColor& color, int dx, int dy) {
    painter.setPen(color);
    painter.setBrush(color);
    const auto arrow = [&] {
      const QPoint triangle[] = {QPoint(1 + dx, 2 + dy), QPoint(1 + dx, 9 + dy), QPoint(4 + dx, 5 + dy)};
      painter.drawPolygon(triangle, 3);
    };
    switch (which) {
      case kArrow:
        arrow();
        break;
      case kEdit:
        painter.drawLine(1 + dx, 1 + dy, 4 + dx, 1 + dy);
        painter.drawLine(2 + dx, 1 + dy, 2 + dx, 9 + dy);
        painter.drawLine(1 + dx, 9 + dy, 4 + dx, 9 + dy);
        break;
      case kInsert:
        painter.drawLine(0 + dx, 5 + dy, 4 + dx, 5 + dy);
        painter.drawLine(2 + dx, 3 + dy, 2 + dx, 7 + dy);
        painter.drawLine(0 + dx, 3 + dy, 4 + dx, 7 + dy);
        painter.drawLine(0 + dx, 7 + dy, 4 + dx, 3 + dy);
        break;
      case kMultiDot:
        painter.drawEllipse(QRect(1 + dx, 4 + dy, 3, 3));
        break;
      case kMultiArrow:
        arrow();
        painter.drawPoint(5 + dx, 5 + dy);
        painter.drawPoint(5 + dx, 6 + dy);
        break;
    }
  };
  // The grey copy goes first, one pixel right and down, so that the black one painted over it
  // leaves grey only along its right and lower edges.
  draw(QColor(128, 128, 128), 1, 1);
  draw(Qt::black, 0, 0);
  return QPixmap::fromImage(image);
}

}  // namespace

// The data link's window: the grid shows its records and follows its moves.
class TVDBGridDataLink : public db::TDataLink {
 public:
  explicit TVDBGridDataLink(TCustomVDBGrid& grid) : grid_(grid) {}
  // The data set's row of the window's first record.
  int WindowFirst() const { return FirstRow(); }

 protected:
  void ActiveChanged() override {
    // The bookmarks were taken from the data set as it was before, so they go before the recount
    // repaints the records and asks which are selected.
    grid_.bookmarks_.Clear();
    grid_.UpdateRecordCount();
  }
  void DataSetChanged() override { grid_.UpdateRecordCount(); }
  void DataSetScrolled(int distance) override { grid_.ScrollRecords(distance); }
  void RecordChanged(db::TField*) override { grid_.UpdateRecordCount(); }
  void EditingChanged() override { grid_.UpdateRecordCount(); }
  void LayoutChanged() override { grid_.RecalcLayout(); }

 private:
  TCustomVDBGrid& grid_;
};

// The grid's cells: the field axis holds the columns, the record axis the records of the data link's
// window (one with OnlyOne: the current record, or an empty one).
class TVDBGridModel : public QAbstractTableModel {
 public:
  TVDBGridModel(TCustomVDBGrid& grid, dbctrls::TDataSetModel& source, TVDBGridDataLink& link)
      : QAbstractTableModel(&grid), grid_(grid), source_(source), link_(link) {
    // Rows and columns of this model are not those of the source, so its signals are not mapped
    // cell by cell: a reset is passed on as a reset, and a change of data or titles refreshes the
    // whole window.
    connect(&source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(&source, &QAbstractItemModel::dataChanged, this, [this] { RefreshAll(); });
    connect(&source, &QAbstractItemModel::headerDataChanged, this, [this] { RefreshAll(); });
  }
  void Relayout() {
    beginResetModel();
    endResetModel();
  }
  void SetRecords(int records) {
    // An unchanged count only announces new contents. A reset would make the view drop its current
    // cell and close an open editor, so it is kept for a real change of shape.
    if (records == records_) return RefreshAll();
    beginResetModel();
    records_ = records;
    endResetModel();
  }
  void RefreshAll() {
    // With no rows or no columns there is no valid corner cell to name, so the signal is left out.
    if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, 0, std::max(0, rowCount() - 1));
  }
  int Records() const { return records_; }
  // The data set's row shown in a record of the window; -1 when none.
  int SourceRow(int record) const {
    // The window counts its records from 0. When it starts at row 20 of the data set, record 3 is
    // row 23. The record that the grid shows for a closed or empty data set has no row and gives
    // -1, which the callers turn into an empty cell.
    if (!link_.Active() || record < 0 || record >= link_.RecordCount()) return -1;
    return link_.WindowFirst() + record;
  }
  // Vertical mode swaps the axes: the cell at row 2, column 1 is field 2 of record 1, and in
  // horizontal mode it is field 1 of record 2. The source model keeps records as rows in both.
  QModelIndex SourceIndex(const QModelIndex& index) const {
    const int record = grid_.Vertical() ? index.column() : index.row();
    const int field = grid_.Vertical() ? index.row() : index.column();
    const int row = SourceRow(record);
    return row < 0 ? QModelIndex() : source_.index(row, field);
  }
  // Whether the record is one of the multi-selection.
  bool Selected(int record) const {
    // This runs for each painted cell, so the common case of no selection returns before the link
    // is touched.
    if (grid_.SelectedRows().Count() == 0 || SourceRow(record) < 0) return false;
    // The data set gives the bookmark of its active record, so the asked record is made active for
    // the reading and the old one is put back at once. Without that, painting would change which
    // record the grid takes as current.
    const int saved = link_.ActiveRecord();
    link_.SetActiveRecord(record);
    const db::TBookmark bookmark = link_.DataSet()->Bookmark();
    link_.SetActiveRecord(saved);
    return grid_.SelectedRows().Contains(bookmark);
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid()) return 0;
    return grid_.Vertical() ? source_.columnCount() : records_;
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid()) return 0;
    return grid_.Vertical() ? records_ : source_.columnCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const QModelIndex source = SourceIndex(index);
    if (!source.isValid()) return {};
    // Multi-selection is shown by the model's colours, since the view itself runs in single
    // selection mode and knows only the current cell.
    if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole) && Selected(grid_.Vertical() ? index.column() : index.row()))
      return grid_.palette().brush(role == Qt::BackgroundRole ? QPalette::Highlight : QPalette::HighlightedText);
    return source_.data(source, role);
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    const QModelIndex source = SourceIndex(index);
    return source.isValid() && source_.setData(source, value, role);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    const QModelIndex source = SourceIndex(index);
    // A cell without a record stays enabled but can be neither selected nor edited.
    return source.isValid() ? source_.flags(source) : Qt::ItemIsEnabled;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // True for the vertical header in vertical mode and for the horizontal header in horizontal
    // mode; the other header is the indicator. The section then counts fields on the titles and
    // records on the indicator.
    const bool titles = (orientation == Qt::Vertical) == grid_.Vertical();
    if (titles) {
      const TColumn* column = grid_.ColumnAt(section);
      if (role == Qt::FontRole) return column && column->titleFont ? *column->titleFont : grid_.TitleFont();
      if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment across = column && column->titleAlignment ? *column->titleAlignment & Qt::AlignHorizontal_Mask
                                                                      : Qt::AlignLeft;
        return QVariant::fromValue(across | Qt::AlignVCenter);
      }
      if (role == Qt::BackgroundRole) return column && column->titleColor ? QBrush(*column->titleColor) : QVariant();
      return role == Qt::DisplayRole ? source_.headerData(section, Qt::Horizontal, role) : QVariant();
    }
    // The empty text takes the place of the section numbers that QAbstractTableModel would give.
    if (role != Qt::DecorationRole) return role == Qt::DisplayRole ? QString() : QVariant();
    if (SourceRow(section) < 0) return {};
    const bool selected = Selected(section);
    // Records other than the current one show a dot when selected and otherwise nothing. On the
    // current record, editing and inserting come before selection: a selected record being edited
    // shows the edit mark, not the arrow with dots.
    if (section != link_.ActiveRecord()) return selected ? IndicatorGlyph(kMultiDot) : QVariant();
    switch (link_.DataSet()->State()) {
      case TDataSetState::dsEdit: return IndicatorGlyph(kEdit);
      case TDataSetState::dsInsert: return IndicatorGlyph(kInsert);
      default: return IndicatorGlyph(selected ? kMultiArrow : kArrow);
    }
  }

 private:
  TCustomVDBGrid& grid_;
  dbctrls::TDataSetModel& source_;
  TVDBGridDataLink& link_;
  // Starts at one, so the grid has a record to lay out, though an empty one, before a data set is
  // open.
  int records_ = 1;
};

// The record cells' editors after their columns (a pick list, an edit mask, a "..." button) and the
// drawing events after each cell.
class TVDBGridCellDelegate : public QStyledItemDelegate {
 public:
  explicit TVDBGridCellDelegate(TCustomVDBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    const int dataColumn = grid_.DataColumnOf(index);
    db::TField* field = grid_.ColumnField(dataColumn);
    // The empty record of a closed or empty data set gets no drawing events, since there is no
    // record for a handler to read.
    if (!field || !grid_.link_->Active() || grid_.RecordOf(index) >= grid_.link_->RecordCount()) return;
    // The events read the cell's record as the active one.
    const int saved = grid_.link_->ActiveRecord();
    grid_.link_->SetActiveRecord(grid_.RecordOf(index));
    // Saved and restored around the handlers, so that a pen, font or clip they set does not carry
    // over into the next cell.
    painter->save();
    // OnDrawDataCell is called only while no columns are defined; OnDrawColumnCell is called
    // either way, with a null column when none is defined.
    if (grid_.Columns().empty() && grid_.OnDrawDataCell) grid_.OnDrawDataCell(*painter, option.rect, *field, option.state);
    if (grid_.OnDrawColumnCell) grid_.OnDrawColumnCell(*painter, option.rect, dataColumn, grid_.ColumnAt(dataColumn), option.state);
    painter->restore();
    grid_.link_->SetActiveRecord(saved);
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const int dataColumn = grid_.DataColumnOf(index);
    const TColumn* column = grid_.ColumnAt(dataColumn);
    // The pick list needs the automatic button style. A column that has a pick list but asks for
    // the "..." button gets the line edit below, with that button.
    if (column && !column->pickList.isEmpty() && column->buttonStyle == cbsAuto) {
      auto* pick = new QComboBox(parent);
      pick->setObjectName(QStringLiteral("PickList"));
      pick->setEditable(true);
      pick->addItems(column->pickList);
      FitToField(*pick->lineEdit(), dataColumn);
      return pick;
    }
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("InplaceEdit"));
    edit->setFrame(false);
    // A mask and a length limit exclude each other here, because QLineEdit takes its maximum
    // length from the mask once it has one.
    if (column && !column->editMask.isEmpty())
      edit->setInputMask(dbctrls::InputMaskOf(column->editMask));
    else
      FitToField(*edit, dataColumn);
    if (column && column->buttonStyle == cbsEllipsis) {
      auto* button = new QToolButton(edit);
      button->setObjectName(QStringLiteral("EllipsisButton"));
      button->setText(QStringLiteral("..."));
      button->setCursor(Qt::ArrowCursor);
      // The button takes no focus, so the text cursor stays in the edit when it is clicked.
      button->setFocusPolicy(Qt::NoFocus);
      // The column number is copied when the editor opens, so the click reports the column the
      // editor was made for. The grid is the receiver, so the connection ends with it.
      connect(button, &QToolButton::clicked, &grid_, [this, dataColumn] {
        if (grid_.OnEditButtonClick) grid_.OnEditButtonClick(dataColumn);
      });
    }
    return edit;
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    // The button is a square at the right end, and the text margin keeps the text from running
    // under it. An editor 100 wide and 20 high gets the button at x = 80 and a margin of 20. Only
    // the line edit is ever given this button, which is what makes the cast valid.
    if (auto* button = editor->findChild<QToolButton*>(QStringLiteral("EllipsisButton"))) {
      const int side = editor->height();
      button->setGeometry(editor->width() - side, 0, side, side);
      static_cast<QLineEdit*>(editor)->setTextMargins(0, 0, side, 0);
    }
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString text = index.data(Qt::EditRole).toString();
    // The pick list is editable, so setCurrentText shows the field's text even when the list does
    // not hold it.
    if (auto* pick = qobject_cast<QComboBox*>(editor)) pick->setCurrentText(text);
    else static_cast<QLineEdit*>(editor)->setText(text);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // The text is taken as typed or picked, not as a position in the list, so a value outside the
    // pick list is passed to the model too.
    const QString text = qobject_cast<QComboBox*>(editor) ? static_cast<QComboBox*>(editor)->currentText()
                                                          : static_cast<QLineEdit*>(editor)->text();
    model->setData(index, text, Qt::EditRole);
  }

 private:
  // The field's limit shows as the user types, and a character is never cut in two at it.
  void FitToField(QLineEdit& edit, int dataColumn) const {
    edit.setMaxLength(dbctrls::MaxLengthFor(grid_.ColumnField(dataColumn)));
    dbctrls::KeepWholeCharacters(edit);
  }

  TCustomVDBGrid& grid_;
};

// ---- TBookmarkList

std::vector<db::TBookmark>::iterator TBookmarkList::Place(const db::TBookmark& bookmark) {
  // Finds the first kept bookmark that does not come before the given one. The binary search needs
  // items_ sorted in the data set's own order, and a data set must be present, so callers test for
  // one first.
  db::TDataSet* dataSet = dataSet_();
  return std::lower_bound(items_.begin(), items_.end(), bookmark, [dataSet](const db::TBookmark& a, const db::TBookmark& b) {
    return dataSet->CompareBookmarks(a, b) < 0;
  });
}

bool TBookmarkList::Contains(const db::TBookmark& bookmark) const {
  if (bookmark.isEmpty() || !dataSet_()) return false;
  // Place may return the end or the next greater bookmark, so the hit still has to be compared.
  // The cast is there only because Place hands out an iterator that can change the list.
  const auto place = const_cast<TBookmarkList*>(this)->Place(bookmark);
  return place != items_.end() && dataSet_()->CompareBookmarks(*place, bookmark) == 0;
}

bool TBookmarkList::CurrentRowSelected() const {
  db::TDataSet* dataSet = dataSet_();
  return dataSet && dataSet->Active() && Contains(dataSet->Bookmark());
}

void TBookmarkList::SetCurrentRowSelected(bool selected) {
  db::TDataSet* dataSet = dataSet_();
  if (!dataSet || !dataSet->Active()) return;
  const db::TBookmark bookmark = dataSet->Bookmark();
  // Asking for the state the record already has does nothing, so the list never holds a bookmark
  // twice and the erase below always has its item.
  if (bookmark.isEmpty() || selected == Contains(bookmark)) return;
  // The one position serves both cases: it is where a new bookmark keeps the list sorted, and
  // where a contained one lies.
  const auto place = Place(bookmark);
  if (selected)
    items_.insert(place, bookmark);
  else
    items_.erase(place);
}

// ---- TCustomVDBGrid

TCustomVDBGrid::TCustomVDBGrid(QWidget* parent)
    : QTableView(parent),
      link_(std::make_unique<TVDBGridDataLink>(*this)),
      source_(new dbctrls::TDataSetModel(this)),
      model_(new TVDBGridModel(*this, *source_, *link_)),
      recordBar_(new QScrollBar(this)),
      bookmarks_([this] { return ActiveDataSet(); }) {
  setModel(model_);
  setItemDelegate(new TVDBGridCellDelegate(*this));
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A title press sizes or moves; it selects nothing.
  for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
    // QTableView ties these signals to selecting whole rows and columns, and that would move the
    // current cell.
    disconnect(header, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(header, &QHeaderView::sectionEntered, this, nullptr);
    header->viewport()->installEventFilter(this);
    // SizeTitles changes the cursor near the titles' edge, so it needs mouse moves with no button
    // held.
    header->viewport()->setMouseTracking(true);
    connect(header, &QHeaderView::sectionMoved, this, [this](int, int from, int to) { ColumnMoved(from, to); });
  }
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    // Only widths the user drags are kept. During the grid's own layout layingOut_ is set, and in
    // vertical mode the sections are records, not fields. A width of 0 means none was set:
    // dragging column 3 first fills 0 to 2 with zeros.
    if (vertical_ || layingOut_ || column < 0) return;
    if (column >= static_cast<int>(columnWidths_.size())) columnWidths_.resize(size_t(column) + 1, 0);
    columnWidths_[size_t(column)] = width;
  });
  setTabKeyNavigation(options_ & dgTabs);
  recordBar_->hide();
  connect(recordBar_, &QScrollBar::actionTriggered, this, &TCustomVDBGrid::RecordBarAction);
  // Moving into the grid's own editor is no leaving; a window losing activation keeps its focus.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (now && HoldsFocus(old) && !HoldsFocus(now)) FocusLeft();
    if (HoldsFocus(old) != HoldsFocus(now)) ShowSelection();
  });
  RecalcLayout();
}

// The current cell shows as selected while the grid has the focus, and always under
// dgAlwaysShowSelection.
bool TCustomVDBGrid::SelectionShown() const {
  return (options_ & dgAlwaysShowSelection) || HoldsFocus(QApplication::focusWidget());
}

void TCustomVDBGrid::ShowSelection() {
  if (!SelectionShown()) return selectionModel()->clearSelection();
  // selectionCommand widens the selection to the whole record when dgRowSelect is set.
  if (currentIndex().isValid()) selectionModel()->select(currentIndex(), selectionCommand(currentIndex()));
}

QItemSelectionModel::SelectionFlags TCustomVDBGrid::selectionCommand(const QModelIndex& index, const QEvent* event) const {
  // Without the focus the current cell may still move, as when it follows the data set, but it
  // leaves the selection unchanged.
  return SelectionShown() ? QTableView::selectionCommand(index, event) : QItemSelectionModel::NoUpdate;
}

void TCustomVDBGrid::FocusLeft() {
  db::TDataSet* dataSet = ActiveDataSet();
  // Only an inserted record in which nothing was entered is dropped; one with changes stays in the
  // insert state.
  if (dataSet && (options_ & dgCancelOnExit) && dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified())
    dataSet->Cancel();
}

TCustomVDBGrid::~TCustomVDBGrid() {
  disconnect(qApp, &QApplication::focusChanged, this, nullptr);  // QWidget's end moves the focus on
  // Set for good, so that a call back from the link as it lets go of its source returns from
  // UpdateRecordCount at once instead of laying out a grid that is being destroyed.
  following_ = true;
  link_->SetDataSource(nullptr);
}

db::TDataSource* TCustomVDBGrid::DataSource() const { return source_->DataSource(); }

db::TDataSet* TCustomVDBGrid::ActiveDataSet() const { return link_->Active() ? link_->DataSet() : nullptr; }

void TCustomVDBGrid::SetDataSource(db::TDataSource* source) {
  // The widths are kept by column number and mean nothing for other fields. The model and the link
  // must get the same source, since the link's row numbers are used as rows of the model.
  columnWidths_.clear();
  source_->SetDataSource(source);
  link_->SetDataSource(source);
  RecalcLayout();
}

void TCustomVDBGrid::SetColumns(std::vector<TColumn> columns) {
  // Widths dragged for the old columns are forgotten. ColumnMoved has to keep them, so it calls
  // the source model directly and not this method.
  columnWidths_.clear();
  source_->SetColumns(std::move(columns));
  RecalcLayout();
}

void TCustomVDBGrid::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  RecalcLayout();
}

void TCustomVDBGrid::SetOptions(TDBGridOptions options) {
  // Without multi-selection the keys and the mouse no longer change the list, so a selection left
  // in it would stay on show.
  if (!(options & dgMultiSelect)) bookmarks_.Clear();
  options_ = options;
  setTabKeyNavigation(options & dgTabs);  // without it Tab moves the focus on, as in a dialog
  RecalcLayout();
  ShowSelection();
}

void TCustomVDBGrid::SetVertical(bool vertical) {
  if (vertical == vertical_) return;
  vertical_ = vertical;
  // The counts of rows and columns change places as soon as vertical_ does, so the view has to be
  // told by a reset before anything is laid out.
  model_->Relayout();
  RecalcLayout();
}

void TCustomVDBGrid::SetOnlyOne(bool onlyOne) {
  if (onlyOne == onlyOne_) return;
  onlyOne_ = onlyOne;
  model_->Relayout();
  RecalcLayout();
}

void TCustomVDBGrid::SetDefaultColWidth(int width) {
  defaultColWidth_ = width;
  RecalcLayout();
}

void TCustomVDBGrid::SetTitlesWidth(int width) {
  if (width == titlesWidth_) return;
  titlesWidth_ = width;
  RecalcLayout();
}

void TCustomVDBGrid::SetTitleFont(const QFont& font) {
  titleFont_ = font;
  RecalcLayout();
}

db::TField* TCustomVDBGrid::ColumnField(int dataColumn) const { return source_->ColumnField(dataColumn); }

const TColumn* TCustomVDBGrid::ColumnAt(int dataColumn) const {
  const std::vector<TColumn>& columns = Columns();
  return dataColumn >= 0 && dataColumn < static_cast<int>(columns.size()) ? &columns[dataColumn] : nullptr;
}

int TCustomVDBGrid::DataColumnCount() const { return source_->columnCount(); }

// With no current cell DataColumnOf gives -1, which becomes column 0.
int TCustomVDBGrid::SelectedIndex() const { return std::max(DataColumnOf(currentIndex()), 0); }

int TCustomVDBGrid::VisibleRecordCount() const { return link_->BufferCount(); }

// Heights, widths and headers for the axes: in vertical mode the vertical header is the titles
// column and the horizontal header the indicator row; in horizontal mode the other way round.
void TCustomVDBGrid::RecalcLayout() {
  source_->SetReadOnly(readOnly_ || !(options_ & dgEditing));
  QHeaderView* titles = vertical_ ? verticalHeader() : horizontalHeader();
  QHeaderView* indicator = vertical_ ? horizontalHeader() : verticalHeader();
  titles->setVisible(options_ & dgTitles);
  indicator->setVisible(options_ & dgIndicator);
  titles->setFont(titleFont_);
  titles->setSectionsMovable(options_ & dgColumnResize);
  indicator->setSectionsMovable(false);
  // QTableView has one switch for both kinds of lines, so either option shows both.
  setShowGrid(options_ & (dgColLines | dgRowLines));
  // A record is a row in horizontal mode and a column in vertical mode, so selecting by record
  // follows the mode.
  setSelectionBehavior(options_ & dgRowSelect ? (vertical_ ? SelectColumns : SelectRows) : SelectItems);
  setSelectionMode(SingleSelection);
  setEditTriggers(readOnly_ || !(options_ & dgEditing)
                      ? NoEditTriggers
                      : (options_ & dgAlwaysShowEditor ? AllEditTriggers
                                                       : DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked));
  // The record axis scrolls the data set through the record scroll bar, never the view.
  setHorizontalScrollBarPolicy(vertical_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(vertical_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  recordBar_->setOrientation(vertical_ ? Qt::Horizontal : Qt::Vertical);
  const QHeaderView::ResizeMode resize = options_ & dgColumnResize ? QHeaderView::Interactive : QHeaderView::Fixed;
  horizontalHeader()->setSectionResizeMode(resize);
  verticalHeader()->setSectionResizeMode(vertical_ ? resize : QHeaderView::Fixed);
  // The text height, 3 pixels of room and one for the line: a font 16 high gives 19, or 20 with
  // dgRowLines.
  int rowHeight = fontMetrics().height() + 3 + (options_ & dgRowLines ? 1 : 0);
  int titleHeight = QFontMetrics(titleFont_).height() + 4;
  for (const TColumn& column : Columns())
    if (column.titleFont) titleHeight = std::max(titleHeight, QFontMetrics(*column.titleFont).height() + 4);
  if (vertical_) {
    // In vertical mode each title stands beside its field's cells, so the rows must be high enough
    // for the tallest title font. In horizontal mode the titles have a header height of their own.
    if ((options_ & dgTitles) && titleHeight > rowHeight) rowHeight = titleHeight;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setFixedWidth(titlesWidth_);
    horizontalHeader()->setFixedHeight(titleHeight);
    horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
  } else {
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setFixedWidth(options_ & dgIndicator ? 11 + 4 : 0);
    horizontalHeader()->setFixedHeight(titleHeight);
  }
  // Comes last because the number of records that fit is worked out from the header sizes and
  // section sizes set above.
  UpdateRecordCount();
  viewport()->update();
}

// The record axis: as many records as fit (one with OnlyOne), the data link's window.
void TCustomVDBGrid::UpdateRecordCount() {
  // While the grid itself is moving the data set, the calls coming back from the link are ignored;
  // currentChanged calls this once when the move is over.
  if (following_) return;
  db::TDataSet* dataSet = ActiveDataSet();
  int records = 1;
  if (dataSet && !dataSet->IsEmpty()) {
    int fit = 1;
    if (!onlyOne_) {
      const QRect area = contentsRect();
      if (vertical_) {
        const int titles = (options_ & dgTitles) ? titlesWidth_ : 0;
        const int bar = verticalScrollBar()->isVisibleTo(this) ? verticalScrollBar()->sizeHint().width() : 0;
        // Only whole records count: 600 pixels less titles of 100, with no scroll bar and records
        // 120 wide, leave room for 4. The divisor is held at 1 or more against a width of zero.
        fit = (area.width() - titles - bar) / std::max(1, defaultColWidth_);
      } else {
        const int titles = (options_ & dgTitles) ? horizontalHeader()->height() : 0;
        const int bar = horizontalScrollBar()->isVisibleTo(this) ? horizontalScrollBar()->sizeHint().height() : 0;
        fit = (area.height() - titles - bar) / std::max(1, verticalHeader()->defaultSectionSize());
      }
    }
    // The link is asked for as many records as fit and may hold fewer: with room for 10 and 3
    // records in the data set, the grid shows 3. Neither number falls below 1, so there is a
    // record to lay out even in a tiny window.
    link_->SetBufferCount(std::max(fit, 1));
    records = std::max(link_->RecordCount(), 1);
  }
  // Set before the model changes, so that the section sizes set from here on are not taken for
  // widths dragged by the user.
  layingOut_ = true;
  model_->SetRecords(records);
  if (vertical_) {
    for (int column = 0; column < records; ++column) setColumnWidth(column, defaultColWidth_);
  } else {
    const QFontMetrics metrics(font());
    const auto& columns = source_->Columns();
    for (int column = 0; column < model_->columnCount(); ++column) {
      // The first width above 0 wins: the user's, then the column's own, then one from the field,
      // then the default. With characters 7 wide, a field of 10 characters gives 78, and one of 3
      // gives 29, which is raised to 40.
      int width = column < static_cast<int>(columnWidths_.size()) ? columnWidths_[size_t(column)] : 0;
      if (width <= 0 && column < static_cast<int>(columns.size())) width = columns[column].width;
      const db::TField* field = source_->ColumnField(column);
      if (width <= 0) width = field ? std::max(metrics.averageCharWidth() * field->DisplayWidth() + 8, 40) : defaultColWidth_;
      setColumnWidth(column, width);
    }
  }
  layingOut_ = false;
  UpdateScrollBar();
  FollowDataSet();
}

// With record numbers known: range 1 to the record count, a page of the records in view, the
// thumb on the current record (left alone while a record is inserted).
void TCustomVDBGrid::UpdateScrollBar() {
  db::TDataSet* dataSet = ActiveDataSet();
  // A data set of one record, or one that reports no count above 1, gets no bar.
  const bool shown = dataSet && dataSet->RecordCount() > 1;
  if (shown) {
    const QSignalBlocker quiet(recordBar_);
    recordBar_->setRange(1, dataSet->RecordCount());
    recordBar_->setPageStep(VisibleRecordCount());
    recordBar_->setSingleStep(1);
    if (dataSet->State() != TDataSetState::dsInsert) recordBar_->setValue(dataSet->RecNo());
  }
  // The bar's room changes only when it appears or goes, so the margins are set anew just then.
  if (shown != recordBar_->isVisibleTo(this)) {
    recordBar_->setVisible(shown);
    PlaceScrollBar();
  }
}

// The record scroll bar lies inside the frame along the record axis, outside the cells.
void TCustomVDBGrid::PlaceScrollBar() {
  const int extent = recordBar_->isVisibleTo(this) ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
  // The margins must be set first, because contentsRect then leaves out the strip the bar is
  // placed in. Without a frame, a horizontal grid 300 wide with a bar 16 wide has cells at 0 to
  // 283 and the bar at 284. A hidden bar has extent 0 and gives its room back.
  setContentsMargins(0, 0, vertical_ ? 0 : extent, vertical_ ? extent : 0);
  const QRect area = contentsRect();
  if (vertical_)
    recordBar_->setGeometry(area.left(), area.bottom() + 1, area.width(), extent);
  else
    recordBar_->setGeometry(area.right() + 1, area.top(), extent, area.height());
}

void TCustomVDBGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // The bar is placed before the records are counted, because the count is based on the area it
  // leaves.
  PlaceScrollBar();
  UpdateRecordCount();
}

// The record scroll bar's messages move the data set; the thumb then shows where it went.
void TCustomVDBGrid::RecordBarAction(int action) {
  db::TDataSet* dataSet = ActiveDataSet();
  if (!dataSet) return;
  // A single step goes from the active record to just outside the window, so that the window moves
  // by one. With 10 records in view and record 3 active, stepping back moves by -4 and stepping on
  // by 7.
  const int active = std::max(link_->ActiveRecord(), 0);
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: dataSet->MoveBy(-active - 1); break;
    case QAbstractSlider::SliderSingleStepAdd: dataSet->MoveBy(link_->RecordCount() - active); break;
    case QAbstractSlider::SliderPageStepSub: dataSet->MoveBy(-VisibleRecordCount()); break;
    case QAbstractSlider::SliderPageStepAdd: dataSet->MoveBy(VisibleRecordCount()); break;
    case QAbstractSlider::SliderToMinimum: dataSet->First(); break;
    case QAbstractSlider::SliderToMaximum: dataSet->Last(); break;
    case QAbstractSlider::SliderMove: {
      // During this signal the slider position is already the new one, while the bar's value is
      // still the old. The two ends use First and Last in place of a record number.
      const int position = recordBar_->sliderPosition();
      if (position <= 1)
        dataSet->First();
      else if (position >= dataSet->RecordCount())
        dataSet->Last();
      else
        dataSet->SetRecNo(position);
      break;
    }
    default: return;
  }
  // QAbstractSlider takes its slider position as the value once this handler returns, so setting
  // it here leaves the thumb on the record reached, even where the data set went less far than
  // asked.
  recordBar_->setSliderPosition(dataSet->RecNo());
}

// The data set moved by `distance` records: the window followed it.
void TCustomVDBGrid::ScrollRecords(int distance) {
  if (following_) return;
  // With a distance of 0 the editor still stands on its own record and stays open.
  if (distance != 0 && state() == EditingState) {
    // The cell under the editor now shows another record: its text is not that record's.
    if (QWidget* editor = indexWidget(currentIndex())) closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
  UpdateRecordCount();
  // Opened again only after UpdateRecordCount, which has by then put the current cell on the
  // record moved to.
  if (distance != 0 && (options_ & dgAlwaysShowEditor) && !readOnly_) edit(currentIndex());
}

int TCustomVDBGrid::RecordOf(const QModelIndex& index) const { return vertical_ ? index.column() : index.row(); }

int TCustomVDBGrid::DataColumnOf(const QModelIndex& index) const {
  if (!index.isValid()) return -1;
  return vertical_ ? index.row() : index.column();
}

QModelIndex TCustomVDBGrid::CellOf(int record, int dataColumn) const {
  return vertical_ ? model_->index(dataColumn, record) : model_->index(record, dataColumn);
}

// The current cell stays on the current record, in the current data column.
void TCustomVDBGrid::FollowDataSet() {
  if (following_) return;
  // setCurrentIndex below calls currentChanged, and the flag keeps that from moving the data set
  // in its turn.
  following_ = true;
  const int record = link_->ActiveRecord();
  if (record < 0 || DataColumnCount() == 0) {
    selectionModel()->clearSelection();
  } else {
    // No current cell gives -1 and so column 0; a column beyond the last, after columns were taken
    // away, becomes the last one.
    const int column = std::clamp(DataColumnOf(currentIndex()), 0, DataColumnCount() - 1);
    const QModelIndex cell = CellOf(record, column);
    if (cell != currentIndex()) setCurrentIndex(cell);
    scrollTo(cell);
  }
  following_ = false;
}

void TCustomVDBGrid::SetCurrentDataColumn(int dataColumn) {
  if (DataColumnCount() == 0) return;
  // The cell is on the active record, so currentChanged sees a distance of 0 and the data set
  // stays where it is. The clamp lets the arrow keys ask for one column too far and stay at the
  // edge.
  const QModelIndex cell = CellOf(std::max(link_->ActiveRecord(), 0), std::clamp(dataColumn, 0, DataColumnCount() - 1));
  setCurrentIndex(cell);
  scrollTo(cell);
}

void TCustomVDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // A cell lost for a moment while the records are laid out anew enters no column.
  if (const int entered = current.isValid() ? DataColumnOf(current) : -1; entered >= 0 && entered != enteredColumn_) {
    // The new column is stored before the handlers run, so a handler that causes another change of
    // cell in the same column does not report it again. The exit comes before the entry, and the
    // first column entered has no exit.
    const int left = enteredColumn_;
    enteredColumn_ = entered;
    if (left >= 0 && OnColExit) OnColExit(left);
    if (OnColEnter) OnColEnter(entered);
  }
  db::TDataSet* dataSet = ActiveDataSet();
  if (following_ || !current.isValid() || !dataSet) return;
  const int distance = RecordOf(current) - link_->ActiveRecord();
  if (distance == 0) return;
  // The link reports the move while it is under way; the flag puts off the new layout until the
  // move is complete.
  following_ = true;
  try {
    dataSet->MoveBy(distance);
  } catch (...) {
    following_ = false;
    // The move can fail, for instance when the record being left cannot be posted. The current
    // cell then goes back to the record that is still active before the exception goes on, so the
    // view and the data set agree.
    FollowDataSet();
    throw;
  }
  following_ = false;
  UpdateRecordCount();  // a post on leaving the record may have reordered them
}

bool TCustomVDBGrid::CanInsert() const {
  db::TDataSet* dataSet = ActiveDataSet();
  return dataSet && dataSet->CanModify() && !readOnly_ && (options_ & dgEditing);
}

// A field row (column) the Tab key stops at: one whose field can be changed.
bool TCustomVDBGrid::IsTabStop(int dataColumn) const {
  const db::TField* field = ColumnField(dataColumn);
  const TColumn* column = ColumnAt(dataColumn);
  return ActiveDataSet() && field && !field->ReadOnly() && !readOnly_ && !(column && column->readOnly);
}

void TCustomVDBGrid::TabToField(bool forward) {
  db::TDataSet* dataSet = ActiveDataSet();
  const int count = DataColumnCount();
  if (!dataSet || count == 0) return;
  const int start = SelectedIndex();
  int column = start;
  // The search runs until it finds a stop or is back at the starting column, so it ends even when
  // no column can be changed. From column 2 of 4 going forward it tries 3, then moves to the next
  // record and tries 0 and 1.
  do {
    column += forward ? 1 : -1;
    if (column >= count) {
      dataSet->MoveBy(1);
      column = 0;
    } else if (column < 0) {
      dataSet->MoveBy(-1);
      column = count - 1;
    }
  } while (column != start && !IsTabStop(column));
  SetCurrentDataColumn(column);
}

void TCustomVDBGrid::MoveRecords(int distance, bool select) {
  db::TDataSet* dataSet = ActiveDataSet();
  if (!dataSet) return;
  bool addAfter = false;
  if ((options_ & dgMultiSelect) && select) {
    if (!selecting_) {
      // The first shifted move fixes the anchor and selects the record it starts from. Later
      // shifted moves are measured against that anchor until selecting_ is cleared.
      selectionAnchor_ = dataSet->Bookmark();
      bookmarks_.SetCurrentRowSelected(true);
      selecting_ = true;
      addAfter = true;
    } else {
      // Going back towards the anchor drops the record left; going on adds the next one.
      addAfter = dataSet->CompareBookmarks(dataSet->Bookmark(), selectionAnchor_) != (distance > 0 ? -1 : 1);
      // With the anchor on record 5 and the current record 7, moving up finds 7 after the anchor,
      // so 7 is dropped and the move ends on 6. At the anchor itself the comparison gives 0, so a
      // move either way adds a record. The test needs exactly -1 or 1 from CompareBookmarks, where
      // Place needs only the sign.
      if (!addAfter) bookmarks_.SetCurrentRowSelected(false);
    }
  } else if (bookmarks_.Count() > 0) {
    bookmarks_.Clear();
    selecting_ = false;
  } else {
    selecting_ = false;
  }
  dataSet->MoveBy(distance);
  // SetCurrentRowSelected works on the data set's current record, so the record moved to can be
  // added only after the move.
  if (addAfter) bookmarks_.SetCurrentRowSelected(true);
  model_->RefreshAll();
}

void TCustomVDBGrid::GoToRecord(const std::function<void(db::TDataSet&)>& move) {
  db::TDataSet* dataSet = ActiveDataSet();
  if (!dataSet) return;
  // The selection is dropped before the move, so the next shifted step starts from a new anchor.
  // Escape passes a move that does nothing, just to clear the selection.
  bookmarks_.Clear();
  selecting_ = false;
  move(*dataSet);
  model_->RefreshAll();
}

void TCustomVDBGrid::DeleteRecords() {
  db::TDataSet* dataSet = ActiveDataSet();
  if (!dataSet || readOnly_ || !dataSet->CanModify() || dataSet->IsEmpty()) return;
  const QString question =
      bookmarks_.Count() > 1 ? QStringLiteral("Delete all selected records?") : QStringLiteral("Delete record?");
  if ((options_ & dgConfirmDelete) &&
      ui::MessageDlg(question, ui::TMsgDlgType::mtConfirmation, ui::mbOK | ui::mbCancel) != ui::mrOk)
    return;
  if (bookmarks_.Count() == 0) return dataSet->Delete();
  // The bookmarks are copied and the list is emptied before the first deletion, so the repaints
  // that deletions cause do not look up records that are gone.
  std::vector<db::TBookmark> selected;
  for (int i = 0; i < bookmarks_.Count(); ++i) selected.push_back(bookmarks_.Items(i));
  bookmarks_.Clear();
  for (const db::TBookmark& bookmark : selected) {
    // A bookmark that no longer leads to a record is passed over, and the rest are still deleted.
    if (!dataSet->BookmarkValid(bookmark)) continue;
    dataSet->GotoBookmark(bookmark);
    dataSet->Delete();
  }
}

void TCustomVDBGrid::keyPressEvent(QKeyEvent* event) {
  db::TDataSet* dataSet = ActiveDataSet();
  if (!dataSet) return QTableView::keyPressEvent(event);
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  const int key = event->key();
  // The arrow keys are named by what they move along, so that the code below is the same for both
  // modes: Down is the next field in vertical mode and the next record in horizontal mode.
  const int nextRecord = vertical_ ? Qt::Key_Right : Qt::Key_Down;
  const int priorRecord = vertical_ ? Qt::Key_Left : Qt::Key_Up;
  const int nextField = vertical_ ? Qt::Key_Down : Qt::Key_Right;
  const int priorField = vertical_ ? Qt::Key_Up : Qt::Key_Left;
  const bool rowSelect = options_ & dgRowSelect;
  const int inView = link_->RecordCount();
  const int active = std::max(link_->ActiveRecord(), 0);

  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (options_ & dgTabs) && !(modifiers & Qt::AltModifier))
    return TabToField(key == Qt::Key_Tab && !shift);
  if (key == Qt::Key_Escape) {
    if (dataSet->State() != TDataSetState::dsBrowse) dataSet->Cancel();
    GoToRecord([](db::TDataSet&) {});
    return;
  }
  if (key == Qt::Key_F2) return edit(currentIndex());
  if (key == Qt::Key_Insert && !ctrl && !shift) {
    if (CanInsert()) GoToRecord([](db::TDataSet& set) { set.Insert(); });
    return;
  }
  if (key == Qt::Key_Delete && ctrl) return DeleteRecords();
  if (ctrl) {
    // With Ctrl the move stays within the window: with 10 records in view and record 3 active, it
    // is -3 to the first and 10 - 1 - 3 = 6 to the last.
    if (key == priorRecord || key == Qt::Key_PageUp) return GoToRecord([&](db::TDataSet& set) { set.MoveBy(-active); });
    if (key == nextRecord || key == Qt::Key_PageDown)
      return GoToRecord([&](db::TDataSet& set) { set.MoveBy(inView - 1 - active); });
    if (key == Qt::Key_Home) return GoToRecord([](db::TDataSet& set) { set.First(); });
    if (key == Qt::Key_End) return GoToRecord([](db::TDataSet& set) { set.Last(); });
    if (key == priorField) return SetCurrentDataColumn(0);
    if (key == nextField) return SetCurrentDataColumn(DataColumnCount() - 1);
  }
  if (key == priorRecord || (rowSelect && key == priorField)) {
    // On an untouched record at the end of the data set, cancelling takes the place of the move
    // back.
    if (dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified() && dataSet->Eof())
      dataSet->Cancel();
    else
      MoveRecords(-1, shift);
    return;
  }
  if (key == nextRecord || (rowSelect && key == nextField)) {
    if (dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified()) {
      // An untouched new record at the end stays as it is, so holding the key down does not add
      // one after another.
      if (dataSet->Eof()) return;
      dataSet->Cancel();
    } else {
      MoveRecords(1, shift);
    }
    // Eof is set when the move tried to pass the last record, and then a new record is appended if
    // the grid may insert.
    if (dataSet->Eof() && CanInsert()) dataSet->Append();
    return;
  }
  if (key == priorField || key == nextField) return SetCurrentDataColumn(SelectedIndex() + (key == nextField ? 1 : -1));
  if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
    const int page = VisibleRecordCount();
    return GoToRecord([&](db::TDataSet& set) { set.MoveBy(key == Qt::Key_PageUp ? -page : page); });
  }
  if (key == Qt::Key_Home || key == Qt::Key_End) {
    // With a single column, or when whole records are selected, there is no field to go to, so
    // Home and End go to the first and last record.
    if (DataColumnCount() == 1 || rowSelect)
      return GoToRecord([&](db::TDataSet& set) { key == Qt::Key_Home ? set.First() : set.Last(); });
    return SetCurrentDataColumn(key == Qt::Key_Home ? 0 : DataColumnCount() - 1);
  }
  QTableView::keyPressEvent(event);
}

void TCustomVDBGrid::mousePressEvent(QMouseEvent* event) {
  // The right button only asks for the column's menu, on its release.
  if (event->button() == Qt::RightButton) return event->accept();
  // The base class makes the pressed cell current, and currentChanged then moves the data set
  // there. The bookmark calls below rely on this: their current record is the one pressed.
  QTableView::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !(options_ & dgMultiSelect) || !ActiveDataSet() ||
      !indexAt(event->position().toPoint()).isValid())
    return;
  // Ends a run of shifted moves, so the next one takes its anchor from the record pressed here.
  selecting_ = false;
  if (event->modifiers() & Qt::ControlModifier) {
    bookmarks_.SetCurrentRowSelected(!bookmarks_.CurrentRowSelected());
  } else {
    bookmarks_.Clear();
    bookmarks_.SetCurrentRowSelected(true);
  }
  model_->RefreshAll();
}

void TCustomVDBGrid::mouseReleaseEvent(QMouseEvent* event) {
  // Looked up before the base class handles the release, so it is the cell that was under the
  // mouse at that time.
  const QModelIndex cell = indexAt(event->position().toPoint());
  if (event->button() == Qt::RightButton) {
    if (cell.isValid()) ShowColumnPopup(DataColumnOf(cell), event->globalPosition().toPoint());
    return event->accept();
  }
  QTableView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && cell.isValid() && state() != EditingState && OnCellClick)
    OnCellClick(SelectedIndex());
}

// On the titles: a right click shows the column's menu, a left click that moved nothing reports the
// column. The indicator's titles have neither.
bool TCustomVDBGrid::eventFilter(QObject* watched, QEvent* event) {
  // The drag of the titles' edge is tried first, and an event it uses goes no further, so it
  // neither moves a title nor counts as a click.
  if (watched == verticalHeader()->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
       event->type() == QEvent::MouseButtonRelease) &&
      SizeTitles(*static_cast<QMouseEvent*>(event)))
    return true;
  QHeaderView* titles = vertical_ ? verticalHeader() : horizontalHeader();
  const bool press = event->type() == QEvent::MouseButtonPress;
  if (watched != titles->viewport() || (!press && event->type() != QEvent::MouseButtonRelease))
    return QTableView::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint at = mouse->position().toPoint();
  const int section = titles->logicalIndexAt(at);
  if (mouse->button() == Qt::RightButton) {
    if (!press && section >= 0) ShowColumnPopup(section, mouse->globalPosition().toPoint());
    // Both press and release of the right button are kept from the header.
    return true;
  }
  if (mouse->button() == Qt::LeftButton) {
    if (press) {
      titlePressed_ = section;
      titlePressPos_ = at;
    } else if (section >= 0 && section == titlePressed_ &&
               (at - titlePressPos_).manhattanLength() < QApplication::startDragDistance() && OnTitleClick) {
      // A click is a release on the title that was pressed, closer to the press than the distance
      // at which a drag begins. The event is passed on below in any case, so the header can still
      // size and move its sections.
      OnTitleClick(section);
    }
  }
  return QTableView::eventFilter(watched, event);
}

bool TCustomVDBGrid::SizeTitles(const QMouseEvent& mouse) {
  QWidget* titles = verticalHeader()->viewport();
  const int x = mouse.position().toPoint().x();
  // The last 4 pixels are the edge: with titles 100 wide, x from 96 on. It can be dragged only in
  // vertical mode, with the titles shown and columns that may be sized.
  const bool onEdge = vertical_ && (options_ & dgColumnResize) && (options_ & dgTitles) && x >= titles->width() - 4;
  switch (mouse.type()) {
    case QEvent::MouseButtonPress:
      // Set anew on each press, so a press away from the edge also ends a drag whose release never
      // arrived.
      sizingTitles_ = onEdge && mouse.button() == Qt::LeftButton;
      return sizingTitles_;
    case QEvent::MouseMove:
      if (sizingTitles_) {
        // At least 8 pixels remain, so there is still an edge to take hold of and drag back.
        SetTitlesWidth(std::max(x, 8));
        return true;
      }
      if (onEdge) titles->setCursor(Qt::SplitHCursor);
      else titles->unsetCursor();
      return false;
    default:
      if (!sizingTitles_ || mouse.button() != Qt::LeftButton) return false;
      sizingTitles_ = false;
      return true;
  }
}

void TCustomVDBGrid::ShowColumnPopup(int dataColumn, const QPoint& globalPos) {
  const auto& columns = source_->Columns();
  // A menu belongs to a defined column, so a grid that takes its columns straight from the fields
  // shows none.
  if (dataColumn < 0 || dataColumn >= static_cast<int>(columns.size()) || !columns[dataColumn].popupMenu) return;
  columns[dataColumn].popupMenu->popup(globalPos);
}

// The user dragged a title to another place: the column moves there in the data order, and the
// titles go back to showing the data order.
void TCustomVDBGrid::ColumnMoved(int from, int to) {
  // moveSection below makes the header report a move again, and moving_ stops that second call
  // here.
  if (moving_ || from == to) return;
  std::vector<TColumn> columns = source_->Columns();
  // With no columns defined, the order comes from the fields, so a list of columns is made from
  // them first; it is this list that can be reordered.
  if (columns.empty())
    for (int i = 0; i < DataColumnCount(); ++i)
      if (const db::TField* field = ColumnField(i)) columns.push_back({field->FieldName(), {}, 0, {}});
  if (from < 0 || to < 0 || from >= static_cast<int>(columns.size()) || to >= static_cast<int>(columns.size())) return;
  moving_ = true;
  QHeaderView* titles = vertical_ ? verticalHeader() : horizontalHeader();
  // Takes back the header's own move, so that a title's place and its column number stay the same.
  // The new order is then made in the list of columns alone.
  titles->moveSection(to, from);
  TColumn moved = columns[from];
  columns.erase(columns.begin() + from);
  // The place is counted after the removal, as the header counts it: moving A from 0 to 2 in A B C
  // D leaves B C D and then gives B C A D.
  columns.insert(columns.begin() + to, moved);
  std::vector<int> widths = std::move(columnWidths_);
  // Filled up with zeros so that there is an entry for each column; the dragged widths then travel
  // with their columns.
  widths.resize(columns.size(), 0);
  const int width = widths[size_t(from)];
  widths.erase(widths.begin() + from);
  widths.insert(widths.begin() + to, width);
  source_->SetColumns(std::move(columns));
  // Put back before RecalcLayout, which reads the widths in the new order.
  columnWidths_ = std::move(widths);
  moving_ = false;
  RecalcLayout();
  SetCurrentDataColumn(to);
  if (OnColumnMoved) OnColumnMoved(from, to);
}

}  // namespace kw::controls
