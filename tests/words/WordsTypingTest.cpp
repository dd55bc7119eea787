// Keys typed into long paragraphs of the Words tab: the text takes each key, and what is shown (the
// lines each paragraph is broken into) is what a fresh layout of that text shows, also after the
// font changes.

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>
#include <vector>

#include "controls/ExtPage.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/TextLayouts.h"
#include "words/WordsTab.h"
#include "words/kwRich.h"

namespace {

// Where each line of each paragraph starts, as the document's layout has it.
QList<QList<int>> LineStarts(QTextDocument& doc) {
  doc.documentLayout()->blockBoundingRect(doc.lastBlock());  // laid out to the end
  QList<QList<int>> starts;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    QList<int>& lines = starts.emplace_back();
    for (int i = 0; i < block.layout()->lineCount(); ++i) lines.append(block.layout()->lineAt(i).textStart());
  }
  return starts;
}

// The same text laid out afresh, as the editor would lay it out.
QList<QList<int>> FreshLineStarts(const QTextDocument& shown) {
  QTextDocument fresh;
  fresh.setDefaultFont(shown.defaultFont());
  fresh.setDefaultTextOption(shown.defaultTextOption());
  fresh.setDocumentMargin(shown.documentMargin());
  fresh.setTextWidth(shown.textWidth());
  fresh.setPlainText(shown.toPlainText());
  return LineStarts(fresh);
}

// The paragraphs that keep their shaped text (tens of megabytes for a million characters).
QList<int> ParagraphsKeepingShaping(const QTextDocument& doc) {
  QList<int> keeping;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
    if (block.layout()->cacheEnabled()) keeping.append(block.blockNumber());
  return keeping;
}

// The paragraphs whose layouts hold their shaped text now, kept or not.
QList<int> ParagraphsHoldingShapedText(const QTextDocument& doc) {
  QList<int> holding;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
    if (kw::test::HoldsShapedText(*block.layout())) holding.append(block.blockNumber());
  return holding;
}

// Only the caret's paragraph, when it is long, keeps it: the caret's blinks and keys reuse it.
QList<int> OnlyALongCaretParagraph(const QTextEdit& editor) {
  const QTextBlock caret = editor.textCursor().block();
  return caret.length() > 1000 ? QList<int>{caret.blockNumber()} : QList<int>{};
}

struct TKeyCase {
  const char* name;
  int at;  // the caret, from the start of the second paragraph (negative: into the first)
  Qt::Key key;
  QString typed;
  int removed;  // characters the key takes away before the caret (-1) or after it (1)
};

const QString kLong = QStringLiteral("The quick brown fox jumps over the lazy dog and runs. ").repeated(60);

// The Words tab shown in its window, holding `text`, the caret at `caret`.
struct TWordsWindow {
  kw::ui::TScriptedDialogs script;
  TExtPageControl pages;
  TWordsTab tab{pages.AddPage(QStringLiteral("Words")), [] { return nullptr; }, nullptr};
  kw::words::TkwRichEdit& editor = *tab.RichEdit;
  QTextDocument& doc = *editor.document();

  bool Open(const QString& text, int caret) {
    pages.resize(700, 500);
    pages.show();
    if (!QTest::qWaitForWindowExposed(&pages)) return false;
    editor.SetText(text);
    editor.setFocus();
    editor.SetSelStart(editor.ToEditPosition(caret));
    QCoreApplication::processEvents();
    return true;
  }

  // The keys come through the window's queue, each handled and the editor painted after them.
  void Type(std::initializer_list<std::pair<Qt::Key, QString>> keys, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (const auto& [key, typed] : keys) kw::test::QueueKey(&pages, key, modifiers, typed);
    kw::test::DeliverQueuedInput();
    QCoreApplication::processEvents();
  }
};

class WordsTyping : public testing::TestWithParam<TKeyCase> {};

TEST_P(WordsTyping, TheKeyGoesInAndTheLinesAreThoseOfAFreshLayout) {
  const TKeyCase& key = GetParam();
  TWordsWindow window;
  QTextDocument& doc = window.doc;
  const QString text = kLong + u'\n' + kLong + QStringLiteral("\nBest, Ann");
  const int caret = int(kLong.size()) + 1 + key.at;
  ASSERT_TRUE(window.Open(text, caret));

  window.Type({{key.key, key.typed}});
  QString expected = text;
  if (key.removed < 0) expected.remove(caret - 1, 1);
  else if (key.removed > 0) expected.remove(caret, 1);
  else expected.insert(caret, key.key == Qt::Key_Return ? QStringLiteral("\n") : key.typed);
  EXPECT_EQ(doc.toPlainText(), expected);
  EXPECT_EQ(ParagraphsKeepingShaping(doc), OnlyALongCaretParagraph(window.editor));
  EXPECT_EQ(LineStarts(doc), FreshLineStarts(doc));

  // The font changed after the key: the paragraphs are broken for the new one.
  QFont font = window.editor.Font();
  font.setPointSize(font.pointSize() > 0 ? 2 * font.pointSize() : 24);
  window.editor.SetFont(font);
  QCoreApplication::processEvents();
  EXPECT_EQ(LineStarts(doc), FreshLineStarts(doc));
  EXPECT_TRUE(window.script.Unexpected().isEmpty()) << window.script.Unexpected().join('\n').toStdString();
}

// Keys that end in Ctrl+Z, undoing an edit that moved or rebuilt the caret's long paragraph: the
// paragraphs the caret left still let go of their shaped text.
struct TUndoCase {
  const char* name;
  int caret;  // in "Title", before the keys
  std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;  // Ctrl+Z follows
};

