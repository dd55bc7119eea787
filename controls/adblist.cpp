#include "controls/adblist.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>

#include "platform/ui/Application.h"

namespace kw::controls {

using db::TDataSetState;
using db::TField;
using db::TFieldType;

namespace {

bool IsIntegerField(const TField* field) {
  return field && (field->DataType() == TFieldType::ftInteger || field->DataType() == TFieldType::ftAutoInc);
}

bool IsNumberField(const TField* field) {
  return IsIntegerField(field) || (field && (field->DataType() == TFieldType::ftFloat || field->DataType() == TFieldType::ftBoolean));
}

// Runs a handler called from a Qt signal: exceptions must not cross Qt's signal dispatch.
template <class Fn>
void Guarded(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& error) {
    if (ui::Application()) ui::Application()->HandleException(error);
    else qWarning("%s", error.what());
  }
}

// The sort marks of the header: 9 x 7 triangles, up for lcsUp and down for lcsDown, lit from the
// upper left (dark grey upper and left edges, white lower and right edges).
QPixmap SortBitmap(TDBListColumnSort sort) {
  QImage image(9, 7, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  const QColor dark(128, 128, 128), light(255, 255, 255);
  if (sort == lcsUp) {
    painter.setPen(dark);
    painter.drawLine(4, 0, 0, 6);
    painter.setPen(light);
    painter.drawLine(4, 0, 8, 6);
    painter.drawLine(0, 6, 8, 6);
  } else {
    painter.setPen(dark);
    painter.drawLine(0, 0, 8, 0);
    painter.drawLine(0, 0, 4, 6);
    painter.setPen(light);
    painter.drawLine(8, 0, 4, 6);
  }
  return QPixmap::fromImage(image);
}

Qt::Alignment QtAlignment(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

// ---- image list ----

int TImageList::Add(const QPixmap& image) {
  images_.push_back(image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  return Count() - 1;
}

QPixmap TImageList::Image(int index) const {
  return index >= 0 && index < Count() ? images_[index] : QPixmap();
}

// ---- the data link ----

class TDataLinkDBListView : public db::TDataLink {
 public:
  explicit TDataLinkDBListView(TCustomDBListView* listView) : listView_(listView) {}
  void Detach() { listView_ = nullptr; }
  int First() const { return FirstRow(); }

 protected:
  void ActiveChanged() override { if (listView_) listView_->LinkActiveChanged(); }
  void DataSetChanged() override { if (listView_) listView_->LinkDataSetChanged(); }
  void DataSetScrolled(int distance) override { if (listView_) listView_->LinkDataSetScrolled(distance); }
  void LayoutChanged() override { if (listView_) listView_->LinkLayoutChanged(); }
  void RecordChanged(TField* field) override { if (listView_) listView_->LinkRecordChanged(field); }

 private:
  TCustomDBListView* listView_;
};

// ---- the item model: item i is the record of buffer row i ----

class TDBListModel : public QAbstractTableModel {
 public:
  TDBListModel(TCustomDBListView& listView) : QAbstractTableModel(&listView), listView_(listView) {}

  int ItemCount() const { return count_; }
  void SetItemCount(int count) {
    if (count > count_) {
      beginInsertRows({}, count_, count - 1);
      count_ = count;
      endInsertRows();
    } else if (count < count_) {
      beginRemoveRows({}, count, count_ - 1);
      count_ = count;
      endRemoveRows();
    }
  }
  void RefreshAll() {
    if (count_ > 0) emit dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1));
  }
  void RefreshItem(int item) {
    if (item >= 0 && item < count_) emit dataChanged(index(item, 0), index(item, columnCount() - 1));
  }
  void ColumnsChanged() {
    beginResetModel();
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count_; }
  int columnCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid()) return 0;
    return listView_.viewStyle_ == vsReport ? std::max(1, listView_.columns_.Count()) : 1;
  }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  const TField* ColumnField(int column) const;
  QVariant Decoration(int item, int column) const;
  TCustomDBListView& listView_;
  int count_ = 0;
};

const TField* TDBListModel::ColumnField(int column) const {
  if (column == 0 && listView_.viewStyle_ != vsReport) return listView_.CaptionField();
  if (column < 0 || column >= listView_.columns_.Count()) return nullptr;
  return listView_.columns_[column].Field();
}

QVariant TDBListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count_) return {};
  const int item = index.row();
  const TField* field = ColumnField(index.column());
  switch (role) {
    case Qt::DisplayRole:
      return field ? field->FormatValue(listView_.ItemValue(item, field)) : QString();
    case Qt::EditRole: {
      const TField* caption = listView_.CaptionField();
      const QVariant value = caption ? listView_.ItemValue(item, caption) : QVariant();
      return value.isNull() || !caption ? QString() : caption->FormatValue(value);
    }
    case Qt::TextAlignmentRole:
      if (index.column() == 0 || listView_.viewStyle_ != vsReport || index.column() >= listView_.columns_.Count())
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
      return QVariant::fromValue(QtAlignment(listView_.columns_[index.column()].Alignment()));
    case Qt::DecorationRole:
      return Decoration(item, index.column());
    case Qt::CheckStateRole: {
      const TCustomDBListView& lv = listView_;
      if (index.column() != 0 || !lv.checkFieldRef_ || lv.valueChecked_ == lv.valueUnChecked_) return {};
      const QString text = lv.checkFieldRef_->FormatValue(lv.ItemValue(item, lv.checkFieldRef_));
      return text == lv.valueChecked_ ? Qt::Checked : Qt::Unchecked;
    }
    default:
      return {};
  }
}

QVariant TDBListModel::Decoration(int item, int column) const {
  TCustomDBListView& lv = listView_;
  if (column > 0 && !lv.subItemImages_) return {};
  int index = -1;
  const TImageList* images = nullptr;
  const int saved = lv.link_->ActiveRecord();
  lv.link_->SetActiveRecord(item);  // the image events read the item's record
  if (lv.viewStyle_ != vsIcon) {
    images = lv.smallImages_;
    if (lv.smallImagesFieldRef_) index = lv.smallImagesFieldRef_->IsNull() ? -1 : lv.smallImagesFieldRef_->AsInteger();
    if (lv.viewStyle_ == vsReport && lv.OnSubImageIndex && column < lv.columns_.Count())
      lv.OnSubImageIndex(&lv, lv.columns_[column], index);
  } else {
    images = lv.largeImages_;
    if (lv.largeImagesFieldRef_ && IsNumberField(lv.largeImagesFieldRef_))
      index = lv.largeImagesFieldRef_->IsNull() ? -1 : lv.largeImagesFieldRef_->AsInteger();
  }
  if (column == 0 && lv.OnSetImageIndex) lv.OnSetImageIndex(&lv, index);
  int state = -1;
  if (column == 0 && lv.stateImages_ && !lv.checkFieldRef_) {
    if (lv.stateImagesFieldRef_) state = lv.stateImagesFieldRef_->IsNull() ? -1 : lv.stateImagesFieldRef_->AsInteger();
    if (lv.OnSetStateIndex) lv.OnSetStateIndex(&lv, state);
  }
  lv.link_->SetActiveRecord(saved);
  const QPixmap image = images ? images->Image(index) : QPixmap();
  const QPixmap stateImage = state >= 0 ? lv.stateImages_->Image(state) : QPixmap();
  if (stateImage.isNull()) return image.isNull() ? QVariant() : QVariant(image);
  if (image.isNull()) return stateImage;
  QPixmap both(stateImage.width() + image.width(), std::max(stateImage.height(), image.height()));
  both.fill(Qt::transparent);
  QPainter painter(&both);
  painter.drawPixmap(0, 0, stateImage);
  painter.drawPixmap(stateImage.width(), 0, image);
  return both;
}

