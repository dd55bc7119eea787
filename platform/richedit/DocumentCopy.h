#pragma once
// Copying a stretch of one rich document into another with its paragraphs' look.

class QTextCursor;
class QTextDocument;

namespace kw::richedit {

// Inserts the source's characters [from, to) (document positions) at the cursor, which must have
// no selection. When the cursor stands at the start of a paragraph, that paragraph takes the look
// (alignment, indents, tabs) of the first copied one, and its bullet when the copy starts the
// paragraph; the following paragraphs keep their own.
void InsertRange(QTextCursor& at, const QTextDocument& source, int from, int to);

}  // namespace kw::richedit
