#pragma once
// Bulleted paragraphs and the lists that hold them.
//
// Qt marks every paragraph of a list changed when one more joins or leaves it: one list of all the
// bullets of a long text would make each such step cost the whole list, and bulleting a long
// selection the square of its paragraphs. Bullets are kept in lists of at most kMostListItems;
// disc bullets look and save the same in short lists.

class QTextBlock;
class QTextCursor;
class QTextList;
class QTextListFormat;

namespace kw::richedit {

inline constexpr int kMostListItems = 100;

// The list format of a bullet the editor makes.
QTextListFormat BulletListFormat();

// Bullets `block`: it joins `before` (the list of the paragraph before it, or null) while that list
// has room, else a new list of the same look. The list it is in now.
QTextList* AddBullet(const QTextBlock& block, QTextList* before);

// Bullets, or with `on` false unbullets, every paragraph the selection touches, as one edit. A
// paragraph already bulleted keeps its list; a new bullet joins the list of the paragraph before it
// while that list has room.
void SetBullets(QTextCursor selection, bool on);

// A paragraph break at the cursor: in a list, the new paragraph joins it as a typed break's would,
// within the bound, without the whole list marked changed.
void InsertBreak(QTextCursor& cursor);

// After `block` joined a list as a paragraph split off (a typed break): a list grown past the
// bound gives the block a new list of its own, within the edit that split it.
void KeepListBounded(const QTextBlock& block);

}  // namespace kw::richedit
