/*
 * Puts bullets on paragraphs and takes them off, keeping the lists it fills within kMostListItems.
 * SetBullets and InsertBreak both go through AddBullet, which picks between the list before and a
 * new one; KeepListBounded corrects a list after a paragraph has already joined it.
 */
#include "platform/richedit/BulletLists.h"

#include "platform/richedit/LayoutHeight.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace kw::richedit {

QTextListFormat BulletListFormat() {
  QTextListFormat list;
  list.setStyle(QTextListFormat::ListDisc);
  list.setIndent(1);
  return list;
}

// With 250 plain paragraphs bulleted in order, the lists come out at 100, 100 and 50: a full list
// only lends its format to the next.
QTextList* AddBullet(const QTextBlock& block, QTextList* before) {
  if (before && before->count() < kMostListItems) {
    before->add(block);
    return before;
  }
  QTextCursor cursor(block);
  return cursor.createList(before ? before->format() : BulletListFormat());
}

// Walks forward, so a paragraph bulleted in one round is the list to join in the next. A preceding
// list of another format is not joined.
void SetBullets(QTextCursor selection, bool on) {
  // The edit begins at the user's caret: an undo puts it back there.
  selection.beginEditBlock();
  const QTextDocument& document = *selection.document();
  const QTextBlock last = document.findBlock(selection.selectionEnd());
  for (QTextBlock block = document.findBlock(selection.selectionStart()); block.isValid(); block = block.next()) {
    QTextList* list = block.textList();
    if (on && !list) {
      const QTextBlock previous = block.previous();
      QTextList* before = previous.isValid() ? previous.textList() : nullptr;
      AddBullet(block, before && before->format() == BulletListFormat() ? before : nullptr);
    } else if (!on && list) {
      // One step per paragraph, in place of taking it out of the list and then its indent.
      QTextBlockFormat format = block.blockFormat();
      format.setObjectIndex(-1);
      format.setIndent(0);
      QTextCursor(block).setBlockFormat(format);
    }
    if (block == last) break;
  }
  selection.endEditBlock();
}

void InsertBreak(QTextCursor& cursor) {
  QTextList* list = cursor.currentList();
  if (!list) {
    cursor.insertBlock();
    return;
  }
  QTextBlockFormat format = cursor.blockFormat();
  // Without its list index the new paragraph starts outside the list, and AddBullet can check for
  // room before it joins.
  format.setObjectIndex(-1);
  cursor.insertBlock(format);
  AddBullet(cursor.block(), list);
}

void KeepListBounded(const QTextBlock& block) {
  const QTextList* list = block.textList();
  if (!list || list->count() <= kMostListItems) return;
  QTextCursor cursor(block);
  JoinPreviousEdit(cursor);
  // Moves this one paragraph out, so a list of 101 is back at 100.
  cursor.createList(list->format());
  cursor.endEditBlock();
}

}  // namespace kw::richedit
