#pragma once
// TDBListView: a list view over a data source that keeps its focused item and the data set's current
// record in step both ways. Outside LoadAllRecords its items are the rows of the data link's buffer
// window, which holds as many records as fit in the control: scrolling the list moves the data set,
// and a move or change of the data set shows the window around its current record. With
// LoadAllRecords there is one item per record. Four view styles (icons, small icons, list, report),
// report columns bound to fields with sort marks, images from fields (icons by number from image
// lists, or in the icon view thumbnails of a picture held in a blob field), check boxes bound to a field,
// in-place editing of the caption field, multi-selection held as bookmarks, dragging with a drop
// record, and colours chosen per record (OnCustomDraw).
// Order of events on a left press: the pressed record becomes current, then OnMouseDown (which may
// call BeginDrag), then on the release OnClick. OnKeyDown runs before the list's own key handling
// and may clear the key; Delete is left to the owner. Errors of the data set (a failing post or
// move) reach the caller of the event that caused them.

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "controls/DragDrop.h"
#include "platform/db/DataSource.h"

class QAbstractItemView;
class QScrollBar;
class QMouseEvent;
class QKeyEvent;
class QWheelEvent;

namespace kw::controls {

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TDBListColumnSort { lcsNone, lcsDown, lcsUp };
enum TIconArrangement { iaTop, iaLeft };
enum TBorderStyle { bsNone, bsSingle };
enum TDragMode { dmManual, dmAutomatic };

// Images by index, all of one size.
// A QObject so that the lists that show it forget it when it goes.
class TImageList : public QObject {
 public:
  explicit TImageList(int width = 16, int height = 16, QObject* parent = nullptr)
      : QObject(parent), width_(width), height_(height) {}
  // Empties the list and gives it a new image size.
  void Reset(int width, int height) {
    width_ = width;
    height_ = height;
    images_.clear();
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }
  int Add(const QPixmap& image);  // scaled to the list's size; returns its index
  void Insert(int index, const QPixmap& image);  // scaled likewise
  void Replace(int index, const QPixmap& image);
  void Delete(int index);
  void Clear() { images_.clear(); }
  QPixmap Image(int index) const;  // null for an index out of range

 private:
  int width_, height_;
  std::vector<QPixmap> images_;
};

class TCustomDBListView;
class TDBListColumns;

class TDBListColumn {
 public:
  explicit TDBListColumn(TDBListColumns& owner);
  ~TDBListColumn();
  TDBListColumn(const TDBListColumn&) = delete;
  TDBListColumn& operator=(const TDBListColumn&) = delete;

  int Index() const;
  const QString& DataField() const { return dataField_; }
  void SetDataField(const QString& name);
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);  // the first column stays left-aligned
  int Width() const;                         // the shown width in report view
  void SetWidth(int width);
  TDBListColumnSort Sorted() const { return sorted_; }
  void SetSorted(TDBListColumnSort sorted);  // a mark moves: the other columns lose theirs
  bool IsCustom() const { return isCustom_; }
  void SetIsCustom(bool custom) { isCustom_ = custom; }
  db::TField* Field() const { return field_; }
  void SetField(db::TField* field) { field_ = field; }
  void Assign(const TDBListColumn& other);  // alignment, width, caption, field name

 private:
  friend class TCustomDBListView;
  void Changed();
  TDBListColumns& owner_;
  QString dataField_;
  QString caption_;
  TAlignment alignment_ = taLeftJustify;
  int width_ = 50;
  bool isCustom_ = true;
  TDBListColumnSort sorted_ = lcsNone;
  db::TField* field_ = nullptr;
};

