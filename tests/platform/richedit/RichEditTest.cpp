// The control as the word processor, the mail view and the staging editor use it.
#include "platform/richedit/RichEdit.h"

#include "platform/richedit/RtfReader.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gmock/gmock.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::richedit {
namespace {

// A word too long to wrap at word boundaries in linear time (the layout measures it again for each
// display line) makes the editor wrap anywhere, however the text came in; the text is unchanged.
TEST(RichEditWrap, AVeryLongWordWrapsAnywhereAndOrdinaryTextAtWords) {
  TRichEdit edit;
  const auto mode = [&] { return edit.document()->defaultTextOption().wrapMode(); };
  edit.resize(400, 300);
  const QString ordinary = QStringLiteral("Dear Bob, the plans follow. ").repeated(100);
  const QString longLines = (QString(5000, QLatin1Char('x')) + QStringLiteral("\r\n")).repeated(3);
  edit.SetText(ordinary);
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  edit.SetText(longLines);
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  EXPECT_EQ(edit.Text(), longLines);
  edit.SetText(ordinary);  // a new text is looked at anew
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  edit.EMStreamIn(SF_TEXT, longLines.toLatin1());  // a text file opened in Words
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  edit.Clear();
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Typed or pasted into a text: only what came in is looked at.
  edit.SetText(ordinary);
  edit.SetSelStart(10);
  edit.SetSelText(QString(1001, QLatin1Char('y')));
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  // A word of 1,000 letters still wraps at words: the blank after it is no part of it.
  for (const int letters : {1000, 1001}) {
    edit.SetText(ordinary + QString(letters, QLatin1Char('z')) + QStringLiteral(" \t ") + ordinary);
    EXPECT_EQ(mode(), letters > 1000 ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere) << letters;
  }
  // Blanks where no line may break: no-break spaces, a closing bracket after a blank.
  for (const QString& glued : {QStringLiteral("ab\u00A0").repeated(2000), QStringLiteral("ab\u202F").repeated(2000),
                               QStringLiteral("a )").repeated(2000)}) {
    edit.SetText(ordinary);
    edit.SetText(glued);
    EXPECT_EQ(mode(), QTextOption::WrapAnywhere) << glued.left(3).toStdString();
  }
}

// Keys typed as the user types them: through the event queue.
void Type(QWidget& widget, Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
  QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
  QCoreApplication::processEvents();
}

void TypeText(QWidget& widget, const QString& text) {
  for (const QChar c : text) Type(widget, c == u' ' ? Qt::Key_Space : Qt::Key_A, QString(c));
}

// The wrap mode follows the text there is now: deleting the last long word, or breaking it with a
// blank, gives word wrap back; undo brings the word and the mode back.
TEST(RichEditWrap, FollowsTheLongWordsThereAreNow) {
  TRichEdit edit;
  const auto mode = [&] { return edit.document()->defaultTextOption().wrapMode(); };
  edit.resize(400, 300);
  edit.show();
  edit.setFocus();
  edit.SetText(QStringLiteral("Dear Bob, the plans follow.\nSee the link:\nBest, Ann"));
  const QString link = QStringLiteral("https://example.org/") + QString(1200, QLatin1Char('q'));
  edit.SetSelStart(edit.Text().indexOf(QStringLiteral("link:")) + 5);
  edit.SetSelText(link);
  ASSERT_EQ(mode(), QTextOption::WrapAnywhere);
  // Two long words: deleting one leaves the other.
  edit.SetSelStart(0);
  edit.SetSelText(QString(1500, QLatin1Char('z')) + QStringLiteral("\r\n"));
  const int linkAt = int(edit.Text().indexOf(link));
  edit.SetSelStart(0);
  edit.SetSelLength(1502);
  Type(edit, Qt::Key_Delete);
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  // A blank typed in the middle of the last one leaves two words short enough.
  edit.SetSelStart(linkAt - 1502 + 600);
  TypeText(edit, QStringLiteral(" "));
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  Type(edit, Qt::Key_Backspace);
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  // Deleted with the keys: word wrap again, everywhere; Ctrl+Z brings it back.
  edit.SetSelStart(linkAt - 1502);
  edit.SetSelLength(int(link.size()));
  Type(edit, Qt::Key_Delete);
  EXPECT_EQ(edit.Text(), QStringLiteral("Dear Bob, the plans follow.\r\nSee the link:\r\nBest, Ann"));
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  Type(edit, Qt::Key_Z, {}, Qt::ControlModifier);
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  // Paragraphs joined and split: the long word is followed wherever it goes.
  Type(edit, Qt::Key_Z, {}, Qt::ControlModifier);
  edit.SetSelStart(0);
  edit.SetSelText(link.left(700));
  edit.SetSelStart(700);
  edit.SetSelText(QStringLiteral("\r\n") + link.mid(700));
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  edit.SetSelStart(700);
  Type(edit, Qt::Key_Delete);  // the break goes: one word of 1220 characters
  EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  Type(edit, Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(mode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

// A long word far from a break made or taken by a key: the paragraph cut in two, or the one joined
// to the paragraph before, still holds it, and wrapping at words would lay it out in n squared.
TEST(RichEditWrap, FollowsALongWordFarFromAParagraphBreak) {
  TRichEdit edit;
  const auto mode = [&] { return edit.document()->defaultTextOption().wrapMode(); };
  edit.resize(400, 300);
  edit.show();
  edit.setFocus();
  const QString text = QStringLiteral("Dear Bob,\r\n") + QStringLiteral("lorem ipsum ").repeated(400) + QString(3000, QLatin1Char('x'));
  struct TBreak {
    const char* name;
    int at;
    Qt::Key key;
    QString typed;
  };
  for (const TBreak& step : {TBreak{"Enter before it", 11, Qt::Key_Return, QStringLiteral("\r")},
                             TBreak{"Delete joining it", 9, Qt::Key_Delete, QString()}}) {
    SCOPED_TRACE(step.name);
    edit.SetText(text);
    ASSERT_EQ(mode(), QTextOption::WrapAnywhere);
    edit.SetSelStart(step.at);
    Type(edit, step.key, step.typed);
    ASSERT_NE(edit.Text(), text);
    EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
    Type(edit, Qt::Key_Z, {}, Qt::ControlModifier);  // undone: the break back as it was
    EXPECT_EQ(edit.Text(), text);
    EXPECT_EQ(mode(), QTextOption::WrapAnywhere);
  }
}

TEST(RichEditPositions, ParagraphBreakCountsAsTwoCharacters) {
  TRichEdit edit;
  edit.SetText(QStringLiteral("ab\ncd\r\nef"));
  EXPECT_EQ(edit.Text(), QStringLiteral("ab\r\ncd\r\nef"));
  EXPECT_EQ(edit.GetTextLen(), 10);
  edit.SetSelStart(4);  // "c"
  edit.SetSelLength(4);
  EXPECT_EQ(edit.SelText(), QStringLiteral("cd\r\n"));
  EXPECT_EQ(edit.SelStart(), 4);
  EXPECT_EQ(edit.SelLength(), 4);
  EXPECT_EQ(edit.EMLineFromChar(4), 1);
  EXPECT_EQ(edit.EMLineIndex(2), 8);
  EXPECT_EQ(edit.EMLineIndex(3), -1);
  EXPECT_EQ(edit.EMLineLength(8), 2);
  // A position between CR and LF stays at the end of the paragraph.
  edit.SetSelStart(3);
  EXPECT_EQ(edit.SelStart(), 2);
  EXPECT_EQ(edit.FindText(QStringLiteral("EF"), 0, -1, {}), 8);
  EXPECT_EQ(edit.FindText(QStringLiteral("EF"), 0, -1, stMatchCase), -1);
}

TEST(RichEditLines, AddInsertDeleteAsTheClassLibraryDoes) {
  TRichEdit edit;
  EXPECT_EQ(edit.Lines().Count(), 0);
  edit.Lines().Add(QStringLiteral("one"));
  edit.Lines().Add(QStringLiteral("two"));
  EXPECT_EQ(edit.Text(), QStringLiteral("one\r\ntwo\r\n"));
  EXPECT_EQ(edit.Lines().Count(), 2);
  edit.Lines().Insert(1, QStringLiteral("between"));
  EXPECT_EQ(edit.Text(), QStringLiteral("one\r\nbetween\r\ntwo\r\n"));
  edit.Lines().Delete(0);
  EXPECT_EQ(edit.Text(), QStringLiteral("between\r\ntwo\r\n"));
  EXPECT_EQ(edit.Lines()[1], QStringLiteral("two"));

  // Without a final break, Add and Insert past the end start a new paragraph after the last line.
  edit.SetText(QStringLiteral("last"));
  edit.Lines().Add(QStringLiteral("more"));
  EXPECT_EQ(edit.Text(), QStringLiteral("last\r\nmore"));
  edit.Lines().Insert(2, QStringLiteral("end"));
  EXPECT_EQ(edit.Text(), QStringLiteral("last\r\nmore\r\nend"));
  edit.Lines().Insert(9, QStringLiteral("far"));
  EXPECT_EQ(edit.Text(), QStringLiteral("last\r\nmore\r\nend"));
}

TEST(RichEditLines, SetRectRewrapsDisplayLines) {
  TRichEdit edit;
  edit.SetText(QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa\nshort"));
  EXPECT_EQ(edit.Lines().Count(), 2);
  edit.EMSetRect(TRect{0, 0, 80, 700});
  const int wrapped = edit.Lines().Count();
  ASSERT_GT(wrapped, 3);
  QString joined;
  for (int i = 0; i + 1 < wrapped; ++i) joined += edit.Lines()[i];
  EXPECT_EQ(joined, QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa"));
  EXPECT_EQ(edit.Lines()[wrapped - 1], QStringLiteral("short"));
  // Line index and line from character agree on every display line.
  for (int i = 0; i < wrapped; ++i) EXPECT_EQ(edit.EMLineFromChar(edit.EMLineIndex(i)), i);
  EXPECT_EQ(edit.EMLineIndex(wrapped - 1), edit.Text().indexOf(QStringLiteral("short")));
  // A larger font wraps into more lines.
  edit.SelectAll();
  edit.SelAttributes().SetSize(24);
  EXPECT_GT(edit.Lines().Count(), wrapped);
  edit.EMSetRect(TRect{0, 0, 4000, 700});
  EXPECT_EQ(edit.Lines().Count(), 2);
}

// The display lines as the layout has them, walked from the first paragraph: what the control's
// line messages must agree with after every edit.
struct WalkedLine {
  int start;
  QString text;
};
std::vector<WalkedLine> WalkLines(TRichEdit& edit) {
  QTextDocument& doc = *edit.document();
  doc.documentLayout()->documentSize();
  std::vector<WalkedLine> lines;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const int start = block.position() + block.blockNumber();
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) {
      lines.push_back({start, block.text()});
      continue;
    }
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      lines.push_back({start + line.textStart(), block.text().mid(line.textStart(), line.textLength())});
    }
  }
  return lines;
}

void ExpectLinesAsLaidOut(TRichEdit& edit, const std::string& step) {
  SCOPED_TRACE(step);
  const std::vector<WalkedLine> lines = WalkLines(edit);
  ASSERT_EQ(edit.EMGetLineCount(), int(lines.size()));
  for (int i = 0; i < int(lines.size()); ++i) {
    EXPECT_EQ(edit.EMLineIndex(i), lines[size_t(i)].start) << i;
    EXPECT_EQ(edit.EMLineFromChar(lines[size_t(i)].start), i) << i;
    EXPECT_EQ(edit.Lines()[i], lines[size_t(i)].text) << i;
  }
  EXPECT_EQ(edit.EMLineIndex(int(lines.size())), -1);
  EXPECT_EQ(edit.EMLineFromChar(edit.GetTextLen()), int(lines.size()) - 1);
  // The caret's line, as the status line reads it.
  const int caret = edit.SelStart();
  int expected = 0;
  while (expected + 1 < int(lines.size()) && lines[size_t(expected) + 1].start <= caret) ++expected;
  EXPECT_EQ(edit.EMLineFromChar(-1), expected);
}

// The lines are counted where the text changed, not anew from the start: they stay right after
// every kind of edit, a new width and a new font.
TEST(RichEditLines, StayAsLaidOutAfterEveryEdit) {
  TRichEdit edit;
  edit.resize(300, 400);
  edit.show();
  edit.setFocus();
  QString text;
  for (int i = 0; i < 60; ++i)
    text += i % 7 == 3 ? QStringLiteral("\n") : QStringLiteral("Paragraph %1 with words enough to wrap. ").arg(i).repeated(1 + i % 4) + "\n";
  edit.SetText(text);
  ExpectLinesAsLaidOut(edit, "loaded");
  edit.SetSelStart(edit.EMLineIndex(40) + 3);
  ExpectLinesAsLaidOut(edit, "caret placed");
  TypeText(edit, QStringLiteral("more words typed here to wrap again "));
  ExpectLinesAsLaidOut(edit, "typed");
  Type(edit, Qt::Key_Return, QStringLiteral("\r"));
  Type(edit, Qt::Key_Return, QStringLiteral("\r"));
  ExpectLinesAsLaidOut(edit, "split");
  for (int i = 0; i < 3; ++i) Type(edit, Qt::Key_Backspace);
  ExpectLinesAsLaidOut(edit, "joined");
  edit.SetSelStart(edit.EMLineIndex(5));
  edit.SetSelLength(edit.EMLineIndex(30) - edit.EMLineIndex(5));
  Type(edit, Qt::Key_Delete);
  ExpectLinesAsLaidOut(edit, "many paragraphs deleted");
  QApplication::clipboard()->setText(QStringLiteral("pasted one\nand two with more words than a line holds at all\n"));
  Type(edit, Qt::Key_V, {}, Qt::ControlModifier);
  ExpectLinesAsLaidOut(edit, "pasted");
  Type(edit, Qt::Key_Z, {}, Qt::ControlModifier);
  Type(edit, Qt::Key_Z, {}, Qt::ControlModifier);
  ExpectLinesAsLaidOut(edit, "undone");
  edit.resize(500, 400);
  QCoreApplication::processEvents();
  ExpectLinesAsLaidOut(edit, "wider");
  edit.SetFont(QFont(edit.Font().family(), 20));
  ExpectLinesAsLaidOut(edit, "larger font");
  edit.SetSelStart(edit.GetTextLen());
  TypeText(edit, QStringLiteral("end"));
  ExpectLinesAsLaidOut(edit, "typed at the end");
  edit.Clear();
  ExpectLinesAsLaidOut(edit, "cleared");
}

TEST(RichEditStreams, PlainTextInAndOutInAnsiWithCrLf) {
  TRichEdit edit;
  edit.EMStreamIn(SF_TEXT, QByteArray("caf\xe9\nna\xefve\r\n"));
  EXPECT_EQ(edit.Text(), QString::fromUtf8("café\r\nnaïve\r\n"));
  EXPECT_FALSE(edit.Modified());
  EXPECT_EQ(edit.EMStreamOut(SF_TEXT), QByteArray("caf\xe9\r\nna\xefve\r\n"));
  // Rich-text mode takes data without the header as plain text.
  edit.EMStreamIn(SF_RTF, QByteArray("{not rich}"));
  EXPECT_EQ(edit.Text(), QStringLiteral("{not rich}"));
}

TEST(RichEditStreams, StreamInIntoTheSelectionPieceByPiece) {
  TRichEdit edit;
  edit.SetText(QStringLiteral("before XX after"));
  edit.SetSelStart(7);
  edit.SetSelLength(2);
  QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b inserted " + QByteArray(10000, 'x') + "\\b0}";
  qsizetype offset = 0;
  int calls = 0;
  edit.EMStreamIn(SF_RTF | SFF_SELECTION, [&](char* buffer, qint64 count) -> qint64 {
    ++calls;
    const qint64 n = std::min<qint64>(count, rtf.size() - offset);
    std::memcpy(buffer, rtf.constData() + offset, size_t(n));
    offset += n;
    return n;
  });
  EXPECT_GT(calls, 2);
  EXPECT_EQ(edit.Text(), QStringLiteral("before inserted ") + QString(10000, u'x') + QStringLiteral(" after"));
  edit.SetSelStart(8);
  EXPECT_TRUE(edit.SelAttributes().Style().testFlag(fsBold));
  EXPECT_EQ(edit.SelAttributes().Name(), QStringLiteral("Arial"));
  edit.Undo();
  EXPECT_EQ(edit.Text(), QStringLiteral("before XX after"));
}

TEST(RichEditStreams, BadRichTextLeavesTheControlUnchanged) {
  TRichEdit edit;
  edit.SetText(QStringLiteral("keep"));
  EXPECT_THROW(edit.EMStreamIn(SF_RTF, QByteArray("{\\rtf1 text\\bin999}")), ERtfError);
  EXPECT_EQ(edit.Text(), QStringLiteral("keep"));
  EXPECT_THROW(edit.EMStreamIn(SF_TEXT, [](char*, qint64) -> qint64 { return -1; }), EStreamError);
}

// A whole text streamed in goes straight into the document: no second copy of a long text is held
// on the way, rich or plain, nor a piece of the document for each control character between the
// words (a binary file).
TEST(RichEditStreams, AWholeTextIsReadWithoutACopy) {
  constexpr int kCharacters = 4 << 20;
  const QByteArray words = QByteArray("word ").repeated(kCharacters / 5);
  const QByteArray controlled = QByteArray("word\x01").repeated(kCharacters / 5);
  for (const auto& [format, data] :
       {std::pair{SF_RTF, "{\\rtf1\\ansi " + words + "}"}, {SF_TEXT, words}, {SF_TEXT, controlled}}) {
    TRichEdit edit;
    edit.SetText(QStringLiteral("old text"));
    std::size_t peak = 0;
    {
      kw::test::THeapWatch heap;
      edit.EMStreamIn(format, data);
      peak = heap.Peak();
    }
    EXPECT_EQ(edit.GetTextLen(), words.size());
    // The text as read and as the document holds it come to about ten bytes a character; a copy on
    // the way would add eight more.
    EXPECT_LT(peak, 14 * std::size_t(words.size())) << format;
    EXPECT_FALSE(edit.CanUndo());
  }
}

// Control characters (a file of NUL bytes) are shown in the text's own font, with no search of the
// fallback fonts for a glyph none has; the text and what is saved stay byte for byte. A short run
// of them keeps the text's look: a look of its own would cost more than the search.
TEST(RichEditStreams, ControlCharactersAreShownInTheTextsOwnFontAndSavedAsTheyCame) {
  constexpr int kRunEnd = 2 + 16;  // "ab", then a run of sixteen control characters
  const QByteArray data = "ab" + QByteArray(15, '\0') + QByteArray("\x01 cd\tef\r\n\0gh", 12);
  TRichEdit edit;
  edit.EMStreamIn(SF_TEXT, data);
  EXPECT_EQ(edit.EMStreamOut(SF_TEXT), data);
  const QString text = edit.document()->toPlainText();
  QTextCursor at(edit.document());
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n') continue;  // a paragraph break has no format of its own
    at.setPosition(i + 1);
    EXPECT_EQ(at.charFormat().fontStyleStrategy() == QFont::NoFontMerging, i >= 2 && i < kRunEnd) << i;
  }
  // Nothing of it reaches a rich-text save either.
  TRichEdit plain;
  plain.SetText(edit.Text());
  EXPECT_EQ(edit.EMStreamOut(SF_RTF), plain.EMStreamOut(SF_RTF));

  // What is typed or put in after a control character keeps the fallback fonts.
  edit.SetSelStart(kRunEnd);
  QTest::keyClicks(&edit, "x");
  edit.SetSelText("y");
  at.setPosition(kRunEnd + 1);
  EXPECT_NE(at.charFormat().fontStyleStrategy(), QFont::NoFontMerging);
  at.setPosition(kRunEnd + 2);
  EXPECT_NE(at.charFormat().fontStyleStrategy(), QFont::NoFontMerging);
  EXPECT_EQ(edit.Text().mid(kRunEnd, 2), "xy");
}

// A letter typed over a selection or given by an input method takes the look of the character
// before it; beside a control character that look shows no letter the text's font lacks (a box
// for a CJK letter). What comes in keeps the fallback fonts, the control characters keep their
// look, and one Undo takes the input back.
TEST(RichEditStreams, LettersPutInBesideControlCharactersKeepTheFallbackFonts) {
  const QString letter = QString::fromUtf8("\xE6\x97\xA5");
  const auto typeLetter = [&](TRichEdit& edit) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, letter);
    QApplication::sendEvent(&edit, &press);
  };
  const auto composeLetter = [&](TRichEdit& edit) {
    QInputMethodEvent compose(QString(), {});
    compose.setCommitString(letter);
    QApplication::sendEvent(&edit, &compose);
  };
  struct Case {
    const char* name;
    int anchor, position;  // the selection before the input, in "ab", sixteen NULs, "cd"
    std::function<void(TRichEdit&)> input;
    QString after;
  };
  const QString nuls(16, QChar(0));
  const Case cases[] = {
      {"typed over the control characters", 2, 18, typeLetter, "ab" + letter + "cd"},
      {"typed over a selection made backwards", 19, 17, typeLetter, "ab" + nuls.left(15) + letter + "d"},
      {"composed after them", 18, 18, composeLetter, "ab" + nuls + letter + "cd"},
      {"composed over them", 2, 18, composeLetter, "ab" + letter + "cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRichEdit edit;
    edit.EMStreamIn(SF_TEXT, ("ab" + nuls + "cd").toLatin1());
    QTextCursor selection = edit.textCursor();
    selection.setPosition(c.anchor);
    selection.setPosition(c.position, QTextCursor::KeepAnchor);
    edit.setTextCursor(selection);
    c.input(edit);
    ASSERT_EQ(edit.Text(), c.after);
    const QString text = edit.document()->toPlainText();
    QTextCursor at(edit.document());
    for (int i = 0; i < text.size(); ++i) {
      at.setPosition(i + 1);
      EXPECT_EQ(at.charFormat().fontStyleStrategy() == QFont::NoFontMerging, text[i] == QChar(0)) << i;
    }
    edit.EMUndo();
    EXPECT_EQ(edit.Text(), "ab" + nuls + "cd");
  }
}

