#include "platform/richedit/LayoutHeight.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kw::richedit {

qreal LayoutBottom(const QTextDocument& document) {
  return document.documentLayout()->blockBoundingRect(document.lastBlock()).bottom();
}

bool FitsWidth(const QTextDocument& document, qreal width) {
  const qreal narrower = document.textWidth() - width;
  if (narrower <= 0) return true;
  qreal height = LayoutBottom(document);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextLayout& layout = *block.layout();
    const int lines = layout.lineCount();
    if (lines == 0) continue;
    qreal text = 0;
    qreal lineWidth = std::numeric_limits<qreal>::max();
    qreal tallest = 0;
    for (int i = 0; i < lines; ++i) {
      const QTextLine line = layout.lineAt(i);
      // The spaces a line ends with are not in its natural width and may come inside a line later;
      // the line's height stands for a space more.
      text += std::max(line.naturalTextWidth(), line.horizontalAdvance()) + line.height();
      lineWidth = std::min(lineWidth, line.width());
      tallest = std::max(tallest, line.height());
    }
    // A first line reaching out into the margin (a hanging indent) is wider than the lines after it.
    const qreal indent = block.blockFormat().textIndent();
    if (indent < 0) lineWidth = std::min(lineWidth, layout.lineAt(0).width() + indent);
    const qreal room = lineWidth - narrower;
    qreal most = std::max(block.length() - 1, 1);
    // All of a paragraph that fits the new line stays one line.
    if (room > 0) most = std::min(most, text <= room ? 1 : std::ceil(2 * text / room) + 1);
    height += std::max<qreal>(most - lines, 0) * tallest;
    if (height >= kMostLayoutHeight) return false;
  }
  return true;
}

bool RoomForKey(const QTextDocument& document, bool newParagraph) {
  return document.documentLayout()->documentSize().height() < (newParagraph ? kMostLayoutHeight : kLayoutCeiling);
}

bool TTextHeight::Breaks(QChar c) {
  switch (c.unicode()) {
    case u'\t': case u'\n': case u'\v': case u'\f': case u'\r': case 0x2028: case 0x2029: return true;
    default: return false;
  }
}

TTextHeight TextHeight(const QTextDocument& document, const QTextBlockFormat& paragraph, const QTextCharFormat& look) {
  const QFontMetricsF metrics(look.font().resolve(document.defaultFont()));
  const qreal width = document.textWidth() - 2 * document.documentMargin() - paragraph.leftMargin() -
                      paragraph.rightMargin() - std::abs(paragraph.textIndent()) - paragraph.indent() * document.indentWidth();
  // Wrapped lines hold at least half a line's width of text each, and a letter at least a line of
  // its own; a fallback font's letter may be wider than the font's widest.
  const qreal widest = std::max(metrics.maxWidth(), 3 * metrics.height());
  return {2 * metrics.lineSpacing(), width > 0 ? std::min<qreal>(1, 2 * widest / width) : 1};
}

qreal TallestLine(const QTextDocument& document, int from, int to, const QTextCharFormat& change) {
  QTextCharFormat merged = document.lastBlock().charFormat();
  merged.merge(change);
  qreal tallest = QFontMetricsF(merged.font().resolve(document.defaultFont())).lineSpacing();
  // Formats are shared: each is looked at once however many fragments use it.
  QSet<int> seen;
  for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextFragment part = fragment.fragment();
      if (part.position() >= to || part.position() + part.length() <= from) continue;
      if (seen.contains(part.charFormatIndex())) continue;
      seen.insert(part.charFormatIndex());
      QTextCharFormat format = part.charFormat();
      format.merge(change);
      tallest = std::max(tallest, QFontMetricsF(format.font().resolve(document.defaultFont())).lineSpacing());
    }
  }
  return tallest;
}