QVariant TDBListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section >= listView_.columns_.Count()) return {};
  const TDBListColumn& column = listView_.columns_[section];
  switch (role) {
    case Qt::DisplayRole:
      return column.Caption();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(section == 0 ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter) : QtAlignment(column.Alignment()));
    case Qt::DecorationRole:
      if (column.Sorted() != lcsNone && !listView_.sortedBmpOnRight_) return SortBitmap(column.Sorted());
      return {};
    default:
      return {};
  }
}

Qt::ItemFlags TDBListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() != 0) return flags;
  const TCustomDBListView& lv = listView_;
  if (!lv.readOnly_ && lv.CaptionField()) flags |= Qt::ItemIsEditable;
  if (lv.checkFieldRef_ && lv.valueChecked_ != lv.valueUnChecked_) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

bool TDBListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0) return false;
  if (role == Qt::CheckStateRole) {
    Guarded([&] { listView_.WriteCheck(index.row(), value.toInt() == Qt::Checked); });
    return true;
  }
  if (role != Qt::EditRole) return false;
  bool written = false;
  Guarded([&] { written = listView_.WriteEditedText(index.row(), value.toString()); });
  return written;
}

// ---- painting and the in-place editor ----

class TListItemDelegate : public QStyledItemDelegate {
 public:
  explicit TListItemDelegate(TCustomDBListView& listView) : QStyledItemDelegate(&listView), listView_(listView) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    listView_.editorOpen_ = false;
    QStyledItemDelegate::destroyEditor(editor, index);
  }
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  TCustomDBListView& listView_;
};

void TListItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  TCustomDBListView& lv = listView_;
  if (lv.hideSelection_ && lv.view_ && !lv.view_->hasFocus()) option->state &= ~QStyle::State_Selected;
  if (index.row() == lv.dropItem_) option->state |= QStyle::State_Selected;
  if (!lv.CanCustomDraw() || Dragging()) return;
  QFont font = lv.font();
  QColor color = lv.palette().color(QPalette::Text);
  QColor bkColor = lv.palette().color(QPalette::Base);
  lv.CustomDrawItem(index.row(), font, color, bkColor);
  option->font = font;
  option->fontMetrics = QFontMetrics(font);
  option->palette.setColor(QPalette::Text, color);
  option->palette.setColor(QPalette::HighlightedText, color);
  option->backgroundBrush = bkColor;
}

QWidget* TListItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  auto* editor = static_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
  if (const TField* field = listView_.CaptionField()) {
    if (field->DisplayWidth() > 0) editor->setMaxLength(field->DisplayWidth());
  }
  editor->installEventFilter(const_cast<TListItemDelegate*>(this));
  listView_.editorOpen_ = true;
  return editor;
}

// Typed characters: none into a read-only field, a number field takes only what a number holds
// (a beep otherwise), and the first accepted one puts the record into edit state.
bool TListItemDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    TField* field = listView_.CaptionField();
    if (field && !text.isEmpty() && text[0].unicode() >= 32) {
      if (field->ReadOnly()) return true;
      const QString valid = QStringLiteral("+-0123456789") +
                            (field->DataType() == TFieldType::ftFloat ? QStringLiteral(".eE") : QString());
      if (IsNumberField(field) && field->DataType() != TFieldType::ftBoolean && !valid.contains(text[0])) {
        QApplication::beep();
        return true;
      }
      if (!field->DataSet().Modified()) {
        bool failed = false;
        Guarded([&] { failed = !listView_.link_->Edit(); });
        if (failed) return true;
      }
    }
  }
  return QStyledItemDelegate::eventFilter(watched, event);
}

// ---- the views: report view on a table, the icon and list views on a list ----

template <class View>
class TNativeListView : public View {
 public:
  explicit TNativeListView(TCustomDBListView& listView) : View(&listView), listView_(listView) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    listView_.ViewMousePress(event, [&] { View::mousePressEvent(event); });
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    listView_.ViewMouseRelease(event, [&] { View::mouseReleaseEvent(event); });
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    View::mouseDoubleClickEvent(event);
    if (listView_.OnDblClick) listView_.OnDblClick(&listView_);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Qt's own rubber band and drag start are not wanted: a drag begins through BeginDrag only.
    if (!(event->buttons() & Qt::LeftButton) || listView_.multiSelect_) View::mouseMoveEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    listView_.ViewKeyPress(event, [&] { View::keyPressEvent(event); });
  }
  void wheelEvent(QWheelEvent* event) override {
    if (listView_.loadAllRecords_) return View::wheelEvent(event);
    listView_.ViewWheel(event);
  }
  void keyboardSearch(const QString&) override {}  // typing moves nothing behind the data set's back
  bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event) override {
    if (trigger != QAbstractItemView::AllEditTriggers && (trigger & this->editTriggers()) == 0) return false;
    if (index.column() != 0 || !listView_.ViewCanEdit()) return false;
    return View::edit(index, trigger, event);
  }
  void focusInEvent(QFocusEvent* event) override {
    View::focusInEvent(event);
    this->viewport()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    View::focusOutEvent(event);
    this->viewport()->update();
  }

 private:
  TCustomDBListView& listView_;
};

// ---- columns ----

TDBListColumn::TDBListColumn(TDBListColumns& owner) : owner_(owner) {}

TDBListColumn::~TDBListColumn() = default;

int TDBListColumn::Index() const { return owner_.IndexOf(this); }

void TDBListColumn::Changed() { owner_.ListView().ApplyColumns(); }