class TDBListColumns {
 public:
  explicit TDBListColumns(TCustomDBListView& listView) : listView_(listView) {}
  TCustomDBListView& ListView() const { return listView_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TDBListColumn& Items(int index) const { return *items_.at(index); }
  TDBListColumn& operator[](int index) const { return Items(index); }
  TDBListColumn& Add();
  void Delete(int index);
  void Clear();
  TDBListColumn* SortedColumn() const;  // the first column with a mark; none when unmarked
  // Columns from the data set's visible fields when no user column is left (report view).
  void RebuildColumns();
  int IndexOf(const TDBListColumn* column) const;
  bool AutoWidth() const { return autoWidth_; }

 private:
  TCustomDBListView& listView_;
  std::vector<std::unique_ptr<TDBListColumn>> items_;
  bool autoWidth_ = true;
};

class TDBIconOptions {
 public:
  explicit TDBIconOptions(TCustomDBListView& listView) : listView_(listView) {}
  TIconArrangement Arrangement() const { return arrangement_; }
  void SetArrangement(TIconArrangement arrangement);
  bool WrapText() const { return wrapText_; }
  void SetWrapText(bool wrap);
  int ImageHeight() const { return imageHeight_; }
  void SetImageHeight(int height);  // 0 or less is ignored
  int ImageWidth() const { return imageWidth_; }
  void SetImageWidth(int width);

 private:
  TCustomDBListView& listView_;
  TIconArrangement arrangement_ = iaTop;
  bool wrapText_ = true;
  int imageHeight_ = 50;
  int imageWidth_ = 50;
};

// The selected records under MultiSelect, as bookmarks sorted by the data set's bookmark order.
class TBookmarkDBListView {
 public:
  explicit TBookmarkDBListView(TCustomDBListView& listView) : listView_(listView) {}
  int Count() const { return static_cast<int>(items_.size()); }
  const db::TBookmark& Items(int index) const { return items_.at(index); }
  void Clear();
  void ClearAndRefresh();
  db::TBookmark CurrentBookmark() const;  // of the link's active record; empty while inactive
  bool CurrentSelected();
  void SetCurrentSelected(bool selected);
  // Binary search: true when found; `index` is the place found or the place to insert at.
  bool Find(const db::TBookmark& bookmark, int& index);
  void SetActive(bool active);
  bool Active() const { return active_; }

