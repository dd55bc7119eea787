#pragma once
// What a paragraph's layout holds beyond its lines.

class QTextLayout;

namespace kw::test {

// True while the layout holds its paragraph's analysed and shaped text (the glyphs of every
// character, tens of megabytes for a million of them); a layout that does not keep it frees it
// after each layout and drawing.
bool HoldsShapedText(const QTextLayout& layout);

}  // namespace kw::test
