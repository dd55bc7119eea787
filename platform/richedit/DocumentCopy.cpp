#include "platform/richedit/DocumentCopy.h"
#include "platform/richedit/BulletLists.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>

namespace kw::richedit {

void InsertRange(QTextCursor& at, const QTextDocument& source, int from, int to) {
  if (from >= to) return;
  QTextCursor range(const_cast<QTextDocument*>(&source));
  range.setPosition(from);
  range.setPosition(to, QTextCursor::KeepAnchor);
  const bool takeLook = at.atBlockStart();
  const int firstBlock = at.blockNumber();
  const QTextBlock sourceFirst = source.findBlock(from);
  const int sizeBefore = at.document()->characterCount();
  at.insertFragment(range.selection());
  if (!takeLook) return;
  // A copy that starts at a list item brings the break before it too, as an empty paragraph of
  // its own: gone, the copy holds the source's characters one for one.
  if (at.document()->characterCount() - sizeBefore > to - from) {
    QTextCursor extra(at.document()->findBlockByNumber(firstBlock));
    if (extra.block().length() == 1) extra.deleteChar();
  }

  // A fragment carries the look of the paragraphs after its breaks only; the first one is set here.
  QTextBlock target = at.document()->findBlockByNumber(firstBlock);
  QTextCursor first(target);
  QTextBlockFormat look = sourceFirst.blockFormat();
  look.setObjectIndex(-1);
  first.setBlockFormat(look);
  const QTextList* sourceList = sourceFirst.textList();
  if (!sourceList || from != sourceFirst.position()) return;
  const QTextBlock next = target.next();
  if (sourceFirst.next().isValid() && sourceFirst.next().textList() == sourceList && next.isValid() && next.textList() &&
      sourceFirst.next().position() < to && next.textList()->count() < kMostListItems) {
    next.textList()->add(target);
  } else {
    first.createList(sourceList->format());
  }
}

}  // namespace kw::richedit