void TDBListColumn::SetDataField(const QString& name) {
  if (name == dataField_) return;
  field_ = nullptr;
  dataField_ = name;
  TCustomDBListView& lv = owner_.ListView();
  if (lv.link_->Active()) {
    field_ = lv.link_->DataSet()->FindField(name);
    if (field_) {
      caption_ = field_->DisplayLabel();
      if (owner_.AutoWidth()) {
        const QFontMetrics metrics(lv.font());
        width_ = std::max(50, static_cast<int>(std::max<qsizetype>(caption_.size(), field_->DisplayWidth())) *
                                  metrics.maxWidth());
      }
    }
    if (lv.viewStyle_ == vsReport && owner_.AutoWidth()) return lv.RelinkFields();
  }
  Changed();
}

void TDBListColumn::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Changed();
}

void TDBListColumn::SetAlignment(TAlignment alignment) {
  if (Index() == 0 || alignment == alignment_) return;
  alignment_ = alignment;
  Changed();
}

int TDBListColumn::Width() const {
  const TCustomDBListView& lv = owner_.ListView();
  if (lv.viewStyle_ == vsReport && lv.view_) {
    auto* table = static_cast<QTableView*>(lv.view_);
    if (Index() < table->horizontalHeader()->count()) return table->columnWidth(Index());
  }
  return width_;
}

void TDBListColumn::SetWidth(int width) {
  if (width == Width()) return;
  width_ = width;
  Changed();
}

void TDBListColumn::SetSorted(TDBListColumnSort sorted) {
  if (sorted == sorted_) return;
  if (sorted != lcsNone)
    for (int i = 0; i < owner_.Count(); ++i)
      if (&owner_[i] != this) owner_[i].sorted_ = lcsNone;
  sorted_ = sorted;
  owner_.ListView().ApplySortMarks();
}

void TDBListColumn::Assign(const TDBListColumn& other) {
  alignment_ = Index() == 0 ? taLeftJustify : other.alignment_;
  width_ = other.Width();
  caption_ = other.caption_;
  SetDataField(other.dataField_);
  Changed();
}

TDBListColumn& TDBListColumns::Add() {
  items_.push_back(std::make_unique<TDBListColumn>(*this));
  listView_.ApplyColumns();
  return *items_.back();
}

void TDBListColumns::Delete(int index) {
  items_.erase(items_.begin() + index);
  listView_.ApplyColumns();
}

void TDBListColumns::Clear() {
  items_.clear();
  listView_.ApplyColumns();
}

int TDBListColumns::IndexOf(const TDBListColumn* column) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].get() == column) return i;
  return -1;
}

TDBListColumn* TDBListColumns::SortedColumn() const {
  for (const auto& column : items_)
    if (column->Sorted() != lcsNone) return column.get();
  return nullptr;
}

void TDBListColumns::RebuildColumns() {
  std::erase_if(items_, [](const auto& column) { return !column->IsCustom(); });
  if (items_.empty() && listView_.link_->Active()) {
    autoWidth_ = false;
    db::TDataSet* dataSet = listView_.link_->DataSet();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
      if (!dataSet->Fields(i).Visible()) continue;
      items_.push_back(std::make_unique<TDBListColumn>(*this));
      items_.back()->SetDataField(dataSet->Fields(i).FieldName());
      items_.back()->SetIsCustom(false);
    }
    autoWidth_ = true;
  }
  listView_.ApplyColumns();
}

// ---- icon options ----

void TDBIconOptions::SetArrangement(TIconArrangement arrangement) {
  if (arrangement == arrangement_) return;
  arrangement_ = arrangement;
  if (listView_.viewStyle_ == vsIcon) listView_.RecreateWnd();
}

void TDBIconOptions::SetWrapText(bool wrap) {
  if (wrap == wrapText_) return;
  wrapText_ = wrap;
  if (listView_.viewStyle_ == vsIcon) listView_.RecreateWnd();
}

void TDBIconOptions::SetImageHeight(int height) {
  if (height <= 0 || height == imageHeight_) return;
  imageHeight_ = height;
  if (listView_.viewStyle_ == vsIcon) listView_.RecreateWnd();
}

void TDBIconOptions::SetImageWidth(int width) {
  if (width == imageWidth_) return;
  imageWidth_ = width;
  if (listView_.viewStyle_ == vsIcon) listView_.RecreateWnd();
}

// ---- selection bookmarks ----

void TBookmarkDBListView::Clear() {
  if (items_.empty()) return;
  items_.clear();
  cacheIndex_ = -1;
  cacheBookmark_.clear();
}

void TBookmarkDBListView::ClearAndRefresh() {
  Clear();
  listView_.RefreshItems(0, false);
}

int TBookmarkDBListView::Compare(const db::TBookmark& a, const db::TBookmark& b) const {
  return listView_.link_->DataSet()->CompareBookmarks(a, b);
}

db::TBookmark TBookmarkDBListView::CurrentBookmark() const {
  if (!active_ || !listView_.link_->Active()) return {};
  return listView_.link_->DataSet()->Bookmark();
}

bool TBookmarkDBListView::Find(const db::TBookmark& bookmark, int& index) {
  if (bookmark == cacheBookmark_ && cacheIndex_ >= 0 && cacheIndex_ <= Count()) {
    index = cacheIndex_;
    return cacheFound_;
  }
  int low = 0, high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int middle = (low + high) / 2;
    if (Compare(items_[middle], bookmark) < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (Compare(items_[middle], bookmark) == 0) {
        found = true;
        low = middle;
      }
    }
  }
  index = low;
  cacheBookmark_ = bookmark;
  cacheIndex_ = low;
  cacheFound_ = found;
  return found;
}

bool TBookmarkDBListView::CurrentSelected() {
  const db::TBookmark current = CurrentBookmark();
  int index = 0;
  return !current.isEmpty() && Find(current, index);
}

