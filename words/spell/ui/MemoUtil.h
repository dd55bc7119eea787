#pragma once
// Where the caret of a memo is: its display line and column, and the screen y of that line.

class QPlainTextEdit;

namespace kw::spell {

struct TCaretPosition {
  int Line = 0;    // display line of the selection start, from 0
  int Column = 0;  // characters from that line's first to the selection start
};

TCaretPosition CaretPosition(const QPlainTextEdit& memo);

// Screen y of the top of the caret's display line.
int CaretLineTop(const QPlainTextEdit& memo);

}  // namespace kw::spell