TEST(RichEditStreams, FilesFollowThePlainTextFlag) {
  QTemporaryDir dir;
  TRichEdit edit;
  edit.SetText(QStringLiteral("first\nsecond"));
  edit.SelectAll();
  edit.SelAttributes().SetStyle(fsItalic);
  const QString rich = dir.filePath(QStringLiteral("doc.kwd"));
  edit.Lines().SaveToFile(rich);
  EXPECT_TRUE(test::ReadFile(rich).startsWith("{\\rtf1"));
  edit.SetPlainText(true);
  const QString plain = dir.filePath(QStringLiteral("doc.txt"));
  edit.Lines().SaveToFile(plain);
  EXPECT_EQ(test::ReadFile(plain), QByteArray("first\r\nsecond"));

  TRichEdit other;
  other.Lines().LoadFromFile(rich);
  EXPECT_EQ(other.Text(), QStringLiteral("first\r\nsecond"));
  other.SetSelStart(1);
  EXPECT_TRUE(other.SelAttributes().Style().testFlag(fsItalic));
  other.SetPlainText(true);
  other.Lines().LoadFromFile(rich);
  EXPECT_TRUE(other.Text().startsWith(QStringLiteral("{\\rtf1")));
  EXPECT_THROW(other.Lines().LoadFromFile(dir.filePath(QStringLiteral("missing"))), EStreamError);
  EXPECT_THROW(other.Lines().SaveToFile(dir.filePath(QStringLiteral("no/such/folder/x"))), EStreamError);
}