class WordsTypingUndo : public testing::TestWithParam<TUndoCase> {};

TEST_P(WordsTypingUndo, TheParagraphsLetGoOfTheirShaping) {
  const TUndoCase& undo = GetParam();
  TWordsWindow window;
  const QString text = QStringLiteral("Title\n") + kLong + QStringLiteral("\nBest, Ann");
  ASSERT_TRUE(window.Open(text, undo.caret));
  for (const auto& [key, modifiers] : undo.keys) {
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z && modifiers == Qt::NoModifier;
    kw::test::QueueKey(&window.pages, key, modifiers, letter ? QString(QChar(key)).toLower() : QString());
  }
  window.Type({{Qt::Key_Z, {}}}, Qt::ControlModifier);
  EXPECT_EQ(window.doc.toPlainText(), text);
  EXPECT_EQ(ParagraphsKeepingShaping(window.doc), OnlyALongCaretParagraph(window.editor));
  EXPECT_TRUE(window.script.Unexpected().isEmpty()) << window.script.Unexpected().join('\n').toStdString();
}

// A paragraph the caret left is painted no more once the view went past it, nor is any paragraph
// of a hidden tab: it lets go of its shaped text at once rather than at a paint that may not come,
// so paging through a long text, or leaving it for another tab, does not pile it up.
struct TLeaveCase {
  const char* name;
  std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
  bool newTab;  // the New button after the keys, which hides the text's editor
};

class WordsTypingLeave : public testing::TestWithParam<TLeaveCase> {};

TEST_P(WordsTypingLeave, OnlyTheShownCaretParagraphHoldsItsShapedText) {
  const TLeaveCase& leave = GetParam();
  TWordsWindow window;
  const QString text = QStringList(12, kLong).join(u'\n');
  ASSERT_TRUE(window.Open(text, 10));
  window.editor.viewport()->repaint();
  ASSERT_TRUE(kw::test::HoldsShapedText(*window.doc.begin().layout()));  // painted, the caret in it
  for (const auto& [key, modifiers] : leave.keys) kw::test::QueueKey(&window.pages, key, modifiers);
  if (leave.newTab) kw::test::QueueClick(window.tab.WpBtnFileNew);
  kw::test::DeliverQueuedInput();
  QCoreApplication::processEvents();
  ASSERT_EQ(window.tab.RichEdit != &window.editor, leave.newTab);
  EXPECT_EQ(ParagraphsHoldingShapedText(window.doc),
            leave.newTab ? QList<int>{} : OnlyALongCaretParagraph(window.editor));
  EXPECT_EQ(window.doc.toPlainText(), text);
  EXPECT_TRUE(window.script.Unexpected().isEmpty()) << window.script.Unexpected().join('\n').toStdString();
}

constexpr auto kNone = Qt::NoModifier;

INSTANTIATE_TEST_SUITE_P(
    CaretLeavesALongParagraph, WordsTypingLeave,
    testing::Values(TLeaveCase{"CtrlEnd", {{Qt::Key_End, Qt::ControlModifier}}, false},
                    TLeaveCase{"PageDowns", std::vector(6, std::pair<Qt::Key, Qt::KeyboardModifiers>{Qt::Key_PageDown, kNone}), false},
                    TLeaveCase{"NewDocumentTab", {}, true},
                    TLeaveCase{"CtrlEndThenNewDocumentTab", {{Qt::Key_End, Qt::ControlModifier}}, true}),
    [](const testing::TestParamInfo<TLeaveCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    KeysThenCtrlZ, WordsTypingUndo,
    testing::Values(
        // Letters typed into the title, the caret then at the end of the long paragraph: the undo
        // moves the paragraph away from where the caret was.
        TUndoCase{"LettersTypedAbove", 0,
                  {{Qt::Key_A, kNone}, {Qt::Key_B, kNone}, {Qt::Key_C, kNone}, {Qt::Key_End, Qt::ControlModifier},
                   {Qt::Key_Up, kNone}, {Qt::Key_End, kNone}}},
        // A selection from the title into the long paragraph deleted, joining them; the undo
        // splits them again, the joined paragraph's layout going to the title.
        TUndoCase{"ADeleteThatJoinedTheTitleToIt", 2,
                  {{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Delete, kNone},
                   {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Up, kNone}, {Qt::Key_Up, kNone}}}),
    [](const testing::TestParamInfo<TUndoCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    KeysInALongParagraph, WordsTyping,
    testing::Values(TKeyCase{"ALetterInTheMiddle", -1000, Qt::Key_X, QStringLiteral("x"), 0},
                    TKeyCase{"EnterSplitsIt", -1000, Qt::Key_Return, QStringLiteral("\r"), 0},
                    TKeyCase{"BackspaceJoinsItToTheOneBefore", 0, Qt::Key_Backspace, {}, -1},
                    TKeyCase{"DeleteJoinsTheNextToIt", -1, Qt::Key_Delete, {}, 1},
                    TKeyCase{"ALetterInTheLastShortParagraph", int(kLong.size()) + 3, Qt::Key_X, QStringLiteral("x"), 0},
                    TKeyCase{"DownLeavesItForTheLastShortParagraph", int(kLong.size()) - 1, Qt::Key_Down, {}, 0}),
    [](const testing::TestParamInfo<TKeyCase>& info) { return std::string(info.param.name); });

}  // namespace
