#pragma once
// Qt's layout of a document stops for good once the document is taller than INT_MAX / 256 px,
// and the window with it: every way text or its look comes in keeps the document below this.

#include <QTextFormat>
#include <QtGlobal>
#include <climits>
#include <functional>

class QTextCursor;
class QTextDocument;

namespace kw::richedit {

// A margin below the point where the layout stops, for what comes in between two measures.
inline constexpr qreal kMostLayoutHeight = 7'500'000;
// What passes the bound between two measures ends below this, well short of the stop.
inline constexpr qreal kLayoutCeiling = kMostLayoutHeight + (INT_MAX / 256 - kMostLayoutHeight) * 3 / 4;
static_assert(kLayoutCeiling < INT_MAX / 256);

// The bottom of the document's layout, laying out whatever is not laid out yet.
qreal LayoutBottom(const QTextDocument& document);

// Whether the document, laid out at the width it has, surely stays below kMostLayoutHeight once
// laid out `width` px wide: a paragraph's lines at the new width are one where its text fits the
// line, else at most twice its text over the line's width, plus one, and never more than its characters;
// the line's width is that of the lines after a first line that hangs out into the margin.
bool FitsWidth(const QTextDocument& document, qreal width);

// Whether a key may add to the document, which it grows by a line at most: a new paragraph only
// below the bound, a letter, which mostly goes into a line there is, up to the ceiling.
bool RoomForKey(const QTextDocument& document, bool newParagraph);

// What text may add to a layout's height at most, whatever the window's width down to the one it
// has: a paragraph's lines are at most one for each tab and line break and, for the other
// letters, their widest share of a line, and none taller than its tallest letter's line (twice
// its spacing: room for a taller fallback font).
struct TTextHeight {
  qreal line = 0;   // of the look
  qreal share = 0;  // of a line a letter of the look takes at most
  static bool Breaks(QChar c);
};

// For text in `look` in a paragraph of `paragraph`'s margins and indent (a list's included).
TTextHeight TextHeight(const QTextDocument& document, const QTextBlockFormat& paragraph, const QTextCharFormat& look);

// The tallest line the characters from `from` to `to` could make with `change` merged into
// their formats (an empty change: as they are).
qreal TallestLine(const QTextDocument& document, int from, int to, const QTextCharFormat& change = {});

enum TChangeMade { cmMade, cmTooTall, cmCancelled };

// Makes `change` over the characters from `from` to `to` (document positions) as one edit begun
// at `caret` (where an undo puts the caret back), a piece at a time, each piece laid out before
// the next; no piece holds more characters than would pass the bound were each one a line
// `lineHeight` tall. After each piece, `between` (when given) is told the characters done and in
// all. When the document grows past kMostLayoutHeight (cmTooTall), or `between`
// answers false (cmCancelled), the whole change is taken back, the text, Modified and undo as they
// were; with `between` given, a piece at a time too, `between` told after each piece the characters
// still to come back (what it answers then no longer counts).
TChangeMade ChangeWithinHeight(QTextCursor caret, int from, int to, qreal lineHeight,
                               const std::function<void(QTextCursor& piece)>& change,
                               const std::function<bool(qint64 done, qint64 total)>& between = {});

// Runs `step`, an undo or a redo of the document's last edit, with the layout kept out of it, then
// lays the text out again a piece at a time, `between` told after each piece the characters laid
// out and in all. When `between` answers false (after the last piece too), `back`, the opposite
// step, is run the same way and the text laid out again, `between` told after each piece the part
// still to come back (what it answers then no longer counts), Modified as it was (cmCancelled).
TChangeMade StepInPieces(QTextDocument& document, const std::function<void()>& step, const std::function<void()>& back,
                         const std::function<bool(qint64 done, qint64 total)>& between);

// Opens an edit block that becomes part of the edit before it, as QTextCursor::joinPreviousEditBlock
// does, and marks the document so: an editor then knows which edits one undo takes back together.
void JoinPreviousEdit(QTextCursor& cursor);
// Whether an edit block opened by JoinPreviousEdit ended since the last call; clears the mark.
bool TakeJoinMark(QTextDocument& document);

}  // namespace kw::richedit
