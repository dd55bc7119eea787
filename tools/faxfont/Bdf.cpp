/*
 * Turns BDF text into glyph bitmaps sized to the font's character cell. One pass over the lines
 * keeps the cell measures and one pending glyph; keywords update them, and BITMAP combines both to
 * draw the glyph and store it. The measures must therefore come before the first BITMAP, and a
 * glyph's ENCODING and BBX before its own. Unknown keywords are skipped.
 */
#include "tools/faxfont/Bdf.h"

#include <QFile>
#include <QList>

namespace kw::tools {
namespace {

constexpr int kMaxCell = 256;  // larger cells are no fixed terminal font

[[noreturn]] void Fail(int lineNumber, const char* what) {
  throw EBdfError("BDF line " + std::to_string(lineNumber) + ": " + what);
}

// words[0] is the keyword, so the numbers start at index 1. Surplus words are ignored.
std::vector<int> Numbers(const QList<QByteArray>& words, int count, int lineNumber) {
  if (words.size() < count + 1) Fail(lineNumber, "too few numbers");
  std::vector<int> numbers;
  for (int i = 1; i <= count; ++i) {
    bool ok = false;
    numbers.push_back(words[i].toInt(&ok));
    if (!ok) Fail(lineNumber, "not a number");
  }
  return numbers;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct TPendingGlyph {
  // Stays -1 until ENCODING is read; a glyph whose encoding is negative is parsed but not stored.
  int encoding = -1;
  int width = 0, height = 0, xOffset = 0, yOffset = 0;
  bool haveBox = false;
};

}  // namespace

TBdfFont ParseBdf(const QByteArray& text) {
  TBdfFont font;
  const QList<QByteArray> lines = text.split('\n');
  TPendingGlyph glyph;
  for (int n = 0; n < lines.size(); ++n) {
    // simplified() also strips the carriage return of CRLF files. Splitting an empty line still
    // gives one empty word, so words[0] exists.
    const QList<QByteArray> words = lines[n].simplified().split(' ');
    const QByteArray& key = words[0];
    const int lineNumber = n + 1;
    if (key == "FONTBOUNDINGBOX") {
      font.cellWidth = Numbers(words, 4, lineNumber)[0];
    } else if (key == "FONT_ASCENT") {
      font.ascent = Numbers(words, 1, lineNumber)[0];
    } else if (key == "FONT_DESCENT") {
      font.descent = Numbers(words, 1, lineNumber)[0];
    } else if (key == "STARTCHAR") {
      glyph = TPendingGlyph{};
    } else if (key == "ENCODING") {
      glyph.encoding = Numbers(words, 1, lineNumber)[0];
    } else if (key == "BBX") {
      const std::vector<int> box = Numbers(words, 4, lineNumber);
      glyph.width = box[0], glyph.height = box[1], glyph.xOffset = box[2], glyph.yOffset = box[3];
      glyph.haveBox = true;
      if (glyph.width < 0 || glyph.height < 0 || glyph.width > kMaxCell || glyph.height > kMaxCell)
        Fail(lineNumber, "glyph box out of range");
    } else if (key == "BITMAP") {
      if (!glyph.haveBox) Fail(lineNumber, "BITMAP before BBX");
      // Checked before the cell is allocated, since these values size it.
      if (font.cellWidth <= 0 || font.cellWidth > kMaxCell || font.ascent < 0 || font.descent < 0 ||
          font.CellHeight() <= 0 || font.CellHeight() > kMaxCell)
        Fail(lineNumber, "font cell missing or out of range");
      std::vector<std::vector<bool>> cell(font.CellHeight(), std::vector<bool>(font.cellWidth));
      // Cell row of the box's top edge, counted from the ascent: ascent 10, height 7 and y offset
      // -2 give 10 - (7 - 2) = row 5.
      const int top = font.ascent - (glyph.height + glyph.yOffset);
      // Bitmap rows are padded to whole bytes: a width of 10 takes 2 bytes, or 4 digits.
      const int hexDigits = (glyph.width + 7) / 8 * 2;
      for (int row = 0; row < glyph.height; ++row) {
        // Advances the outer loop's counter, so bitmap rows are not read again as keywords.
        if (++n >= lines.size()) Fail(lineNumber, "bitmap ends early");
        const QByteArray hex = lines[n].trimmed();
        if (hex.size() < hexDigits) Fail(n + 1, "bitmap row too short");
        for (int x = 0; x < glyph.width; ++x) {
          const int nibble = HexDigit(hex[x / 4]);
          if (nibble < 0) Fail(n + 1, "bitmap row is not hexadecimal");
          const int cellX = glyph.xOffset + x;
          const int cellY = top + row;
          // Each digit holds four pixels, the leftmost in its high bit: x = 5 tests mask 4 of the
          // second digit. The bounds tests cut ink that falls outside the cell.
          if ((nibble & (8 >> (x % 4))) && cellX >= 0 && cellX < font.cellWidth && cellY >= 0 &&
              cellY < font.CellHeight())
            cell[cellY][cellX] = true;
        }
      }
      // A repeated encoding replaces the earlier glyph.
      if (glyph.encoding >= 0) font.glyphs[glyph.encoding] = std::move(cell);
    }
  }
  if (font.glyphs.empty()) throw EBdfError("BDF file holds no glyphs");
  return font;
}

TBdfFont ReadBdfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw EBdfError("cannot read " + path.toStdString());
  return ParseBdf(file.readAll());
}

}  // namespace kw::tools
