#include "controls/DBVGrids.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

#include "platform/ui/Dialogs.h"

namespace kw::controls {

using db::TDataSetState;

namespace {

enum TIndicator { kArrow, kEdit, kInsert };

// The indicator glyphs, 7 x 12, black with a dark grey shadow on the right and lower edges.
QPixmap IndicatorGlyph(TIndicator which) {
  QImage image(7, 12, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  auto draw = [&](const QColor& color, int dx, int dy) {
    painter.setPen(color);
    painter.setBrush(color);
    switch (which) {
      case kArrow: {
        const QPoint triangle[] = {QPoint(1 + dx, 2 + dy), QPoint(1 + dx, 9 + dy), QPoint(4 + dx, 5 + dy)};
        painter.drawPolygon(triangle, 3);
        break;
      }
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
    }
  };
  draw(QColor(128, 128, 128), 1, 1);
  draw(Qt::black, 0, 0);
  return QPixmap::fromImage(image);
}

}  // namespace

// The data set model seen with turned axes: the record axis holds the rows of the data set, or only
// the current one; the field axis holds the columns.
class TVDBGridModel : public QAbstractTableModel {
 public:
  TVDBGridModel(TCustomVDBGrid& grid, dbctrls::TDataSetModel& source)
      : QAbstractTableModel(&grid), grid_(grid), source_(source) {
    connect(&source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(&source, &QAbstractItemModel::dataChanged, this, [this] { RefreshAll(); });
  }
  void Relayout() {
    beginResetModel();
    endResetModel();
  }
  void RefreshAll() {
    if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit headerDataChanged(grid_.Vertical() ? Qt::Horizontal : Qt::Vertical, 0, std::max(0, Records() - 1));
  }
  int Records() const { return grid_.OnlyOne() ? 1 : source_.rowCount(); }
  int SourceRow(int record) const {
    if (!grid_.OnlyOne()) return record;
    db::TDataSource* source = source_.DataSource();
    return source && source->DataSet() && source->DataSet()->Active() ? source->DataSet()->CurrentRow() : -1;
  }
  QModelIndex SourceIndex(const QModelIndex& index) const {
    const int record = grid_.Vertical() ? index.column() : index.row();
    const int field = grid_.Vertical() ? index.row() : index.column();
    const int row = SourceRow(record);
    return row < 0 ? QModelIndex() : source_.index(row, field);
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid()) return 0;
    return grid_.Vertical() ? source_.columnCount() : Records();
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid()) return 0;
    return grid_.Vertical() ? Records() : source_.columnCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const QModelIndex source = SourceIndex(index);
    return source.isValid() ? source_.data(source, role) : QVariant();
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    const QModelIndex source = SourceIndex(index);
    return source.isValid() && source_.setData(source, value, role);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    const QModelIndex source = SourceIndex(index);
    return source.isValid() ? source_.flags(source) : Qt::ItemIsEnabled;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    const bool titles = (orientation == Qt::Vertical) == grid_.Vertical();
    if (titles) {
      if (role == Qt::FontRole) return grid_.TitleFont();
      if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
      return role == Qt::DisplayRole ? source_.headerData(section, Qt::Horizontal, role) : QVariant();
    }
    if (role != Qt::DecorationRole) return role == Qt::DisplayRole ? QString() : QVariant();
    db::TDataSource* source = source_.DataSource();
    db::TDataSet* dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active() || SourceRow(section) != dataSet->CurrentRow()) return {};
    switch (dataSet->State()) {
      case TDataSetState::dsEdit: return IndicatorGlyph(kEdit);
      case TDataSetState::dsInsert: return IndicatorGlyph(kInsert);
      default: return IndicatorGlyph(kArrow);
    }
  }

 private:
  TCustomVDBGrid& grid_;
  dbctrls::TDataSetModel& source_;
};

TCustomVDBGrid::TCustomVDBGrid(QWidget* parent)
    : QTableView(parent), source_(new dbctrls::TDataSetModel(this)), model_(new TVDBGridModel(*this, *source_)) {
  setModel(model_);
  source_->OnCurrentChanged = [this](int row) {
    model_->RefreshAll();
    FollowDataSet(row);
  };
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  RecalcLayout();
}

TCustomVDBGrid::~TCustomVDBGrid() { source_->OnCurrentChanged = nullptr; }

