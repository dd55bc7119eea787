/*
 * Holds the report columns, image lists, icon options and bookmarked selection of a data-bound
 * list view, and works out the pictures its items and header show. A change to a column's caption,
 * alignment or width ends in ApplyColumns, which resets the model if the column count differs and
 * pushes the stored widths to the table; a change of the sort mark just repaints the header. Item
 * images are looked up by making the item's record active for a moment and then putting the old
 * one back. The selection is a list of bookmarks kept in the data set's order, so that a search
 * can halve it.
 */
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QTableView>
#include <algorithm>

#include "controls/adblistPrivate.h"

namespace kw::controls {

namespace {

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
    // White is drawn last, so the corners shared with the grey edge, (4, 0) and (0, 6), end up
    // white.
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

}  // namespace

// ---- image list ----

int TImageList::Add(const QPixmap& image) {
  // Count() as the index means behind the last image; the first image added therefore returns 0.
  Insert(Count(), image);
  return Count() - 1;
}

// Stretches the image to the list's size without keeping its proportions: in a 32 x 32 list a 64 x
// 16 picture becomes 32 x 32. The index is not checked and must lie between 0 and Count().
void TImageList::Insert(int index, const QPixmap& image) {
  images_.insert(images_.begin() + index, image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TImageList::Replace(int index, const QPixmap& image) {
  images_.at(index) = image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The index must name an existing image. The images behind it move down by one, which is why
// KeepPicturesInStep can delete index 0 several times in a row.
void TImageList::Delete(int index) { images_.erase(images_.begin() + index); }

// An index outside the list, such as the -1 that stands for no image, gives a null pixmap, so
// Decoration can pass on whatever index it ended up with.
QPixmap TImageList::Image(int index) const {
  return index >= 0 && index < Count() ? images_[index] : QPixmap();
}

// The index starts at -1, is filled from the image field if there is one and is then handed to the
// image events. Field values belong to the active record, so the item's record must stay active
// until the last field and event are done.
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
    // The model reports one column even when the list has none, so the column is checked against
    // the real count before it is used as an index.
    if (lv.viewStyle_ == vsReport && lv.OnSubImageIndex && column < lv.columns_.Count())
      lv.OnSubImageIndex(&lv, lv.columns_[column], index);
  } else if (lv.pictureMode_) {
    // Thumbnail i belongs to item i, an order KeepPicturesInStep maintains, so neither a field nor
    // an event chooses the index here.
    images = &lv.pictureImages_;
    index = item;
  } else {
    images = lv.largeImages_;
    // A field that is not a number gives no index and leaves it at -1, which means no image unless
    // the event below supplies one.
    if (lv.largeImagesFieldRef_ && IsNumberField(lv.largeImagesFieldRef_))
      index = lv.largeImagesFieldRef_->IsNull() ? -1 : lv.largeImagesFieldRef_->AsInteger();
  }
  if (column == 0 && lv.OnSetImageIndex && !(lv.viewStyle_ == vsIcon && lv.pictureMode_)) lv.OnSetImageIndex(&lv, index);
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
  // The model hands out one decoration per cell, so the two are joined with the state image on the
  // left and both at the top: 16 x 16 beside 32 x 32 makes 48 x 32.
  QPixmap both(stateImage.width() + image.width(), std::max(stateImage.height(), image.height()));
  both.fill(Qt::transparent);
  QPainter painter(&both);
  painter.drawPixmap(0, 0, stateImage);
  painter.drawPixmap(stateImage.width(), 0, image);
  return both;
}

QVariant TDBListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // With no columns the model still has section 0; it gets an empty header instead of a read past
  // the list.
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

// ---- columns ----

TDBListColumn::TDBListColumn(TDBListColumns& owner) : owner_(owner) {}

TDBListColumn::~TDBListColumn() = default;

// Looked up on each call instead of stored, so it stays right when a column before this one is
// deleted.
int TDBListColumn::Index() const { return owner_.IndexOf(this); }

void TDBListColumn::Changed() { owner_.ListView().ApplyColumns(); }

// Without an active link just the name is stored and field_ stays null. With one, a field that is
// found also replaces the caption and, under AutoWidth, the width; an unknown name leaves both as
// they were.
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
        // Room for the longer of caption and display width at the font's widest character, but at
        // least 50 pixels: 8 caption characters, a display width of 20 and a widest character of
        // 12 give 240, while 3 characters would give 36 and so 50.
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
  // The first column stays left-aligned; Assign and headerData keep to the same rule.
  if (Index() == 0 || alignment == alignment_) return;
  alignment_ = alignment;
  Changed();
}

// In report style the table's own width counts, since it can differ from width_. A column just
// added has no header section until ApplyColumns has run, so it falls back to width_.
int TDBListColumn::Width() const {
  const TCustomDBListView& lv = owner_.ListView();
  if (lv.viewStyle_ == vsReport && lv.view_) {
    auto* table = static_cast<QTableView*>(lv.view_);
    if (Index() < table->horizontalHeader()->count()) return table->columnWidth(Index());
  }
  return width_;
}

void TDBListColumn::SetWidth(int width) {
  // Compared with the width on screen, not with width_: if width_ is 100 but the section stands at
  // 140, SetWidth(100) still takes effect.
  if (width == Width()) return;
  width_ = width;
  Changed();
}

void TDBListColumn::SetSorted(TDBListColumnSort sorted) {
  if (sorted == sorted_) return;
  // At most one column carries a mark, which SortedColumn relies on. The others are cleared
  // directly in sorted_, so the header is repainted once at the end and not for each column.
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
  // Needed even after SetDataField, which returns without applying anything when the field name is
  // unchanged.
  Changed();
}

TDBListColumn& TDBListColumns::Add() {
  // The columns are held by pointer, so the returned reference stays valid when later additions
  // make the list grow.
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

// Drops the generated columns and creates one for each visible field, but only if no custom column
// is left; a single custom column is enough to suppress them.
void TDBListColumns::RebuildColumns() {
  std::erase_if(items_, [](const auto& column) { return !column->IsCustom(); });
  if (items_.empty() && listView_.link_->Active()) {
    // With autoWidth_ off, SetDataField leaves the new column's width alone and ends in Changed
    // instead of calling RelinkFields for each field.
    autoWidth_ = false;
    db::TDataSet* dataSet = listView_.link_->DataSet();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
      if (!dataSet->Fields(i).Visible()) continue;
      items_.push_back(std::make_unique<TDBListColumn>(*this));
      items_.back()->SetDataField(dataSet->Fields(i).FieldName());
      // Marks the column as generated, so that the next rebuild removes it.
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
  // In the other styles the value is just stored, with no need to build the view again.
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
  // Leaving the cache alone is right here: a search of an empty list can only have stored a miss
  // at index 0, which still holds.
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
  // An empty bookmark tells the callers that there is no record to look up, and they then leave
  // the selection alone.
  if (!active_ || !listView_.link_->Active()) return {};
  return listView_.link_->DataSet()->Bookmark();
}

// Binary search that returns whether the bookmark is there and sets index to its place, or to
// where it belongs if missing. With records 10, 20 and 30 selected, 20 gives true and 1, while 25
// gives false and 2.
bool TBookmarkDBListView::Find(const db::TBookmark& bookmark, int& index) {
  // The last answer is reused for the same bookmark. An index equal to Count() is valid, being the
  // place behind the last item. Code that changes items_ must reset cacheIndex_ to -1, or this
  // returns a place in the old list.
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
        // With high just set to middle - 1, this ends the loop and leaves the match in low.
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
  // A selection change made below can lead back here; the guard makes the nested call return
  // before it touches items_.
  if (guard_) return;
  const db::TBookmark current = CurrentBookmark();
  if (current.isEmpty()) return;
  int index = 0;
  // On a miss index is the insertion point, so the insert below keeps the order that Find depends
  // on.
  if (Find(current, index) == selected) return;
  guard_ = true;
  if (selected) items_.insert(items_.begin() + index, current);
  else items_.erase(items_.begin() + index);
  cacheIndex_ = -1;
  cacheBookmark_.clear();
  const int focused = listView_.ItemFocused();
  // While the view is being synchronized its selection is left alone and just the bookmark list
  // changes.
  if (!listView_.synchronizing_ && focused >= 0 && listView_.view_) {
    auto* selection = listView_.view_->selectionModel();
    const QModelIndex item = listView_.model_->index(focused, 0);
    if (selection->isSelected(item) != selected)
      selection->select(item, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
  }
  guard_ = false;
}

void TBookmarkDBListView::SetActive(bool active) {
  // While inactive, CurrentBookmark is empty, so SetCurrentSelected adds nothing to the cleared
  // list.
  Clear();
  active_ = active;
}

// ---- the list view's columns and images ----

void TCustomDBListView::ApplyColumns() {
  if (viewStyle_ != vsReport || !view_) return;
  auto* table = static_cast<QTableView*>(view_);
  const bool wasBusy = busy_;
  busy_ = true;
  // The header still has the section count of the last reset, so a difference shows that columns
  // were added or removed. The reset must precede the widths, because a new column has no section
  // to size before it.
  const bool reset = model_->columnCount() != table->horizontalHeader()->count();
  if (reset) model_->ColumnsChanged();
  for (int i = 0; i < columns_.Count(); ++i) table->setColumnWidth(i, columns_[i].width_);
  busy_ = wasBusy;
  emit model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, columns_.Count() - 1));
  model_->RefreshAll();
  // A model reset drops the view's selection, so it is synchronized again, unless an outer
  // operation has busy_ set.
  if (reset && !busy_) SynchronizeSelection(true);
}

// A mark on the left is the section's image; one on the right the header draws after the caption.
void TCustomDBListView::ApplySortMarks() {
  if (!view_) return;
  emit model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, columns_.Count() - 1));
  // A mark on the right is painted by TListHeader itself, so the header is told to repaint as
  // well. The cast gives null for the styles without a table.
  if (auto* table = qobject_cast<QTableView*>(view_)) table->horizontalHeader()->viewport()->update();
}

void TListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // The style paints the whole section first; drawn earlier, the mark would be covered.
  QHeaderView::paintSection(painter, rect, logicalIndex);
  if (!listView_.sortedBmpOnRight_ || logicalIndex < 0 || logicalIndex >= listView_.columns_.Count()) return;
  const TDBListColumnSort sort = listView_.columns_[logicalIndex].Sorted();
  if (sort == lcsNone) return;
  const QPixmap mark = SortBitmap(sort);
  const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
  painter->save();
  painter->setClipRect(rect);  // the style may leave the caption's clip behind
  // With the right edge at 99, a margin of 4 and a mark 9 wide, x is 86.
  painter->drawPixmap(rect.right() - margin - mark.width(), rect.center().y() - mark.height() / 2, mark);
  painter->restore();
}

// Scrolls the thumbnails along with the records so that just the new rows are decoded. Of 10 kept,
// distance 3 drops the first three and adds items 7 to 9 at the end; distance -2 drops the last
// two and inserts item 1, then item 0, at the front. A distance of 0, or one as large as the list,
// builds them all again.
void TCustomDBListView::KeepPicturesInStep(int distance, int count) {
  const bool resized = pictureImages_.Width() != iconOptions_.ImageWidth() || pictureImages_.Height() != iconOptions_.ImageHeight();
  if (!pictureMode_ || resized) pictureImages_.Reset(iconOptions_.ImageWidth(), iconOptions_.ImageHeight());
  if (!pictureMode_) return;
  const int kept = pictureImages_.Count();
  if (distance == 0 || std::abs(distance) >= kept) {
    pictureImages_.Clear();
  } else if (distance > 0) {  // the first rows left the window; the thumbnails of the new last rows follow below
    for (int i = 0; i < distance; ++i) pictureImages_.Delete(0);
  } else {
    for (int i = 0; i < -distance; ++i) pictureImages_.Delete(pictureImages_.Count() - 1);
    for (int item = -distance - 1; item >= 0; --item) pictureImages_.Insert(0, Thumbnail(item));
  }
  while (pictureImages_.Count() > count) pictureImages_.Delete(pictureImages_.Count() - 1);
  while (pictureImages_.Count() < count) pictureImages_.Add(Thumbnail(pictureImages_.Count()));
}

// The record's picture, to be stretched to the thumbnails' size; a record without one keeps its
// place blank, so its caption stays in line with the others.
QPixmap TCustomDBListView::Thumbnail(int item) const {
  const QImage picture = QImage::fromData(ItemValue(item, largeImagesFieldRef_).toByteArray());
  if (!picture.isNull()) return QPixmap::fromImage(picture);
  QPixmap blank(1, 1);
  blank.fill(Qt::transparent);
  return blank;
}

void TCustomDBListView::SetSortedBmpOnRight(bool on) {
  sortedBmpOnRight_ = on;
  ApplySortMarks();
}

void TCustomDBListView::SetQuickDraw(bool on) {
  quickDraw_ = on;
  RefreshItems(0, false);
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
  // Only the pointer is kept and Decoration reads through it later, so the list must stay alive
  // until another one or null is set.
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

}  // namespace kw::controls