void TBookmarkDBListView::SetCurrentSelected(bool selected) {
  if (guard_) return;
  const db::TBookmark current = CurrentBookmark();
  if (current.isEmpty()) return;
  int index = 0;
  if (Find(current, index) == selected) return;
  guard_ = true;
  if (selected) items_.insert(items_.begin() + index, current);
  else items_.erase(items_.begin() + index);
  cacheIndex_ = -1;
  cacheBookmark_.clear();
  const int focused = listView_.ItemFocused();
  if (!listView_.synchronizing_ && focused >= 0 && listView_.view_) {
    auto* selection = listView_.view_->selectionModel();
    const QModelIndex item = listView_.model_->index(focused, 0);
    if (selection->isSelected(item) != selected)
      selection->select(item, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
  }
  guard_ = false;
}

void TBookmarkDBListView::SetActive(bool active) {
  Clear();
  active_ = active;
}

// ---- the list view ----

TCustomDBListView::TCustomDBListView(QWidget* parent)
    : QWidget(parent),
      link_(std::make_unique<TDataLinkDBListView>(this)),
      model_(new TDBListModel(*this)),
      vertBar_(new QScrollBar(Qt::Vertical, this)),
      horzBar_(new QScrollBar(Qt::Horizontal, this)) {
  resize(250, 150);
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(vertBar_, 0, 1);
  layout->addWidget(horzBar_, 1, 0);
  vertBar_->hide();
  horzBar_->hide();
  for (QScrollBar* bar : {vertBar_, horzBar_}) {
    bar->setTracking(false);
    connect(bar, &QScrollBar::actionTriggered, this, [this](int action) { Guarded([&] { ScrollRequest(action); }); });
    connect(bar, &QScrollBar::sliderReleased, this,
            [this] { Guarded([&] { ScrollRequest(QAbstractSlider::SliderNoAction); }); });
  }
  SetDropTarget(this, {[this](QObject* source, QPoint pos, TDragState state) { return DragOverList(source, pos, state); },
                       [this](QObject* source, QPoint pos) { DropOnList(source, pos); }});
  RecreateWnd();
}

// The view and the model ask this object while they go, so they go first.
TCustomDBListView::~TCustomDBListView() {
  link_->Detach();
  busy_ = true;
  delete view_;
  view_ = nullptr;
  delete model_;
}

db::TDataSource* TCustomDBListView::DataSource() const { return link_->DataSource(); }

void TCustomDBListView::SetDataSource(db::TDataSource* source) { link_->SetDataSource(source); }

void TCustomDBListView::RecreateWnd() {
  const bool wasBusy = busy_;
  busy_ = true;
  const bool hadFocus = view_ && view_->hasFocus();
  delete view_;
  view_ = nullptr;
  auto* layout = static_cast<QGridLayout*>(this->layout());
  if (viewStyle_ == vsReport) {
    auto* table = new TNativeListView<QTableView>(*this);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    table->setShowGrid(gridLines_);
    table->setWordWrap(false);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setSectionsClickable(columnClick_);
    table->horizontalHeader()->setSectionsMovable(headerDragDrop_);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setVisible(showColumnHeaders_);
    table->setSelectionBehavior(rowSelect_ ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    table->setCornerButtonEnabled(false);
    view_ = table;
  } else {
    auto* list = new TNativeListView<QListView>(*this);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setWrapping(true);
    list->setUniformItemSizes(true);
    const QFontMetrics metrics(font());
    if (viewStyle_ == vsIcon) {
      list->setViewMode(QListView::IconMode);
      const QSize icon = largeImages_ ? QSize(largeImages_->Width(), largeImages_->Height())
                                      : QSize(iconOptions_.ImageWidth(), iconOptions_.ImageHeight());
      list->setIconSize(icon);
      list->setFlow(iconOptions_.Arrangement() == iaLeft ? QListView::TopToBottom : QListView::LeftToRight);
      list->setWordWrap(iconOptions_.WrapText());
      list->setGridSize(QSize(std::max(icon.width(), metrics.averageCharWidth() * 12) + 12,
                              icon.height() + 2 * metrics.height() + 8));
    } else {
      list->setViewMode(QListView::ListMode);
      list->setFlow(viewStyle_ == vsList ? QListView::TopToBottom : QListView::LeftToRight);
      const int iconSize = smallImages_ ? smallImages_->Height() : 16;
      list->setIconSize(QSize(iconSize, iconSize));
      list->setGridSize(QSize(metrics.averageCharWidth() * 18 + iconSize + 8, std::max(iconSize, metrics.height()) + 4));
    }
    view_ = list;
  }
  view_->setObjectName(QStringLiteral("ListWindow"));
  view_->setModel(model_);
  view_->setItemDelegate(new TListItemDelegate(*this));
  view_->setFrameShape(borderStyle_ == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
  view_->setSelectionMode(multiSelect_ ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  view_->setEditTriggers(readOnly_ ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  view_->setMouseTracking(hotTrack_);
  const Qt::ScrollBarPolicy policy = loadAllRecords_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  view_->setVerticalScrollBarPolicy(policy);
  view_->setHorizontalScrollBarPolicy(policy);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  view_->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(view_);
  layout->addWidget(view_, 0, 0);
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { Guarded([&] { ItemCurrentChanged(current.row()); }); });
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            Guarded([&] {
              for (const QModelIndex& index : selected.indexes())
                if (index.column() == 0) ItemSelectionChanged(index.row(), true);
              for (const QModelIndex& index : deselected.indexes())
                if (index.column() == 0) ItemSelectionChanged(index.row(), false);
            });
          });
  if (auto* table = qobject_cast<QTableView*>(view_)) {
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
      Guarded([&] {
        if (section < columns_.Count() && OnColumnClick) OnColumnClick(this, columns_[section]);
        ApplySortMarks();  // the header flips its own indicator on a click; the marks are the columns'
      });
    });
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
      if (!busy_ && section < columns_.Count()) columns_[section].width_ = size;
    });
  }
  if (hadFocus) view_->setFocus();
  model_->ColumnsChanged();
  ApplyColumns();
  ApplySortMarks();
  busy_ = wasBusy;
  if (!busy_ && link_->Active()) {
    RefreshItems(0, true);
  }
}

void TCustomDBListView::ApplyColumns() {
  if (viewStyle_ != vsReport || !view_) return;
  auto* table = static_cast<QTableView*>(view_);
  const bool wasBusy = busy_;
  busy_ = true;
  const bool reset = model_->columnCount() != table->horizontalHeader()->count();
  if (reset) model_->ColumnsChanged();
  for (int i = 0; i < columns_.Count(); ++i) table->setColumnWidth(i, columns_[i].width_);
  busy_ = wasBusy;
  emit model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, columns_.Count() - 1));
  model_->RefreshAll();
  if (reset && !busy_) SynchronizeSelection(true);
}

// A mark on the right is the header's own sort indicator; one on the left is the section's image.
void TCustomDBListView::ApplySortMarks() {
  if (!view_) return;
  emit model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, columns_.Count() - 1));
  auto* table = qobject_cast<QTableView*>(view_);
  if (!table) return;
  QHeaderView* header = table->horizontalHeader();
  const TDBListColumn* sorted = columns_.SortedColumn();
  header->setSortIndicatorShown(sortedBmpOnRight_ && sorted);
  if (sortedBmpOnRight_ && sorted)
    // Qt's styles draw a descending indicator as a triangle pointing up.
    header->setSortIndicator(sorted->Index(), sorted->Sorted() == lcsUp ? Qt::DescendingOrder : Qt::AscendingOrder);
  header->viewport()->update();
}