db::TDataSource* TCustomVDBGrid::DataSource() const { return source_->DataSource(); }

void TCustomVDBGrid::SetDataSource(db::TDataSource* source) {
  source_->SetDataSource(source);
  RecalcLayout();
}

void TCustomVDBGrid::SetColumns(std::vector<dbctrls::TColumn> columns) {
  source_->SetColumns(std::move(columns));
  RecalcLayout();
}

void TCustomVDBGrid::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  RecalcLayout();
}

void TCustomVDBGrid::SetOptions(TDBGridOptions options) {
  options_ = options;
  RecalcLayout();
}

void TCustomVDBGrid::SetVertical(bool vertical) {
  if (vertical == vertical_) return;
  vertical_ = vertical;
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

int TCustomVDBGrid::DataColumnCount() const { return source_->columnCount(); }

// Heights, widths and headers for the axes: in vertical mode the vertical header is the titles
// column and the horizontal header the indicator row; in horizontal mode the other way round.
void TCustomVDBGrid::RecalcLayout() {
  source_->SetReadOnly(readOnly_ || !(options_ & dgEditing));
  QHeaderView* titles = vertical_ ? verticalHeader() : horizontalHeader();
  QHeaderView* indicator = vertical_ ? horizontalHeader() : verticalHeader();
  titles->setVisible(options_ & dgTitles);
  indicator->setVisible(options_ & dgIndicator);
  titles->setFont(titleFont_);
  setShowGrid(options_ & (dgColLines | dgRowLines));
  setSelectionBehavior(options_ & dgRowSelect ? (vertical_ ? SelectColumns : SelectRows) : SelectItems);
  setSelectionMode(SingleSelection);
  setEditTriggers(readOnly_ || !(options_ & dgEditing)
                      ? NoEditTriggers
                      : (options_ & dgAlwaysShowEditor ? AllEditTriggers
                                                       : DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked));
  const QHeaderView::ResizeMode resize = options_ & dgColumnResize ? QHeaderView::Interactive : QHeaderView::Fixed;
  horizontalHeader()->setSectionResizeMode(resize);
  verticalHeader()->setSectionResizeMode(vertical_ ? resize : QHeaderView::Fixed);
  int rowHeight = fontMetrics().height() + 3 + (options_ & dgRowLines ? 1 : 0);
  const int titleHeight = QFontMetrics(titleFont_).height() + 4;
  if (vertical_) {
    if ((options_ & dgTitles) && titleHeight > rowHeight) rowHeight = titleHeight;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setFixedWidth(titlesWidth_);
    horizontalHeader()->setFixedHeight(titleHeight);
    horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
    for (int column = 0; column < model_->columnCount(); ++column) setColumnWidth(column, defaultColWidth_);
  } else {
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setFixedWidth(options_ & dgIndicator ? 11 + 4 : 0);
    horizontalHeader()->setFixedHeight(titleHeight);
    const QFontMetrics metrics(font());
    const auto& columns = source_->Columns();
    for (int column = 0; column < model_->columnCount(); ++column) {
      int width = column < static_cast<int>(columns.size()) ? columns[column].width : 0;
      const db::TField* field = source_->ColumnField(column);
      if (width <= 0) width = field ? std::max(metrics.averageCharWidth() * field->DisplayWidth() + 8, 40) : defaultColWidth_;
      setColumnWidth(column, width);
    }
  }
  db::TDataSet* dataSet = DataSource() ? DataSource()->DataSet() : nullptr;
  if (dataSet && dataSet->Active() && !currentIndex().isValid()) FollowDataSet(dataSet->CurrentRow());
  viewport()->update();
}

int TCustomVDBGrid::RecordOf(const QModelIndex& index) const { return vertical_ ? index.column() : index.row(); }

int TCustomVDBGrid::DataColumnOf(const QModelIndex& index) const { return vertical_ ? index.row() : index.column(); }

QModelIndex TCustomVDBGrid::CellOf(int record, int dataColumn) const {
  return vertical_ ? model_->index(dataColumn, record) : model_->index(record, dataColumn);
}

void TCustomVDBGrid::FollowDataSet(int row) {
  if (following_) return;
  following_ = true;
  if (row < 0) {
    selectionModel()->clearSelection();
  } else {
    const int record = onlyOne_ ? 0 : row;
    const int column = std::max(DataColumnOf(currentIndex()), 0);
    setCurrentIndex(CellOf(record, column));
    scrollTo(CellOf(record, column));
  }
  following_ = false;
}

void TCustomVDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (following_ || onlyOne_ || !current.isValid() || !DataSource() || !DataSource()->DataSet()) return;
  db::TDataSet* dataSet = DataSource()->DataSet();
  if (!dataSet->Active() || dataSet->CurrentRow() == RecordOf(current)) return;
  following_ = true;
  try {
    dataSet->SetRecNo(RecordOf(current) + 1);
  } catch (...) {
    following_ = false;
    throw;
  }
  following_ = false;
  FollowDataSet(dataSet->CurrentRow());  // a post on leaving the record may have reordered them
}

