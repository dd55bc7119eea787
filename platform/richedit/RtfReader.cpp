/*
 * Reads RTF in one pass and puts its text, with character and paragraph looks, in at the caller's
 * cursor. The main loop splits the bytes into braces, control words and text, while a stack of
 * groups holds the current state and says where text goes: into the document, into a table or
 * nowhere. Document text gathers as bytes, is decoded into a run, and is flushed before the look
 * it was read under changes. A paragraph's look is settled at its end. The font, color and list
 * tables are filled on the way and looked up by the text that follows.
 */
#include "platform/richedit/RtfReader.h"

#include "platform/richedit/BulletLists.h"
#include "platform/text/CodePages.h"

#include <QColor>
#include <QPointer>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kw::richedit {

namespace {

constexpr int kMaxTabStops = 32;  // what the 1.0 control keeps per paragraph
constexpr int kMaxControlWord = 32;
constexpr int kMaxParamDigits = 10;
constexpr int kBulletNumberFormat = 23;  // \levelnfc of a bullet level
// A read in pieces puts its text in after about this many bytes: a run never grows with the file.
constexpr qsizetype kPieceStep = 4 * 1024;

// Where the text of a group goes.
// Upr: {\upr{ANSI form}{\*\ud{Unicode form}}}, of which only the Unicode form is read.
enum class Dest { Text, Skip, FontTable, ColorTable, Pn, ListTable, List, ListLevel, ListOverrideTable, ListOverride, Upr };

// The defaults are what \plain goes back to, except for uc, which \plain keeps. Sizes are in half
// points, so 24 is 12 pt.
struct CharState {
  int font = -1;  // -1: the document's default font
  int halfPoints = 24;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  int color = 0;  // 0: automatic
  int uc = 1;     // characters to skip after \u
};

// The defaults are what \pard goes back to, so \pard also ends a bullet and clears the tab stops.
// Distances stay in twips, 1440 to the inch, until a look is built.
struct ParaState {
  Qt::Alignment align = Qt::AlignLeft;
  bool bullet = false;
  int listOverride = 0;
  int leftTwips = 0;
  int rightTwips = 0;
  int firstTwips = 0;
  QList<QTextOption::Tab> tabs;
  QTextOption::TabType nextTabType = QTextOption::LeftTab;
};

// Opening a brace copies the whole group and closing it drops the copy, which is how formatting
// set inside braces ends with them.
struct Group {
  CharState chr;
  ParaState para;
  Dest dest = Dest::Text;
};

struct FontEntry {
  QString name;
  int charset = 0;
};

// Words that start a group whose content is dropped even without \* before them, both in the text
// and inside the font table.
const QSet<QByteArray>& SkippedDestinations() {
  static const QSet<QByteArray> names = {
      "stylesheet", "info",       "pict",       "object",   "header",    "headerl",   "headerr",
      "headerf",    "footer",     "footerl",    "footerr",  "footerf",   "footnote",  "annotation",
      "fldinst",    "pntext",     "listtext",   "pntxta",   "pntxtb",    "revtbl",    "rsidtbl",
      "generator",  "xmlnstbl",   "filetbl",    "themedata", "colorschememapping", "latentstyles",
      "datastore",  "mmathPr",    "pgdsctbl",   "bkmkstart", "bkmkend",  "atnid",     "atnauthor",
      "nonshppict", "shp",        "shpinst",    "do",       "template",  "private",   "userprops",
      "falt",       "panose",     "comment",    "doccomm",  "title",     "subject",   "author",
      "operator",   "keywords",   "company",    "xe",       "tc",        "txe",       "listname",
      "leveltext",  "levelnumbers", "pnseclvl", "fchars",   "lchars",    "wgrffmtfilter", "ftnsep",
      "ftnsepc",    "aftnsep",    "aftnsepc",   "result",   "objdata",   "objclass",  "blipuid"};
  return names;
}

// Windows character sets to code pages.
int CodePageOfCharset(int charset, int documentCodePage) {
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    // Charset 0, which is also used for a font the table does not have, means the document's own
    // code page, as does a number not listed above.
    default: return documentCodePage;
  }
}

QByteArray DecoderName(int codePage) {
  switch (codePage) {
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 1361: return "johab";
    case 10000: return "macintosh";
    case 874: return "windows-874";
    default: return "windows-" + QByteArray::number(codePage);
  }
}

