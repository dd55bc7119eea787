// The Words tab's status line shows the line and column of the caret where a file or a search put
// it; a caret moved by the keys alone leaves it as it was.

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "controls/ExtPage.h"
#include "controls/HeaderControl.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/QueuedInput.h"
#include "tests/support/TestSupport.h"
#include "words/FindReplaceFrm.h"
#include "words/WordsTab.h"
#include "words/kwRich.h"

namespace {

// The Words tab shown in a window of its own.
class WordsStatusLine : public testing::Test {
 protected:
  void SetUp() override {
    pages.resize(800, 600);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
  }
  QString shown() const { return tab.WpStatusBar->SectionText(1); }

  kw::ui::TScriptedDialogs script;
  TExtPageControl pages;
  TWordsTab tab{pages.AddPage(QStringLiteral("Words")), [] { return nullptr; }, nullptr};
};

TEST_F(WordsStatusLine, FollowsTheCaretAfterAnOpenAndAFindNext) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QByteArray text;
  for (int i = 1; i <= 6000; ++i) text += "line " + QByteArray::number(i) + " of the file\n";
  const QString file = dir.filePath(QStringLiteral("long.txt"));
  kw::test::WriteFile(file, text);

  // The Open button clicked, the file chosen.
  script.ChooseFile(file);
  kw::test::QueueClick(tab.WpBtnFileOpen);
  kw::test::DeliverQueuedInput();
  ASSERT_EQ(tab.RichEdit->Lines().Count(), 6000);
  EXPECT_EQ(tab.RichEdit->SelStart(), 0);
  EXPECT_EQ(shown(), QStringLiteral("Line 1  Col 1"));

  // Find Next clicked in the find window.
  TFindReplaceForm find{nullptr, [&] { return tab.RichEdit; }};
  find.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&find));
  find.findChild<QLineEdit*>(QStringLiteral("FEdit"))->setText(QStringLiteral("4000 of"));
  kw::test::QueueClick(find.findChild<QPushButton*>(QStringLiteral("BtnFindNext")));
  kw::test::DeliverQueuedInput();
  ASSERT_EQ(tab.RichEdit->SelLength(), 7);
  EXPECT_EQ(shown(), QStringLiteral("Line 4000  Col 6"));

  // The keys alone, typed into the document, leave the line as it was.
  find.hide();
  pages.activateWindow();
  tab.RichEdit->setFocus();
  const int before = tab.RichEdit->SelStart();
  kw::test::QueueKey(&pages, Qt::Key_Down);
  kw::test::DeliverQueuedInput();
  EXPECT_NE(tab.RichEdit->SelStart(), before) << "the key reached the document";
  EXPECT_EQ(shown(), QStringLiteral("Line 4000  Col 6"));
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
}

// The date section puts the date in whole or, in a document without room for all of it, not at all.
TEST_F(WordsStatusLine, TheDateGoesInWholeOrNotAtAll) {
  kw::words::TkwRichEdit& editor = *tab.RichEdit;
  THeaderControl& status = *tab.WpStatusBar;
  const QString date = QStringLiteral("December 17, 2026");
  status.SetSectionText(5, date);  // as the main window's start sets it
  editor.SetText("ab");
  editor.SetSelStart(2);
  // Each click at its own end of the section, so the two make no double click.
  for (const auto& [room, x] : {std::pair{int(date.size()) - 1, 10}, {int(date.size()), status.sectionSize(5) - 10}}) {
    editor.SetMaxLength(2 + room);
    kw::test::QueueClick(status.viewport(), QPoint(status.sectionViewportPosition(5) + x, status.height() / 2));
    kw::test::DeliverQueuedInput();
  }
  EXPECT_EQ(editor.Text(), "ab" + date);
}

// After an undo or redo, by the keys or by the Undo button, the status line shows where the edit
// left the caret, far down a document.
TEST_F(WordsStatusLine, FollowsTheCaretAfterUndoAndRedoOfLargeEdits) {
  kw::words::TkwRichEdit& editor = *tab.RichEdit;
  QStringList lines;
  for (int i = 1; i <= 400; ++i) lines << QStringLiteral("line %1 %2").arg(i).arg(i >= 340 && i <= 352 ? "cat" : "");
  editor.SetText(lines.join(QStringLiteral("\r\n")));
  // Where the caret is, counted from the text: the lines are too short to wrap.
  const auto caretShown = [&] {
    const QString before = editor.Text().left(editor.SelStart());
    const int line = before.count(QStringLiteral("\r\n"));
    const int lineStart = line == 0 ? 0 : before.lastIndexOf(QStringLiteral("\r\n")) + 2;
    return QStringLiteral("Line %1  Col %2").arg(line + 1).arg(before.size() - lineStart + 1);
  };
  const auto key = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    pages.activateWindow();
    editor.setFocus();
    kw::test::QueueKey(&pages, key, modifiers);
    kw::test::DeliverQueuedInput();
  };
  editor.SetSelStart(editor.Text().indexOf(QStringLiteral("line 330")));

  // Replace All through the find window: the replacements are longer than what they replace.
  TFindReplaceForm find{nullptr, [&] { return tab.RichEdit; }};
  find.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&find));
  find.findChild<QLineEdit*>(QStringLiteral("FEdit"))->setText(QStringLiteral("cat"));
  find.findChild<QLineEdit*>(QStringLiteral("REdit"))->setText(QStringLiteral("tiger"));
  kw::test::QueueClick(find.findChild<QPushButton*>(QStringLiteral("BtnReplaceAll")));
  kw::test::DeliverQueuedInput();
  ASSERT_EQ(editor.Text().count(QStringLiteral("tiger")), 13);
  EXPECT_EQ(shown(), caretShown());
  find.hide();

  struct Step {
    const char* what;
    std::function<void()> act;
    const char* text;  // found in the document afterwards
  };
  const Step steps[] = {
      {"Ctrl+Z", [&] { key(Qt::Key_Z, Qt::ControlModifier); }, "line 352 cat"},
      {"Ctrl+Shift+Z", [&] { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, "line 352 tiger"},
      {"Undo button",
       [&] {
         kw::test::QueueClick(tab.WpBtnUndo);
         kw::test::DeliverQueuedInput();
       },
       "line 352 cat"},
      {"Ctrl+V",
       [&] {
         editor.SetSelStart(editor.Text().indexOf(QStringLiteral("line 352")));
         QGuiApplication::clipboard()->setText(QStringLiteral("pasted\none\ntwo\nthree"));
         key(Qt::Key_V, Qt::ControlModifier);
       },
       "pasted"},
      {"Ctrl+Z of the paste", [&] { key(Qt::Key_Z, Qt::ControlModifier); }, "line 352 cat"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    ASSERT_TRUE(editor.Text().contains(QString::fromLatin1(step.text)));
    EXPECT_EQ(shown(), caretShown());
  }
  EXPECT_EQ(script.Messages(), QStringList{"\"cat\" cannot be found"});
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
}

}  // namespace