void TCustomDBListView::SetViewStyle(TViewStyle style) {
  if (style == viewStyle_) return;
  viewStyle_ = style;
  RecreateWnd();
  RelinkFields();
}

#define KW_RECREATING_SETTER(Name, member)      \
  void TCustomDBListView::Set##Name(bool on) {  \
    if (on == member) return;                   \
    member = on;                                \
    RecreateWnd();                              \
  }
KW_RECREATING_SETTER(ColumnClick, columnClick_)
KW_RECREATING_SETTER(ShowColumnHeaders, showColumnHeaders_)
KW_RECREATING_SETTER(HideSelection, hideSelection_)
KW_RECREATING_SETTER(GridLines, gridLines_)
KW_RECREATING_SETTER(RowSelect, rowSelect_)
KW_RECREATING_SETTER(HotTrack, hotTrack_)
KW_RECREATING_SETTER(HeaderDragDrop, headerDragDrop_)
#undef KW_RECREATING_SETTER

void TCustomDBListView::SetBorderStyle(TBorderStyle style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  RecreateWnd();
}

void TCustomDBListView::SetReadOnly(bool on) {
  readOnly_ = on;
  RecreateWnd();
}

void TCustomDBListView::SetMultiSelect(bool on) {
  if (on == multiSelect_) return;
  multiSelect_ = on;
  if (!on) bookmarks_.ClearAndRefresh();
  RecreateWnd();
}

void TCustomDBListView::SetSortedBmpOnRight(bool on) {
  sortedBmpOnRight_ = on;
  ApplySortMarks();
}

void TCustomDBListView::SetQuickDraw(bool on) {
  quickDraw_ = on;
  RefreshItems(0, false);
}

void TCustomDBListView::SetLoadAllRecords(bool on) {
  if (on == loadAllRecords_) return;
  loadAllRecords_ = on;
  RecreateWnd();
}

void TCustomDBListView::SetCheckField(const QString& name) {
  checkField_ = name;
  RelinkFields();
}

void TCustomDBListView::SetDataField(const QString& name) {
  dataField_ = name;
  RelinkFields();
}

void TCustomDBListView::SetValueChecked(const QString& text) {
  valueChecked_ = text;
  RelinkFields();
}

void TCustomDBListView::SetValueUnChecked(const QString& text) {
  valueUnChecked_ = text;
  RelinkFields();
}

void TCustomDBListView::SetLargeImagesField(const QString& name) {
  if (name == largeImagesField_) return;
  largeImagesField_ = name;
  RelinkFields();
}

void TCustomDBListView::SetSmallImagesField(const QString& name) {
  if (name == smallImagesField_) return;
  smallImagesField_ = name;
  RelinkFields();
}

void TCustomDBListView::SetStateImagesField(const QString& name) {
  if (name == stateImagesField_) return;
  stateImagesField_ = name;
  RelinkFields();
}

void TCustomDBListView::SetLargeImages(const TImageList* images) {
  largeImages_ = images;
  if (viewStyle_ == vsIcon) RecreateWnd();
}

void TCustomDBListView::SetSmallImages(const TImageList* images) {
  smallImages_ = images;
  if (viewStyle_ != vsIcon) RecreateWnd();
}

void TCustomDBListView::SetStateImages(const TImageList* images) {
  stateImages_ = images;
  Invalidate();
}

TField* TCustomDBListView::ResolveField(const QString& name) const {
  return name.isEmpty() ? nullptr : &link_->DataSet()->FieldByName(name);
}

TField* TCustomDBListView::CaptionField() const { return captionFieldRef_; }

void TCustomDBListView::RelinkFields() {
  checkFieldRef_ = captionFieldRef_ = largeImagesFieldRef_ = smallImagesFieldRef_ = stateImagesFieldRef_ = nullptr;
  for (int i = 0; i < columns_.Count(); ++i) columns_[i].SetField(nullptr);
  link_->SetBufferCount(1);
  const bool active = link_->Active();
  if (active) {
    if (viewStyle_ == vsReport) columns_.RebuildColumns();
    checkFieldRef_ = ResolveField(checkField_);
    captionFieldRef_ = ResolveField(dataField_);
    largeImagesFieldRef_ = ResolveField(largeImagesField_);
    for (int i = 0; i < columns_.Count(); ++i) columns_[i].SetField(ResolveField(columns_[i].DataField()));
    if (!captionFieldRef_ && columns_.Count() > 0) captionFieldRef_ = columns_[0].Field();
    smallImagesFieldRef_ = ResolveField(smallImagesField_);
    if (!IsIntegerField(smallImagesFieldRef_) && !(smallImagesFieldRef_ && smallImagesFieldRef_->DataType() == TFieldType::ftBoolean))
      smallImagesFieldRef_ = nullptr;
    stateImagesFieldRef_ = ResolveField(stateImagesField_);
    if (!IsIntegerField(stateImagesFieldRef_)) stateImagesFieldRef_ = nullptr;
  } else if (columns_.Count() > 0 && !columns_[0].IsCustom()) {
    columns_.Clear();
  }
  bookmarks_.SetActive(active);
  ApplyColumns();
  if (active) {
    RefreshItems(0, true);
    SynchronizeSelection(true);
  } else {
    model_->SetItemCount(0);
  }
  UpdateScrollBar();
}

// Items that fit in the window: whole rows in report view, whole rows of icons in the icon views.
int TCustomDBListView::FillCount() const {
  const int frame = view_->frameWidth() * 2;
  const bool barShown = !loadAllRecords_;
  if (viewStyle_ == vsReport) {
    auto* table = static_cast<QTableView*>(view_);
    const int header = showColumnHeaders_ ? table->horizontalHeader()->sizeHint().height() : 0;
    const int height = this->height() - frame - header;
    return std::max(1, height / table->verticalHeader()->defaultSectionSize());
  }
  auto* list = static_cast<QListView*>(view_);
  const QSize grid = list->gridSize();
  const int width = this->width() - frame - (barShown && RecordScrollBar() == vertBar_ ? vertBar_->sizeHint().width() : 0);
  const int height = this->height() - frame - (barShown && RecordScrollBar() == horzBar_ ? horzBar_->sizeHint().height() : 0);
  return std::max(1, width / std::max(1, grid.width())) * std::max(1, height / std::max(1, grid.height()));
}

