#pragma once
// Reading bitmap fonts in the Glyph Bitmap Distribution Format (BDF), as pcf2bdf writes them.

#include <QByteArray>
#include <QString>
#include <map>
#include <stdexcept>
#include <vector>

namespace kw::tools {

// Every glyph drawn into the font's character cell: rows from the top, `true` = ink.
struct TBdfFont {
  int cellWidth = 0;   // FONTBOUNDINGBOX width
  int ascent = 0;      // FONT_ASCENT
  int descent = 0;     // FONT_DESCENT
  std::map<int, std::vector<std::vector<bool>>> glyphs;  // by ENCODING (Unicode for ISO10646 fonts)

  int CellHeight() const { return ascent + descent; }
};

class EBdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses BDF text; throws EBdfError naming the line of a malformed entry. Ink outside the cell is cut.
TBdfFont ParseBdf(const QByteArray& text);
TBdfFont ReadBdfFile(const QString& path);

}  // namespace kw::tools
