#pragma once
// The text source of the converter: a plain text file read line by line, tabs expanded, lines cut
// to the page width, pages broken after a number of lines or at form feeds, each line drawn with a
// fixed-pitch code page 437 font one raster row of glyph pixels at a time; other characters are
// drawn from the system's Unicode fixed font in the same cells. The font loader and the row
// renderer also serve the fax engine for header lines and cover pages.

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "fax/FaxCvt.h"
#include "fax/FaxFileIo.h"

namespace kw::fax {

constexpr int kFaxFontSize = 16384;  // the resource: small font at 0, standard font at 4096
constexpr int kStandardFontCell = 48;
constexpr int kSmallFontCell = 16;
constexpr int kMaxTextLine = 144;  // characters of a line kept after reading and after tab expansion

class TTextSource : public TFaxSource {
 public:
  int OpenFile(TConverterRecord& cvt, const QString& fileName) override;
  int ReadLine(TConverterRecord& cvt, uint8_t* raster, int& length, bool& morePages, bool& endOfPage) override;
  int CloseFile(TConverterRecord& cvt) override;

  bool fontLoaded = false;
  std::array<uint8_t, 256 * 96> font{};  // 256 cells, up to 96 bytes each at fine resolution
  int tabStop = 4;
  int linesPerPage = 0;  // 0 = no limit
  int cellSize = 0;
  int glyphWidth = 0;
  int bytesPerGlyphRow = 0;
  int glyphHeight = 0;
  bool standardFont = false;
  bool fineRows = false;  // every glyph row drawn twice
  // Cells of characters beyond code page 437, made when first drawn.
  mutable std::unordered_map<char32_t, QByteArray> extraCells;

  // Glyph row r (1-based) of `ch`, leftmost pixel in bit 31.
  uint32_t GlyphRow(char32_t ch, int r) const;

 private:
  int TakeFileLine(TConverterRecord& cvt, std::u32string* line);
  std::u32string ExpandTabs(const std::u32string& line) const;
  const QByteArray& ExtraCell(char32_t ch) const;

  TFaxInputFile file_;
  int lineCount_ = 0;   // text lines placed on the current page
  int glyphRow_ = 0;    // 1-based glyph row of the current line drawn next; 0 = a new line is needed
  std::u32string currentLine_;
  std::u32string remainder_;  // text after a form feed
  bool remainderPending_ = false;
  bool atFileStart_ = true;
};

// A converter record with a text source, default extension "TXT", tab stop 4; -8 when memory runs out.
int TextCvtCreate(std::unique_ptr<TConverterRecord>& cvt);
// The text source of a record made by TextCvtCreate, else nullptr.
TTextSource* TextSourceOf(TConverterRecord& cvt);
// Tab stop n (0 is ignored) and lines per page (0 = no limit); -1002 for a record without text source.
int TextCvtSetTabStop(TConverterRecord& cvt, int n);
int TextCvtSetLinesPerPage(TConverterRecord& cvt, int n);
// Loads the standard font (cell size 48) or the small one (any other size) from the program's font
// resource, every glyph row doubled for fine resolution. The file name is not used. -8052 when the
// resource is missing.
int CvtLoadFont(TConverterRecord& cvt, const QString& fontFile, int cellSize, bool highResolution);
// ORs glyph row r (1-based) of every character of `text` into `raster`, side by side from bit 0;
// nothing when r is outside the glyph height. Characters that would pass the end of the
// 4096-byte raster are left out; a character no font has is drawn as "?".
void TextCvtRenderRow(const TConverterRecord& cvt, std::u32string_view text, int r, uint8_t* raster);
// The same for code page 437 bytes.
void TextCvtRenderRow(const TConverterRecord& cvt, const QByteArray& text, int r, uint8_t* raster);

// Text for the renderer: composed characters, one element each.
std::u32string ToFaxCharacters(const QString& text);
// Header lines and their fields as the fax engine keeps them: composed, in UTF-8.
QByteArray FaxLineText(const QString& text);
// The longest start of `text` in UTF-8 that fits in `maxBytes` and ends after a whole letter.
QByteArray Utf8LeftWhole(QStringView text, int maxBytes);
// A line of a text file, at most `maxBytes` long. A UTF-8 line is cut after its last whole letter
// that fits; a line in the Windows code page keeps `maxBytes` bytes. Either way the kept part
// reads in the code page of the whole line.
int ReadTextLine(TFaxInputFile& file, QByteArray* line, int maxBytes, int64_t* consumed);

}  // namespace kw::fax
