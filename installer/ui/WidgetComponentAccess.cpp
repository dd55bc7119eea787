/*
 * Gives the translator its view of a widget: whether it is a form, how to take it off the screen
 * while its texts change, and how to read and write those texts and the font. The object passed in
 * is cast to a widget class at each call, and the class itself keeps no state. The functions it
 * hands back hold guarded pointers, so they may outlive the widget: reading then gives an empty
 * list, and writing or restoring does nothing.
 */
#include "installer/ui/WidgetComponentAccess.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTreeWidget>

namespace kw::installer {
namespace {

bool IsImage(const QObject& object) {
  const auto* label = qobject_cast<const QLabel*>(&object);
  return label && !label->pixmap().isNull();
}

// The setter loops over the list it is given, not over the widget, so that list must not be longer
// than the one read.
template <typename Widget>
TTextList ItemList(Widget* widget, int (Widget::*count)() const, QString (*text)(Widget*, int),
                   void (*setText)(Widget*, int, const QString&)) {
  QPointer<Widget> guarded(widget);
  return {[guarded, count, text] {
            QStringList items;
            if (guarded)
              for (int i = 0; i < (guarded->*count)(); ++i) items.append(text(guarded, i));
            return items;
          },
          [guarded, setText](const QStringList& items) {
            if (guarded)
              for (int i = 0; i < items.size(); ++i) setText(guarded, i, items[i]);
          },
          false};
}

}  // namespace

bool TWidgetComponentAccess::IsForm(const QObject& object) const {
  if (object.isWindowType()) return true;
  const auto* widget = qobject_cast<const QWidget*>(&object);
  return widget && widget->isWindow();
}

std::function<void()> TWidgetComponentAccess::Suspend(QObject& object) const {
  auto* widget = qobject_cast<QWidget*>(&object);
  if (!widget) return [] {};
  // isHidden is true only for a control hidden itself, not for one whose parent is hidden, so
  // restoring does not hide the latter for good.
  const bool wasHidden = widget->isHidden();
  if (!IsForm(object) && !IsImage(object)) widget->hide();
  QPointer<QWidget> guarded(widget);
  return [guarded, wasHidden] {
    if (!guarded) return;
    guarded->setHidden(wasHidden);
    if (guarded->layout()) guarded->layout()->invalidate();
  };
}

std::vector<TTextList> TWidgetComponentAccess::TextLists(QObject& object) const {
  std::vector<TTextList> lists;
  if (auto* combo = qobject_cast<QComboBox*>(&object)) {
    lists.push_back(ItemList<QComboBox>(
        combo, &QComboBox::count, [](QComboBox* c, int i) { return c->itemText(i); },
        [](QComboBox* c, int i, const QString& t) { c->setItemText(i, t); }));
  } else if (auto* list = qobject_cast<QListWidget*>(&object)) {
    lists.push_back(ItemList<QListWidget>(
        list, &QListWidget::count, [](QListWidget* l, int i) { return l->item(i)->text(); },
        [](QListWidget* l, int i, const QString& t) { l->item(i)->setText(t); }));
  } else if (auto* tree = qobject_cast<QTreeWidget*>(&object)) {
    lists.push_back(ItemList<QTreeWidget>(
        tree, &QTreeWidget::columnCount, [](QTreeWidget* w, int i) { return w->headerItem()->text(i); },
        [](QTreeWidget* w, int i, const QString& t) { w->headerItem()->setText(i, t); }));
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(&object)) {
    // One entry stands for each line, and an empty memo reads as one empty line. Writing replaces
    // the whole text, so the number of lines may change.
    QPointer<QPlainTextEdit> guarded(memo);
    lists.push_back({[guarded] { return guarded ? guarded->toPlainText().split(u'\n') : QStringList(); },
                     [guarded](const QStringList& lines) {
                       if (guarded) guarded->setPlainText(lines.join(u'\n'));
                     },
                     true});
  }
  return lists;
}

bool TWidgetComponentAccess::IsWindowedControl(const QObject& object) const { return object.isWidgetType(); }

void TWidgetComponentAccess::ApplyFont(QObject& object, const TLanguageFont& font, bool whole) const {
  auto* widget = qobject_cast<QWidget*>(&object);
  if (!widget) return;
  // A whole change drops the widget's bold, italic and the like; otherwise these stay and the size
  // is only raised: with a language size of 9, 8 becomes 9 and 12 stays. A font set in pixels
  // reports -1 points, so it takes the language's size too.
  QFont result = whole ? QFont(font.Name, font.Size) : widget->font();
  if (!whole) {
    result.setFamilies({font.Name});
    if (result.pointSize() < font.Size) result.setPointSize(font.Size);
  }
  widget->setFont(result);
}

void UseWidgetAccess(TTranslator& translator) {
  translator.SetComponentAccess(std::make_unique<TWidgetComponentAccess>());
}

}  // namespace kw::installer
