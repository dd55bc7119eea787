/*
 * Turns a range of a text document into RTF bytes. WriteRtf() clamps the range and hands it to a
 * Writer, which walks the paragraphs and builds the body first, while the fonts and colours it
 * meets collect in FFonts and FColors. The header tables are made from those lists afterwards and
 * put in front of the body. FLook keeps the character look last written, so a run adds control
 * words just for what changed, across paragraphs too. Because that state is not reset, one Writer
 * serves one Run().
 */
#include "platform/richedit/RtfWriter.h"

#include "platform/text/CodePages.h"

#include <QColor>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <cmath>

namespace kw::richedit {

namespace {

constexpr int kBulletIndentTwips = 360;
constexpr int kSymbolFont = 1;  // the bullets' font, always second in the font table

// The defaults must match the \plain\f0\fs24 that Run() puts before the body, since the first run
// is compared with them and writes nothing for what is equal. halfPoints 24 is 12 pt; color 0 is
// the automatic colour.
struct RunLook {
  int font = 0;
  int halfPoints = 24;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  int color = 0;
};

// An inch has 1440 twips, so one pixel is 1440 / 96 = 15 twips; a margin of 20 pixels gives 300.
int PixelsToTwips(qreal pixels) { return qRound(pixels * 15); }  // 96 pixels per inch

bool IsBullet(const QTextBlock& block) {
  const QTextList* list = block.textList();
  if (!list) return false;
  const auto style = list->format().style();
  return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
         style == QTextListFormat::ListSquare;
}

class Writer {
 public:
  // The order matters: the default font is number 0, as \deff0 and RunLook expect, and Symbol must
  // come second to match kSymbolFont.
  Writer(const QTextDocument& document, int from, int to) : FDocument(document), FFrom(from), FTo(to) {
    FFonts.append(document.defaultFont().family());
    FFonts.append(QStringLiteral("Symbol"));
  }

  QByteArray Run() {
    QByteArray body;
    // The test is <= so that a range ending right after a paragraph break still writes the
    // paragraph begun there, with its format and no text.
    for (QTextBlock block = FDocument.findBlock(FFrom); block.isValid() && block.position() <= FTo; block = block.next()) {
      WriteBlock(block, body);
    }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720\\uc1{\\fonttbl";
    for (int i = 0; i < FFonts.size(); ++i) {
      const char* charset = i == kSymbolFont ? "\\fcharset2 " : "\\fcharset0 ";
      out += "{\\f" + QByteArray::number(i) + "\\fnil" + charset + EscapeText(FFonts[i]) + ";}";
    }
    // The lone ';' is the empty entry 0, the automatic colour; the colours in FColors therefore
    // count from 1.
    out += "}\r\n{\\colortbl ;";
    for (const QColor& color : FColors) {
      out += "\\red" + QByteArray::number(color.red()) + "\\green" + QByteArray::number(color.green()) + "\\blue" +
             QByteArray::number(color.blue()) + ";";
    }
    out += "}\r\n\\pard\\plain\\f0\\fs24\r\n";
    out += body;
    out += "}\r\n";
    return out;
  }

 private:
  void WriteBlock(const QTextBlock& block, QByteArray& out) {
    const QTextBlockFormat format = block.blockFormat();
    const bool bullet = IsBullet(block);
    out += "\\pard";
    if (bullet) {
      const QByteArray symbol = QByteArray::number(kSymbolFont);
      // The bullet goes out twice: \pntext is plain text for readers that do not know \pn, and the
      // \pn group describes the real list bullet.
      out += "{\\pntext\\f" + symbol + "\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf" + symbol + "\\pnindent0{\\pntxtb\\'B7}}";
    }
    switch (format.alignment() & Qt::AlignHorizontal_Mask) {
      case Qt::AlignHCenter: out += "\\qc"; break;
      case Qt::AlignRight: out += "\\qr"; break;
      case Qt::AlignJustify: out += "\\qj"; break;
      default: out += "\\ql"; break;
    }
    // A bullet hangs in the indent: a left margin of 20 pixels gives \li660 (300 + 360) and
    // \fi-360, so the bullet stands at 300 and wrapped lines at 660. The paragraph's own text
    // indent is not used then.
    const int left = PixelsToTwips(format.leftMargin()) + (bullet ? kBulletIndentTwips : 0);
    const int first = bullet ? -kBulletIndentTwips : PixelsToTwips(format.textIndent());
    if (left) out += "\\li" + QByteArray::number(left);
    if (first) out += "\\fi" + QByteArray::number(first);
    if (const int right = PixelsToTwips(format.rightMargin())) out += "\\ri" + QByteArray::number(right);
    for (const QTextOption::Tab& tab : format.tabPositions()) {
      if (tab.type == QTextOption::RightTab) out += "\\tqr";
      if (tab.type == QTextOption::CenterTab) out += "\\tqc";
      if (tab.type == QTextOption::DelimiterTab) out += "\\tqdec";
      out += "\\tx" + QByteArray::number(PixelsToTwips(tab.position));
    }
    // This space ends the last control word and is swallowed by the reader; without it, text
    // starting with a digit would be read as that word's number.
    out += ' ';
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Fragments are cut to the range, whose end is exclusive; those wholly outside it are
      // skipped before their look can touch FLook or the tables.
      const int start = std::max(fragment.position(), FFrom);
      const int end = std::min(fragment.position() + fragment.length(), FTo);
      if (start >= end) continue;
      WriteLook(LookOf(fragment.charFormat()), out);
      QString text = fragment.text().mid(start - fragment.position(), end - start);
      // An object's placeholder stands for what the object held, which rich text here does not carry.
      if (fragment.charFormat().objectType() != QTextFormat::NoObject) text.remove(QChar::ObjectReplacementCharacter);
      out += EscapeText(text);
    }
    // The position of the paragraph's break. For "abc" at 0 it is 3: a range to 3 leaves the
    // paragraph open, a range to 4 takes the break in and writes \par.
    const int blockEnd = block.position() + block.length() - 1;
    if (blockEnd < FTo && block.next().isValid()) out += "\\par\r\n";
  }