// Opening what is not a document file fails at once with a message that says so, and the text
// stays: a pipe with a writer that never closes must not hang, /dev/zero must not fill the memory.
TEST(RichEditStreams, OpensOnlyAnOrdinaryFile) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);  // kept open: no end of file
  ASSERT_GE(writer, 0);
  TRichEdit edit;
  edit.SetText(QStringLiteral("kept"));
  for (const auto& [path, reason] : {std::pair{fifo, "it is not an ordinary file"},
                                     {QStringLiteral("/dev/zero"), "it is not an ordinary file"},
                                     {dir.path(), "it is a folder"}}) {
    try {
      edit.Lines().LoadFromFile(path);
      ADD_FAILURE() << path.toStdString() << " was read";
    } catch (const EStreamError& error) {
      EXPECT_EQ(error.Message(), "Cannot open \"" + path + "\": " + reason + ".");
    }
    EXPECT_EQ(edit.Text(), QStringLiteral("kept"));
  }
  ::close(writer);
  ::close(reader);
}

// Plain text keeps every language's letters through a save and a reopen: in the ANSI code page
// while it holds them all, else in UTF-8.
struct PlainTextCase {
  const char* text;  // UTF-8
  QByteArray file;
};

class RichEditPlainTextFile : public testing::TestWithParam<PlainTextCase> {};

