// The font window driven from the keyboard: Tab order and picking from its lists with arrow keys.
#include "words/Fontdlg.h"

#include "words/ColorButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

namespace kw::words {
namespace {

// Every test starts with the window active and the focus in the family box, since Press sends its
// key to whatever widget has the focus.
class FontForm : public testing::Test {
protected:
  void SetUp() override {
    // This name must match no installed family: if passing through the list picked a row, the text
    // would change and the Tab test would see it.
    form_.FontName->setText(QStringLiteral("No Such Family"));
    form_.FontStyle->setText(QStringLiteral("Regular"));
    form_.FontSize->setText(QStringLiteral("12"));
    form_.show();
    QApplication::setActiveWindow(&form_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
    form_.FontName->setFocus();
  }

  static void Press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

  TFontForm form_{nullptr};
};

TEST_F(FontForm, TabGoesLeftToRightAndPassingAListPicksNothing) {
  // Focus starts in FontName, so ten Tabs make one full circle that ends there again.
  const QList<QWidget*> expected{form_.FontNameList, form_.FontStyle, form_.FontStyleList, form_.FontSize,
                                 form_.FontSizeList, form_.FontColor, form_.BackgroundColor, form_.BtnOK,
                                 form_.BtnCancel, form_.FontName};
  QList<QWidget*> visited;
  for (qsizetype i = 0; i < expected.size(); ++i) {
    Press(Qt::Key_Tab);
    visited << QApplication::focusWidget();
  }
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(form_.FontName->text(), "No Such Family");
}

TEST_F(FontForm, ArrowKeysInAListFillTheBoxAbove) {
  form_.FontStyleList->setFocus();
  // The boxes hold Regular and 12 from SetUp; two Downs must leave Bold, and one Down 14.
  Press(Qt::Key_Down);
  Press(Qt::Key_Down);
  EXPECT_EQ(form_.FontStyle->text(), "Bold");
  form_.FontSizeList->setFocus();
  Press(Qt::Key_Down);
  EXPECT_EQ(form_.FontSize->text(), "14");
}

}  // namespace
}  // namespace kw::words
