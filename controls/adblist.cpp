/*
 * Shows the records of a dataset as items of a Qt table or list view. Unless all records are
 * loaded, the data link buffers a window of the rows that fit, and the model reads values from it
 * as the view asks. Dataset events come in through the Link methods; clicks, keys and scrolling go
 * back as moves of the current record. busy_ and synchronizing_ keep one direction from answering
 * the other, so each change must set and restore them. Under MultiSelect the bookmark list holds
 * the selection, beyond the window too, and the view is kept in step with it.
 */
#include "controls/adblist.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

#include "controls/adblistPrivate.h"

namespace kw::controls {

namespace {

// How long the mouse rests on an item before track selection takes it (the desktop's default).
constexpr int kHoverTime = 400;

}  // namespace

// Outside report view column 0 is the caption field whatever columns_ holds. A column without a
// field gives nullptr, which data() shows as empty text.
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
    case Qt::EditRole:
      return listView_.EditText(item);
    case Qt::TextAlignmentRole:
      if (index.column() == 0 || listView_.viewStyle_ != vsReport || index.column() >= listView_.columns_.Count())
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
      return QVariant::fromValue(QtAlignment(listView_.columns_[index.column()].Alignment()));
    case Qt::DecorationRole:
      return Decoration(item, index.column());
    case Qt::CheckStateRole: {
      const TCustomDBListView& lv = listView_;
      // With equal values for checked and unchecked the two states could not be told apart, so
      // there is no check box at all. Otherwise the formatted text decides, and a text that
      // matches neither value shows as unchecked.
      if (index.column() != 0 || !lv.checkFieldRef_ || lv.valueChecked_ == lv.valueUnChecked_) return {};
      const QString text = lv.checkFieldRef_->FormatValue(lv.ItemValue(item, lv.checkFieldRef_));
      return text == lv.valueChecked_ ? Qt::Checked : Qt::Unchecked;
    }
    default:
      return {};
  }
}

Qt::ItemFlags TDBListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Only column 0 can be edited or checked; setData refuses the other columns in the same way.
  if (index.column() != 0) return flags;
  const TCustomDBListView& lv = listView_;
  if (!lv.readOnly_ && lv.EditedField()) flags |= Qt::ItemIsEditable;
  if (lv.checkFieldRef_ && lv.valueChecked_ != lv.valueUnChecked_) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

bool TDBListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0) return false;
  if (role == Qt::CheckStateRole) {
    // The answer is true even when WriteCheck writes nothing, as it then refreshes the item itself
    // to show the record's own state.
    Guarded([&] { listView_.WriteCheck(index.row(), value.toInt() == Qt::Checked); });
    return true;
  }
  if (role != Qt::EditRole) return false;
  bool written = false;
  Guarded([&] { written = listView_.WriteEditedText(index.row(), value.toString()); });
  return written;
}

// ---- the list view ----

