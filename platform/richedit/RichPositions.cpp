/*
 * Takes the number of the block holding a position as the count of breaks before it; the way back
 * finds the block by binary search over the blocks' starting edit positions.
 */
#include "platform/richedit/RichPositions.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace kw::richedit {

int DocumentToEdit(const QTextDocument& document, int documentPosition) {
  documentPosition = std::clamp(documentPosition, 0, document.characterCount() - 1);
  return documentPosition + document.findBlock(documentPosition).blockNumber();
}

int EditToDocument(const QTextDocument& document, int editPosition) {
  editPosition = std::max(editPosition, 0);
  int low = 0;
  int high = document.blockCount() - 1;
  while (low < high) {
    const int middle = (low + high + 1) / 2;
    // With "ab" and "cd" the blocks start at 0 and 4; edit position 3 stays in block 0 and becomes
    // 2.
    if (document.findBlockByNumber(middle).position() + middle <= editPosition) low = middle;
    else high = middle - 1;
  }
  const QTextBlock block = document.findBlockByNumber(low);
  const int offset = std::min(editPosition - (block.position() + low), block.length() - 1);
  return block.position() + offset;
}

int EditLength(const QTextDocument& document) { return DocumentToEdit(document, document.characterCount() - 1); }

}  // namespace kw::richedit
