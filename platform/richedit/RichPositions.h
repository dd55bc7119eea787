#pragma once
// Character positions as the rich edit control counts them: a paragraph break is two characters
// (CR LF), so an edit position is the document position plus the number of breaks before it.

class QTextDocument;

namespace kw::richedit {

int DocumentToEdit(const QTextDocument& document, int documentPosition);
// A position inside a CR LF pair, or past the end, is taken to the end of that paragraph.
int EditToDocument(const QTextDocument& document, int editPosition);
// The text's length in edit positions (the final paragraph has no break).
int EditLength(const QTextDocument& document);

}  // namespace kw::richedit
