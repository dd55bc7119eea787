/*
 * Puts a data set's rows into a Qt table and keeps the view's current row and the data set's
 * record in step. Notices from the data source reach the model through its link, which resets the
 * model or refreshes one row and then calls OnCurrentChanged; the grid answers in FollowDataSet.
 * The other way, currentChanged moves the data set to the row picked, and setData moves it, starts
 * the edit and writes the field. The flag following_ keeps each direction from setting off the
 * other. Rows count from 0, record numbers from 1. InputMaskOf stands apart and only translates
 * mask text.
 */
#include "platform/dbctrls/DBGrid.h"

#include <QScreen>
#include <QScrollBar>
#include <algorithm>

#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include "platform/dbctrls/DBControls.h"

namespace kw::dbctrls {
namespace {

// A cell's editor shows a string field's limit as the user types and never cuts a character in two.
class TFieldCellDelegate : public QStyledItemDelegate {
 public:
  explicit TFieldCellDelegate(TDataSetModel& model) : QStyledItemDelegate(&model), model_(model) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      // The model gives text under EditRole, so Qt's default factory makes a line edit for number
      // and date fields too.
      edit->setMaxLength(MaxLengthFor(model_.ColumnField(index.column())));
      KeepWholeCharacters(*edit);
    }
    return editor;
  }

 private:
  TDataSetModel& model_;
};

}  // namespace

// Changes that may alter rows or columns reset the model, which costs the view its selection and
// open editor; a scroll or a changed record only refreshes the current row.
class TDataSetModel::TGridDataLink : public db::TDataLink {
 public:
  explicit TGridDataLink(TDataSetModel& model) : model_(model) {}

 protected:
  void ActiveChanged() override { model_.Reset(); }
  void DataSetChanged() override { model_.Reset(); }
  void LayoutChanged() override { model_.Reset(); }
  void DataSetScrolled(int) override { model_.RowChanged(); }
  void RecordChanged(db::TField*) override { model_.RowChanged(); }

 private:
  TDataSetModel& model_;
};

TDataSetModel::TDataSetModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<TGridDataLink>(*this)) {}

// The link leaves its data source quietly: the view around the model may be half destroyed.
TDataSetModel::~TDataSetModel() { OnCurrentChanged = nullptr; }

db::TDataSource* TDataSetModel::DataSource() const { return link_->DataSource(); }

void TDataSetModel::SetDataSource(db::TDataSource* source) {
  link_->SetDataSource(source);
  Reset();
}

void TDataSetModel::SetColumns(std::vector<TColumn> columns) {
  columns_ = std::move(columns);
  Reset();
}

// With columns set, the list has one entry per column, null where no field has that name, so
// positions match columns_. Without them hidden fields take no position: for A, hidden B and C,
// column 1 is C. A closed data set gives an empty list.
std::vector<db::TField*> TDataSetModel::VisibleFields() const {
  std::vector<db::TField*> fields;
  db::TDataSet* dataSet = link_->DataSet();
  if (!dataSet || !link_->Active()) return fields;
  if (columns_.empty()) {
    for (int i = 0; i < dataSet->FieldCount(); ++i)
      if (dataSet->Fields(i).Visible()) fields.push_back(&dataSet->Fields(i));
    return fields;
  }
  for (const TColumn& column : columns_) fields.push_back(dataSet->FindField(column.fieldName));
  return fields;
}

db::TField* TDataSetModel::ColumnField(int column) const {
  const std::vector<db::TField*> fields = VisibleFields();
  return column >= 0 && column < static_cast<int>(fields.size()) ? fields[column] : nullptr;
}

// Nothing stands between begin and end because the rows live in the data set, not here. The
// callback must come after endResetModel: the reset clears the view's current index, and the
// callback selects the row again.
void TDataSetModel::Reset() {
  beginResetModel();
  endResetModel();
  if (OnCurrentChanged) OnCurrentChanged(link_->Active() ? link_->DataSet()->CurrentRow() : -1);
}

// Row -1 has no cells to repaint but is still passed on, so that the grid clears its selection.
void TDataSetModel::RowChanged() {
  if (!link_->Active()) return;
  const int row = link_->DataSet()->CurrentRow();
  if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  if (OnCurrentChanged) OnCurrentChanged(row);
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !link_->Active()) return 0;
  return link_->DataSet()->ViewRowCount();
}