void TCustomDBListView::RefreshItems(int distance, bool rebuild) {
  (void)distance;  // the rows are read anew from the window: a scroll needs no shifting
  db::TDataSet* dataSet = link_->DataSet();
  if (busy_ || !view_ || !dataSet || dataSet->ControlsDisabled()) return;
  if (!link_->Active() || (viewStyle_ != vsReport && !CaptionField())) {
    model_->SetItemCount(0);
    return;
  }
  busy_ = true;
  view_->setUpdatesEnabled(false);
  int count = 0;
  if (loadAllRecords_) {
    count = dataSet->RecordCount();
    link_->SetBufferCount(std::max(count, 1));
  } else if (rebuild) {
    shortWindow_ = false;
    const int fit = FillCount();
    link_->SetBufferCount(fit);
    count = link_->RecordCount();
    if (count < fit) shortWindow_ = true;
  } else {
    count = link_->RecordCount();
    if (shortWindow_) count = std::min(count, link_->BufferCount() - 1);
  }
  model_->SetItemCount(count);
  model_->RefreshAll();
  if (multiSelect_ && view_) {
    synchronizing_ = true;
    const int saved = link_->ActiveRecord();
    for (int item = 0; item < count; ++item) {
      link_->SetActiveRecord(item);
      const bool selected = bookmarks_.CurrentSelected();
      view_->selectionModel()->select(model_->index(item, 0), (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                                   QItemSelectionModel::Rows);
    }
    link_->SetActiveRecord(saved);
    synchronizing_ = false;
  }
  if (shortWindow_ && !loadAllRecords_) link_->SetBufferCount(count + 1);
  SynchronizeSelection(keyNavigation_);
  view_->setUpdatesEnabled(true);
  busy_ = false;
  UpdateScrollBar();
  view_->viewport()->update();
}

void TCustomDBListView::SynchronizeSelection(bool select) {
  if (!view_) return;
  synchronizing_ = true;
  const int active = link_->ActiveRecord();
  QItemSelectionModel* selection = view_->selectionModel();
  if (active >= 0 && active < model_->ItemCount() && ItemFocused() != active) {
    selection->setCurrentIndex(model_->index(active, 0), QItemSelectionModel::NoUpdate);
    view_->scrollTo(model_->index(active, 0));
  }
  const QModelIndex focused = selection->currentIndex();
  if (select && focused.isValid() && !(multiSelect_ && selection->hasSelection())) {
    selection->select(focused, (multiSelect_ ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                                   QItemSelectionModel::Rows);
  }
  synchronizing_ = false;
}

void TCustomDBListView::LinkActiveChanged() { RelinkFields(); }

void TCustomDBListView::LinkDataSetChanged() {
  if (busy_) return;
  const bool rebuild = link_->RecordCount() != link_->BufferCount() || shortWindow_;
  RefreshItems(0, rebuild);
  SynchronizeSelection(true);
}

void TCustomDBListView::LinkDataSetScrolled(int distance) {
  if (synchronizing_ || busy_) return;
  if (link_->Active() && distance != 0) {
    RefreshItems(distance, false);
    SynchronizeSelection(true);
  }
  SynchronizeSelection(!multiSelect_ && view_ && view_->selectionModel()->hasSelection());
  UpdateScrollBar();
}

void TCustomDBListView::LinkLayoutChanged() {
  if (columns_.Count() == 0 || !columns_[0].IsCustom()) columns_.RebuildColumns();
  RelinkFields();
}

void TCustomDBListView::LinkRecordChanged(TField* field) {
  const int item = itemBeingChecked_ >= 0 ? itemBeingChecked_ : ItemFocused();
  if (!field || item < 0 || busy_) return;
  busy_ = true;
  model_->RefreshItem(item);
  busy_ = false;
}

void TCustomDBListView::ItemCurrentChanged(int item) {
  if (synchronizing_ || busy_ || item < 0 || !link_->Active()) return;
  MoveActiveRow(item);
}

void TCustomDBListView::MoveActiveRow(int item) {
  db::TDataSet* dataSet = link_->DataSet();
  const int active = link_->ActiveRecord();
  if (item == active || active < 0) return;
  synchronizing_ = true;
  try {
    if (dataSet->State() != TDataSetState::dsBrowse) {
      busy_ = true;
      dataSet->Post();
      busy_ = false;
    }
    dataSet->MoveBy(item - link_->ActiveRecord());
  } catch (...) {
    synchronizing_ = busy_ = false;
    throw;
  }
  synchronizing_ = false;
  UpdateScrollBar();
}

void TCustomDBListView::ItemSelectionChanged(int item, bool selected) {
  if (!multiSelect_ || !link_->Active() || busy_) return;
  if (synchronizing_) {
    if (item == link_->ActiveRecord()) bookmarks_.SetCurrentSelected(selected);
    return;
  }
  const int saved = link_->ActiveRecord();
  link_->SetActiveRecord(item);
  bookmarks_.SetCurrentSelected(selected);
  link_->SetActiveRecord(saved);
}

void TCustomDBListView::WriteCheck(int item, bool checked) {
  db::TDataSet* dataSet = link_->DataSet();
  if (!checkFieldRef_ || !dataSet || valueChecked_ == valueUnChecked_) return;
  MoveActiveRow(item);  // the record written is the current one
  const bool wasEditing = dataSet->State() != TDataSetState::dsBrowse;
  busy_ = synchronizing_ = true;
  itemBeingChecked_ = item;
  bool written = false;
  try {
    const QString text = checkFieldRef_->DisplayText();
    if ((checked && text != valueChecked_) || (!checked && text == valueChecked_)) {
      if (wasEditing || (dataSet->CanModify() && link_->Edit())) {
        checkFieldRef_->SetAsString(checked ? valueChecked_ : valueUnChecked_);
        written = true;
        if (!wasEditing) dataSet->Post();
      }
    }
  } catch (...) {
    busy_ = synchronizing_ = false;
    itemBeingChecked_ = -1;
    throw;
  }
  busy_ = synchronizing_ = false;
  itemBeingChecked_ = -1;
  if (!written) model_->RefreshItem(item);  // shows the record's own value again
  else model_->RefreshAll();
}

bool TCustomDBListView::WriteEditedText(int item, QString text) {
  db::TDataSet* dataSet = link_->DataSet();
  TField* field = CaptionField();
  if (!field || !dataSet) return false;
  editedText_ = text;
  if (OnEdited) OnEdited(this, text);
  MoveActiveRow(item);
  const bool differs = text != (field->IsNull() ? QString() : field->AsString());
  if (dataSet->CanModify() && field->CanModify() && differs &&
      (dataSet->State() != TDataSetState::dsBrowse || link_->Edit()))
    field->SetAsString(text);
  model_->RefreshItem(item);
  return true;
}

bool TCustomDBListView::ViewCanEdit() {
  if (readOnly_ || !CaptionField() || !link_->Active()) return false;
  bool allow = true;
  if (OnEditing) OnEditing(this, allow);
  return allow;
}

int TCustomDBListView::ItemFocused() const {
  if (!view_) return -1;
  const QModelIndex current = view_->selectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

int TCustomDBListView::ItemCount() const { return model_->ItemCount(); }

QList<int> TCustomDBListView::SelectedItems() const {
  QList<int> items;
  if (!view_) return items;
  for (const QModelIndex& index : view_->selectionModel()->selectedIndexes())
    if (index.column() == 0) items.append(index.row());
  std::sort(items.begin(), items.end());
  return items;
}

QString TCustomDBListView::ItemText(int item, int column) const {
  return model_->data(model_->index(item, column), Qt::DisplayRole).toString();
}

QRect TCustomDBListView::ItemRect(int item) const {
  if (!view_ || item < 0 || item >= ItemCount()) return {};
  QRect rect = view_->visualRect(model_->index(item, 0));
  if (viewStyle_ == vsReport) rect.setRight(view_->viewport()->width() - 1);
  rect = rect.intersected(view_->viewport()->rect());
  return rect.isEmpty() ? QRect() : rect.translated(view_->viewport()->mapTo(this, QPoint(0, 0)));
}

int TCustomDBListView::ItemAt(QPoint viewportPos) const {
  const QModelIndex index = view_->indexAt(viewportPos);
  return index.isValid() ? index.row() : -1;
}

QVariant TCustomDBListView::ItemValue(int item, const TField* field) const {
  return link_->DataSet()->RowValue(RowOfItem(item), field->Index());
}

int TCustomDBListView::RowOfItem(int item) const { return link_->First() + item; }

void TCustomDBListView::Invalidate() {
  if (view_) view_->viewport()->update();
}

void TCustomDBListView::CustomDrawItem(int item, QFont& font, QColor& color, QColor& bkColor) {
  if (item < 0 || item >= link_->RecordCount()) return;
  const int saved = link_->ActiveRecord();
  busy_ = synchronizing_ = true;
  link_->SetActiveRecord(item);
  try {
    OnCustomDraw(this, font, color, bkColor);
  } catch (...) {
    link_->SetActiveRecord(saved);
    busy_ = synchronizing_ = false;
    throw;
  }
  link_->SetActiveRecord(saved);
  busy_ = synchronizing_ = false;
}

// ---- scrolling ----

QScrollBar* TCustomDBListView::RecordScrollBar() const {
  const bool vertical = viewStyle_ == vsReport || (viewStyle_ == vsIcon && iconOptions_.Arrangement() == iaTop) ||
                        viewStyle_ == vsSmallIcon;
  return vertical ? vertBar_ : horzBar_;
}

void TCustomDBListView::UpdateScrollBar() {
  if (busy_ || loadAllRecords_) {
    vertBar_->hide();
    horzBar_->hide();
    return;
  }
  QScrollBar* bar = RecordScrollBar();
  (bar == vertBar_ ? horzBar_ : vertBar_)->hide();
  db::TDataSet* dataSet = link_->DataSet();
  if (!link_->Active() || link_->RecordCount() < link_->BufferCount() || dataSet->IsEmpty()) {
    bar->hide();
    return;
  }
  const QSignalBlocker blocker(bar);
  if (bar->minimum() != 1 || bar->maximum() != dataSet->RecordCount()) bar->setRange(1, dataSet->RecordCount());
  if (bar->pageStep() != link_->RecordCount()) bar->setPageStep(link_->RecordCount());
  if (dataSet->State() != TDataSetState::dsInsert && bar->value() != dataSet->RecNo()) bar->setValue(dataSet->RecNo());
  bar->show();
}

void TCustomDBListView::ScrollRequest(int action) {
  if (busy_ || !link_->Active()) return;
  db::TDataSet* dataSet = link_->DataSet();
  const int last = ItemCount() - 1;
  const int active = link_->ActiveRecord();
  const bool atStart = dataSet->RecNo() <= 1;
  const bool atEnd = dataSet->RecNo() >= dataSet->RecordCount();
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      if (atStart || active != 0) MoveActiveRow(0);
      else if (viewStyle_ == vsReport) dataSet->Prior();
      else ScrollByIconRow(-1);
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      if (atEnd || active != last) MoveActiveRow(last);
      else if (viewStyle_ == vsReport) dataSet->Next();
      else ScrollByIconRow(1);
      break;
    case QAbstractSlider::SliderPageStepSub:
      if (atStart) MoveActiveRow(0);
      else dataSet->MoveBy(-ItemCount());
      break;
    case QAbstractSlider::SliderPageStepAdd:
      if (atEnd) MoveActiveRow(last);
      else dataSet->MoveBy(ItemCount());
      break;
    case QAbstractSlider::SliderToMinimum:
      if (!atStart) dataSet->First();
      break;
    case QAbstractSlider::SliderToMaximum:
      if (!atEnd) dataSet->Last();
      break;
    case QAbstractSlider::SliderNoAction: {  // the thumb was released
      const int position = RecordScrollBar()->sliderPosition();
      if (position <= 1) dataSet->First();
      else if (position >= dataSet->RecordCount()) dataSet->Last();
      else dataSet->SetRecNo(position);
      break;
    }
    default:
      return;  // thumb tracking
  }
  SynchronizeSelection(false);
  UpdateScrollBar();
  RecordScrollBar()->setSliderPosition(dataSet->RecNo());
}

// Rows of icons (or columns in the list view) hold this many items.
void TCustomDBListView::ScrollByIconRow(int amount) {
  auto* list = qobject_cast<QListView*>(view_);
  if (!list) return;
  const QSize grid = list->gridSize();
  const int perRow = list->flow() == QListView::LeftToRight ? std::max(1, view_->viewport()->width() / std::max(1, grid.width()))
                                                           : std::max(1, view_->viewport()->height() / std::max(1, grid.height()));
  link_->DataSet()->MoveBy(amount * perRow);
}

void TCustomDBListView::ViewWheel(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  for (int i = 0; i < std::abs(steps) * 3; ++i)
    ScrollRequest(steps > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
  event->accept();
}

void TCustomDBListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (view_ && !busy_ && link_->Active()) RefreshItems(0, true);
}

void TCustomDBListView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange && view_ && !busy_) RecreateWnd();
}