// Serves one read only: the constructor records the caret's surroundings before anything is
// inserted, and the end of the read relies on them. The data, cursor, mark and room are not copied
// and must outlive the object.
class Reader {
 public:
  Reader(QByteArrayView data, QTextCursor& cursor, qsizetype maxCharacters, const TRtfPieceMark& mark,
         const TRtfRoom& room)
      : FData(data),
        FCursor(cursor),
        FMaxCharacters(maxCharacters),
        FMark(mark),
        FRoom(room),
        FStartCount(cursor.document()->characterCount()),
        FKeepFirstLook(!cursor.atBlockStart()),
        FTail(!cursor.atBlockEnd()),
        FTailLook(cursor.blockFormat()),
        FTailList(cursor.currentList()),
        FTailListLook(FTailList ? FTailList->format() : QTextListFormat()) {}

  void Run() {
    // A base group below the document's own one, so that there is a top of the stack before the
    // first brace is read.
    FStack.push_back(Group{});
    while (FPos < FData.size() && !Full()) {
      // Tested between tokens only, so a piece can be longer than the step: a \bin block, for one,
      // is passed over whole.
      if (FMark && FPos - FMarkedAt >= kPieceStep) MarkPiece();
      const char c = FData[FPos];
      if (c == '{') {
        // The run must go in before the stack changes, because its look is taken from the top
        // group at the time it is flushed.
        FlushText();
        if (int(FStack.size()) > kMaxRtfGroupDepth) {
          throw ERtfError(QStringLiteral("Rich text nests groups deeper than %1 (byte %2)").arg(kMaxRtfGroupDepth).arg(FPos));
        }
        FStack.push_back(FStack.back());
        // In the font table a nested group usually holds one font; leftovers of an unfinished
        // entry must not run into its name.
        if (Top().dest == Dest::FontTable) ResetFontEntry();
        FGroupStart = true;
        FIgnorable = false;
        ++FPos;
      } else if (c == '}') {
        FlushText();
        ++FPos;
        if (FStack.size() <= 2) break;  // the document's own group closes: the rest is not read
        EndGroup();
      } else if (c == '\\') {
        Control();
      } else {
        ++FPos;
        if (c != '\r' && c != '\n') TextByte(static_cast<unsigned char>(c));
      }
    }
    // The group that was open when the loop stopped is still on the stack, so a last paragraph
    // without \par takes its look from there.
    FinishDocument();
  }

 private:
  Group& Top() { return FStack.back(); }

  // The text read so far goes in, so that the document is whole where the caller's events run.
  void MarkPiece() {
    FlushText();
    FMarkedAt = FPos;
    FMark(FPos, !FCursor.atBlockStart());
  }

  // ---- tokens

