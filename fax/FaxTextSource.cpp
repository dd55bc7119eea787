/*
 * Turns a text document into fax raster rows and supplies the font drawing and text cutting that
 * go with it. CvtLoadFont has to fill the glyph cells and their sizes first, because OpenFile
 * refuses to start without a font. After that each ReadLine call yields one glyph row of the
 * current text line or reports a page end, and glyphRow_ carries the position from call to call. A
 * new line is read and decoded by TakeFileLine, widened by ExpandTabs, cut to the page width and
 * then drawn row by row through TextCvtRenderRow. GlyphRow takes its pixels from the loaded font
 * or from cells that ExtraCell builds and keeps.
 */
#include "fax/FaxTextSource.h"

#include <QFile>
#include <algorithm>
#include <cstring>

#include "fax/FaxErrors.h"
#include "fax/FaxGlyphs.h"
#include "platform/text/CodePages.h"
#include "platform/text/WholeCharacters.h"

// The font resource lives in this static library: register it once, from whichever thread loads
// a font first.
static bool RegisterFaxFontResource() {
  // Q_INIT_RESOURCE does not work inside a namespace, so this function has to stay at global
  // scope.
  Q_INIT_RESOURCE(FaxFont);
  return true;
}

namespace kw::fax {
namespace {

constexpr char kFormFeed = '\f';
constexpr int kMaxLineBytes = kMaxTextLine * 4;  // room for 144 characters of UTF-8

const TTextSource* TextSourceOf(const TConverterRecord& cvt) {
  return dynamic_cast<const TTextSource*>(cvt.source.get());
}

bool IsContinuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

}  // namespace

// The cut backs up while the first dropped byte is a continuation byte, so a letter that straddles
// the limit is left out entirely.
QByteArray Utf8LeftWhole(QStringView text, int maxBytes) {
  QByteArray bytes = text.toUtf8();
  if (bytes.size() <= maxBytes) return bytes;
  qsizetype end = maxBytes;
  while (end > 0 && IsContinuation(bytes[end])) --end;
  bytes.truncate(end);
  return bytes;
}

int ReadTextLine(TFaxInputFile& file, QByteArray* line, int maxBytes, int64_t* consumed) {
  // The line's code page is that of the whole line: bytes at the cut that look like a UTF-8
  // letter in a Windows-1252 line are two letters of it.
  bool utf8 = false;
  // One byte more than the limit is read, to show whether the cut falls inside a letter. With a
  // limit of 4, "abcé" is 5 bytes; the byte at index 4 continues the é, so the cut moves back to 3
  // and "abc" is kept.
  if (const int rc = file.ReadLine(line, maxBytes + 1, consumed, &utf8); rc != ecOK) return rc;
  if (line->size() <= maxBytes) return ecOK;
  qsizetype end = maxBytes;
  if (utf8)
    while (end > 0 && IsContinuation(line->at(end))) --end;
  line->truncate(end);
  return ecOK;
}

QByteArray FaxLineText(const QString& text) { return text.normalized(QString::NormalizationForm_C).toUtf8(); }

std::u32string ToFaxCharacters(const QString& text) {
  return text.normalized(QString::NormalizationForm_C).toStdU32String();
}

int TTextSource::OpenFile(TConverterRecord& cvt, const QString& fileName) {
  // The glyph sizes are 0 until a font is loaded, and ReadLine divides by glyphWidth.
  if (!fontLoaded) return ecFontFileNotFound;
  lineCount_ = 0;
  glyphRow_ = 0;
  currentLine_.clear();
  remainder_.clear();
  remainderPending_ = false;
  atFileStart_ = true;
  if (const int rc = file_.Open(fileName); rc != ecOK) return rc;
  int64_t size = 0;
  if (const int rc = file_.Size(&size); rc != ecOK) {
    file_.Close();
    return rc;
  }
  cvt.bytesRead = 0;
  cvt.bytesToRead = size;
  return ecOK;
}

int TTextSource::CloseFile(TConverterRecord&) { return file_.Close(); }

int TTextSource::TakeFileLine(TConverterRecord& cvt, std::u32string* line) {
  QByteArray raw;
  int64_t consumed = 0;
  if (const int rc = ReadTextLine(file_, &raw, kMaxLineBytes, &consumed); rc != ecOK) return rc;
  // Progress is held at the size measured on opening, even if the file has grown since.
  cvt.bytesRead = std::min(cvt.bytesRead + consumed, cvt.bytesToRead);
  // A byte order mark counts only on the first line; it is removed before decoding so that it
  // takes no column.
  if (atFileStart_ && raw.startsWith("\xEF\xBB\xBF")) raw.remove(0, 3);
  atFileStart_ = false;
  *line = ToFaxCharacters(kw::text::LeftWhole(kw::text::Utf8OrAnsiToUnicode(raw), kMaxTextLine));
  return ecOK;
}

std::u32string TTextSource::ExpandTabs(const std::u32string& line) const {
  std::u32string expanded;
  expanded.reserve(kMaxTextLine);
  for (const char32_t c : line) {
    if (expanded.size() >= size_t(kMaxTextLine)) break;
    if (c != U'\t') {
      expanded.push_back(c);
      continue;
    }
    // The number of spaces depends on the column reached, not on the tab alone: with tab stop 4, a
    // tab after 5 characters adds 3 spaces and one after 8 adds 4.
    const size_t spaces = tabStop - expanded.size() % tabStop;
    expanded.append(std::min(spaces, size_t(kMaxTextLine) - expanded.size()), U' ');
  }
  return expanded;
}

int TTextSource::ReadLine(TConverterRecord& cvt, uint8_t* raster, int& length, bool& morePages, bool& endOfPage) {
  length = 0;
  morePages = true;
  endOfPage = false;
  // A new text line is fetched only here. The branches that end a page return with length 0 and
  // draw nothing; a line already fetched waits in currentLine_ for the next call.
  if (glyphRow_ == 0) {
    std::u32string line;
    // Saved now, because the flag is cleared below and may be set again by a further form feed in
    // the same text.
    const bool followsFormFeed = remainderPending_;
    if (remainderPending_) {
      line = remainder_;
      remainder_.clear();
      remainderPending_ = false;
    } else if (file_.AtEnd()) {
      // An empty document still gives a page: one blank row.
      morePages = false;
      endOfPage = cvt.currentLine != 1;
      return ecOK;
    } else if (const int rc = TakeFileLine(cvt, &line); rc != ecOK) {
      return rc;
    }
    // Only the first form feed is split off; later ones stay in the remainder and come through
    // here again. "A\f\fB" therefore gives three pages, the middle one holding a single blank
    // line.
    if (const size_t ff = line.find(char32_t(kFormFeed)); ff != std::u32string::npos) {
      remainder_ = line.substr(ff + 1);
      remainderPending_ = true;
      line.resize(ff);
    }
    // Page and margin are rounded down to whole cells separately: 1728 pixels with a margin of 60
    // and 20-pixel glyphs give 86 - 3 = 83 columns.
    const int columns = std::max(0, cvt.pageWidth / glyphWidth - cvt.leftMargin / glyphWidth);
    currentLine_ = ExpandTabs(line).substr(0, columns);
    glyphRow_ = 1;
    ++lineCount_;
    if (followsFormFeed) {
      // The page ends at the form feed; what followed it starts the next page, unless nothing did.
      endOfPage = true;
      if (line.empty() && !remainderPending_) {
        // Nothing follows the form feed on its line, so no blank line is placed on the new page
        // and the next call reads the file again.
        glyphRow_ = 0;
        lineCount_ = 0;
        morePages = !file_.AtEnd();
      } else {
        lineCount_ = 1;
      }
      return ecOK;
    }
    // With 60 lines per page, the 61st line raises the count to 61: the page ends and that line
    // becomes number 1 of the next.
    if (linesPerPage != 0 && lineCount_ > linesPerPage) {
      lineCount_ = 1;  // this line waits and starts the next page
      endOfPage = true;
      return ecOK;
    }
  }
  // Bits are rounded up to whole bytes: 3 characters of 20 pixels are 60 bits, or 8 bytes. An
  // empty line has length 0 but still takes its full glyph height in rows.
  length = static_cast<int>((int64_t(currentLine_.size()) * glyphWidth + 7) / 8);
  TextCvtRenderRow(cvt, currentLine_, glyphRow_, raster);
  if (++glyphRow_ > glyphHeight) glyphRow_ = 0;
  return ecOK;
}

int TextCvtCreate(std::unique_ptr<TConverterRecord>& cvt) {
  std::unique_ptr<TTextSource> source;
  try {
    source = std::make_unique<TTextSource>();
  } catch (const std::bad_alloc&) {
    return ecOutOfMemory;
  }
  return CvtCreate(cvt, std::move(source), QStringLiteral("TXT"));
}

TTextSource* TextSourceOf(TConverterRecord& cvt) { return dynamic_cast<TTextSource*>(cvt.source.get()); }

int TextCvtSetTabStop(TConverterRecord& cvt, int n) {
  TTextSource* text = TextSourceOf(cvt);
  if (!text) return ecBadArgument;
  // Zero and negative values leave the old tab stop in place, since ExpandTabs divides by it.
  if (n > 0) text->tabStop = n;
  return ecOK;
}

int TextCvtSetLinesPerPage(TConverterRecord& cvt, int n) {
  TTextSource* text = TextSourceOf(cvt);
  if (!text) return ecBadArgument;
  text->linesPerPage = std::max(0, n);
  return ecOK;
}

int CvtLoadFont(TConverterRecord& cvt, const QString&, int cellSize, bool highResolution) {
  TTextSource* text = TextSourceOf(cvt);
  if (!text) return ecBadArgument;
  static const bool registered = RegisterFaxFontResource();
  (void)registered;
  QFile resource(QStringLiteral(":/KWFAXFONT/FAXFONT"));
  if (!resource.open(QIODevice::ReadOnly)) return ecFontFileNotFound;
  const QByteArray fonts = resource.readAll();
  // Both failures return before a field is changed, so a font loaded earlier stays usable.
  if (fonts.size() != kFaxFontSize) return ecFontFileNotFound;

  const bool standard = cellSize == kStandardFontCell;
  text->cellSize = standard ? kStandardFontCell : kSmallFontCell;
  text->glyphWidth = standard ? 20 : 12;
  text->bytesPerGlyphRow = standard ? 3 : 2;
  text->glyphHeight = standard ? 16 : 8;
  text->standardFont = standard;
  text->fineRows = highResolution;
  // These cells were built for the previous glyph size and would be read with the wrong row
  // length.
  text->extraCells.clear();
  const auto* chosen = reinterpret_cast<const uint8_t*>(fonts.constData()) + (standard ? 4096 : 0);
  text->font.fill(0);
  if (!highResolution) {
    std::memcpy(text->font.data(), chosen, 256 * text->cellSize);
  } else {
    // Fine rows are half as tall: every glyph row is drawn twice.
    const int row = text->bytesPerGlyphRow;
    for (int glyph = 0; glyph < 256; ++glyph) {
      for (int i = 0; i < text->glyphHeight; ++i) {
        const uint8_t* from = chosen + glyph * text->cellSize + i * row;
        // The target has cells and rows twice as far apart. For glyph 1, row 2 of the standard
        // font, the source is byte 48 + 6 = 54 and the copies go to 96 + 12 = 108 and 111.
        uint8_t* to = text->font.data() + glyph * 2 * text->cellSize + 2 * i * row;
        std::memcpy(to, from, row);
        std::memcpy(to + row, from, row);
      }
    }
    // Doubled only after the loop, which still needs the sizes of the stored font.
    text->cellSize *= 2;
    text->glyphHeight *= 2;
  }
  text->fontLoaded = true;
  return ecOK;
}

// The returned reference survives later insertions into the map, but not a new CvtLoadFont. The
// question mark used for a missing glyph is kept in the map too, so the search is not repeated.
const QByteArray& TTextSource::ExtraCell(char32_t ch) const {
  const auto known = extraCells.find(ch);
  if (known != extraCells.end()) return known->second;
  // The glyph is fitted at the undoubled height; at fine resolution its rows are repeated below,
  // so the cell ends up as tall as those of the loaded font.
  const int rows = fineRows ? glyphHeight / 2 : glyphHeight;
  const TFixedFont& unicode = UnicodeFaxFont(standardFont);
  const auto glyph = unicode.glyphs.find(ch);
  const TGlyphFit fit = FitOf(unicode.cellWidth, unicode.CellHeight(), glyphWidth, rows);
  QByteArray cell;
  if (glyph == unicode.glyphs.end() || !fit.Fits()) {
    cell = QByteArray(reinterpret_cast<const char*>(font.data()) + '?' * cellSize, cellSize);
  } else {
    const QByteArray plain = CellBytes(PlaceGlyph(glyph->second, fit, glyphWidth, rows));
    for (int y = 0; y < rows; ++y) {
      const QByteArray row = plain.mid(y * bytesPerGlyphRow, bytesPerGlyphRow);
      cell += fineRows ? row + row : row;
    }
  }
  return extraCells.emplace(ch, cell).first->second;
}

uint32_t TTextSource::GlyphRow(char32_t ch, int r) const {
  // Characters above 0xFFFF skip the 16-bit lookup: cut to 16 bits, U+10041 would come out as the
  // letter A. The row number is not checked here; TextCvtRenderRow does that.
  const int code = ch <= 0xFFFF ? Cp437Cell(static_cast<char16_t>(ch)) : -1;
  const uint8_t* row = (code >= 0 ? font.data() + code * cellSize
                                  : reinterpret_cast<const uint8_t*>(ExtraCell(ch).constData())) +
                       (r - 1) * bytesPerGlyphRow;
  uint32_t glyph = 0;
  for (int b = 0; b < bytesPerGlyphRow; ++b) glyph |= uint32_t(row[b]) << (24 - 8 * b);
  return glyph;
}

void TextCvtRenderRow(const TConverterRecord& cvt, std::u32string_view text, int r, uint8_t* raster) {
  const TTextSource* source = TextSourceOf(cvt);
  // Without a font glyphHeight is 0, so this also keeps a zero width from reaching the shift and
  // the division below.
  if (!source || r < 1 || r > source->glyphHeight) return;
  const int width = source->glyphWidth;
  // Keeps the leftmost `width` bits: 0xFFFFF000 for 20 pixels, 0xFFF00000 for 12. Stray bits
  // beyond the cell would otherwise run into the next glyph.
  const uint32_t mask = ~uint32_t(0) << (32 - width);
  const int fitting = static_cast<int>(std::min<size_t>(text.size(), (kCvtBufferSize * 8 - 32) / width));
  // Glyph rows gather in a 64-bit word, most significant bit first, and leave it a byte at a time.
  uint64_t pending = 0;
  int pendingBits = 0;
  uint8_t* out = raster;
  for (int i = 0; i < fitting; ++i) {
    // Fewer than 8 bits are left over before each glyph. With 20-pixel glyphs the first writes 2
    // bytes and leaves 4 bits; the second joins them to make 24 bits, which are 3 whole bytes.
    pending |= uint64_t(source->GlyphRow(text[i], r) & mask) << (32 - pendingBits);
    for (pendingBits += width; pendingBits >= 8; pendingBits -= 8, pending <<= 8) *out++ |= uint8_t(pending >> 56);
  }
  if (pendingBits > 0) *out |= uint8_t(pending >> 56);
}

void TextCvtRenderRow(const TConverterRecord& cvt, const QByteArray& text, int r, uint8_t* raster) {
  // The bytes become Unicode here, and GlyphRow maps them back to cells of the loaded font.
  TextCvtRenderRow(cvt, kw::text::ToUnicode(text, kw::text::CodePage::Cp437).toStdU32String(), r, raster);
}

}  // namespace kw::fax