// Columns that were set count even while the data set is closed; columns taken from the fields
// drop to 0 then.
int TDataSetModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return columns_.empty() ? static_cast<int>(VisibleFields().size()) : static_cast<int>(columns_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  const db::TField* field = ColumnField(index.column());
  if (!field || !index.isValid()) return {};
  // A field was found, so the link is active and DataSet() is not null here. The value is looked
  // up by the field's own index, as columns may stand in another order than the fields.
  const QVariant value = link_->DataSet()->RowValue(index.row(), field->Index());
  switch (role) {
    case Qt::DisplayRole:
      return field->FormatValue(value);
    case Qt::EditRole:
      // A null value is edited as empty text, whatever FormatValue would show for it.
      return value.isNull() ? QString() : field->FormatValue(value);
    case kFieldValueRole:
      return value;
    case Qt::TextAlignmentRole:
      if (const TColumn* column = ColumnOf(index.column()); column && column->alignment)
        return QVariant::fromValue(*column->alignment);
      return QVariant::fromValue(field->Alignment());
    case Qt::FontRole:
      if (const TColumn* column = ColumnOf(index.column()); column && column->font) return *column->font;
      return {};
    case Qt::BackgroundRole:
      if (const TColumn* column = ColumnOf(index.column()); column && column->color) return *column->color;
      return {};
    default:
      return {};
  }
}

// Null when no columns were set, so callers fall back to the field's own settings. The pointer
// holds only until SetColumns replaces the list.
const TColumn* TDataSetModel::ColumnOf(int column) const {
  return column >= 0 && column < static_cast<int>(columns_.size()) ? &columns_[column] : nullptr;
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  if (!columns_.empty() && section < static_cast<int>(columns_.size()) && !columns_[section].title.isEmpty())
    return columns_[section].title;
  const db::TField* field = ColumnField(section);
  return field ? field->DisplayLabel() : QVariant();
}

bool TDataSetModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
  if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0 ||
      section >= static_cast<int>(columns_.size()))
    return false;
  // An empty title makes headerData show the field's label again.
  columns_[section].title = value.toString();
  emit headerDataChanged(orientation, section, section);
  return true;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  const db::TField* field = ColumnField(index.column());
  const TColumn* column = ColumnOf(index.column());
  if (!readOnly_ && field && field->CanModify() && !link_->ReadOnly() && !(column && column->readOnly))
    flags |= Qt::ItemIsEditable;
  return flags;
}

// The order matters: the data set must stand on the edited row before Edit, and be in edit state
// before the field is written. Row 4 is record 5. The flags are checked again because code other
// than the view may call this.
bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  db::TField* field = ColumnField(index.column());
  if (role != Qt::EditRole || !field || readOnly_ || !(flags(index) & Qt::ItemIsEditable)) return false;
  db::TDataSet* dataSet = link_->DataSet();
  if (dataSet->CurrentRow() != index.row()) dataSet->SetRecNo(index.row() + 1);
  if (!link_->Edit()) return false;
  field->SetAsString(value.toString());
  return true;
}

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new TDataSetModel(this)) {
  setModel(model_);
  setItemDelegate(new TFieldCellDelegate(*model_));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  verticalHeader()->hide();
  // Set after setModel, since FollowDataSet needs the selection model that setModel creates.
  model_->OnCurrentChanged = [this](int row) { FollowDataSet(row); };
}

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
  model_->SetColumns(std::move(columns));
  ApplyWidths();
}

// The model refuses edits by itself; the triggers also keep the view from opening an editor.
void TDBGrid::SetReadOnly(bool readOnly) {
  model_->SetReadOnly(readOnly);
  setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                           : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
}

void TDBGrid::ApplyWidths() {
  const QFontMetrics metrics(font());
  for (int column = 0; column < model_->columnCount(); ++column) {
    const auto& columns = model_->Columns();
    int width = column < static_cast<int>(columns.size()) ? columns[column].width : 0;
    if (width <= 0) {
      const db::TField* field = model_->ColumnField(column);
      // With an average character of 7 pixels and a DisplayWidth of 10 this gives 7 * 10 + 8 = 78.
      // Without a field the width stays 0 and the column keeps the one it has.
      width = field ? metrics.averageCharWidth() * field->DisplayWidth() + 8 : 0;
    }
    // The widths were set for a smaller font than today's desktops use; a title always shows whole.
    if (width > 0) setColumnWidth(column, std::max(width, horizontalHeader()->sectionSizeHint(column)));
  }
}