// ---- keys ----

void TCustomDBListView::ViewKeyPress(QKeyEvent* event, const std::function<void()>& inherited) {
  int key = event->key();
  if (OnKeyDown) OnKeyDown(this, key, event->modifiers());
  if (key == 0 || key == Qt::Key_Delete) return event->accept();
  if (!loadAllRecords_ && link_->Active() && !editorOpen_ && NavigationKey(event))
    return event->accept();
  inherited();
}

bool TCustomDBListView::NavigationKey(QKeyEvent* event) {
  db::TDataSet* dataSet = link_->DataSet();
  const bool atStart = dataSet->RecNo() <= 1;
  const bool atEnd = dataSet->RecNo() >= dataSet->RecordCount();
  const int key = event->key();
  const bool back = key == Qt::Key_Up || key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_PageUp;
  const bool forward = key == Qt::Key_Down || key == Qt::Key_End || key == Qt::Key_Right || key == Qt::Key_PageDown;
  if (!back && !forward) return false;
  if ((back && atStart) || (forward && atEnd)) return true;
  const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  if (multiSelect_ && !modifiers) bookmarks_.Clear();
  // How far the key moves: one record, a page, or a row or column of icons.
  int step = 0;
  auto* list = qobject_cast<QListView*>(view_);
  const QSize grid = list ? list->gridSize() : QSize(1, 1);
  const int perRow = list ? std::max(1, view_->viewport()->width() / std::max(1, grid.width())) : 1;
  const int perColumn = list ? std::max(1, view_->viewport()->height() / std::max(1, grid.height())) : 1;
  const bool leftToRight = list && list->flow() == QListView::LeftToRight;
  const int active = link_->ActiveRecord();
  switch (key) {
    case Qt::Key_Up: step = leftToRight ? -perRow : -1; break;
    case Qt::Key_Down: step = leftToRight ? perRow : 1; break;
    case Qt::Key_Left:
      if (viewStyle_ == vsReport) step = active == 0 ? -1 : 0;
      else step = leftToRight ? -1 : -perColumn;
      break;
    case Qt::Key_Right:
      if (viewStyle_ == vsReport) step = active == ItemCount() - 1 ? 1 : 0;
      else step = leftToRight ? 1 : perColumn;
      break;
    case Qt::Key_PageUp: step = -link_->RecordCount(); break;
    case Qt::Key_PageDown: step = link_->RecordCount(); break;
    default: break;
  }
  const db::TBookmark from = dataSet->Bookmark();
  keyNavigation_ = true;
  try {
    if (key == Qt::Key_Home) dataSet->First();
    else if (key == Qt::Key_End) dataSet->Last();
    else if (step != 0) dataSet->MoveBy(step);
  } catch (...) {
    keyNavigation_ = false;
    throw;
  }
  keyNavigation_ = false;
  if (multiSelect_ && (modifiers & Qt::ShiftModifier) && step != 0) {
    // The rows stepped over flip their selection, at most one window of them.
    const int to = link_->ActiveRecord();
    const int saved = to;
    for (int item = std::max(0, std::min(to, to - step)); item <= std::min(ItemCount() - 1, std::max(to, to - step)); ++item) {
      link_->SetActiveRecord(item);
      if (dataSet->Bookmark() == from) continue;
      bookmarks_.SetCurrentSelected(!bookmarks_.CurrentSelected());
    }
    link_->SetActiveRecord(saved);
    RefreshItems(0, false);
  } else {
    SynchronizeSelection(true);
  }
  UpdateScrollBar();
  return true;
}