TEST_P(RichEditPlainTextFile, ComesBackWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("doc.txt"));
  const QString text = QString::fromUtf8(GetParam().text);
  TRichEdit edit;
  edit.SetPlainText(true);
  edit.SetText(text);
  edit.Lines().SaveToFile(path);
  EXPECT_EQ(test::ReadFile(path), GetParam().file);
  TRichEdit reopened;
  reopened.SetPlainText(true);
  reopened.Lines().LoadFromFile(path);
  EXPECT_EQ(reopened.Text(), text);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, RichEditPlainTextFile,
    testing::Values(PlainTextCase{"caf\u00e9 na\u00efve", QByteArray("caf\xe9 na\xefve")},
                    PlainTextCase{"P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148",
                                  QByteArray("P\xc5\x99\xc3\xadli\xc5\xa1 \xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd k\xc5\xaf\xc5\x88")},
                    PlainTextCase{"\u0421\u044a\u0435\u0448\u044c\r\n\u65e5\u672c\u8a9e \U0001F600",
                                  QByteArray("\xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c\r\n\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x98\x80")}));

// A plain text file opened and saved again keeps its encoding, though the ANSI code page could
// hold its letters.
class RichEditReopenedFile : public testing::TestWithParam<QByteArray> {};

TEST_P(RichEditReopenedFile, IsSavedInItsOwnEncoding) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("doc.txt"));
  test::WriteFile(path, GetParam());
  TRichEdit edit;
  edit.SetPlainText(true);
  edit.Lines().LoadFromFile(path);
  edit.Lines().SaveToFile(path);
  EXPECT_EQ(test::ReadFile(path).toHex(' '), GetParam().toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(Encodings, RichEditReopenedFile,
                         testing::Values(QByteArray("caf\xe9\r\nna\xefve"), QByteArray("caf\xc3\xa9\r\nna\xc3\xafve"),
                                         QByteArray("\xef\xbb\xbf" "caf\xc3\xa9")));

// A save that the disk cannot take whole fails with the cause and leaves the saved document as it was.
TEST(RichEditStreams, ASaveThatDoesNotFitKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("letter.txt"));
  test::WriteFile(path, "the letter as saved before");
  TRichEdit edit;
  edit.SetPlainText(true);
  edit.SetText(QString(300000, QLatin1Char('w')));
  {
    const test::FileSizeLimit nearlyFull(100000);
    try {
      edit.Lines().SaveToFile(path);
      ADD_FAILURE() << "a cut save was reported as done";
    } catch (const EStreamError& error) {
      EXPECT_TRUE(error.Message().contains(QStringLiteral("the file is larger than allowed"))) << error.Message().toStdString();
    }
  }
  EXPECT_EQ(test::ReadFile(path), QByteArray("the letter as saved before"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("letter.txt")});
}

