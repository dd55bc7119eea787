#pragma once
// Writer of the classic rich-text subset: font and colour tables, \plain \f \fs \cf \b \i \ul
// \strike with their off forms, \ql \qc \qr \qj, indents, tab stops, bullets, \tab and \par;
// characters outside Windows-1252 as \uN with a '?' fallback.

#include <QByteArray>

class QTextDocument;

namespace kw::richedit {

// The document's characters from `from` to `to` (document positions; -1: to the end) as rich text.
QByteArray WriteRtf(const QTextDocument& document, int from = 0, int to = -1);

}  // namespace kw::richedit