// ---- mouse and dragging ----

void TCustomDBListView::ViewMousePress(QMouseEvent* event, const std::function<void()>& inherited) {
  const QPoint pos = event->position().toPoint();
  const int item = ItemAt(pos);
  const QPoint local = view_->viewport()->mapTo(this, pos);
  pressGlobal_ = event->globalPosition().toPoint();
  dragged_ = false;
  if (event->button() == Qt::LeftButton) {
    buttonDown_ = true;
    view_->setFocus(Qt::MouseFocusReason);
    dragItem_ = -1;
  }
  pressOnItem_ = item >= 0;
  {
    const bool wasSynchronizing = synchronizing_;
    synchronizing_ = true;  // the press moves the data set below, once
    try {
      inherited();
    } catch (...) {
      synchronizing_ = wasSynchronizing;
      throw;
    }
    synchronizing_ = wasSynchronizing;
  }
  if (item >= 0 && link_->Active() && view_->selectionModel()->currentIndex().row() == item) MoveActiveRow(item);
  SynchronizeSelection(false);
  if (event->button() == Qt::LeftButton && dragMode_ == dmAutomatic && item >= 0 &&
      view_->selectionModel()->isRowSelected(item) &&
      !(multiSelect_ && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))))
    BeginDrag(false);
  if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), local.x(), local.y());
}

void TCustomDBListView::ViewMouseRelease(QMouseEvent* event, const std::function<void()>& inherited) {
  const QPoint local = view_->viewport()->mapTo(this, event->position().toPoint());
  inherited();
  const bool wasDown = buttonDown_;
  if (event->button() == Qt::LeftButton) buttonDown_ = false;
  if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), local.x(), local.y());
  if (event->button() == Qt::LeftButton && wasDown && rect().contains(local) && OnClick) OnClick(this);
  if (multiSelect_ && event->button() == Qt::LeftButton && SelectedItems().size() <= 1 && !dragged_ && !loadAllRecords_ &&
      !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && SelectedItems().size() != bookmarks_.Count())
    bookmarks_.Clear();
}

void TCustomDBListView::BeginDrag(bool immediate) {
  dragItem_ = link_->ActiveRecord();
  controls::BeginDrag(this, immediate, pressGlobal_,
                      {[this] {
                         dragged_ = true;
                         buttonDown_ = false;
                         SetDropItem(-1);
                         if (OnStartDrag) OnStartDrag(this);
                       },
                       [this](QWidget* target, QPoint pos) {
                         SetDropItem(-1);
                         dragItem_ = -1;
                         if (OnEndDrag) OnEndDrag(this, target, pos.x(), pos.y());
                       }});
}

void TCustomDBListView::SetDropItem(int item) {
  if (item == dropItem_) return;
  const int old = dropItem_;
  dropItem_ = item;
  model_->RefreshItem(old);
  model_->RefreshItem(item);
  dropTarget_.clear();
  if (item < 0) return;
  const int saved = link_->ActiveRecord();
  link_->SetActiveRecord(item);
  dropTarget_ = link_->DataSet()->Bookmark();
  link_->SetActiveRecord(saved);
}

bool TCustomDBListView::DragOverList(QObject* source, QPoint pos, TDragState state) {
  if (state == dsDragLeave) {
    SetDropItem(-1);
  } else if (link_->Active()) {
    const int item = ItemAt(view_->viewport()->mapFrom(this, pos));
    SetDropItem(item >= 0 && item < link_->RecordCount() ? item : -1);
  }
  bool accept = false;
  if (OnDragOver) OnDragOver(this, source, pos.x(), pos.y(), state, accept);
  return accept;
}

void TCustomDBListView::DropOnList(QObject* source, QPoint pos) {
  if (OnDragDrop) OnDragDrop(this, source, pos.x(), pos.y());
  SetDropItem(-1);
}

}  // namespace kw::controls