  void Control() {
    ++FPos;  // the backslash
    if (FPos >= FData.size()) return;
    const char c = FData[FPos];
    if (!IsLetter(c)) {
      ++FPos;
      Symbol(c);
      return;
    }
    QByteArray word;
    while (FPos < FData.size() && IsLetter(FData[FPos])) {
      // Further letters are read but not kept, so an overlong word is passed over as a whole
      // instead of its end turning up as text.
      if (word.size() < kMaxControlWord) word.append(FData[FPos]);
      ++FPos;
    }
    bool hasParam = false;
    bool negative = false;
    qint64 value = 0;
    if (FPos < FData.size() && FData[FPos] == '-') {
      negative = true;
      ++FPos;
    }
    int digits = 0;
    while (FPos < FData.size() && FData[FPos] >= '0' && FData[FPos] <= '9') {
      // Ten digits always fit in 64 bits; later ones are read and ignored, and the clamp below
      // brings the value into int range.
      if (digits++ < kMaxParamDigits) value = value * 10 + (FData[FPos] - '0');
      hasParam = true;
      ++FPos;
    }
    // One space after a control word belongs to the word: "\li-720 x" gives -720 and the text "x".
    // A second space would be text.
    if (FPos < FData.size() && FData[FPos] == ' ') ++FPos;
    value = std::clamp<qint64>(negative ? -value : value, INT_MIN, INT_MAX);
    Word(word, hasParam, static_cast<int>(value));
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void Symbol(char c) {
    switch (c) {
      case '\'': {
        // An escape cut off by the end of the data ends the read without adding a character.
        if (FPos + 2 > FData.size()) {
          FPos = FData.size();
          return;
        }
        const int high = HexValue(FData[FPos]);
        const int low = HexValue(FData[FPos + 1]);
        FPos += 2;
        // The byte takes the same way as a plain one, since its meaning depends on the font's code
        // page. Two characters that are not hex digits are dropped.
        if (high >= 0 && low >= 0) TextByte(static_cast<unsigned char>(high * 16 + low));
        return;
      }
      case '*':
        // The group start flag stays set, so the word after \* is still taken as the group's first
        // and can make it a destination.
        if (FGroupStart) FIgnorable = true;
        return;
      case '\\':
      case '{':
      case '}': TextByte(static_cast<unsigned char>(c)); return;
      case '~': TextChar(QChar(0x00A0)); return;
      case '_': TextChar(QChar(0x2011)); return;
      case '\r':
      // A backslash before a line end means \par, while a bare line end in the data is ignored by
      // the main loop.
      case '\n': Word("par", false, 0); return;
      case '\t': TextChar(u'\t'); return;
      default: return;  // \- optional hyphen, \| \: and the rest
    }
  }

  // ---- control words

  void Word(const QByteArray& word, bool hasParam, int param) {
    // Both flags hold for one word only. They are taken and cleared first, so that every way out
    // of this method leaves them reset.
    const bool groupStart = FGroupStart;
    const bool ignorable = FIgnorable;
    FGroupStart = false;
    FIgnorable = false;
    // Comes before the test for skipped groups: binary data inside a skipped picture may contain
    // braces, which would upset the group nesting if they were read as tokens.
    if (word == "bin") {
      SkipBinary(hasParam ? param : 0);
      return;
    }
    if (Top().dest == Dest::Skip) return;
    if (groupStart && Destination(word, ignorable)) return;
    switch (Top().dest) {
      case Dest::Text: TextWord(word, hasParam, param); return;
      case Dest::FontTable: FontTableWord(word, hasParam, param); return;
      case Dest::ColorTable: ColorTableWord(word, param); return;
      case Dest::Pn:
        if (word == "pnlvlblt") FPnBullet = true;
        return;
      case Dest::List:
        if (word == "listid") FListId = param;
        return;
      case Dest::ListLevel:
        // Only the first level decides whether a list is a bullet list. The level count goes up as
        // each level's group closes, so the formats of deeper levels are ignored.
        if ((word == "levelnfc" || word == "levelnfcn") && FListLevel == 0) FListFormat = param;
        return;
      case Dest::ListOverride:
        if (word == "listid") FOverrideListId = param;
        if (word == "ls") FOverrideNumber = param;
        return;
      default: return;
    }
  }

  // The first control word of a group can make it a destination; true when it did.
  bool Destination(const QByteArray& word, bool ignorable) {
    Group& group = Top();
    const Dest parent = group.dest;
    if (parent == Dest::FontTable) {
      // An ordinary entry such as {\f0 ...} returns false here, keeps the font table as its
      // destination and has its word handled by FontTableWord.
      if (ignorable || SkippedDestinations().contains(word)) group.dest = Dest::Skip;
      return group.dest == Dest::Skip;
    }
    if (parent == Dest::ListTable) {
      group.dest = word == "list" ? Dest::List : Dest::Skip;
      if (group.dest == Dest::List) {
        FListId = 0;
        // -1 stays if the list has no level with a number format, and such a list is not a bullet
        // list.
        FListFormat = -1;
        FListLevel = 0;
      }
      return true;
    }
    if (parent == Dest::List) {
      group.dest = word == "listlevel" ? Dest::ListLevel : Dest::Skip;
      return true;
    }
    if (parent == Dest::ListOverrideTable) {
      group.dest = word == "listoverride" ? Dest::ListOverride : Dest::Skip;
      FOverrideListId = 0;
      FOverrideNumber = 0;
      return true;
    }
    if (parent == Dest::Upr) {
      // The ANSI form repeats the same text, so reading both would put it in twice.
      group.dest = word == "ud" ? Dest::Text : Dest::Skip;
      return true;
    }
    // The color table, \pn, list levels and list overrides have no nested groups that are read, so
    // a group in them that starts with a word is skipped.
    if (parent != Dest::Text) {
      group.dest = Dest::Skip;
      return true;
    }
    if (word == "fonttbl") {
      group.dest = Dest::FontTable;
      ResetFontEntry();
    } else if (word == "colortbl") {
      group.dest = Dest::ColorTable;
      ResetColor();
    } else if (word == "listtable") {
      group.dest = Dest::ListTable;
    } else if (word == "listoverridetable") {
      group.dest = Dest::ListOverrideTable;
    } else if (word == "pn") {
      group.dest = Dest::Pn;
      FPnBullet = false;
    } else if (word == "fldrslt") {
      // The group stays text: a field's result is read as ordinary text, while its instruction,
      // \fldinst, is skipped.
      return true;
    } else if (word == "upr") {
      group.dest = Dest::Upr;
    } else if (ignorable || SkippedDestinations().contains(word)) {
      group.dest = Dest::Skip;
    } else {
      return false;
    }
    return true;
  }

  void TextWord(const QByteArray& w, bool hasParam, int param) {
    CharState& chr = Top().chr;
    ParaState& para = Top().para;
    // A switch without a number turns on: \b and \b1 set bold, \b0 clears it.
    const bool on = !hasParam || param != 0;
    // Characters first: they keep the text run going.
    if (w == "tab" || w == "cell") return TextChar(u'\t');
    if (w == "emdash") return TextChar(QChar(0x2014));
    if (w == "endash") return TextChar(QChar(0x2013));
    if (w == "bullet") return TextChar(QChar(0x2022));
    if (w == "lquote") return TextChar(QChar(0x2018));
    if (w == "rquote") return TextChar(QChar(0x2019));
    if (w == "ldblquote") return TextChar(QChar(0x201C));
    if (w == "rdblquote") return TextChar(QChar(0x201D));
    if (w == "emspace" || w == "enspace" || w == "qmspace") return TextChar(u' ');
    if (w == "u") {
      const int code = std::clamp(param, -32768, 65535) & 0xFFFF;
      TextChar(QChar(char16_t(code)));
      SkipFallback(chr.uc);
      return;
    }
    if (w == "uc") {
      chr.uc = std::clamp(param, 0, 16);
      return;
    }
    // The words below change the look or end the paragraph, so the text before them goes in first,
    // still in the old look.
    FlushText();
    if (w == "par" || w == "line" || w == "row") return EndParagraph();
    if (w == "page" || w == "sect") {
      // A page or section break right after a paragraph break adds no empty paragraph.
      if (FParagraphHasText) EndParagraph();
      return;
    }
    if (w == "plain") {
      const int uc = chr.uc;
      chr = CharState{};
      chr.uc = uc;
    } else if (w == "f") {
      chr.font = param;
    } else if (w == "fs") {
      chr.halfPoints = std::clamp(hasParam ? param : 24, 2, 3276);
    } else if (w == "b") {
      chr.bold = on;
    } else if (w == "i") {
      chr.italic = on;
    } else if (w == "ulnone") {
      chr.underline = false;
    } else if (IsUnderlineWord(w)) {
      chr.underline = on;
    } else if (w == "strike" || w == "striked") {
      chr.strike = on;
    } else if (w == "cf") {
      chr.color = std::max(param, 0);
    } else if (w == "pard") {
      para = ParaState{};
    } else if (w == "ql") {
      para.align = Qt::AlignLeft;
    } else if (w == "qc") {
      para.align = Qt::AlignHCenter;
    } else if (w == "qr") {
      para.align = Qt::AlignRight;
    } else if (w == "qj") {
      para.align = Qt::AlignJustify;
    } else if (w == "li") {
      para.leftTwips = param;
    } else if (w == "ri") {
      para.rightTwips = param;
    } else if (w == "fi") {
      para.firstTwips = param;
    } else if (w == "tqr") {
      para.nextTabType = QTextOption::RightTab;
    } else if (w == "tqc") {
      para.nextTabType = QTextOption::CenterTab;
    } else if (w == "tqdec") {
      para.nextTabType = QTextOption::DelimiterTab;
    } else if (w == "tx") {
      // A type word such as \tqr holds for the next \tx only, hence the reset after it.
      // "\tqr\tx1440" gives a right tab at 96 pixels and leaves the next one a left tab.
      if (para.tabs.size() < kMaxTabStops) para.tabs.append(QTextOption::Tab(TwipsToPixels(param), para.nextTabType));
      para.nextTabType = QTextOption::LeftTab;
    } else if (w == "ls") {
      para.listOverride = param;
    } else if (w == "deff") {
      FDefaultFont = param;
    } else if (w == "ansicpg") {
      FCodePage = param;
    } else if (w == "mac") {
      FCodePage = 10000;
    } else if (w == "pc") {
      FCodePage = 437;
    } else if (w == "pca") {
      FCodePage = 850;
    }
  }

  static bool IsUnderlineWord(const QByteArray& w) {
    static const QSet<QByteArray> words = {"ul",       "uld",      "uldash",  "uldashd", "uldashdd", "uldb",
                                           "ulhwave",  "ulldash",  "ulth",    "ulthd",   "ulthdash", "ulthdashd",
                                           "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"};
    return words.contains(w);
  }

  // The number and charset are only noted here; the entry is stored by CommitFont when its
  // semicolon comes or its group closes.
  void FontTableWord(const QByteArray& w, bool hasParam, int param) {
    if (w == "f") {
      FFontNumber = param;
    } else if (w == "fcharset") {
      FFontCharset = param;
    } else if (w == "u") {
      FlushFontNameBytes();
      FFontNameText.append(QChar(char16_t(std::clamp(param, -32768, 65535) & 0xFFFF)));
      SkipFallback(Top().chr.uc);
    }
  }

  // Components are clamped to 0..255, and any one of them makes the entry a real color, with the
  // others left at 0.
  void ColorTableWord(const QByteArray& w, int param) {
    const int value = std::clamp(param, 0, 255);
    if (w == "red") FRed = value;
    else if (w == "green") FGreen = value;
    else if (w == "blue") FBlue = value;
    else return;
    FColorGiven = true;
  }

  // ---- text

  void TextByte(unsigned char byte) {
    switch (Top().dest) {
      case Dest::Text:
        if (byte < 0x20 && byte != '\t') return;
        // Bytes wait in one code page at a time. They are decoded together because a double-byte
        // character can arrive as two escapes, such as \'82\'a0 in code page 932.
        if (FBytesCodePage != CurrentCodePage()) FlushBytes();
        FBytes.append(char(byte));
        // Set as soon as text is read, before it goes into the document, so that the end of a
        // paragraph can be judged with text still pending.
        FParagraphHasText = true;
        return;
      case Dest::FontTable:
        if (byte == ';') CommitFont();
        else FFontNameBytes.append(char(byte));
        return;
      case Dest::ColorTable:
        if (byte == ';') CommitColor();
        return;
      default: return;
    }
  }

  void TextChar(QChar ch) {
    if (Top().dest == Dest::FontTable) {
      FlushFontNameBytes();
      FFontNameText.append(ch);
      return;
    }
    if (Top().dest != Dest::Text) return;
    // Bytes read earlier must enter the run before this character, or the two would change places.
    FlushBytes();
    FRun.append(ch);
    FParagraphHasText = true;
  }

  // Skips the fallback characters that follow \u: plain bytes and \'hh count one each.
  void SkipFallback(int count) {
    while (count > 0 && FPos < FData.size()) {
      const char c = FData[FPos];
      // A brace or another control word ends the skipping early, whatever the count, so that the
      // group nesting stays in step.
      if (c == '{' || c == '}') return;
      if (c == '\\') {
        if (FPos + 1 < FData.size() && FData[FPos + 1] == '\'') {
          // The escape counts as one character but takes four bytes: backslash, quote and two
          // digits.
          FPos = std::min<qsizetype>(FPos + 4, FData.size());
          --count;
          continue;
        }
        return;
      }
      ++FPos;
      if (c != '\r' && c != '\n') --count;
    }
  }

  void SkipBinary(int length) {
    if (length < 0) length = 0;
    // The length comes from the data, so one that reaches past the end stops the read with an
    // error before the position moves.
    if (length > FData.size() - FPos) {
      throw ERtfError(QStringLiteral("Rich text announces %1 bytes of binary data beyond its end (byte %2)").arg(length).arg(FPos));
    }
    FPos += length;
  }

  int CurrentCodePage() const {
    // A font number of -1 stands for the one \deff names. Its charset, if the font is in the
    // table, picks the code page.
    const int font = FStack.back().chr.font < 0 ? FDefaultFont : FStack.back().chr.font;
    const auto it = FFonts.find(font);
    return CodePageOfCharset(it == FFonts.end() ? 0 : it->second.charset, FCodePage);
  }

  QString Decode(const QByteArray& bytes, int codePage) {
    if (codePage == 1252) return kw::text::ToUnicode(bytes, kw::text::CodePage::Ansi);
    if (codePage == 850) return kw::text::ToUnicode(bytes, kw::text::CodePage::Oem);
    if (codePage == 437) return kw::text::ToUnicode(bytes, kw::text::CodePage::Cp437);
    auto it = FDecoders.find(codePage);
    // One decoder is kept for each code page. It remembers state between calls, so a lead byte at
    // the end of one flush joins the trail byte of the next. An unknown decoder name is kept too,
    // and its text falls back to the ANSI code page.
    if (it == FDecoders.end()) it = FDecoders.emplace(codePage, QStringDecoder(DecoderName(codePage).constData())).first;
    if (!it->second.isValid()) return kw::text::ToUnicode(bytes, kw::text::CodePage::Ansi);
    return it->second.decode(bytes);
  }

  // What comes after would be cut off anyway: reading on costs time and memory for nothing.
  bool Full() const {
    // A negative maximum means no limit. The read stops once more than the maximum has gone in:
    // with 10, at 11 or more, so the document can end up longer than the limit by part of a run.
    return FNoRoom || (FMaxCharacters >= 0 && FCursor.document()->characterCount() - FStartCount > FMaxCharacters);
  }

  // How many of the first characters of `text` may go in now (all, without a room to ask); none
  // ends the read.
  qsizetype Room(QStringView text) { return Room(text, CharFormat(), false); }
  // Asks the caller's room function about the text in the look its paragraph is going to have.
  // `in` says that the text is already in the document and is being measured again. Once there is
  // no room the answer stays 0.
  qsizetype Room(QStringView text, const QTextCharFormat& look, bool in) {
    if (!FRoom || FNoRoom) return FNoRoom ? 0 : text.size();
    QTextBlockFormat paragraph;
    if (FKeepFirstLook) {
      paragraph = FCursor.blockFormat();
      // The list's indent is added to the paragraph's own, so that the text is measured at the
      // width it really has.
      if (const QTextList* list = FCursor.currentList()) paragraph.setIndent(paragraph.indent() + list->format().indent());
    } else {
      bool bullet = false;
      paragraph = ParagraphLook(bullet);
      if (bullet) paragraph.setIndent(1);
    }
    const qsizetype fits = FRoom(text, paragraph, look, in);
    // For new text a partial answer is no end, since FlushText asks again for the rest. For text
    // already in, anything short of all of it means the bounds are reached.
    FNoRoom = fits == 0 || (in && fits < text.size());
    return fits;
  }

  void FlushBytes() {
    if (!FBytes.isEmpty()) FRun.append(Decode(FBytes, FBytesCodePage));
    FBytes.clear();
    // Set even when no bytes were waiting, so the next byte is compared with the code page that
    // now holds.
    FBytesCodePage = CurrentCodePage();
  }

  void FlushText() {
    FlushBytes();
    if (FRun.isEmpty()) return;
    if (FRoom) LookBeforeText();
    const QTextCharFormat look = CharFormat();
    // Puts the run in by the pieces that fit: if 6 of 10 characters fit, these go in and room is
    // asked for the other 4. What gets no room is dropped with the run.
    for (qsizetype put = 0; put < FRun.size();) {
      const qsizetype fits = Room(QStringView(FRun).sliced(put));
      if (fits == 0) break;
      FCursor.insertText(FRun.sliced(put, fits), look);
      put += fits;
    }
    FRun.clear();
  }

  QTextCharFormat CharFormat() const {
    const CharState& chr = FStack.back().chr;
    QTextCharFormat format;
    const auto font = FFonts.find(chr.font < 0 ? FDefaultFont : chr.font);
    if (font != FFonts.end() && !font->second.name.isEmpty()) format.setFontFamilies({font->second.name});
    format.setFontPointSize(chr.halfPoints / 2.0);
    format.setFontWeight(chr.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chr.italic);
    format.setFontUnderline(chr.underline);
    format.setFontStrikeOut(chr.strike);
    // Color 0, an index past the table and an entry without components leave the foreground unset,
    // which means automatic.
    if (chr.color > 0 && chr.color < int(FColors.size()) && FColors[chr.color].isValid()) {
      format.setForeground(FColors[chr.color]);
    }
    return format;
  }

  static qreal TwipsToPixels(int twips) { return twips / 15.0; }  // 96 pixels per inch

  // ---- paragraphs

  bool ListIsBullet(int override) const {
    const auto o = FOverrides.find(override);
    if (o == FOverrides.end()) return false;
    const auto list = FLists.find(o->second);
    return list != FLists.end() && list->second == kBulletNumberFormat;
  }

  // The look the paragraph read so far takes, and whether it is a bullet item.
  QTextBlockFormat ParagraphLook(bool& bullet) const {
    const ParaState& para = FStack.back().para;
    bullet = para.bullet || (para.listOverride > 0 && ListIsBullet(para.listOverride));
    QTextBlockFormat format;
    format.setAlignment(para.align);
    format.setRightMargin(TwipsToPixels(para.rightTwips));
    // A bullet paragraph drops \li and \fi, because its indent comes from the list.
    if (!bullet) {
      format.setLeftMargin(TwipsToPixels(para.leftTwips));
      format.setTextIndent(TwipsToPixels(para.firstTwips));
    }
    format.setTabPositions(para.tabs);
    return format;
  }

  // Whether two looks wrap a paragraph's text alike.
  static bool WrapAlike(const QTextBlockFormat& a, const QTextBlockFormat& b) {
    // Alignment is left out, as it moves lines sideways without changing where they break.
    return a.leftMargin() == b.leftMargin() && a.rightMargin() == b.rightMargin() && a.textIndent() == b.textIndent() &&
           a.tabPositions() == b.tabPositions();
  }

  // With the layout's height bounded, a paragraph's text is laid out in the look it ends with, as
  // far as it is known when the text comes in: in another look it could wrap into many more lines
  // than it was measured at.
  void LookBeforeText() {
    if (FKeepFirstLook) return;
    bool bullet = false;
    const QTextBlockFormat look = ParagraphLook(bullet);
    if (!WrapAlike(look, FCursor.blockFormat())) FCursor.setBlockFormat(look);
  }

  // The look a paragraph ends with may wrap its text narrower than it came in: its text is asked
  // room for again in that look, and what has none is taken out.
  void RoomForLook(const QTextBlockFormat& look) {
    const QTextBlock block = FCursor.block();
    const int from = block.position();
    const int to = FCursor.position();
    // Nothing to ask without a room function, after the end of room, for an empty paragraph, or
    // when the text was already measured in an equal look.
    if (!FRoom || FNoRoom || to <= from || WrapAlike(look, block.blockFormat())) return;
    // Cut at the cursor, so that text which stood after the caret before the read is neither
    // measured nor removed.
    const QString text = block.text().left(to - from);
    // Counted in its largest type, for lines as wide and as tall as any of it makes.
    QTextCharFormat largest = CharFormat();
    for (auto part = block.begin(); !part.atEnd() && part.fragment().position() < to; ++part) {
      const QTextCharFormat format = part.fragment().charFormat();
      if (format.fontPointSize() > largest.fontPointSize()) largest = format;
    }
    const qsizetype fits = Room(text, largest, true);
    if (fits == text.size()) return;
    QTextCursor rest(FCursor);
    rest.setPosition(from + int(fits));
    rest.setPosition(to, QTextCursor::KeepAnchor);
    rest.removeSelectedText();
  }

  void ApplyParagraph() {
    // Text put in inside a paragraph keeps that paragraph's look, as a paste there does.
    if (std::exchange(FKeepFirstLook, false)) return;
    bool bullet = false;
    const QTextBlockFormat look = ParagraphLook(bullet);
    RoomForLook(look);
    // Setting the plain look also takes the paragraph out of any list it inherited, so a bullet
    // has to be added after it.
    FCursor.setBlockFormat(look);
    const QTextBlock block = FCursor.block();
    if (!bullet) return;
    // The list goes on only if the paragraph just before was a bullet too: blocks 3 and 4 share
    // one, while block 6 does not take it over.
    FBulletList = AddBullet(block, FBulletBlock == block.blockNumber() - 1 ? FBulletList : nullptr);
    FBulletBlock = block.blockNumber();
  }

  void EndParagraph() {
    // The break needs room as well. Without it the main loop stops, and FinishDocument deals with
    // the paragraph left open.
    if (Room(QStringView(u"\u2029")) == 0) return;
    ApplyParagraph();
    // The new paragraph starts in the look of the one just ended and gets its own when it ends in
    // turn.
    FCursor.insertBlock(FCursor.blockFormat(), CharFormat());
    FParagraphHasText = false;
    FAfterBreak = true;
  }

  void FinishDocument() {
    FlushText();
    // True when no break was read at all, or when text came after the last one: the final
    // paragraph is then settled like the others.
    if (!FAfterBreak || FParagraphHasText) {
      ApplyParagraph();
      return;
    }
    QTextBlock block = FCursor.block();
    if (FTail) {
      // Whole paragraphs put in before text of the paragraph the caret was in: that paragraph
      // keeps its own look and bullet.
      QTextBlockFormat look = FTailLook;
      look.setObjectIndex(-1);
      FCursor.setBlockFormat(look);
      // Its list went if the paragraph was its only item and took the first look read.
      if (FTailList) AddBullet(block, FTailList);
      else if (FTailListLook.isValid()) FCursor.createList(FTailListLook);
      return;
    }
    // The empty paragraph after the last break keeps its predecessor's look, without a bullet.
    if (QTextList* list = block.textList()) list->remove(block);
    QTextBlockFormat format = FCursor.blockFormat();
    // Removal from a list hands the list's indent over to the paragraph, which would leave it
    // indented without a bullet.
    format.setIndent(0);
    FCursor.setBlockFormat(format);
  }

  // ---- groups and tables

  void EndGroup() {
    // The base group is never popped, so Top() always has a group to return.
    if (FStack.size() <= 1) return;
    const Group closed = FStack.back();
    FStack.pop_back();
    const Dest parent = FStack.back().dest;
    if (closed.dest == Dest::FontTable) {
      // Stores an entry whose semicolon is missing. After a semicolon both buffers are empty, so
      // no font is stored twice.
      if (!FFontNameBytes.isEmpty() || !FFontNameText.isEmpty()) CommitFont();
    } else if (closed.dest == Dest::List && parent == Dest::ListTable) {
      FLists[FListId] = FListFormat;
    } else if (closed.dest == Dest::ListLevel) {
      ++FListLevel;
    } else if (closed.dest == Dest::ListOverride) {
      FOverrides[FOverrideNumber] = FOverrideListId;
    } else if (closed.dest == Dest::Pn && parent == Dest::Text) {
      // The \pn group describes the paragraph around it, so its result goes to the parent's state
      // once the group has closed.
      FStack.back().para.bullet = FPnBullet;
    }
  }

  void ResetFontEntry() {
    FFontNameBytes.clear();
    FFontNameText.clear();
    FFontCharset = 0;
  }

  void FlushFontNameBytes() {
    // Decoded in the document's code page, not that of the font's charset. Called before each
    // Unicode character, so mixed names keep their order.
    FFontNameText.append(Decode(FFontNameBytes, FCodePage));
    FFontNameBytes.clear();
  }

  void CommitFont() {
    FlushFontNameBytes();
    // A font number that comes up again replaces the earlier entry.
    FFonts[FFontNumber] = FontEntry{FFontNameText.trimmed(), FFontCharset};
    ResetFontEntry();
  }

  void ResetColor() {
    FRed = FGreen = FBlue = 0;
    FColorGiven = false;
  }

  void CommitColor() {
    // {\colortbl;\red255;} stores an invalid color at index 0 and red at index 1, so \cf1 finds
    // red. An empty entry must be stored too, or the indexes after it would shift.
    FColors.push_back(FColorGiven ? QColor(FRed, FGreen, FBlue) : QColor());
    ResetColor();
  }

  QByteArrayView FData;
  qsizetype FPos = 0;
  QTextCursor& FCursor;
  const qsizetype FMaxCharacters;
  const TRtfPieceMark& FMark;
  const TRtfRoom& FRoom;
  bool FNoRoom = false;
  const int FStartCount;
  bool FKeepFirstLook;
  // The paragraph the caret was in, when text of it follows the caret: its look and list.
  const bool FTail;
  const QTextBlockFormat FTailLook;
  const QPointer<QTextList> FTailList;
  const QTextListFormat FTailListLook;
  qsizetype FMarkedAt = 0;
  std::vector<Group> FStack;
  bool FGroupStart = false;
  bool FIgnorable = false;

  int FCodePage = 1252;
  int FDefaultFont = 0;
  std::map<int, FontEntry> FFonts;
  int FFontNumber = 0;
  int FFontCharset = 0;
  QByteArray FFontNameBytes;
  QString FFontNameText;
  std::vector<QColor> FColors;
  int FRed = 0, FGreen = 0, FBlue = 0;
  bool FColorGiven = false;
  std::map<int, QStringDecoder> FDecoders;

  std::map<int, int> FLists;      // list id -> number format of its first level
  std::map<int, int> FOverrides;  // \ls number -> list id
  int FListId = 0;
  int FListFormat = -1;
  int FListLevel = 0;
  int FOverrideListId = 0;
  int FOverrideNumber = 0;
  bool FPnBullet = false;

  QByteArray FBytes;
  int FBytesCodePage = 1252;
  QString FRun;
  bool FParagraphHasText = false;
  bool FAfterBreak = false;
  QTextList* FBulletList = nullptr;
  // -2 fits no paragraph: for block 0 the block before it would be -1.
  int FBulletBlock = -2;
};

// Makes the whole read one step to undo, also when it stops on an error.
class EditBlock {
 public:
  explicit EditBlock(QTextCursor& cursor) : FCursor(cursor) { FCursor.beginEditBlock(); }
  ~EditBlock() { FCursor.endEditBlock(); }
  EditBlock(const EditBlock&) = delete;
  EditBlock& operator=(const EditBlock&) = delete;

 private:
  QTextCursor& FCursor;
};

}  // namespace

// Only the opening brace and the control word are tested; the version number after them is not
// looked at.
bool IsRtf(QByteArrayView data) { return data.startsWith("{\\rtf"); }

void ReadRtf(QByteArrayView data, QTextCursor& cursor, qsizetype maxCharacters, const TRtfPieceMark& mark,
             const TRtfRoom& room) {
  if (!IsRtf(data)) throw ERtfError(QStringLiteral("The data does not start with a rich-text header"));
  std::optional<EditBlock> block;
  // With a mark no edit block is opened, since an open one holds back the document's change
  // signals until it ends, while the caller's events run between pieces. Grouping the edits for
  // undo is then up to the caller.
  if (!mark) block.emplace(cursor);
  // An error thrown here leaves the text read so far in the document.
  Reader(data, cursor, maxCharacters, mark, room).Run();
}

}  // namespace kw::richedit
