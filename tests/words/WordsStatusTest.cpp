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
  const auto shown = [&] { return tab.WpStatusBar->SectionText(1); };
  script.ChooseFile(file);
  tab.WpBtnFileOpenClick();
  ASSERT_EQ(tab.RichEdit->Lines().Count(), 6000);
  EXPECT_EQ(tab.RichEdit->SelStart(), 0);
  EXPECT_EQ(shown(), QStringLiteral("Line 1  Col 1"));

  TFindReplaceForm find{nullptr, [&] { return tab.RichEdit; }};
  find.findChild<QLineEdit*>(QStringLiteral("FEdit"))->setText(QStringLiteral("4000 of"));
  QTest::mouseClick(find.findChild<QPushButton*>(QStringLiteral("BtnFindNext")), Qt::LeftButton);
  ASSERT_EQ(tab.RichEdit->SelLength(), 7);
  EXPECT_EQ(shown(), QStringLiteral("Line 4000  Col 6"));

  // The keys alone leave the line as it was.
  QTest::keyClick(tab.RichEdit, Qt::Key_Down);
  EXPECT_EQ(shown(), QStringLiteral("Line 4000  Col 6"));
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
}

}  // namespace
