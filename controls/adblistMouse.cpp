/*
 * Handles what the user does in the list view: painting of items, the in-place editor, mouse
 * clicks, and dragging from and onto the list. The views pass press and release here together with
 * Qt's own handler, which runs in the middle, so that bookmarks and the active record can be
 * adjusted around it. An edit runs from ViewCanEdit through the delegate's editor to
 * WriteEditedText. Where a record's data is needed just for a moment, its row is made active and
 * the previous one restored.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>

#include "controls/adblistPrivate.h"
#include "platform/dbctrls/DBControls.h"

namespace kw::controls {

// ---- painting and the in-place editor ----

void TListItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  TCustomDBListView& lv = listView_;
  if (lv.hideSelection_ && lv.view_ && !lv.view_->hasFocus()) option->state &= ~QStyle::State_Selected;
  // Comes after the hiding above, so the drop target stays highlighted even when the list has no
  // focus, as is usual during a drag.
  if (index.row() == lv.dropItem_) option->state |= QStyle::State_Selected;
  if (!lv.CanCustomDraw() || Dragging()) return;
  QFont font = lv.font();
  QColor color = lv.palette().color(QPalette::Text);
  QColor bkColor = lv.palette().color(QPalette::Base);
  lv.CustomDrawItem(index.row(), font, color, bkColor);
  option->font = font;
  option->fontMetrics = QFontMetrics(font);
  option->palette.setColor(QPalette::Text, color);
  // Selected items are drawn with HighlightedText, so the handler's colour is set there too.
  option->palette.setColor(QPalette::HighlightedText, color);
  option->backgroundBrush = bkColor;
}

QWidget* TListItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cast holds as long as the edit value is text, for which Qt's default factory makes a line
  // edit; an integer value would bring a spin box.
  auto* editor = static_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
  if (const TField* field = listView_.EditedField()) {
    // The limit never cuts the value the editor opens with: written back unchanged, a longer
    // number or date would lose its last digits.
    const int held = static_cast<int>(index.data(Qt::EditRole).toString().size());
    // With a display width of 10, a value of 14 characters raises the limit to 14, while one of 3
    // leaves it at 10. A width of 0 sets no limit.
    if (field->DisplayWidth() > 0) editor->setMaxLength(std::max(field->DisplayWidth(), held));
  }
  dbctrls::KeepWholeCharacters(*editor);
  editor->installEventFilter(const_cast<TListItemDelegate*>(this));
  listView_.editorOpen_ = true;
  return editor;
}

// Typed characters: none into a read-only field, a number field takes only what a number holds
// (a beep otherwise), and the first accepted one puts the record into edit state.
bool TListItemDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    TField* field = listView_.EditedField();
    // Return (13), Escape (27) and Backspace (8) carry characters below 32 and go straight on to
    // Qt's handling.
    if (field && !text.isEmpty() && text[0].unicode() >= 32) {
      if (field->ReadOnly()) return true;
      // An integer field takes "-12" but not "1.5"; a float field also takes "1.5e3".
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

// Returns false only when there is no field or data set; true does not mean that something was
// written.
bool TCustomDBListView::WriteEditedText(int item, QString text) {
  db::TDataSet* dataSet = link_->DataSet();
  TField* field = EditedField();
  if (!field || !dataSet) return false;
  editedText_ = text;
  if (OnEdited) OnEdited(this, text);
  // The field reads and writes the active record, so the edited row has to be active before the
  // comparison.
  MoveActiveRow(item);
  // A null field counts as empty text, so closing an empty editor on it writes nothing.
  const bool differs = text != (field->IsNull() ? QString() : field->AsString());
  if (dataSet->CanModify() && field->CanModify() && differs &&
      (dataSet->State() != TDataSetState::dsBrowse || link_->Edit()))
    field->SetAsString(text);
  // Also done when nothing was written, so that the item shows the record's value again.
  model_->RefreshItem(item);
  return true;
}

bool TCustomDBListView::ViewCanEdit() {
  if (readOnly_ || !EditedField() || !link_->Active()) return false;
  bool allow = true;
  if (OnEditing) OnEditing(this, allow);
  return allow;
}

int TCustomDBListView::ItemAt(QPoint viewportPos) const {
  const QModelIndex index = view_->indexAt(viewportPos);
  return index.isValid() ? index.row() : -1;
}

void TCustomDBListView::Invalidate() {
  if (view_) view_->viewport()->update();
}

void TCustomDBListView::CustomDrawItem(int item, QFont& font, QColor& color, QColor& bkColor) {
  if (item < 0 || item >= link_->RecordCount()) return;
  const int saved = link_->ActiveRecord();
  // While these are set, SetCurrentSelected leaves the view's selection alone and ApplyColumns
  // does not synchronize it, should the handler reach them.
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

// ---- mouse and dragging ----

void TCustomDBListView::ViewMousePress(QMouseEvent* event, const std::function<void()>& inherited) {
  const QPoint pos = event->position().toPoint();
  const int item = ItemAt(pos);
  // The events report positions within the control, not the viewport: if the viewport starts 24
  // pixels down, (10, 5) becomes (10, 29).
  const QPoint local = view_->viewport()->mapTo(this, pos);
  pressGlobal_ = event->globalPosition().toPoint();
  dragged_ = false;
  if (event->button() == Qt::LeftButton) {
    buttonDown_ = true;
    view_->setFocus(Qt::MouseFocusReason);
    dragItem_ = -1;
  }
  pressOnItem_ = item >= 0;
  // A plain click on an item not yet selected selects it alone, records out of the window too.
  const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
  // Must precede Qt's handler, so that the new selection is not added to the old bookmarks. An
  // item already selected keeps them, which lets a group be dragged.
  if (multiSelect_ && plain && event->button() == Qt::LeftButton && item >= 0 &&
      !view_->selectionModel()->isRowSelected(item))
    bookmarks_.Clear();
  {
    const bool wasPressing = pressing_;
    pressing_ = true;
    try {
      inherited();
    } catch (...) {
      pressing_ = wasPressing;
      throw;
    }
    pressing_ = wasPressing;
  }
  // Follows the click only if Qt really made the item current.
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
  // Starting a drag clears buttonDown_, so the release that ends one raises no OnClick.
  const bool wasDown = buttonDown_;
  if (event->button() == Qt::LeftButton) buttonDown_ = false;
  if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), local.x(), local.y());
  // An error of the click's handler (a message file that cannot be read) is shown here: thrown on,
  // it would unwind through Qt's event handling, which is not built for it and leaks on the way.
  if (event->button() == Qt::LeftButton && wasDown && rect().contains(local) && OnClick) Guarded([&] { OnClick(this); });
  // Completes a plain click on an item of a group: with one item selected in the view but five
  // bookmarks, the list is emptied and filled again from the view below. After a drag the group
  // stays.
  if (multiSelect_ && event->button() == Qt::LeftButton && SelectedItems().size() <= 1 && !dragged_ && !loadAllRecords_ &&
      !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && SelectedItems().size() != bookmarks_.Count())
    bookmarks_.Clear();
  if (multiSelect_) RecordViewSelection();  // a release may select what was already selected
}

void TCustomDBListView::BeginDrag(bool immediate) {
  dragItem_ = link_->ActiveRecord();
  // Qualified because this method's own name hides the free function.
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
                       },
                       [this] { return DragImage(); }});
}

TDragImage TCustomDBListView::DragImage() const {
  // Several selected items drag without a picture.
  const QList<int> selected = SelectedItems();
  if (selected.size() != 1) return {};
  // ItemRect is in the control's coordinates, while grab needs the viewport's.
  const QRect rect = ItemRect(selected[0]).translated(-view_->viewport()->mapTo(this, QPoint(0, 0)));
  if (rect.isEmpty()) return {};
  // The second value is where the picture was gripped: a press at (30, 50) on an item starting at
  // (0, 40) gives (30, 10).
  return {view_->viewport()->grab(rect), view_->viewport()->mapFromGlobal(pressGlobal_) - rect.topLeft()};
}

void TCustomDBListView::SetDropItem(int item) {
  if (item == dropItem_) return;
  const int old = dropItem_;
  dropItem_ = item;
  // Repaints the old and the new target; RefreshItem ignores -1.
  model_->RefreshItem(old);
  model_->RefreshItem(item);
  dropTarget_.clear();
  if (item < 0) return;
  const int saved = link_->ActiveRecord();
  link_->SetActiveRecord(item);
  // The bookmark names the record itself, whereas dropItem_ is just a row in the window.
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
  // Cleared after the handler, which can therefore still use the drop target.
  SetDropItem(-1);
}

}  // namespace kw::controls
