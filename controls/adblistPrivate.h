#pragma once
// The pieces of TCustomDBListView that its three source files share: the data link, the item
// model, the item delegate and the views. Only the list view's own files include this.

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include "controls/adblist.h"
#include "platform/ui/Application.h"

namespace kw::controls::listview {

inline bool IsIntegerField(const db::TField* field) {
  return field && (field->DataType() == db::TFieldType::ftInteger || field->DataType() == db::TFieldType::ftAutoInc);
}

inline bool IsNumberField(const db::TField* field) {
  return IsIntegerField(field) ||
         (field && (field->DataType() == db::TFieldType::ftFloat || field->DataType() == db::TFieldType::ftBoolean));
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

inline Qt::Alignment QtAlignment(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace kw::controls::listview

namespace kw::controls {

// The list view's own files use these throughout.
using db::TDataSetState;
using db::TField;
using db::TFieldType;
using listview::Guarded;
using listview::IsIntegerField;
using listview::IsNumberField;
using listview::QtAlignment;

// The data link of a list view.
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
  void RecordChanged(db::TField* field) override { if (listView_) listView_->LinkRecordChanged(field); }

 private:
  TCustomDBListView* listView_;
};

// The item model: item i is the record of buffer row i.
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
  const db::TField* ColumnField(int column) const;
  QVariant Decoration(int item, int column) const;
  TCustomDBListView& listView_;
  int count_ = 0;
};

// Painting and the in-place editor.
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

// The report view's column header: with SortedBmpOnRight the sorted column shows its mark at its
// right end, after the caption.
class TListHeader : public QHeaderView {
 public:
  explicit TListHeader(TCustomDBListView& listView) : QHeaderView(Qt::Horizontal), listView_(listView) {}

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  TCustomDBListView& listView_;
};

// The views: report view on a table, the icon and list views on a list.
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
    if (event->buttons() == Qt::NoButton) listView_.ViewHover(event->position().toPoint());
  }
  void leaveEvent(QEvent* event) override {
    listView_.ViewHover({-1, -1});
    View::leaveEvent(event);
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

}  // namespace kw::controls
