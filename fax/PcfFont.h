#pragma once
// Reading the X Window System's compiled bitmap fonts (PCF, usually gzip-compressed), such as the
// public-domain fixed fonts the fax font is made from, for the characters it lacks.

#include <QString>
#include <unordered_map>
#include <vector>

namespace kw::fax {

using TGlyphBitmap = std::vector<std::vector<bool>>;  // rows from the top, `true` = ink

// A fixed-pitch font with every glyph drawn into its character cell.
struct TFixedFont {
  int cellWidth = 0;
  int ascent = 0;
  int descent = 0;
  std::unordered_map<char32_t, TGlyphBitmap> glyphs;  // by Unicode character

  int CellHeight() const { return ascent + descent; }
  bool Empty() const { return glyphs.empty(); }
};

// The font in `path` (a .pcf or .pcf.gz file); an empty font when it cannot be read or is no PCF
// font. Ink outside the cell is cut.
TFixedFont ReadPcfFont(const QString& path);

}  // namespace kw::fax
