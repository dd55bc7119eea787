#pragma once
// Glyphs for the fax font's cells. The fax font holds the 256 characters of code page 437; other
// characters are drawn from the system's Unicode fixed fonts (the ones the fax font is made from),
// fitted to the same cells in the same way.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "fax/PcfFont.h"

namespace kw::fax {

// How a source cell is placed in a fax font cell: widened and heightened by whole factors,
// centred across, spare rows above as line spacing.
struct TGlyphFit {
  int scaleX = 0, scaleY = 0;
  int left = 0, top = 0;
  int scaledWidth = 0, scaledHeight = 0;
  bool Fits() const { return scaleX >= 1 && scaleY >= 1; }
};
TGlyphFit FitOf(int sourceWidth, int sourceHeight, int cellWidth, int cellHeight);
// `glyph` (of the fitted source cell) placed in a cellHeight x cellWidth bitmap.
TGlyphBitmap PlaceGlyph(const TGlyphBitmap& glyph, const TGlyphFit& fit, int cellWidth, int cellHeight);
// A cell as the fax font stores it: rows from the top, (width + 7) / 8 bytes each, MSB leftmost.
QByteArray CellBytes(const TGlyphBitmap& cell);

// The Unicode fixed font behind the standard (9x15) or small (5x8) fax font; read once, empty
// when the system has none.
const TFixedFont& UnicodeFaxFont(bool standard);

// The code page 437 cell of `ch` (ASCII, controls included, maps to itself); -1 when it has none.
int Cp437Cell(char16_t ch);

// The characters of `text` (once each, in order) that neither the fax font nor the Unicode font
// can draw; they are faxed as "?".
QString CharsWithoutFaxGlyph(QStringView text, bool standard);

}  // namespace kw::fax
