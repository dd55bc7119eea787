// The rich-text reader on the subset we write and on what other programs write.
#include "platform/richedit/RtfReader.h"

#include "platform/richedit/RtfWriter.h"
#include "tests/support/TestSupport.h"

#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gmock/gmock.h>

namespace kw::richedit {
namespace {

// Inserts into the document passed in, so callers can inspect formats afterwards. Raw text is used
// because toPlainText would turn the no-break space of the Escapes case into an ordinary space.
// Blocks are separated by U+2029 there, which becomes CR LF to match the expected strings.
QString Read(QTextDocument& document, const QByteArray& rtf) {
  QTextCursor cursor(&document);
  ReadRtf(rtf, cursor);
  QString text = document.toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
  return text;
}

// The position counts UTF-16 units from the start of the document, with one unit for each
// paragraph separator, so it equals an index into the raw text.
QTextCharFormat FormatAt(const QTextDocument& document, int position) {
  QTextCursor cursor(const_cast<QTextDocument*>(&document));
  // A cursor reports the format of the character before it, so the cursor goes one past the
  // character asked for.
  cursor.setPosition(position + 1);
  return cursor.charFormat();
}

struct TextCase {
  // Becomes the suffix of the test name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  QByteArray rtf;
  QString text;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the short name instead of
// dumping the struct.
void PrintTo(const TextCase& row, std::ostream* os) { *os << row.name; }

class RtfReaderText : public testing::TestWithParam<TextCase> {};

TEST_P(RtfReaderText, GivesTheText) {
  QTextDocument document;
  EXPECT_EQ(Read(document, GetParam().rtf), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfReaderText,
    testing::Values(
        TextCase{"UnicodeWithFallback", "{\\rtf1\\ansi\\uc1 a\\u269?b\\u-3913?c}", QString::fromUtf8("a\u010Db\uF0B7c")},
        TextCase{"FallbackOfTwoHexBytes", "{\\rtf1\\uc2 x\\u1071\\'d0\\'af y}", QString::fromUtf8("x\u042F y")},
        TextCase{"HexThroughTheFontCharset",
                 "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 Arial Cyr;}{\\f1 Arial;}}\\f0 \\'cf\\'f0\\'e8 \\f1\\'e9}",
                 QString::fromUtf8("При é")},
        TextCase{"DocumentCodePage", "{\\rtf1\\ansi\\ansicpg1250 \\'9a}", QString::fromUtf8("š")},
        TextCase{"FieldGivesItsResult", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}} end}",
                 QStringLiteral("link end")},
        TextCase{"PictureAndObjectSkipped",
                 "{\\rtf1 a{\\pict\\wmetafile8 0a0b{\\b x}}b{\\object{\\*\\objdata 0102}{\\result r}}c}",
                 QStringLiteral("abc")},
        TextCase{"UnknownDestinationsSkippedUnknownWordsIgnored",
                 "{\\rtf1 a{\\*\\madeup junk}b{\\madeupword c}{\\info{\\title t}}d}", QStringLiteral("abcd")},
        TextCase{"LinePageAndSectBreak", "{\\rtf1 a\\line b\\page c\\par\\page d\\sect}", QStringLiteral("a\r\nb\r\nc\r\nd\r\n")},
        TextCase{"Escapes", "{\\rtf1 \\\\\\{\\}\\tab x\\~y\\emdash\\lquote q\\rquote}", QString::fromUtf8("\\{}\tx\u00A0y—‘q’")},
        TextCase{"MissingFinalBrace", "{\\rtf1 text\\par more", QStringLiteral("text\r\nmore")},
        TextCase{"TextAfterTheDocumentIgnored", "{\\rtf1 in}out", QStringLiteral("in")},
        TextCase{"BinaryDataSkipped", "{\\rtf1 a\\bin3 }}}b}", QStringLiteral("ab")},
        TextCase{"TableCellsAsTabsRowsAsBreaks", "{\\rtf1\\trowd\\cellx100\\cellx200 a\\cell b\\cell\\row c}",
                 QStringLiteral("a\tb\t\r\nc")},
        TextCase{"CrLfInSourceIgnored", "{\\rtf1 a\r\nb\\\r\nc}", QStringLiteral("ab\r\nc")},
        TextCase{"UprTakesItsUnicodeHalf",
                 "{\\rtf1 a{\\upr{\\f1 ansi ?}{\\*\\ud{\\f1 uni \\u269?}}}b{\\upr{plain}{\\*\\ud{\\u268?}}}c}",
                 QString::fromUtf8("auni \u010Db\u010Cc")}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(RtfReader, CharacterAttributesAndTheirOffForms) {
  QTextDocument document;
  // The first space after a control word only ends it and a second one is text, so "\b0  \i"
  // yields one space. The letters therefore sit at even positions 0 to 12, and x at 13.
  const QString text = Read(document,
                            "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman{\\*\\falt Times} Times New Roman;}}"
                            "{\\colortbl;\\red255\\green0\\blue0;}"
                            "\\fs20 n \\b b\\b0  \\i i\\i0  \\ul u\\ulnone  \\ul\\ulc1 c\\ul0  \\strike s\\strike0  "
                            "{\\f0\\fs32\\cf1 g}x}");
  ASSERT_EQ(text, QStringLiteral("n b i u c s gx"));
  // \deff1 selects the font without any \f in the text, and the nested \falt name must not leak
  // into the family name.
  EXPECT_EQ(FormatAt(document, 0).fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
  // \fs counts half-points, so 20 gives 10 points.
  EXPECT_EQ(FormatAt(document, 0).fontPointSize(), 10);
  EXPECT_EQ(FormatAt(document, 2).fontWeight(), QFont::Bold);
  EXPECT_EQ(FormatAt(document, 3).fontWeight(), QFont::Normal);
  EXPECT_TRUE(FormatAt(document, 4).fontItalic());
  EXPECT_TRUE(FormatAt(document, 6).fontUnderline());
  EXPECT_TRUE(FormatAt(document, 8).fontUnderline());  // \ulc is a colour, not an underline switch
  EXPECT_FALSE(FormatAt(document, 9).fontUnderline());
  EXPECT_TRUE(FormatAt(document, 10).fontStrikeOut());
  const QTextCharFormat group = FormatAt(document, 12);
  EXPECT_EQ(group.fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
  EXPECT_EQ(group.fontPointSize(), 16);
  // The colour table opens with an empty entry, which takes index 0, so \cf1 is the red one.
  EXPECT_EQ(group.foreground().color(), QColor(255, 0, 0));
  // The group's end restores the look before it.
  EXPECT_EQ(FormatAt(document, 13).fontPointSize(), 10);
  // No brush at all is expected, not a black one, since no colour was set outside the group.
  EXPECT_FALSE(FormatAt(document, 13).hasProperty(QTextFormat::ForegroundBrush));
}

TEST(RtfReader, ParagraphsAlignmentTabsAndBullets) {
  QTextDocument document;
  const QString text = Read(document,
                            "{\\rtf1\\pard\\qc centred\\par\\pard\\qr\\tx1440\\tqr\\tx2880 right\\par"
                            "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'B7}}\\fi-360\\li360 one\\par"
                            "{\\pntext\\f1\\'B7\\tab}two\\par\\pard\\qj plain\\par}");
  // The bullet and tab inside \pntext are a rendering of the marker for other readers and must not
  // show up in the text.
  ASSERT_EQ(text, QStringLiteral("centred\r\nright\r\none\r\ntwo\r\nplain\r\n"));
  EXPECT_EQ(document.findBlockByNumber(0).blockFormat().alignment(), Qt::AlignHCenter);
  const QTextBlockFormat right = document.findBlockByNumber(1).blockFormat();
  EXPECT_EQ(right.alignment(), Qt::AlignRight);
  ASSERT_EQ(right.tabPositions().size(), 2);
  // Tab stops are in twips: 1440 is one inch, or 96 pixels at 96 dpi.
  EXPECT_EQ(right.tabPositions()[0].position, 96);
  EXPECT_EQ(right.tabPositions()[1].type, QTextOption::RightTab);
  const QTextList* list = document.findBlockByNumber(2).textList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->format().style(), QTextListFormat::ListDisc);
  // The second item carries no \pn group of its own. Without a \pard in between it keeps the list
  // state, and must join the same list object instead of starting another.
  EXPECT_EQ(document.findBlockByNumber(3).textList(), list);
  EXPECT_EQ(document.findBlockByNumber(4).textList(), nullptr);
  EXPECT_EQ(document.findBlockByNumber(4).blockFormat().alignment(), Qt::AlignJustify);
  // The last \par opens an empty sixth block, which must not become a bullet either.
  EXPECT_EQ(document.findBlockByNumber(5).textList(), nullptr);
}

// \ls names an entry of the override table, which leads to a list id and then to that list's
// levels. Here \ls1 leads to list 7, whose first level has \levelnfc23 and gives a bullet, and
// \ls2 leads to list 8 with \levelnfc0, which gives no list.
TEST(RtfReader, ListTableBulletsAsOtherWordProcessorsWriteThem) {
  QTextDocument document;
  Read(document,
       "{\\rtf1{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}"
       "{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid7}"
       "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid8}}"
       "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}{\\listoverride\\listid8\\ls2}}"
       "\\pard\\ls1{\\listtext\\'b7\\tab}bullet\\par\\pard\\ls2{\\listtext 1.\\tab}number\\par\\pard plain}");
  // The \listtext content is dropped for both kinds, so the "1." of the numbered paragraph does
  // not survive as text.
  EXPECT_EQ(document.toPlainText(), QStringLiteral("bullet\nnumber\nplain"));
  EXPECT_NE(document.findBlockByNumber(0).textList(), nullptr);
  EXPECT_EQ(document.findBlockByNumber(1).textList(), nullptr);
}

TEST(RtfReader, WriterOutputReadsBackTheSame) {
  QTextDocument source;
  // The copy gets no such default, so the family checked at its position 0 has to come from the
  // rich text itself.
  source.setDefaultFont(QFont(QStringLiteral("Times New Roman"), 12));
  QTextCursor cursor(&source);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setFontFamilies({QStringLiteral("Arial")});
  bold.setFontPointSize(14);
  QTextCharFormat colored;
  colored.setForeground(QColor(0, 128, 255));
  colored.setFontStrikeOut(true);
  cursor.insertText(QStringLiteral("Plain {braces} \\ tab\t"));
  cursor.insertText(QStringLiteral("Bold"), bold);
  cursor.insertText(QString::fromUtf8(" é € Ω 😀 "), colored);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.insertBlock(centred, QTextCharFormat());
  cursor.insertText(QStringLiteral("centred"));
  QTextListFormat bullets;
  bullets.setStyle(QTextListFormat::ListDisc);
  // Fresh formats keep the centring of the block before from carrying over to the list item.
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  cursor.createList(bullets);
  cursor.insertText(QStringLiteral("item"));

  const QByteArray rtf = WriteRtf(source);
  EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
  // The cast matters where char is signed: a byte of 0x80 or more would be negative there and pass
  // the comparison.
  for (const char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "rich text is 7-bit";

  QTextDocument copy;
  Read(copy, rtf);
  EXPECT_EQ(copy.toRawText(), source.toRawText());
  // The plain run takes positions 0 to 20, so 22 is the "o" of "Bold".
  const QTextCharFormat b = FormatAt(copy, 22);
  EXPECT_EQ(b.fontWeight(), QFont::Bold);
  EXPECT_EQ(b.fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
  EXPECT_EQ(b.fontPointSize(), 14);
  // Bold ends at 24 and the coloured run starts at 25, so 27 lies inside it.
  const QTextCharFormat c = FormatAt(copy, 27);
  EXPECT_TRUE(c.fontStrikeOut());
  EXPECT_EQ(c.foreground().color(), QColor(0, 128, 255));
  EXPECT_EQ(FormatAt(copy, 0).fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
  EXPECT_EQ(copy.findBlockByNumber(1).blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_NE(copy.findBlockByNumber(2).textList(), nullptr);

  // A part of the document: from the middle of the first paragraph into the second.
  QTextDocument part;
  // The end is exclusive: 37 - 6 = 31 units. The emoji takes two, the separator is at 35, and the
  // part ends with the "c" of "centred" at 36.
  Read(part, WriteRtf(source, 6, 37));
  EXPECT_EQ(part.toRawText(), source.toRawText().mid(6, 31));
}

// ---- bounded and tolerant on damaged input

TEST(RtfReaderLimits, ClearErrorsForWhatCannotBeRead) {
  QTextDocument document;
  QTextCursor cursor(&document);
  EXPECT_THROW(ReadRtf("plain text", cursor), ERtfError);
  // Unclosed groups alone are accepted, as MissingFinalBrace shows, so it is the nesting depth
  // that must raise the error.
  EXPECT_THROW(ReadRtf("{\\rtf1" + QByteArray(5000, '{'), cursor), ERtfError);
  try {
    ReadRtf("{\\rtf1 a\\bin2000000000 b}", cursor);
    FAIL() << "no error";
  } catch (const ERtfError& e) {
    // Checking the message makes sure that the length of the binary data was refused, not
    // something else in the input.
    EXPECT_THAT(e.what(), testing::HasSubstr("binary data beyond its end"));
  }
}

TEST(RtfReaderLimits, HugeNumbersAreClamped) {
  QTextDocument document;
  Read(document, "{\\rtf1\\fs999999999999999999999 a\\uc99999999999\\u-9999999999999 b\\li-99999999999 c"
                 "\\tx99999999999\\tx1\\tx1\\cf99999999 d\\f-2147483648 e}");
  EXPECT_TRUE(document.toPlainText().startsWith(u'a'));
  EXPECT_GT(FormatAt(document, 0).fontPointSize(), 0);
}

// Every prefix and many random mutations of a rich sample, and random bytes: never a crash.
TEST(RtfReaderLimits, FuzzedInputNeverCrashes) {
  QTextDocument source;
  QTextCursor cursor(&source);
  QTextCharFormat format;
  format.setFontWeight(QFont::Bold);
  format.setFontFamilies({QStringLiteral("Arial")});
  cursor.insertText(QString::fromUtf8("Text with ünïcödé € and {braces}\tand a tab"), format);
  cursor.insertBlock();
  cursor.createList(QTextListFormat::ListDisc);
  cursor.insertText(QStringLiteral("bullet"));
  QByteArray sample = WriteRtf(source);
  // Text after the outer group is ignored, so the ending comes off first and the appended part
  // closes the group itself.
  sample.chop(3);
  sample += "{\\field{\\*\\fldinst x}{\\fldrslt y}}{\\*\\listtable{\\list{\\listlevel\\levelnfc23}\\listid1}}"
            "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1 z\\u1234?\\'e9\\bin2 ab{\\pict 00}\\par}";

  // ERtfError is an accepted outcome, and any other exception escapes and fails the test. The
  // resulting text is not checked.
  auto survive = [](const QByteArray& data) {
    QTextDocument document;
    QTextCursor at(&document);
    try {
      ReadRtf(data, at);
    } catch (const ERtfError&) {
    }
  };
  // The bounds take in both the empty input and the whole sample.
  for (qsizetype n = 0; n <= sample.size(); ++n) survive(sample.left(n));

  // The fixed seed repeats the same inputs on every run, so a failure can be reproduced.
  QRandomGenerator random(20261214);
  const QByteArray specials = "{}\\';?*0123456789-abfqu ";
  for (int round = 0; round < 2000; ++round) {
    QByteArray mutated = sample;
    const int edits = 1 + int(random.bounded(8));
    for (int e = 0; e < edits; ++e) {
      // At most 8 edits of 4 bytes remove 32 bytes, far fewer than the sample holds, so the bound
      // never reaches zero.
      const int at = int(random.bounded(int(mutated.size())));
      // Half of the bytes come from characters that matter to the syntax, which reach more parser
      // states than uniform noise does.
      const char byte = random.bounded(2) ? specials[int(random.bounded(int(specials.size())))] : char(random.bounded(256));
      switch (random.bounded(3)) {
        case 0: mutated[at] = byte; break;
        case 1: mutated.insert(at, byte); break;
        default: mutated.remove(at, 1 + int(random.bounded(4)));
      }
    }
    survive(mutated);
  }
  for (int round = 0; round < 300; ++round) {
    // The signature comes first because input without it is refused at once and would exercise
    // little.
    QByteArray noise = "{\\rtf1";
    for (int i = 0; i < 400; ++i) {
      noise += random.bounded(3) ? specials[int(random.bounded(int(specials.size())))] : char(random.bounded(256));
    }
    survive(noise);
  }
}

}  // namespace
}  // namespace kw::richedit
