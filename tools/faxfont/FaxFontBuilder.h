#pragma once
// Builds the fax font resource (16384 bytes) from two fixed-pitch bitmap fonts: 256 glyphs of code
// page 437 each, the small font in 12 x 8 cells at offset 0 (2 bytes a row), the standard font in
// 20 x 16 cells at offset 4096 (3 bytes a row), rows from the top, most significant bit leftmost.
// Source glyphs are widened by a whole factor and centred in the cell; box-drawing and block
// glyphs are continued into the cell's margins so that they join their neighbours.

#include <QByteArray>

#include "tools/faxfont/Bdf.h"

namespace kw::tools {

struct TFaxFontCell {
  int width;
  int height;
};

constexpr TFaxFontCell kSmallCell{12, 8};
constexpr TFaxFontCell kStandardCell{20, 16};

// The Unicode character of a code page 437 byte, with the graphic characters of 1..31 and 127.
char16_t Cp437Glyph(unsigned char code);

// 256 glyphs of `source` fitted to `cell`, (cell.width + 7) / 8 bytes a row. Throws EBdfError when
// the source lacks a character or is larger than the cell.
QByteArray BuildFaxFont(const TBdfFont& source, TFaxFontCell cell);

// The whole resource: small font, then standard font.
QByteArray BuildFaxFontResource(const TBdfFont& small, const TBdfFont& standard);

}  // namespace kw::tools
