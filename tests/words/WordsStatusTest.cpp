// The Words tab's status line shows the line and column of the caret where a file or a search put
// it; a caret moved by the keys alone leaves it as it was.

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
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

TEST(WordsStatusLine, FollowsTheCaretAfterAnOpenAndAFindNext) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QByteArray text;
  for (int i = 1; i <= 6000; ++i) text += "line " + QByteArray::number(i) + " of the file\n";
  const QString file = dir.filePath(QStringLiteral("long.txt"));
  kw::test::WriteFile(file, text);

  kw::ui::TScriptedDialogs script;
  TExtPageControl pages;
  TWordsTab tab(pages.AddPage(QStringLiteral("Words")), [] { return nullptr; }, nullptr);
  pages.resize(800, 600);
  pages.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
  const auto shown = [&] { return tab.WpStatusBar->SectionText(1); };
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

}  // namespace
