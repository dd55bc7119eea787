// The compact spell dialog opens with its right edge on the main window's right edge, at the size
// its captions ask for in the language shown, and wholly on the screen.
#include "words/spell/ui/WPSpell.h"

#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace kw::spell {
namespace {

struct PlacementCase {
  const char* name;
  int mainLeft;
  TLanguages before;  // set before showing
  TLanguages after;   // set while shown
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class SpellPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(SpellPlacement, RightEdgeOnTheMainWindowsAndOnTheScreen) {
  const PlacementCase& c = GetParam();
  QWidget main;
  main.setGeometry(c.mainLeft, 40, 500, 400);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  TWPSpellDlg dialog;
  dialog.SetMainWindow(&main);
  dialog.SetLanguage(c.before);
  dialog.resize(200, 147);  // narrower than any language's captions: the layout widens it
  dialog.show();
  dialog.SetLanguage(c.after);
  QCoreApplication::sendPostedEvents();
  const QRect screen = main.screen()->availableGeometry();
  const QRect shown = dialog.frameGeometry();
  EXPECT_GE(shown.width(), dialog.minimumSizeHint().width()) << "the captions whole";
  const int wanted = main.frameGeometry().left() + main.width() + 18 - dialog.width();
  EXPECT_EQ(shown.left(), std::min(wanted, screen.right() + 1 - shown.width()));
  EXPECT_TRUE(screen.contains(shown));
}

INSTANTIATE_TEST_SUITE_P(Languages, SpellPlacement,
                         testing::Values(PlacementCase{"GermanAtFirst", 60, lgGerman, lgGerman},
                                         PlacementCase{"FrenchAfterEnglish", 60, lgEnglish, lgFrench},
                                         PlacementCase{"AgainstTheScreenEdge", 700, lgEnglish, lgGerman}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw::spell