TCustomDBListView::TCustomDBListView(QWidget* parent)
    : QWidget(parent),
      link_(std::make_unique<TDataLinkDBListView>(this)),
      model_(new TDBListModel(*this)),
      vertBar_(new QScrollBar(Qt::Vertical, this)),
      horzBar_(new QScrollBar(Qt::Horizontal, this)),
      hoverTimer_(new QTimer(this)) {
  resize(250, 150);
  hoverTimer_->setSingleShot(true);
  hoverTimer_->setInterval(kHoverTime);
  connect(hoverTimer_, &QTimer::timeout, this, [this] { Guarded([&] { HoverSelect(); }); });
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(vertBar_, 0, 1);
  layout->addWidget(horzBar_, 1, 0);
  vertBar_->hide();
  horzBar_->hide();
  for (QScrollBar* bar : {vertBar_, horzBar_}) {
    // Without tracking the bar's value stays put while the thumb is dragged, so the records do not
    // run along with it. Arrow, page and end actions arrive with their action code; the release of
    // the thumb is passed on as SliderNoAction, which ScrollRequest reads as a jump to the thumb's
    // position.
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
  // Detaching comes first so that the link no longer calls into an object being taken apart, and
  // busy_ silences the handlers that check it while the view goes. The view is deleted before the
  // model it displays.
  link_->Detach();
  busy_ = true;
  delete view_;
  view_ = nullptr;
  delete model_;
}

db::TDataSource* TCustomDBListView::DataSource() const { return link_->DataSource(); }

void TCustomDBListView::SetDataSource(db::TDataSource* source) { link_->SetDataSource(source); }

void TCustomDBListView::RecreateWnd() {
  // The old busy_ is put back at the end instead of plain false, so a rebuild started from inside
  // a busy step does not end that step early. In that case the refresh at the end is left out too.
  const bool wasBusy = busy_;
  busy_ = true;
  const bool hadFocus = view_ && view_->hasFocus();
  delete view_;
  view_ = nullptr;
  auto* layout = static_cast<QGridLayout*>(this->layout());
  if (viewStyle_ == vsReport) {
    auto* table = new TNativeListView<QTableView>(*this);
    table->setHorizontalHeader(new TListHeader(*this));
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // FillCount divides the window's height by this fixed section size, so all rows must keep it.
    // It follows the font, which is why a font change builds the view anew.
    table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    table->setShowGrid(gridLines_);
    table->setWordWrap(false);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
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
    if (viewStyle_ == vsIcon) {
      list->setViewMode(QListView::IconMode);
      // The flow decides which way the items wrap and so which bar moves through the records.
      // RecordScrollBar repeats this choice and must be changed together with it.
      list->setFlow(iconOptions_.Arrangement() == iaLeft ? QListView::TopToBottom : QListView::LeftToRight);
      list->setWordWrap(iconOptions_.WrapText());
    } else {
      list->setViewMode(QListView::ListMode);
      list->setFlow(viewStyle_ == vsList ? QListView::TopToBottom : QListView::LeftToRight);
    }
    view_ = list;
    // SizeIcons works on view_, so the new list has to be stored there before.
    SizeIcons();
  }
  view_->setObjectName(QStringLiteral("ListWindow"));
  view_->setModel(model_);
  view_->setItemDelegate(new TListItemDelegate(*this));
  view_->setFrameShape(borderStyle_ == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
  view_->setSelectionMode(multiSelect_ ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  view_->setEditTriggers(readOnly_ ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  view_->setMouseTracking(hotTrack_);
  // The control's own bar moves through the records; the other direction scrolls the view itself.
  const bool ownVertical = !loadAllRecords_ && RecordScrollBar() == vertBar_;
  view_->setVerticalScrollBarPolicy(loadAllRecords_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  view_->setHorizontalScrollBarPolicy(loadAllRecords_ || ownVertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  view_->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(view_);
  layout->addWidget(view_, 0, 0);
  // Connected only after setModel, which gives the view a new selection model; a connection made
  // earlier would hang on the old one. An invalid current index arrives as row -1, which
  // ItemCurrentChanged ignores.
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { Guarded([&] { ItemCurrentChanged(current.row()); }); });
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            // In report view a selected row brings an index for each of its columns. Taking column
            // 0 alone reports each row once.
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
      // Widths set while the view is being built are not the user's, so they are not stored in the
      // columns.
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

// The icons' size, and the grid of items around them: large icons take the large image list's size,
// or the thumbnails' in picture mode.
void TCustomDBListView::SizeIcons() {
  auto* list = qobject_cast<QListView*>(view_);
  if (!list) return;
  const QFontMetrics metrics(font());
  if (viewStyle_ == vsIcon) {
    // In picture mode the icon size comes from the icon options even when a large image list is
    // set, because the images are then thumbnails of a blob field.
    const QSize icon = largeImages_ && !pictureMode_ ? QSize(largeImages_->Width(), largeImages_->Height())
                                                     : QSize(iconOptions_.ImageWidth(), iconOptions_.ImageHeight());
    list->setIconSize(icon);
    list->setGridSize(QSize(std::max(icon.width(), metrics.averageCharWidth() * 12) + 12,
                            icon.height() + 2 * metrics.height() + 8));
  } else {
    const int iconSize = smallImages_ ? smallImages_->Height() : 16;
    list->setIconSize(QSize(iconSize, iconSize));
    list->setGridSize(QSize(metrics.averageCharWidth() * 18 + iconSize + 8, std::max(iconSize, metrics.height()) + 4));
  }
}

void TCustomDBListView::SetViewStyle(TViewStyle style) {
  if (style == viewStyle_) return;
  viewStyle_ = style;
  // RelinkFields must come after the new view: it works on view_, rebuilds the columns only for
  // report view and decides picture mode from the new style.
  RecreateWnd();
  RelinkFields();
}

// An unchanged value returns before the rebuild, since that deletes the view and with it its
// scroll position and current item.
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
  // The list is kept up only under MultiSelect. Emptied here, it cannot bring an outdated
  // selection back when the mode is turned on again.
  if (!on) bookmarks_.ClearAndRefresh();
  RecreateWnd();
}

void TCustomDBListView::SetLoadAllRecords(bool on) {
  if (on == loadAllRecords_) return;
  loadAllRecords_ = on;
  // The scroll bar policies and the size of the link's buffer both depend on this flag, and the
  // rebuild sets both again.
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

TField* TCustomDBListView::ResolveField(const QString& name) const {
  // An empty name stands for no field. Any other name needs a dataset behind the link, so
  // RelinkFields resolves names only while the link is active.
  return name.isEmpty() ? nullptr : &link_->DataSet()->FieldByName(name);
}

TField* TCustomDBListView::CaptionField() const { return captionFieldRef_; }

TField* TCustomDBListView::EditedField() const {
  if (viewStyle_ == vsReport && columns_.Count() > 0) return columns_[0].Field();
  return CaptionField();
}

void TCustomDBListView::RelinkFields() {
  // The references are dropped before anything else, so that nothing drawn or asked in between
  // uses a field of the dataset's former state. They are resolved again below only while the link
  // is active.
  checkFieldRef_ = captionFieldRef_ = largeImagesFieldRef_ = smallImagesFieldRef_ = stateImagesFieldRef_ = nullptr;
  for (int i = 0; i < columns_.Count(); ++i) columns_[i].SetField(nullptr);
  link_->SetBufferCount(1);
  const bool active = link_->Active();
  if (active) {
    // Rebuilding comes before the names are resolved, because it decides which columns there are
    // to resolve.
    if (viewStyle_ == vsReport) columns_.RebuildColumns();
    checkFieldRef_ = ResolveField(checkField_);
    captionFieldRef_ = ResolveField(dataField_);
    largeImagesFieldRef_ = ResolveField(largeImagesField_);
    for (int i = 0; i < columns_.Count(); ++i) columns_[i].SetField(ResolveField(columns_[i].DataField()));
    // The first column stands in for a missing data field, so its own field must already be set by
    // the loop above. With neither, the icon and list views stay empty.
    if (!captionFieldRef_ && columns_.Count() > 0) captionFieldRef_ = columns_[0].Field();
    smallImagesFieldRef_ = ResolveField(smallImagesField_);
    // An image comes from an integer or a Boolean field here, while a state image takes an integer
    // only. A field of another type is dropped without an error and the items go without that
    // image.
    if (!IsIntegerField(smallImagesFieldRef_) && !(smallImagesFieldRef_ && smallImagesFieldRef_->DataType() == TFieldType::ftBoolean))
      smallImagesFieldRef_ = nullptr;
    stateImagesFieldRef_ = ResolveField(stateImagesField_);
    if (!IsIntegerField(stateImagesFieldRef_)) stateImagesFieldRef_ = nullptr;
  } else if (columns_.Count() > 0 && !columns_[0].IsCustom()) {
    columns_.Clear();
  }
  const bool pictures = viewStyle_ == vsIcon && largeImagesFieldRef_ && largeImagesFieldRef_->DataType() == TFieldType::ftBlob;
  // Thumbnails are cleared only when the mode flips. The icon size depends on the mode, so it has
  // to be set again before RefreshItems counts how many items fit.
  if (pictures != pictureMode_) {
    pictureMode_ = pictures;
    pictureImages_.Clear();
    SizeIcons();
  }
  bookmarks_.SetActive(active);
  ApplyColumns();
  if (active) {
    RefreshItems(0, true);
    SynchronizeSelection(true);
  } else {
    model_->SetItemCount(0);
  }
  if (auto* list = qobject_cast<QListView*>(view_)) list->doItemsLayout();  // other fields give other images, or none
  UpdateScrollBar();
}

// Items that fit in the window: whole rows in report view, whole rows of icons in the icon views.
int TCustomDBListView::FillCount() const {
  // Room is taken off for the record bar whether or not it is visible. Otherwise the count would
  // depend on the bar while the bar depends on the count, and the two could switch each other on
  // and off.
  const int frame = view_->frameWidth() * 2;
  const bool barShown = !loadAllRecords_;
  if (viewStyle_ == vsReport) {
    auto* table = static_cast<QTableView*>(view_);
    const int header = showColumnHeaders_ ? table->horizontalHeader()->sizeHint().height() : 0;
    // Columns wider than the window bring the view's own horizontal bar, which takes a row's room.
    const int width = this->width() - frame - (barShown ? vertBar_->sizeHint().width() : 0);
    const int sideBar = table->horizontalHeader()->length() > width ? table->horizontalScrollBar()->sizeHint().height() : 0;
    const int height = this->height() - frame - header - sideBar;
    // A row cut off at the bottom does not count. With a height of 150, a frame of 2, a header of
    // 24 and rows of 20, this is 124 / 20 = 6. A window too low for any row still gets 1, so the
    // buffer never asks for 0.
    return std::max(1, height / table->verticalHeader()->defaultSectionSize());
  }
  auto* list = static_cast<QListView*>(view_);
  const QSize grid = list->gridSize();
  const int width = this->width() - frame - (barShown && RecordScrollBar() == vertBar_ ? vertBar_->sizeHint().width() : 0);
  const int height = this->height() - frame - (barShown && RecordScrollBar() == horzBar_ ? horzBar_->sizeHint().height() : 0);
  // Whole cells across times whole cells down: 232 by 148 pixels with a grid of 96 by 72 gives 2 *
  // 2 = 4 items.
  return std::max(1, width / std::max(1, grid.width())) * std::max(1, height / std::max(1, grid.height()));
}

void TCustomDBListView::RefreshItems(int distance, bool rebuild) {
  // The rows are read anew from the window on drawing; only the thumbnails follow `distance`.
  db::TDataSet* dataSet = link_->DataSet();
  // Nothing is refreshed while the dataset's controls are disabled or another refresh is running.
  if (busy_ || !view_ || !dataSet || dataSet->ControlsDisabled()) return;
  if (!link_->Active() || (viewStyle_ != vsReport && !CaptionField())) {
    model_->SetItemCount(0);
    pictureImages_.Clear();
    return;
  }
  // Changing the buffer, the item count and the selection can all call back into this object.
  // busy_ makes those calls return at once, and the view does not paint the half-finished states.
  busy_ = true;
  view_->setUpdatesEnabled(false);
  int count = 0;
  if (loadAllRecords_) {
    count = dataSet->RecordCount();
    link_->SetBufferCount(std::max(count, 1));
  } else if (rebuild) {
    // When the records do not fill the window, the buffer is set further down to one row more than
    // there are. With room for 6 and 4 records it becomes 5.
    shortWindow_ = false;
    const int fit = FillCount();
    link_->SetBufferCount(fit);
    count = link_->RecordCount();
    if (count < fit) shortWindow_ = true;
  } else {
    count = link_->RecordCount();
    // In a short window the last buffer row is the spare one and is not an item: with a buffer of
    // 5 at most 4 items are shown until a rebuild counts anew.
    if (shortWindow_) count = std::min(count, link_->BufferCount() - 1);
  }
  KeepPicturesInStep(rebuild ? 0 : distance, count);
  model_->SetItemCount(count);
  model_->RefreshAll();
  if (multiSelect_ && view_) {
    synchronizing_ = true;
    // The bookmark list answers for the link's active record only, so each item is made active in
    // turn. The former record must be put back afterwards, or the link would go on pointing at the
    // last item.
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
  // The spare row keeps RecordCount() below BufferCount(), by which UpdateScrollBar knows that no
  // bar is needed. It also gives a record added later a place in the buffer.
  if (shortWindow_ && !loadAllRecords_) link_->SetBufferCount(count + 1);
  busy_ = false;
  // Not busy: a key that scrolled the window selects its record, and MultiSelect records that.
  SynchronizeSelection(keyNavigation_);
  view_->setUpdatesEnabled(true);
  UpdateScrollBar();
  view_->viewport()->update();
}

void TCustomDBListView::SynchronizeSelection(bool select) {
  if (!view_) return;
  synchronizing_ = true;
  const int active = link_->ActiveRecord();
  QItemSelectionModel* selection = view_->selectionModel();
  // An active record outside the items, as in an empty list, leaves the current item alone.
  // NoUpdate moves only the focus; whether the item also becomes selected is decided below by
  // `select`.
  if (active >= 0 && active < model_->ItemCount() && ItemFocused() != active) {
    selection->setCurrentIndex(model_->index(active, 0), QItemSelectionModel::NoUpdate);
    view_->scrollTo(model_->index(active, 0));
  }
  const QModelIndex focused = selection->currentIndex();
  // Under MultiSelect records selected out of the window count too: the list then adds none.
  if (select && focused.isValid() && !(multiSelect_ && (selection->hasSelection() || bookmarks_.Count() > 0))) {
    selection->select(focused, (multiSelect_ ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                                   QItemSelectionModel::Rows);
  }
  synchronizing_ = false;
}

void TCustomDBListView::LinkActiveChanged() { RelinkFields(); }

void TCustomDBListView::LinkDataSetChanged() {
  if (busy_) return;
  // A count that differs from the buffer size means the window is no longer full, for instance 5
  // records in a buffer of 6 after a delete. A short window is always measured again, as an added
  // record may now fit.
  const bool rebuild = link_->RecordCount() != link_->BufferCount() || shortWindow_;
  RefreshItems(0, rebuild);
  SynchronizeSelection(true);
}

void TCustomDBListView::LinkDataSetScrolled(int distance) {
  // MoveActiveRow and NavigationKey differ here: the first moves with synchronizing_ set because
  // the view already stands on the item, while a key move comes through and refreshes the view.
  if (synchronizing_ || busy_) return;
  if (link_->Active() && distance != 0) {
    RefreshItems(distance, false);
    SynchronizeSelection(true);
  }
  // Under single selection the selected item follows the current record only if something was
  // selected before, so a plain move does not create a selection.
  SynchronizeSelection(!multiSelect_ && view_ && view_->selectionModel()->hasSelection());
  UpdateScrollBar();
}

void TCustomDBListView::LinkLayoutChanged() {
  // Columns set up by hand survive a change of layout; only their fields are looked up again.
  if (columns_.Count() == 0 || !columns_[0].IsCustom()) columns_.RebuildColumns();
  RelinkFields();
}

void TCustomDBListView::LinkRecordChanged(TField* field) {
  const int item = itemBeingChecked_ >= 0 ? itemBeingChecked_ : ItemFocused();
  // A change without a field is ignored here. While busy_ is set the item is not redrawn either,
  // so WriteCheck refreshes the model itself once it is done.
  if (!field || item < 0 || busy_) return;
  busy_ = true;
  if (pictureMode_ && field == largeImagesFieldRef_ && item < pictureImages_.Count())
    pictureImages_.Replace(item, Thumbnail(item));
  model_->RefreshItem(item);
  busy_ = false;
}

void TCustomDBListView::ItemCurrentChanged(int item) {
  if (synchronizing_ || pressing_ || busy_ || item < 0 || !link_->Active()) return;
  MoveActiveRow(item);
}

void TCustomDBListView::MoveActiveRow(int item) {
  db::TDataSet* dataSet = link_->DataSet();
  const int active = link_->ActiveRecord();
  // Without an active record there is nothing to count the distance from, and for the active item
  // itself a pending edit stays open instead of being posted.
  if (item == active || active < 0) return;
  synchronizing_ = true;
  try {
    if (dataSet->State() != TDataSetState::dsBrowse) {
      // busy_ covers the post alone, so that the notifications it sends do not rebuild the items
      // in the middle of the move. If the post or the move fails, both flags are cleared and the
      // error goes on to the caller.
      busy_ = true;
      dataSet->Post();
      busy_ = false;
    }
    // The active row is read again because the post may have changed it. From row 2 to item 5 this
    // is MoveBy(3), a distance inside the window.
    dataSet->MoveBy(item - link_->ActiveRecord());
  } catch (...) {
    synchronizing_ = busy_ = false;
    throw;
  }
  synchronizing_ = false;
  UpdateScrollBar();
}

// Whatever changed the view's selection (a click, Shift or Ctrl, a key, select all), the
// bookmark list follows it for the item's record.
void TCustomDBListView::ItemSelectionChanged(int item, bool selected) {
  if (!multiSelect_ || !link_->Active() || busy_) return;
  // While the view is being brought in line with the records, only the active record's change is
  // taken over; it is the one that SynchronizeSelection selects after a key. Writing the others
  // back would put them on the wrong record, since the list works on the active one.
  if (synchronizing_) {
    if (item == link_->ActiveRecord()) bookmarks_.SetCurrentSelected(selected);
    return;
  }
  const int saved = link_->ActiveRecord();
  synchronizing_ = true;
  // The guard puts the active record and the flag back even when the bookmark call throws.
  const auto restore = qScopeGuard([&] {
    link_->SetActiveRecord(saved);
    synchronizing_ = false;
  });
  link_->SetActiveRecord(item);
  bookmarks_.SetCurrentSelected(selected);
}

void TCustomDBListView::RecordViewSelection() {
  if (!multiSelect_ || !link_->Active() || busy_ || !view_) return;
  const int saved = link_->ActiveRecord();
  synchronizing_ = true;
  const auto restore = qScopeGuard([&] {
    link_->SetActiveRecord(saved);
    synchronizing_ = false;
  });
  // Only the items in the window are compared with the view; records selected outside it keep
  // their bookmarks.
  for (int item = 0; item < ItemCount(); ++item) {
    link_->SetActiveRecord(item);
    bookmarks_.SetCurrentSelected(view_->selectionModel()->isRowSelected(item));
  }
}

void TCustomDBListView::WriteCheck(int item, bool checked) {
  db::TDataSet* dataSet = link_->DataSet();
  if (!checkFieldRef_ || !dataSet || valueChecked_ == valueUnChecked_) return;
  MoveActiveRow(item);  // the record written is the current one
  // Moving to another item posts a pending edit, so a dataset still editing here was already on
  // this record. The check then joins that edit and is left for the user to post; otherwise the
  // edit is opened and posted here.
  const bool wasEditing = dataSet->State() != TDataSetState::dsBrowse;
  busy_ = synchronizing_ = true;
  itemBeingChecked_ = item;
  bool written = false;
  try {
    const QString text = checkFieldRef_->DisplayText();
    // Unchecking writes only over the checked value. With Y for checked and N for unchecked, a
    // record holding X shows unchecked: checking it writes Y, but unchecking leaves the X.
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
  // Both flags must be down before the model refreshes, as must itemBeingChecked_. A write
  // refreshes all items, since link events were ignored meanwhile and more than one column may
  // show the field.
  busy_ = synchronizing_ = false;
  itemBeingChecked_ = -1;
  if (!written) model_->RefreshItem(item);  // shows the record's own value again
  else model_->RefreshAll();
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
  // The selection model lists its indexes in no promised order, so callers get them sorted by row.
  std::sort(items.begin(), items.end());
  return items;
}

QString TCustomDBListView::ItemText(int item, int column) const {
  return model_->data(model_->index(item, column), Qt::DisplayRole).toString();
}

QRect TCustomDBListView::ItemRect(int item) const {
  if (!view_ || item < 0 || item >= ItemCount()) return {};
  QRect rect = view_->visualRect(model_->index(item, 0));
  // In report view the cell of column 0 stands for the whole row, so it is stretched to the right
  // edge. The result is clipped to the viewport and given in this widget's coordinates; an item
  // scrolled out of sight gives an empty rectangle.
  if (viewStyle_ == vsReport) rect.setRight(view_->viewport()->width() - 1);
  rect = rect.intersected(view_->viewport()->rect());
  return rect.isEmpty() ? QRect() : rect.translated(view_->viewport()->mapTo(this, QPoint(0, 0)));
}

QVariant TCustomDBListView::ItemValue(int item, const TField* field) const {
  // Reads the row directly, without moving the link's active record, so painting does not disturb
  // the current record.
  return link_->DataSet()->RowValue(RowOfItem(item), field->Index());
}

// The edited field's text as it is written, without its display format.
QString TCustomDBListView::EditText(int item) const {
  const TField* field = EditedField();
  if (!field || item < 0 || item >= link_->RecordCount()) return {};
  // The field gives the text of the active record, so the item is made active just for the reading
  // and the former record is put back at once.
  const int saved = link_->ActiveRecord();
  link_->SetActiveRecord(item);
  const QString text = field->AsString();
  link_->SetActiveRecord(saved);
  return text;
}

// Items count from the top of the link's window: if that starts at row 20, item 3 is row 23.
int TCustomDBListView::RowOfItem(int item) const { return link_->First() + item; }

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
  // Fewer records than buffer rows means that all of them are on view, so there is nothing to
  // scroll.
  if (!link_->Active() || link_->RecordCount() < link_->BufferCount() || dataSet->IsEmpty()) {
    bar->hide();
    return;
  }
  const QSignalBlocker blocker(bar);
  // The bar counts in record numbers from 1, with the window's row count as its page. Its signals
  // are blocked because these changes come from the dataset and must not be taken for the user's.
  if (bar->minimum() != 1 || bar->maximum() != dataSet->RecordCount()) bar->setRange(1, dataSet->RecordCount());
  if (bar->pageStep() != link_->RecordCount()) bar->setPageStep(link_->RecordCount());
  // During an insert the thumb keeps its place.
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
      // A step first goes to the window's edge and only from there moves the window. With 6 rows
      // and row 3 active, a step down goes to row 5, and the next one scrolls. At the first or
      // last record it can only go to the edge.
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
      // On release the bar's value may still be the old one, because tracking is off; the slider
      // position is where the thumb was dropped.
      const int position = RecordScrollBar()->sliderPosition();
      if (position <= 1) dataSet->First();
      else if (position >= dataSet->RecordCount()) dataSet->Last();
      else dataSet->SetRecNo(position);
      break;
    }
    default:
      return;  // thumb tracking
  }
  // Scrolling moves the current item along but does not select it.
  SynchronizeSelection(false);
  UpdateScrollBar();
  // Qt has already moved the slider by its own step when it reports an action, and takes over that
  // position afterwards. Setting the record number here makes the thumb end up on the real record.
  RecordScrollBar()->setSliderPosition(dataSet->RecNo());
}

// Rows of icons (or columns in the list view) hold this many items.
void TCustomDBListView::ScrollByIconRow(int amount) {
  auto* list = qobject_cast<QListView*>(view_);
  if (!list) return;
  const QSize grid = list->gridSize();
  // With a viewport 300 wide and cells of 96, a row holds 3 items, so one row up is MoveBy(-3). In
  // a top-to-bottom flow the height is counted instead, and one step is a column.
  const int perRow = list->flow() == QListView::LeftToRight ? std::max(1, view_->viewport()->width() / std::max(1, grid.width()))
                                                           : std::max(1, view_->viewport()->height() / std::max(1, grid.height()));
  link_->DataSet()->MoveBy(amount * perRow);
}

void TCustomDBListView::ViewWheel(QWheelEvent* event) {
  if (event->angleDelta().x() != 0 && RecordScrollBar() == vertBar_) {
    // Sideways turns scroll the view as its own bar would.
    QWheelEvent sideways(event->position(), event->globalPosition(), QPoint(event->pixelDelta().x(), 0),
                         QPoint(event->angleDelta().x(), 0), event->buttons(), event->modifiers(), event->phase(),
                         event->inverted(), event->source());
    QApplication::sendEvent(view_->horizontalScrollBar(), &sideways);
  }
  // Qt reports 120 for one notch of a usual wheel, and a notch makes three single steps: -240 is
  // two notches down, so six steps. The first of them may only bring the current record to the
  // window's edge.
  const int steps = event->angleDelta().y() / 120;
  for (int i = 0; i < std::abs(steps) * 3; ++i)
    ScrollRequest(steps > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
  event->accept();
}

void TCustomDBListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Another size holds another number of items, so the buffer is measured again and not just
  // redrawn.
  if (view_ && !busy_ && link_->Active()) RefreshItems(0, true);
}

void TCustomDBListView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Row height and grid cells come from the font and are set only while the view is built.
  if (event->type() == QEvent::FontChange && view_ && !busy_) RecreateWnd();
}

// ---- track selection ----

void TCustomDBListView::ViewHover(QPoint viewportPos) {
  if (!hotTrack_ || ItemAt(viewportPos) < 0) {
    hoverTimer_->stop();
    hoverPos_ = {-1, -1};
    return;
  }
  // Moving about on the same item does not restart a running timer, so the rest time counts from
  // entering the item. Reaching another item starts it afresh.
  if (ItemAt(viewportPos) == ItemAt(hoverPos_) && hoverTimer_->isActive()) return;
  hoverPos_ = viewportPos;
  hoverTimer_->start();
}

void TCustomDBListView::HoverSelect() {
  // The item is looked up when the time is up, not when the mouse came to rest, because the rows
  // may have scrolled under it meanwhile.
  const int item = ItemAt(hoverPos_);
  if (!view_ || item < 0 || editorOpen_ || busy_) return;
  if (item == ItemFocused() && view_->selectionModel()->isRowSelected(item)) return;
  // ClearAndSelect clears only the items in the view; records selected outside the window would
  // otherwise stay in the list.
  if (multiSelect_) bookmarks_.Clear();  // as a plain click
  const int column = std::max(0, view_->currentIndex().column());
  view_->selectionModel()->setCurrentIndex(model_->index(item, column),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---- keys ----

void TCustomDBListView::ViewKeyPress(QKeyEvent* event, const std::function<void()>& inherited) {
  int key = event->key();
  if (OnKeyDown) OnKeyDown(this, key, event->modifiers());
  // A key that is 0 after OnKeyDown counts as used up. Delete ends here as well: the handler sees
  // it, the view does not.
  if (key == 0 || key == Qt::Key_Delete) return event->accept();
  // With all records loaded the view moves its current item itself, and ItemCurrentChanged takes
  // the dataset along. With a window the view knows only the buffered rows, so the keys must move
  // the dataset first.
  if (!loadAllRecords_ && link_->Active() && !editorOpen_ && NavigationKey(event)) {
    if (viewStyle_ == vsReport && (key == Qt::Key_Left || key == Qt::Key_Right)) {
      view_->horizontalScrollBar()->triggerAction(key == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                                      : QAbstractSlider::SliderSingleStepAdd);
    }
    return event->accept();
  }
  const bool homeOrEnd = key == Qt::Key_Home || key == Qt::Key_End;
  if (viewStyle_ == vsReport && homeOrEnd && !editorOpen_ && ItemCount() > 0) {
    // Home and End go to the first and last item, not to the first and last column.
    const int column = std::max(0, view_->currentIndex().column());
    view_->setCurrentIndex(model_->index(key == Qt::Key_Home ? 0 : ItemCount() - 1, column));
    return event->accept();
  }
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
  // At either end the key still counts as handled; passed on, it would make the view move its
  // current item by its own rules.
  if ((back && atStart) || (forward && atEnd)) return true;
  const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  if (multiSelect_ && !modifiers) {
    // A plain key selects the item it goes to alone.
    bookmarks_.Clear();
    // The list is already empty, so the clearing must not be written back into it item by item.
    synchronizing_ = true;
    const auto restore = qScopeGuard([&] { synchronizing_ = false; });
    view_->selectionModel()->clearSelection();
  }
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
      // In report view Left and Right scroll sideways in ViewKeyPress. They change the record only
      // from the window's first or last row, and then by one.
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
  const int fromRecNo = dataSet->RecNo();
  // A move that scrolls the window runs RefreshItems before it returns, and there this flag makes
  // the new current record selected. It is cleared even when the move throws.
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
  // Measured, not taken from `step`, since the move stops at the ends: a page of 6 from record 98
  // of 100 moves only 2.
  const int moved = dataSet->RecNo() - fromRecNo;
  if (multiSelect_ && (modifiers & Qt::ShiftModifier) && moved != 0)
    ShiftSelect(moved);
  else
    SynchronizeSelection(true);
  UpdateScrollBar();
  return true;
}

// Shift and a key that moved the current record `moved` records on: stepping onto a record not
// yet selected extends the selection over the records stepped over; stepping back onto a selected
// one shrinks it by the records left. Only the rows the window shows change.
void TCustomDBListView::ShiftSelect(int moved) {
  const int to = link_->ActiveRecord();
  // `from` is a row of the window as it stands now, so it can lie outside: after a page of 6 that
  // ends on row 5 it is -1, and the range is cut to rows 0 to 5.
  const int from = to - moved;
  // Has to be asked before the loop, while the record reached is still the active one.
  const bool shrinking = bookmarks_.CurrentSelected();
  const int first = std::max(0, std::min(from, to));
  const int last = std::min(ItemCount() - 1, std::max(from, to));
  {
    synchronizing_ = true;
    const auto restore = qScopeGuard([&] {
      link_->SetActiveRecord(to);
      synchronizing_ = false;
    });
    for (int item = first; item <= last; ++item) {
      // Skips the end that keeps its state. From row 2 to 5, rows 3 to 5 are selected; back from 5
      // to a selected 2, rows 3 to 5 are cleared and row 2 stays.
      if (item == (shrinking ? to : from)) continue;
      link_->SetActiveRecord(item);
      bookmarks_.SetCurrentSelected(!shrinking);
    }
  }
  // Runs after the block above has put the active record back, as it brings the view's selection
  // from the bookmarks and its focus from that record.
  RefreshItems(0, false);
}

}  // namespace kw::controls
