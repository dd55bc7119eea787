#include "words/spell/ui/MemoUtil.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

namespace kw::spell {
namespace {

// Display lines of a block; a block not laid out yet counts as one.
int LinesOf(const QTextBlock& block) { return block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1; }

}  // namespace

TCaretPosition CaretPosition(const QPlainTextEdit& memo) {
  const int start = memo.textCursor().selectionStart();
  const QTextBlock block = memo.document()->findBlock(start);
  int line = 0;
  for (QTextBlock b = memo.document()->begin(); b.isValid() && b != block; b = b.next()) line += LinesOf(b);
  int lineStart = block.position();
  if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
    const QTextLine inBlock = layout->lineForTextPosition(start - block.position());
    if (inBlock.isValid()) {
      line += inBlock.lineNumber();
      lineStart += inBlock.textStart();
    }
  }
  return {line, start - lineStart};
}

int CaretLineTop(const QPlainTextEdit& memo) {
  // The caret's rectangle is already relative to the first visible line.
  return memo.viewport()->mapToGlobal(memo.cursorRect().topLeft()).y();
}

}  // namespace kw::spell