namespace {

// A piece's characters between two looks at `between`: a moment's work; the piece then ends with
// its paragraph, as a paragraph changed in two pieces is laid out twice.
constexpr int kPieceCharacters = 1 << 17;

// Where a piece that starts at `at` ends: within `room` of height, and within kPieceCharacters
// where `between` is given.
int PieceEnd(const QTextDocument& document, int at, int to, int byRoom, bool stepped) {
  int end = std::min(byRoom, to);
  if (stepped && end - at > kPieceCharacters) {
    const QTextBlock block = document.findBlock(at + kPieceCharacters);
    end = std::min(end, block.position() + block.length());
  }
  // A character of two UTF-16 units stays whole in one piece.
  if (end < to && document.characterAt(end - 1).isHighSurrogate()) ++end;
  return end;
}

// Lays the document out again from the top a piece at a time, `between` told after each piece the
// part of the `done` characters of a change still to come back, falling to nothing.
void LayOutInPieces(QTextDocument& document, qint64 done, qint64 total, const std::function<bool(qint64, qint64)>& between) {
  const qint64 length = document.characterCount();
  for (qint64 at = 0; at < length;) {
    at = std::min(length, at + kPieceCharacters);
    document.documentLayout()->blockBoundingRect(document.findBlock(int(at - 1)));
    // A take-back, once begun, goes to its end.
    between(done * (length - at) / length, total);
  }
}

// Lays the document out again from the top a piece at a time, `between` told after each piece the
// characters laid out so far and in all; false as soon as it answers false. `reached`: the
// characters laid out then.
bool LayOutUntilStopped(QTextDocument& document, const std::function<bool(qint64, qint64)>& between, qint64& reached) {
  const qint64 length = document.characterCount();
  for (reached = 0; reached < length;) {
    reached = std::min(length, reached + kPieceCharacters);
    document.documentLayout()->blockBoundingRect(document.findBlock(int(reached - 1)));
    if (!between(reached, length)) return false;
  }
  return true;
}

// Takes back the edit the pieces made, leaving Modified as it was. Qt lays out all an undo changed
// before the undo returns, seconds for a long change; given `between`, the undo runs with no page,
// so it lays out nothing, and the text is laid out again a piece at a time.
void TakeBack(QTextDocument& document, int stepsBefore, bool modifiedBefore, qint64 done, qint64 total,
              const std::function<bool(qint64, qint64)>& between) {
  const bool undo = document.availableUndoSteps() > stepsBefore;
  const bool inPieces = undo && between;
  const QSizeF page = document.pageSize();
  if (inPieces) document.setPageSize(QSizeF(0, 0));
  if (undo) document.undo();
  document.clearUndoRedoStacks(QTextDocument::RedoStack);
  document.setModified(modifiedBefore);
  if (!inPieces) return;
  document.setPageSize(page);
  LayOutInPieces(document, done, total, between);
}

}  // namespace

TChangeMade StepInPieces(QTextDocument& document, const std::function<void()>& step, const std::function<void()>& back,
                         const std::function<bool(qint64 done, qint64 total)>& between) {
  const bool modifiedBefore = document.isModified();
  QSizeF page = document.pageSize();
  // With no page Qt lays out nothing of what the step changes; the page back, the whole text is
  // laid out anew, here a piece at a time.
  document.setPageSize(QSizeF(0, 0));
  step();
  document.setPageSize(page);
  qint64 reached = 0;
  if (LayOutUntilStopped(document, between, reached)) return cmMade;
  // The window may have been resized between the pieces: the lines wrap to its width now.
  page = document.pageSize();
  document.setPageSize(QSizeF(0, 0));
  back();
  // Qt counts Modified along the steps; set only when it differs, it keeps that count.
  if (document.isModified() != modifiedBefore) document.setModified(modifiedBefore);
  document.setPageSize(page);
  LayOutInPieces(document, reached, document.characterCount(), between);
  return cmCancelled;
}

namespace {

constexpr char kJoinMark[] = "kwJoinedEdit";

}  // namespace

void JoinPreviousEdit(QTextCursor& cursor) {
  cursor.document()->setProperty(kJoinMark, true);
  cursor.joinPreviousEditBlock();
}

bool TakeJoinMark(QTextDocument& document) {
  if (!document.property(kJoinMark).toBool()) return false;
  document.setProperty(kJoinMark, QVariant());
  return true;
}

TChangeMade ChangeWithinHeight(QTextCursor caret, int from, int to, qreal lineHeight,
                               const std::function<void(QTextCursor& piece)>& change,
                               const std::function<bool(qint64 done, qint64 total)>& between) {
  lineHeight = std::max<qreal>(lineHeight, 1);
  QTextDocument& document = *caret.document();
  const int stepsBefore = document.availableUndoSteps();
  const bool modifiedBefore = document.isModified();
  const qreal bottomBefore = LayoutBottom(document);
  qreal bottom = bottomBefore;
  int at = from;
  // At least one piece: an empty paragraph takes a paragraph's change too.
  do {
    // However tall its lines, a piece ends below the ceiling; far enough above the bound that
    // pieces stay long up to the bound.
    // Past it already (a narrowed window), a piece keeps to half the margin left above it.
    const qreal room = std::max<qreal>((INT_MAX / 256 - kLayoutCeiling) / 2, kLayoutCeiling - bottom);
    const int byRoom = at + int(std::clamp<qreal>(room / lineHeight, 1, std::max(to - at, 1)));
    const int end = PieceEnd(document, at, to, byRoom, bool(between));
    // Pieces of one edit: each reaches the layout on its own, one undo takes all of them back.
    if (at == from) caret.beginEditBlock();
    else JoinPreviousEdit(caret);
    caret.setPosition(at);
    caret.setPosition(end, QTextCursor::KeepAnchor);
    change(caret);
    caret.endEditBlock();
    bottom = LayoutBottom(document);
    // A document already past the bound (a narrowed window) may still be made shorter.
    if (bottom > kMostLayoutHeight && bottom > bottomBefore) {
      TakeBack(document, stepsBefore, modifiedBefore, at - from, to - from, between);
      return cmTooTall;
    }
    at = end;
    // After the last piece too: a Cancel given while it was made still counts.
    if (between && !between(at - from, to - from)) {
      TakeBack(document, stepsBefore, modifiedBefore, at - from, to - from, between);
      return cmCancelled;
    }
  } while (at < to);
  return cmMade;
}

}  // namespace kw::richedit
