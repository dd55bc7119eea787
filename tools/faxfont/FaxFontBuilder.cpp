#include "tools/faxfont/FaxFontBuilder.h"

#include <string>

#include "fax/FaxGlyphs.h"
#include "platform/text/CodePages.h"

namespace kw::tools {
namespace {

// The graphic characters that code page 437 shows for the control codes.
constexpr char16_t kLowGlyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Box drawing and block elements reach the cell's edges and must meet their neighbours.
bool JoinsNeighbours(char16_t ch) { return ch >= 0x2500 && ch <= 0x259F; }

using TBitmap = std::vector<std::vector<bool>>;

// Margins of a joining glyph repeat the glyph's pattern two source pixels further in, which
// continues lines as well as the dot patterns of the shades.
void ContinueIntoMargins(TBitmap& cell, int left, int top, int scaledWidth, int scaledHeight, int periodX,
                         int periodY) {
  const int width = static_cast<int>(cell[0].size());
  const int height = static_cast<int>(cell.size());
  auto inside = [](int v, int first, int count, int period) {
    while (v < first) v += period;
    while (v >= first + count) v -= period;
    return v;
  };
  for (int y = 0; y < height; ++y) {
    const int fromY = inside(y, top, scaledHeight, periodY);
    for (int x = 0; x < width; ++x) {
      const int fromX = inside(x, left, scaledWidth, periodX);
      if (fromX != x || fromY != y) cell[y][x] = cell[fromY][fromX];
    }
  }
}

}  // namespace

char16_t Cp437Glyph(unsigned char code) {
  if (code < 32) return kLowGlyphs[code];
  if (code == 127) return 0x2302;
  return kw::text::ByteToChar(code, kw::text::CodePage::Cp437);
}

QByteArray BuildFaxFont(const TBdfFont& source, TFaxFontCell cell) {
  const kw::fax::TGlyphFit fit = kw::fax::FitOf(source.cellWidth, source.CellHeight(), cell.width, cell.height);
  if (!fit.Fits()) throw EBdfError("source font is larger than the fax font cell");
  const int rowBytes = (cell.width + 7) / 8;

  QByteArray font(256 * cell.height * rowBytes, '\0');
  for (int code = 1; code < 256; ++code) {  // glyph 0 stays blank
    const char16_t ch = Cp437Glyph(static_cast<unsigned char>(code));
    const auto found = source.glyphs.find(ch);
    if (found == source.glyphs.end())
      throw EBdfError("source font has no glyph for U+" + std::to_string(static_cast<int>(ch)));
    TBitmap bitmap = kw::fax::PlaceGlyph(found->second, fit, cell.width, cell.height);
    if (JoinsNeighbours(ch))
      ContinueIntoMargins(bitmap, fit.left, fit.top, fit.scaledWidth, fit.scaledHeight, 2 * fit.scaleX, 2 * fit.scaleY);
    font.replace(code * cell.height * rowBytes, cell.height * rowBytes, kw::fax::CellBytes(bitmap));
  }
  return font;
}

QByteArray BuildFaxFontResource(const TBdfFont& small, const TBdfFont& standard) {
  return BuildFaxFont(small, kSmallCell) + BuildFaxFont(standard, kStandardCell);
}

}  // namespace kw::tools
