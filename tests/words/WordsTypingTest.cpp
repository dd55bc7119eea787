// Keys typed into long paragraphs of the Words tab: the text takes each key, and what is shown (the
// lines each paragraph is broken into) is what a fresh layout of that text shows, also after the
// font changes.

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "controls/ExtPage.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/QueuedInput.h"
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

bool AnyParagraphKeepsItsShaping(const QTextDocument& doc) {
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
    if (block.layout()->cacheEnabled()) return true;
  return false;
}

struct TKeyCase {
  const char* name;
  int at;  // the caret, from the start of the second paragraph (negative: into the first)
  Qt::Key key;
  QString typed;
  int removed;  // characters the key takes away before the caret (-1) or after it (1)
};

const QString kLong = QStringLiteral("The quick brown fox jumps over the lazy dog and runs. ").repeated(60);

class WordsTyping : public testing::TestWithParam<TKeyCase> {};

TEST_P(WordsTyping, TheKeyGoesInAndTheLinesAreThoseOfAFreshLayout) {
  const TKeyCase& key = GetParam();
  kw::ui::TScriptedDialogs script;
  TExtPageControl pages;
  TWordsTab tab(pages.AddPage(QStringLiteral("Words")), [] { return nullptr; }, nullptr);
  pages.resize(700, 500);
  pages.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
  kw::words::TkwRichEdit& editor = *tab.RichEdit;
  QTextDocument& doc = *editor.document();
  const QString text = kLong + u'\n' + kLong + QStringLiteral("\nBest, Ann");
  editor.SetText(text);
  editor.setFocus();
  const int caret = int(kLong.size()) + 1 + key.at;
  editor.SetSelStart(editor.ToEditPosition(caret));
  QCoreApplication::processEvents();

  kw::test::QueueKey(&pages, key.key, Qt::NoModifier, key.typed);
  kw::test::DeliverQueuedInput();
  QCoreApplication::processEvents();  // painted
  QString expected = text;
  if (key.removed < 0) expected.remove(caret - 1, 1);
  else if (key.removed > 0) expected.remove(caret, 1);
  else expected.insert(caret, key.key == Qt::Key_Return ? QStringLiteral("\n") : key.typed);
  EXPECT_EQ(doc.toPlainText(), expected);
  EXPECT_FALSE(AnyParagraphKeepsItsShaping(doc));
  EXPECT_EQ(LineStarts(doc), FreshLineStarts(doc));

  // The font changed after the key: the paragraphs are broken for the new one.
  QFont font = editor.Font();
  font.setPointSize(font.pointSize() > 0 ? 2 * font.pointSize() : 24);
  editor.SetFont(font);
  QCoreApplication::processEvents();
  EXPECT_EQ(LineStarts(doc), FreshLineStarts(doc));
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    KeysInALongParagraph, WordsTyping,
    testing::Values(TKeyCase{"ALetterInTheMiddle", -1000, Qt::Key_X, QStringLiteral("x"), 0},
                    TKeyCase{"EnterSplitsIt", -1000, Qt::Key_Return, QStringLiteral("\r"), 0},
                    TKeyCase{"BackspaceJoinsItToTheOneBefore", 0, Qt::Key_Backspace, {}, -1},
                    TKeyCase{"DeleteJoinsTheNextToIt", -1, Qt::Key_Delete, {}, 1},
                    TKeyCase{"ALetterInTheLastShortParagraph", int(kLong.size()) + 3, Qt::Key_X, QStringLiteral("x"), 0}),
    [](const testing::TestParamInfo<TKeyCase>& info) { return std::string(info.param.name); });

}  // namespace