  RunLook LookOf(const QTextCharFormat& format) {
    RunLook look;
    const QStringList families = format.fontFamilies().toStringList();
    look.font = families.isEmpty() ? 0 : FontIndex(families.first());
    const qreal points = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize()
                                                                         : FDocument.defaultFont().pointSizeF();
    // RTF counts in half points, so 10.5 pt becomes 21; a font without a point size falls back to
    // 12 pt.
    look.halfPoints = points > 0 ? qRound(points * 2) : 24;
    look.bold = format.fontWeight() >= QFont::DemiBold;
    look.italic = format.fontItalic();
    look.underline = format.fontUnderline();
    look.strike = format.fontStrikeOut();
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
      look.color = ColorIndex(format.foreground().color());
    }
    return look;
  }

  // Writes the difference between `look` and FLook, then makes `look` the current one. \pard
  // leaves character formatting alone, which is why the comparison holds across paragraphs.
  void WriteLook(const RunLook& look, QByteArray& out) {
    QByteArray words;
    auto flag = [&words](bool now, bool before, const char* on, const char* off) {
      if (now != before) words += now ? on : off;
    };
    if (look.font != FLook.font) words += "\\f" + QByteArray::number(look.font);
    if (look.halfPoints != FLook.halfPoints) words += "\\fs" + QByteArray::number(look.halfPoints);
    if (look.color != FLook.color) words += "\\cf" + QByteArray::number(look.color);
    flag(look.bold, FLook.bold, "\\b", "\\b0");
    flag(look.italic, FLook.italic, "\\i", "\\i0");
    flag(look.underline, FLook.underline, "\\ul", "\\ulnone");
    flag(look.strike, FLook.strike, "\\strike", "\\strike0");
    FLook = look;
    if (!words.isEmpty()) out += words + ' ';
  }

  int FontIndex(const QString& family) {
    int index = FFonts.indexOf(family);
    if (index < 0) {
      FFonts.append(family);
      index = FFonts.size() - 1;
    }
    return index;
  }

  // Alpha is dropped before the search, as the table holds just red, green and blue; two colours
  // that differ in alpha share an entry.
  int ColorIndex(const QColor& color) {
    const QColor opaque = QColor(color.red(), color.green(), color.blue());
    int index = FColors.indexOf(opaque);
    if (index < 0) {
      FColors.append(opaque);
      index = FColors.size() - 1;
    }
    return index + 1;
  }

  static QByteArray EscapeText(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
      const char16_t code = ch.unicode();
      if (code == u'\\' || code == u'{' || code == u'}') {
        out += '\\';
        out += char(code);
      } else if (code == u'\t') {
        out += "\\tab ";
      } else if (code == QChar::LineSeparator) {
        out += "\\line ";
      } else if (code >= 0x20 && code < 0x80) {
        out += char(code);
      } else if (code < 0x20) {
        // Kept as the character it is; a raw control byte or \'hh is dropped by readers as noise.
        out += "\\u" + QByteArray::number(int(code)) + '?';
      } else {
        bool ok = false;
        const unsigned char byte = kw::text::CharToByte(code, kw::text::CodePage::Ansi, &ok);
        if (ok) {
          out += "\\'" + QByteArray::number(byte, 16).rightJustified(2, '0');
        } else {
          out += "\\u" + QByteArray::number(int(static_cast<short>(code))) + '?';
        }
      }
    }
    return out;
  }

  const QTextDocument& FDocument;
  int FFrom;
  int FTo;
  QStringList FFonts;
  QList<QColor> FColors;
  RunLook FLook;
};

}  // namespace

QByteArray WriteRtf(const QTextDocument& document, int from, int to) {
  // The count includes the final paragraph's break, which is left out. An empty document counts 1,
  // so both ends become 0 and the clamp below stays valid.
  const int last = document.characterCount() - 1;
  if (to < 0 || to > last) to = last;
  from = std::clamp(from, 0, to);
  return Writer(document, from, to).Run();
}

}  // namespace kw::richedit
