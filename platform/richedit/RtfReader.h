#pragma once
// Reader of rich text (RTF): text, fonts, sizes, colours, bold, italic, underline, strike-out,
// paragraph alignment, indents, tab stops and bullets, written through a text cursor.
// Other programs' files are read as far as they use that subset: unknown control words and
// destinations are skipped, fields give their result, pictures and objects are dropped, and
// \line, \page and \sect break the paragraph. Input is untrusted: nesting is limited and every
// length is checked against what is left.

#include "platform/core/Exception.h"

#include <QByteArrayView>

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

// Inserts the document at the cursor. Throws ERtfError (with the byte offset) when the data has no
// rich-text header, nests too deep or announces binary data beyond its end; the cursor's document
// then holds what was read up to that point. A missing final brace is tolerated. With
// `maxCharacters` not negative, reading stops once the document holds more characters than that.
void ReadRtf(QByteArrayView data, QTextCursor& cursor, qsizetype maxCharacters = -1);

}  // namespace kw::richedit