TEST(RichEditAttributes, SelectionAndParagraph) {
  TRichEdit edit;
  edit.SetFont(QFont(QStringLiteral("Times New Roman"), 12));
  edit.SetText(QStringLiteral("plain bold\nsecond"));
  EXPECT_EQ(edit.SelAttributes().Name(), QStringLiteral("Times New Roman"));
  EXPECT_EQ(edit.SelAttributes().Size(), 12);
  edit.SetSelStart(6);
  edit.SetSelLength(4);
  edit.SelAttributes().SetStyle(fsBold | fsUnderline);
  edit.SelAttributes().SetName(QStringLiteral("Arial"));
  edit.SelAttributes().SetSize(20);
  edit.SelAttributes().SetColor(Qt::red);
  edit.SetSelStart(7);
  EXPECT_EQ(edit.SelAttributes().Style(), fsBold | fsUnderline);
  EXPECT_EQ(edit.SelAttributes().Name(), QStringLiteral("Arial"));
  EXPECT_EQ(edit.SelAttributes().Size(), 20);
  EXPECT_EQ(edit.SelAttributes().Color(), QColor(Qt::red));
  edit.SetSelStart(2);
  EXPECT_EQ(edit.SelAttributes().Style(), TFontStyles());
  QFont pixels(QStringLiteral("Arial"));
  pixels.setPixelSize(16);
  edit.SetFont(pixels);
  EXPECT_EQ(edit.SelAttributes().Size(), 16 * 72 / edit.logicalDpiY());

  edit.Paragraph().SetAlignment(taCenter);
  EXPECT_EQ(edit.Paragraph().Alignment(), taCenter);
  edit.SetSelStart(13);
  EXPECT_EQ(edit.Paragraph().Alignment(), taLeftJustify);
  edit.Paragraph().SetNumbering(nsBullet);
  EXPECT_EQ(edit.Paragraph().Numbering(), nsBullet);
  edit.Paragraph().SetNumbering(nsNone);
  EXPECT_EQ(edit.Paragraph().Numbering(), nsNone);
  edit.Paragraph().SetTabCount(3);
  edit.Paragraph().SetTab(0, 200);
  edit.Paragraph().SetTab(1, 100);
  EXPECT_EQ(edit.Paragraph().TabCount(), 3);
  EXPECT_EQ(edit.Paragraph().Tab(0), 200);
  EXPECT_EQ(edit.Paragraph().Tab(1), 100);
}

