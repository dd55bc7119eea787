/*
 * Supplies glyphs for characters that code page 437 lacks and turns them into fax font cells.
 * FitOf works out whole-number scales and offsets, PlaceGlyph applies them to a bitmap, and
 * CellBytes packs the finished cell. The source fonts are loaded on demand and then shared, while
 * Cp437Cell and those fonts together decide which characters CharsWithoutFaxGlyph reports.
 */
#include "fax/FaxGlyphs.h"

#include <QDir>
#include <mutex>

#include "platform/text/CodePages.h"

namespace kw::fax {
namespace {

// Debian's xfonts-base: public-domain fixed fonts in their ISO 10646 encoding.
QString UnicodeFontPath(bool standard) {
  const QByteArray folder = qgetenv("KW_FAX_UNICODE_FONTS");
  const QString dir = folder.isEmpty() ? QStringLiteral("/usr/share/fonts/X11/misc") : QString::fromLocal8Bit(folder);
  return QDir(dir).filePath(standard ? QStringLiteral("9x15.pcf.gz") : QStringLiteral("5x8.pcf.gz"));
}

}  // namespace

TGlyphFit FitOf(int sourceWidth, int sourceHeight, int cellWidth, int cellHeight) {
  TGlyphFit fit;
  if (sourceWidth <= 0 || sourceHeight <= 0) return fit;
  // Integer division rounds down: a 9x15 glyph in a 20x32 cell gets scales 2 and 2, left 1 and top
  // 2. A cell smaller than the source gives scale 0, so Fits() is false.
  fit.scaleX = cellWidth / sourceWidth;
  fit.scaleY = cellHeight / sourceHeight;
  fit.scaledWidth = sourceWidth * fit.scaleX;
  fit.scaledHeight = sourceHeight * fit.scaleY;
  fit.left = (cellWidth - fit.scaledWidth) / 2;
  fit.top = cellHeight - fit.scaledHeight;
  return fit;
}

TGlyphBitmap PlaceGlyph(const TGlyphBitmap& glyph, const TGlyphFit& fit, int cellWidth, int cellHeight) {
  TGlyphBitmap cell(cellHeight, std::vector<bool>(cellWidth));
  // A scale of 0 also makes the scaled size 0, so the loops do not divide by it and the cell stays
  // blank.
  for (int y = 0; y < fit.scaledHeight; ++y)
    for (int x = 0; x < fit.scaledWidth; ++x) cell[fit.top + y][fit.left + x] = glyph[y / fit.scaleY][x / fit.scaleX];
  return cell;
}

QByteArray CellBytes(const TGlyphBitmap& cell) {
  const int height = static_cast<int>(cell.size());
  const int width = height > 0 ? static_cast<int>(cell[0].size()) : 0;
  const int rowBytes = (width + 7) / 8;
  QByteArray bytes(height * rowBytes, '\0');
  // Pixel 10 of a row sets mask 0x20 in its second byte; spare bits at the row's end stay 0.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (cell[y][x]) bytes[y * rowBytes + x / 8] = static_cast<char>(bytes[y * rowBytes + x / 8] | (0x80 >> (x % 8)));
  return bytes;
}

const TFixedFont& UnicodeFaxFont(bool standard) {
  // Read on first use, from whichever thread draws first (the fax engine draws on its own).
  static std::once_flag once[2];
  static TFixedFont fonts[2];
  std::call_once(once[standard], [standard] { fonts[standard] = ReadPcfFont(UnicodeFontPath(standard)); });
  return fonts[standard];
}

int Cp437Cell(char16_t ch) {
  if (ch < 0x80) return ch;
  bool ok = false;
  const unsigned char byte = kw::text::CharToByte(ch, kw::text::CodePage::Cp437, &ok);
  return ok ? byte : -1;
}

QString CharsWithoutFaxGlyph(QStringView text, bool standard) {
  const TFixedFont& font = UnicodeFaxFont(standard);
  std::u32string missing;
  // Composing first lets "e" plus a combining acute count as the single character that code page
  // 437 has.
  for (const char32_t ch : text.toString().normalized(QString::NormalizationForm_C).toStdU32String()) {
    // The range test must precede the cast, which would cut U+10041 down to "A".
    if (ch < 0x20 || (ch <= 0xFFFF && Cp437Cell(static_cast<char16_t>(ch)) >= 0) || font.glyphs.count(ch) ||
        missing.find(ch) != std::u32string::npos)
      continue;  // line ends, tabs and form feeds are no text
    missing.push_back(ch);
  }
  return QString::fromStdU32String(missing);
}

}  // namespace kw::fax