 private:
  int Compare(const db::TBookmark& a, const db::TBookmark& b) const;
  TCustomDBListView& listView_;
  std::vector<db::TBookmark> items_;
  db::TBookmark cacheBookmark_;
  int cacheIndex_ = -1;
  bool cacheFound_ = false;
  bool active_ = false;
  bool guard_ = false;
};

using TNotifyEvent = std::function<void(QObject* sender)>;
using TMouseEvent = std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;
using TDragOverEvent = std::function<void(QObject* sender, QObject* source, int x, int y, TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(QObject* sender, QObject* source, int x, int y)>;
using TEndDragEvent = std::function<void(QObject* sender, QObject* target, int x, int y)>;
using TDBLVColumnClickEvent = std::function<void(QObject* sender, TDBListColumn& column)>;
using TDBListViewCustomDraw = std::function<void(QObject* sender, QFont& font, QColor& color, QColor& bkColor)>;
using TDBLVEditingEvent = std::function<void(QObject* sender, bool& allowEdit)>;
using TDBLVEditedEvent = std::function<void(QObject* sender, QString& s)>;
using TSetListImageIndexEvent = std::function<void(QObject* sender, int& imageIndex)>;
using TDBLVSubImageImageEvent = std::function<void(QObject* sender, TDBListColumn& column, int& imageIndex)>;

class TDataLinkDBListView;
class TDBListModel;

class TCustomDBListView : public QWidget {
 public:
  explicit TCustomDBListView(QWidget* parent = nullptr);
  ~TCustomDBListView() override;

  db::TDataSource* DataSource() const;
  void SetDataSource(db::TDataSource* source);

  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle style);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle style);
  bool ColumnClick() const { return columnClick_; }
  void SetColumnClick(bool on);
  bool ShowColumnHeaders() const { return showColumnHeaders_; }
  void SetShowColumnHeaders(bool on);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool on);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool on);
  bool GridLines() const { return gridLines_; }
  void SetGridLines(bool on);
  bool RowSelect() const { return rowSelect_; }
  void SetRowSelect(bool on);
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool on);
  bool HeaderDragDrop() const { return headerDragDrop_; }
  void SetHeaderDragDrop(bool on);
  bool SubItemImages() const { return subItemImages_; }
  void SetSubItemImages(bool on) { subItemImages_ = on; Invalidate(); }
  bool SortedBmpOnRight() const { return sortedBmpOnRight_; }
  void SetSortedBmpOnRight(bool on);
  bool QuickDraw() const { return quickDraw_; }
  void SetQuickDraw(bool on);
  bool LoadAllRecords() const { return loadAllRecords_; }
  void SetLoadAllRecords(bool on);
  TDragMode DragMode() const { return dragMode_; }
  void SetDragMode(TDragMode mode) { dragMode_ = mode; }

  const QString& CheckField() const { return checkField_; }
  void SetCheckField(const QString& name);
  const QString& DataField() const { return dataField_; }
  void SetDataField(const QString& name);
  const QString& ValueChecked() const { return valueChecked_; }
  void SetValueChecked(const QString& text);
  const QString& ValueUnChecked() const { return valueUnChecked_; }
  void SetValueUnChecked(const QString& text);
  const QString& LargeImagesField() const { return largeImagesField_; }
  void SetLargeImagesField(const QString& name);
  const QString& SmallImagesField() const { return smallImagesField_; }
  void SetSmallImagesField(const QString& name);
  const QString& StateImagesField() const { return stateImagesField_; }
  void SetStateImagesField(const QString& name);
  const TImageList* LargeImages() const { return largeImages_; }
  void SetLargeImages(const TImageList* images);
  const TImageList* SmallImages() const { return smallImages_; }
  void SetSmallImages(const TImageList* images);
  const TImageList* StateImages() const { return stateImages_; }
  void SetStateImages(const TImageList* images);

  TDBListColumns& DBColumns() { return columns_; }
  TDBIconOptions& IconOptions() { return iconOptions_; }
  TBookmarkDBListView& SelectedBookmarks() { return bookmarks_; }
  // The bookmark of the record under a drag over the list; empty when none.
  const db::TBookmark& DropTarget() const { return dropTarget_; }

  // Items: outside LoadAllRecords the rows of the buffer window.
  int ItemCount() const;
  int ItemFocused() const;           // -1 when none
  QList<int> SelectedItems() const;  // in ascending order
  QString ItemText(int item, int column = 0) const;
  QRect ItemRect(int item) const;    // in this control's coordinates; empty when not shown
  QScrollBar* RecordScrollBar() const;
  QAbstractItemView* View() const { return view_; }

  // Starts dragging the list (from OnMouseDown); the drag carries the current record.
  void BeginDrag(bool immediate);
  void RefreshItems(int distance, bool rebuild);

  TNotifyEvent OnClick, OnDblClick;
  TMouseEvent OnMouseDown, OnMouseUp;
  TKeyEvent OnKeyDown;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TNotifyEvent OnStartDrag;
  TEndDragEvent OnEndDrag;
  TDBLVColumnClickEvent OnColumnClick;
  TDBListViewCustomDraw OnCustomDraw;
  TDBLVEditingEvent OnEditing;
  TDBLVEditedEvent OnEdited;
  TSetListImageIndexEvent OnSetImageIndex, OnSetStateIndex;
  TDBLVSubImageImageEvent OnSubImageIndex;

 protected:
  virtual void CustomDrawItem(int item, QFont& font, QColor& color, QColor& bkColor);
  virtual bool CanCustomDraw() const { return OnCustomDraw && !busy_; }
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class TDataLinkDBListView;
  friend class TDBListModel;
  friend class TDBListColumn;
  friend class TDBListColumns;
  friend class TDBIconOptions;
  friend class TBookmarkDBListView;
  friend class TListHeader;
  template <class View> friend class TNativeListView;
  friend class TListItemDelegate;

  // Data link events.
  void LinkActiveChanged();
  void LinkDataSetChanged();
  void LinkDataSetScrolled(int distance);
  void LinkLayoutChanged();
  void LinkRecordChanged(db::TField* field);

  void RecreateWnd();
  void SizeIcons();
  void RelinkFields();
  db::TField* ResolveField(const QString& name) const;
  void ApplyColumns();
  void ApplySortMarks();
  // Thumbnails of the items' pictures, kept in step with the rows of the buffer window: a window
  // moved by `distance` rows keeps the thumbnails of the rows it still shows.
  void KeepPicturesInStep(int distance, int count);
  QPixmap Thumbnail(int item) const;
  int FillCount() const;
  void SynchronizeSelection(bool select);
  void UpdateScrollBar();
  void ScrollRequest(int action);
  void MoveActiveRow(int row);
  void ItemCurrentChanged(int item);
  void ItemSelectionChanged(int item, bool selected);
  // Writes the view's selection of every item of the window into the bookmark list.
  void RecordViewSelection();
  void WriteCheck(int item, bool checked);
  bool WriteEditedText(int item, QString text);
  bool NavigationKey(QKeyEvent* event);
  void ShiftSelect(int moved);
  void ScrollByIconRow(int amount);

  // From the view.
  void ViewMousePress(QMouseEvent* event, const std::function<void()>& inherited);
  void ViewMouseRelease(QMouseEvent* event, const std::function<void()>& inherited);
  void ViewKeyPress(QKeyEvent* event, const std::function<void()>& inherited);
  void ViewWheel(QWheelEvent* event);
  // Under HotTrack an item the mouse rests on for the hover time is selected, as a click would.
  void ViewHover(QPoint viewportPos);
  void HoverSelect();
  bool ViewCanEdit();
  int ItemAt(QPoint viewportPos) const;
  bool DragOverList(QObject* source, QPoint pos, TDragState state);
  void DropOnList(QObject* source, QPoint pos);
  void SetDropItem(int item);
  // The dragged item's picture with the press point in it; none unless exactly one item is selected.
  TDragImage DragImage() const;

  db::TField* CaptionField() const;
  // The field in-place editing reads and writes: the first column's in report view, else the caption's.
  db::TField* EditedField() const;
  QVariant ItemValue(int item, const db::TField* field) const;
  QString EditText(int item) const;
  int RowOfItem(int item) const;
  void Invalidate();

  std::unique_ptr<TDataLinkDBListView> link_;
  TDBListColumns columns_{*this};
  TDBIconOptions iconOptions_{*this};
  TBookmarkDBListView bookmarks_{*this};
  TDBListModel* model_;
  QAbstractItemView* view_ = nullptr;
  QScrollBar* vertBar_;
  QScrollBar* horzBar_;

  TViewStyle viewStyle_ = vsIcon;
  TBorderStyle borderStyle_ = bsSingle;
  bool columnClick_ = true, showColumnHeaders_ = true, hideSelection_ = true, readOnly_ = false;
  bool multiSelect_ = false, gridLines_ = false, rowSelect_ = false, hotTrack_ = false;
  bool headerDragDrop_ = false, subItemImages_ = false, sortedBmpOnRight_ = false, quickDraw_ = true;
  bool loadAllRecords_ = false;
  TDragMode dragMode_ = dmManual;
  QString checkField_, dataField_, valueChecked_ = QStringLiteral("True"), valueUnChecked_ = QStringLiteral("False");
  QString largeImagesField_, smallImagesField_, stateImagesField_;
  QPointer<const TImageList> largeImages_;
  QPointer<const TImageList> smallImages_;
  QPointer<const TImageList> stateImages_;

  db::TField* checkFieldRef_ = nullptr;
  db::TField* captionFieldRef_ = nullptr;
  db::TField* largeImagesFieldRef_ = nullptr;
  db::TField* smallImagesFieldRef_ = nullptr;
  db::TField* stateImagesFieldRef_ = nullptr;
  bool pictureMode_ = false;  // large icons from a blob field: item i shows pictureImages_ image i
  TImageList pictureImages_{50, 50};

  bool buttonDown_ = false;
  bool busy_ = false;
  bool synchronizing_ = false;
  bool pressing_ = false;  // the view handles a button press: the data set moves once, after it
  bool shortWindow_ = false;
  bool keyNavigation_ = false;
  int itemBeingChecked_ = -1;
  int dragItem_ = -1;
  int dropItem_ = -1;
  db::TBookmark dropTarget_;
  QString editedText_;
  QPoint pressGlobal_;
  bool pressOnItem_ = false;
  bool dragged_ = false;
  bool editorOpen_ = false;
  QTimer* hoverTimer_;
  QPoint hoverPos_{-1, -1};
};

class TDBListView : public TCustomDBListView {
 public:
  using TCustomDBListView::TCustomDBListView;
};

}  // namespace kw::controls