TEST(RichEditEditing, MaxLengthCountsBreaksAsTwo) {
  TRichEdit edit;
  edit.SetMaxLength(6);
  edit.SetSelText(QStringLiteral("ab\ncdef"));
  EXPECT_EQ(edit.Text(), QStringLiteral("ab\r\ncd"));
  QTest::keyClicks(&edit, QStringLiteral("zz"));
  EXPECT_EQ(edit.GetTextLen(), 6);
  edit.EMStreamIn(SF_TEXT, QByteArray("0123456789"));
  EXPECT_EQ(edit.Text(), QStringLiteral("012345"));
}

// What an input method puts in meets the limit as a typed key does: whole or not at all, the
// selection or the characters it replaces counted as room.
TEST(RichEditEditing, InputMethodTextKeepsToMaxLength) {
  const QString day = QString::fromUtf8("\xE6\x97\xA5");
  struct Case {
    const char* name;
    bool composed;    // a composition shown first (it takes the selection's place)
    int selected;     // at the end of "abcde"
    int replacement;  // characters before the caret the input method replaces
    QString commit;
    QString after;
  };
  const Case cases[] = {
      {"composed at the limit", true, 0, 0, day, "abcde"},
      {"longer than the room", false, 1, 0, day + day, "abcde"},
      {"over a selection", false, 1, 0, day, "abcd" + day},
      {"replacing what it composed", false, 0, 1, day, "abcd" + day},
      {"a break in two characters", false, 1, 0, QStringLiteral("\n"), "abcde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRichEdit edit;
    edit.SetMaxLength(5);
    edit.SetText(QStringLiteral("abcde"));
    edit.SetSelStart(5 - c.selected);
    edit.SetSelLength(c.selected);
    if (c.composed) {
      QInputMethodEvent composing(QStringLiteral("ni"), {});
      QApplication::sendEvent(&edit, &composing);
    }
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(c.commit, -c.replacement, c.replacement);
    QApplication::sendEvent(&edit, &commit);
    EXPECT_EQ(edit.Text(), c.after);
    EXPECT_LE(edit.GetTextLen(), 5);
  }
}

// Rich text is read only as far as the limit takes it: what lies beyond (here groups nested too
// deep, which would be refused) is never read, and the text is cut with a word.
TEST(RichEditEditing, RichTextIsReadOnlyUpToTheLimit) {
  TRichEdit edit;
  edit.SetMaxLength(100);
  QByteArray rtf = "{\\rtf1\\ansi ";
  for (int line = 0; line < 30; ++line) rtf += "Some {\\b bold} words\\par\n";
  rtf += QByteArray(kMaxRtfGroupDepth + 10, '{') + "deep";
  bool cut = false;
  ASSERT_NO_THROW(cut = edit.EMStreamIn(SF_RTF, rtf));
  EXPECT_TRUE(cut);
  EXPECT_EQ(edit.GetTextLen(), 100);
  EXPECT_TRUE(edit.Text().startsWith(QStringLiteral("Some bold words\r\nSome bold words")));
}

// A cut at the limit never keeps half of a character of two UTF-16 units, nor a letter without its
// combining marks: pasted, set or streamed in, "abcd" + an emoji (or an accented e) + "z" in room for
// five keeps "abcd", and saves without a "?".
TEST(RichEditEditing, MaxLengthCutsOnlyWholeCharacters) {
  for (const QString& letter : {QString::fromUcs4(U"\U0001F600"), QString::fromUcs4(U"e\u0301")}) {
    const QString text = QStringLiteral("abcd") + letter + QStringLiteral("z");
    const std::function<void(TRichEdit&)> ways[] = {
        [&](TRichEdit& edit) {
          QApplication::clipboard()->setText(text);
          edit.paste();
        },
        [&](TRichEdit& edit) { edit.SetSelText(text); },
        [&](TRichEdit& edit) { edit.EMStreamIn(SF_TEXT, text.toUtf8()); },
    };
    for (const auto& put : ways) {
      TRichEdit edit;
      edit.SetMaxLength(5);
      put(edit);
      EXPECT_EQ(edit.Text(), QStringLiteral("abcd"));
      EXPECT_EQ(edit.EMStreamOut(SF_TEXT), QByteArray("abcd"));
    }
    TRichEdit roomy;
    roomy.SetMaxLength(6);
    roomy.SetSelText(text);
    EXPECT_EQ(roomy.Text(), text.left(6));
  }
}

TEST(RichEditEditing, InsertKeyTogglesOverwriteAndUndoRestores) {
  TRichEdit edit;
  edit.SetText(QStringLiteral("abc"));
  edit.SetSelStart(0);
  QTest::keyClick(&edit, Qt::Key_Insert);
  QTest::keyClicks(&edit, QStringLiteral("X"));
  EXPECT_EQ(edit.Text(), QStringLiteral("Xbc"));
  QTest::keyClick(&edit, Qt::Key_Insert);
  QTest::keyClicks(&edit, QStringLiteral("Y"));
  EXPECT_EQ(edit.Text(), QStringLiteral("XYbc"));
  EXPECT_TRUE(edit.Modified());
  EXPECT_TRUE(edit.CanUndo());
  while (edit.CanUndo()) edit.EMUndo();
  EXPECT_EQ(edit.Text(), QStringLiteral("abc"));
}

// Shift+Enter breaks the paragraph as Enter does: the text, a plain-text save, the line count and
// whole-word search all see CR LF.
TEST(RichEditEditing, ShiftEnterIsAParagraphBreak) {
  TRichEdit edit;
  QTest::keyClicks(&edit, QStringLiteral("one"));
  QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(&edit, QStringLiteral("two"));
  QTest::keyClick(&edit, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
  QTest::keyClicks(&edit, QStringLiteral("three"));
  EXPECT_EQ(edit.Text(), QStringLiteral("one\r\ntwo\r\nthree"));
  EXPECT_EQ(edit.EMStreamOut(SF_TEXT), QByteArray("one\r\ntwo\r\nthree"));
  EXPECT_EQ(edit.Lines().Count(), 3);
  EXPECT_EQ(edit.FindText(QStringLiteral("two"), 0, -1, stWholeWord), 5);
}

TEST(RichEditEditing, CopyAndPasteKeepRichText) {
  TRichEdit source;
  source.SetText(QStringLiteral("one two"));
  source.SetSelStart(4);
  source.SetSelLength(3);
  source.SelAttributes().SetStyle(fsItalic);
  source.CopyToClipboard();
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(IsRtf(mime->data(QStringLiteral("text/rtf"))));
  EXPECT_EQ(mime->text(), QStringLiteral("two"));

  TRichEdit target;
  target.SetText(QStringLiteral("[]"));
  target.SetSelStart(1);
  target.PasteFromClipboard();
  EXPECT_EQ(target.Text(), QStringLiteral("[two]"));
  target.SetSelStart(2);
  EXPECT_TRUE(target.SelAttributes().Style().testFlag(fsItalic));
}

TEST(RichEditEvents, ChangeAndMouseDown) {
  TRichEdit edit;
  int changes = 0;
  int presses = 0;
  QObject::connect(&edit, &TRichEdit::Change, [&] { ++changes; });
  QObject::connect(&edit, &TRichEdit::MouseDown, [&](Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    presses += button == Qt::LeftButton;
  });
  edit.SetSelText(QStringLiteral("x"));
  EXPECT_GT(changes, 0);
  edit.resize(200, 100);
  edit.show();
  QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace kw::richedit
