#pragma once
// Reader of rich text (RTF): text, fonts, sizes, colours, bold, italic, underline, strike-out,
// paragraph alignment, indents, tab stops and bullets, written through a text cursor.
// Other programs' files are read as far as they use that subset: unknown control words and
// destinations are skipped, fields give their result, pictures and objects are dropped, and
// \line, \page and \sect break the paragraph. Input is untrusted: nesting is limited and every
// length is checked against what is left.

#include "platform/core/Exception.h"

#include <QByteArrayView>
#include <QStringView>
#include <QTextFormat>
#include <functional>

class QTextCursor;

namespace kw::richedit {

class ERtfError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// Groups nested deeper than this make the input an error.
constexpr int kMaxRtfGroupDepth = 200;

// True when the data starts with the rich-text header "{\rtf".
bool IsRtf(QByteArrayView data);

// Runs between the pieces of a long read, where the document is whole: `done` bytes read, the
// last paragraph still open or not. It may run events or throw to stop the read.
using TRtfPieceMark = std::function<void(qsizetype done, bool inParagraph)>;

// How many of the first characters of `text` may go in now, in `look`, in a paragraph of
// `paragraph`'s margins and indent; the rest is asked for again, and none ends the read there.
// `in`: the text is in already, about to take that look; what does not fit then has no room.
using TRtfRoom =
    std::function<qsizetype(QStringView text, const QTextBlockFormat& paragraph, const QTextCharFormat& look, bool in)>;

// Inserts the document at the cursor. Throws ERtfError (with the byte offset) when the data has no
// rich-text header, nests too deep or announces binary data beyond its end; the cursor's document
// then holds what was read up to that point. A missing final brace is tolerated. With
// `maxCharacters` not negative, reading stops once more characters than that came in. The first
// paragraph takes the data's look only when the cursor stood at a paragraph's start. Without
// `mark` the read is one edit; with it, the text goes in a few kilobytes at a time and `mark` runs
// between them, the caller's edit block holding the pieces. With `room`, each text and paragraph
// break asks it first.
void ReadRtf(QByteArrayView data, QTextCursor& cursor, qsizetype maxCharacters = -1, const TRtfPieceMark& mark = {},
             const TRtfRoom& room = {});

}  // namespace kw::richedit