bool TCustomVDBGrid::CanInsert() const {
  db::TDataSet* dataSet = DataSource() ? DataSource()->DataSet() : nullptr;
  return dataSet && dataSet->Active() && dataSet->CanModify() && !readOnly_ && (options_ & dgEditing);
}

void TCustomVDBGrid::DeleteRecords() {
  db::TDataSet* dataSet = DataSource() ? DataSource()->DataSet() : nullptr;
  if (!dataSet || !dataSet->Active() || readOnly_ || !dataSet->CanModify() || dataSet->IsEmpty()) return;
  if ((options_ & dgConfirmDelete) &&
      ui::MessageDlg(QStringLiteral("Delete record?"), ui::TMsgDlgType::mtConfirmation, ui::mbOK | ui::mbCancel) != ui::mrOk)
    return;
  dataSet->Delete();
}

void TCustomVDBGrid::keyPressEvent(QKeyEvent* event) {
  db::TDataSet* dataSet = DataSource() ? DataSource()->DataSet() : nullptr;
  if (!dataSet || !dataSet->Active()) return QTableView::keyPressEvent(event);
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const int key = event->key();
  const Qt::Key nextRecord = vertical_ ? Qt::Key_Right : Qt::Key_Down;
  const Qt::Key priorRecord = vertical_ ? Qt::Key_Left : Qt::Key_Up;
  if (key == Qt::Key_Escape && state() != EditingState) {
    if (dataSet->State() != TDataSetState::dsBrowse) dataSet->Cancel();
    return;
  }
  if (key == Qt::Key_Insert && CanInsert()) return dataSet->Insert();
  if (key == Qt::Key_Delete && ctrl) return DeleteRecords();
  if (ctrl && (key == Qt::Key_Home || key == Qt::Key_End)) return key == Qt::Key_Home ? dataSet->First() : dataSet->Last();
  if (vertical_ && ctrl && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    setCurrentIndex(CellOf(RecordOf(currentIndex()), key == Qt::Key_Up ? 0 : DataColumnCount() - 1));
    return;
  }
  if (vertical_ && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
    const int visible = std::max(1, viewport()->width() / std::max(1, defaultColWidth_));
    dataSet->MoveBy(key == Qt::Key_PageUp ? -visible : visible);
    return;
  }
  if (key == nextRecord && !ctrl && dataSet->RecNo() >= dataSet->RecordCount() && dataSet->State() != TDataSetState::dsInsert) {
    if (CanInsert()) dataSet->Append();
    return;
  }
  if (onlyOne_ && (key == nextRecord || key == priorRecord)) {
    dataSet->MoveBy(key == nextRecord ? 1 : -1);
    return;
  }
  if (vertical_ && (key == Qt::Key_Tab || key == Qt::Key_Backtab) && (options_ & dgTabs) && !(event->modifiers() & Qt::AltModifier)) {
    const int row = currentIndex().row() + (key == Qt::Key_Tab ? 1 : -1);
    if (row >= DataColumnCount()) {
      dataSet->Next();
      setCurrentIndex(CellOf(onlyOne_ ? 0 : dataSet->CurrentRow(), 0));
    } else if (row < 0) {
      dataSet->Prior();
      setCurrentIndex(CellOf(onlyOne_ ? 0 : dataSet->CurrentRow(), DataColumnCount() - 1));
    } else {
      setCurrentIndex(CellOf(RecordOf(currentIndex()), row));
    }
    return;
  }
  QTableView::keyPressEvent(event);
}

}  // namespace kw::controls
