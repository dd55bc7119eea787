// A font chosen for a selection that would make the document taller than its layout can take is
// refused whole, with the document, Modified and Undo as they were; a change short of that goes
// through as one edit.

#include <QAbstractTextDocumentLayout>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <climits>
#include <gtest/gtest.h>

#include "platform/richedit/LayoutHeight.h"
#include "tests/support/QueuedInput.h"
#include "tests/words/WordsFixture.h"
#include "words/Fontdlg.h"
#include "words/kwRich.h"

namespace {

struct HeightCase {
  const char* name;
  QString text;
  int points;
  bool made;
};

void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.name; }

QString Lines(int count) { return QStringLiteral("hello world\n").repeated(count - 1) + QStringLiteral("hello world"); }

class WordsHeight : public kw::test::WordsFixture, public testing::WithParamInterface<HeightCase> {
 protected:
  // The Font button, the size typed into the dialog and OK clicked.
  void ChooseSize(int points) {
    script_.OnModal([points](QDialog& dialog) {
      auto& form = static_cast<kw::words::TFontForm&>(dialog);
      form.FontSize->setText(QString::number(points));
      QTest::mouseClick(form.BtnOK, Qt::LeftButton);
      return dialog.result();
    });
    kw::test::QueueClick(tab_.WpBtnFont);
    kw::test::DeliverQueuedInput();
  }
};

TEST_P(WordsHeight, FontChangeIsMadeWholeOrRefusedWhole) {
  const HeightCase& c = GetParam();
  kw::words::TkwRichEdit& editor = *tab_.RichEdit;
  editor.SetText(c.text);
  editor.setFocus();
  // A typed letter: the one step an Undo must take back when the font is refused.
  editor.SetSelStart(0);
  kw::test::QueueKey(&editor, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
  kw::test::DeliverQueuedInput();
  const QByteArray before = editor.EMStreamOut(kw::richedit::SF_RTF);
  const int steps = editor.document()->availableUndoSteps();
  editor.SelectAll();

  ChooseSize(c.points);

  QTextDocument& document = *editor.document();
  EXPECT_LT(kw::richedit::LayoutBottom(document), c.made ? kw::richedit::kMostLayoutHeight : INT_MAX / 256);
  EXPECT_TRUE(editor.Modified());
  const bool told = script_.Messages().join(u'|').contains(QStringLiteral("The font was not changed"));
  EXPECT_EQ(told, !c.made) << qPrintable(script_.Messages().join(u'|'));
  if (c.made) {
    editor.SetSelStart(editor.GetTextLen() - 1);
    EXPECT_EQ(editor.SelAttributes().Size(), c.points);
    editor.Undo();
    EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == before);  // one undo takes all of it back
  } else {
    EXPECT_TRUE(editor.EMStreamOut(kw::richedit::SF_RTF) == before);
    EXPECT_EQ(document.availableUndoSteps(), steps);
    EXPECT_EQ(editor.SelLength(), editor.GetTextLen());  // the selection stays
    editor.Undo();
    EXPECT_TRUE(document.toPlainText().startsWith(QStringLiteral("hello")));  // the typed letter went
    EXPECT_FALSE(editor.Modified());
  }

  // The window answers: a key goes where the caret is.
  const QString text = document.toPlainText();
  editor.SetSelStart(0);
  kw::test::QueueKey(&editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  kw::test::DeliverQueuedInput();
  EXPECT_TRUE(document.toPlainText() == QLatin1Char('x') + text);
}

// Lines of 72 points are about 130 px high, lines of 1,638 points about 2,900.
const HeightCase kHeightCases[] = {
    {"ShortOfTheBound", Lines(55'000), 72, true},
    {"JustPastTheBoundRefused", Lines(60'000), 72, false},
    {"LinesAtTheLargestSizeRefused", Lines(4'000), 1638, false},
    {"OneParagraphOfALetterALineRefused", QStringLiteral("hello ").repeated(5'000), 1638, false},
};

INSTANTIATE_TEST_SUITE_P(Sizes, WordsHeight, testing::ValuesIn(kHeightCases),
                         [](const testing::TestParamInfo<HeightCase>& info) { return std::string(info.param.name); });

}  // namespace