// Columns only grow here, and the minimum width never falls below an earlier one. On a screen with
// 1920 pixels available the limit is 1728, so columns needing 2000 are scrolled.
void TDBGrid::FitToContents() {
  int total = 2 * frameWidth() + verticalScrollBar()->sizeHint().width() +
              (verticalHeader()->isHidden() ? 0 : verticalHeader()->sizeHint().width());
  for (int column = 0; column < model_->columnCount(); ++column) {
    if (isColumnHidden(column)) continue;
    const int width =
        std::max({columnWidth(column), sizeHintForColumn(column), horizontalHeader()->sectionSizeHint(column)});
    setColumnWidth(column, width);
    total += width;
  }
  const QScreen* shown = screen();
  const int room = shown ? shown->availableGeometry().width() * 9 / 10 : total;
  setMinimumWidth(std::max(minimumWidth(), std::min(total, room)));
}

// Setting the current index calls currentChanged, which would move the data set again; following_
// stops that.
void TDBGrid::FollowDataSet(int row) {
  if (following_) return;
  following_ = true;
  if (row < 0) {
    selectionModel()->clearSelection();
  } else {
    // Keeps the user's column; with no current cell column() is -1, which becomes 0.
    const int column = std::max(currentIndex().column(), 0);
    setCurrentIndex(model_->index(row, column));
    scrollTo(model_->index(row, column));
  }
  following_ = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (following_ || !current.isValid() || !DataSource() || !DataSource()->DataSet()) return;
  db::TDataSet* dataSet = DataSource()->DataSet();
  if (!dataSet->Active() || dataSet->CurrentRow() == current.row()) return;
  // SetRecNo can send notices that lead back to FollowDataSet, which ignores them while the flag
  // is set; hence the explicit call at the end. The flag must also be cleared when the move
  // throws, or the grid would stop following for good.
  following_ = true;
  try {
    dataSet->SetRecNo(current.row() + 1);
  } catch (...) {
    following_ = false;
    throw;
  }
  following_ = false;
  FollowDataSet(dataSet->CurrentRow());  // a post on leaving the row may have reordered the rows
}

// "!99/99/0000;1;_" becomes "00/00/9999;_": the "!" goes, each 9 and 0 swap, the slashes stay. The
// middle part is not used.
QString InputMaskOf(const QString& editMask) {
  if (editMask.isEmpty()) return {};
  const QStringList parts = editMask.split(u';');
  // Required and optional places swap letters between the two forms.
  static const QHash<QChar, QChar> places{{u'0', u'9'}, {u'9', u'0'}, {u'L', u'A'}, {u'l', u'a'}, {u'A', u'N'},
                                          {u'a', u'n'}, {u'C', u'X'}, {u'c', u'x'}, {u'#', u'#'}};
  QString mask;
  const QString& text = parts[0];
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    // The escaped character is skipped over, so it is not translated as a place.
    if (ch == u'\\' && i + 1 < text.size()) {
      mask += u'\\';
      mask += text[++i];
    } else if (ch == u'<' && i + 1 < text.size() && text[i + 1] == u'>') {
      mask += u'!';
      ++i;
    } else if (ch == u'>' || ch == u'<') {
      mask += ch;
    } else if (ch == u'!') {
      // leading blanks are the editor's own business
    } else if (places.contains(ch)) {
      mask += places.value(ch);
    } else if (QStringLiteral("ANXanxHhBb9D0d#").contains(ch)) {
      mask += u'\\';
      mask += ch;  // a letter that means a place to Qt stands for itself here
    } else {
      mask += ch;
    }
  }
  // Only the first character counts as the blank; a missing or empty third part gives an
  // underscore.
  const QString blank = parts.size() > 2 && !parts[2].isEmpty() ? parts[2].left(1) : QStringLiteral("_");
  return mask + u';' + blank;
}

}  // namespace kw::dbctrls
