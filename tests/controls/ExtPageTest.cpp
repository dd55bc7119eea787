/*
 * Drives the page and tab controls with setter calls, synthetic clicks and key presses, then
 * checks their getters, change callbacks and painted pixels. ThreeSheets supplies a shown page
 * control in which tab numbers and page numbers differ; Recorder logs the change callbacks in
 * order and can refuse a change. Tests that click, press keys or sample painted tabs wait until
 * the window is exposed, and the keyboard tests also make it active. Drawing callbacks are reached
 * by forcing a paint with grab() or repaint() before the values they captured are read.
 */
#include "controls/ExtPage.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Recorder {
  QStringList events;
  bool veto = false;
  // The handlers capture this, so a Recorder must not be copied or moved once attached. Attaching
  // late keeps the changes made during setup out of the log.
  void Attach(TExtTabsBase& control) {
    control.OnChanging = [this](bool& allow) {
      events.append("changing");
      // The answer goes back through the reference. With veto set, an attempt logs "changing" and
      // no "change" follows.
      allow = !veto;
    };
    control.OnChange = [this] { events.append("change"); };
  }
};

// Three sheets, the second with its tab hidden.
struct ThreeSheets {
  TExtPageControl control;
  TTabSheet* pages[3];
  ThreeSheets() {
    control.setObjectName("PageControl1");
    pages[0] = control.AddPage("First");
    pages[1] = control.AddPage("Hidden");
    pages[2] = control.AddPage("Third");
    pages[1]->SetTabVisible(false);
    control.SetTabHints({"hint 0", "hint 1", "hint 2"});
    control.resize(400, 300);
    control.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&control));
  }
  QTabBar* Bar() { return control.findChild<QTabBar*>(); }
};

}  // namespace

TEST(ExtPageControl, HiddenSheetsShiftTheMappingFromTabsToPages) {
  ThreeSheets s;
  EXPECT_EQ(s.Bar()->count(), 2);
  // Page 1 has no tab, so the visible tabs 0 and 1 stand for pages 0 and 2.
  EXPECT_EQ(s.control.GetPageIndexByTabIndex(1), 2);
  EXPECT_EQ(s.Bar()->tabText(1), "Third");
  std::vector<std::pair<int, bool>> drawn;
  s.control.OnDrawTab = [&](QWidget*, int index, bool active, const QRect&, const QRect&, TOwnerDrawState) {
    drawn.emplace_back(index, active);
  };
  // repaint() paints at once rather than queueing an update, so drawn is filled before the next
  // line compares it. The callback reports page indexes: the second tab arrives as 2.
  s.Bar()->repaint();
  EXPECT_EQ(drawn, (std::vector<std::pair<int, bool>>{{0, true}, {2, false}}));
  // 2 would be a valid page index, but with two visible tabs it is one past the last tab index.
  for (const int tab : {2, -1}) {  // -1: the hidden sheet's own tab index, which no visible tab has
    try {
      s.control.GetPageIndexByTabIndex(tab);
      ADD_FAILURE() << "no exception for " << tab;
    } catch (const EExtPageInvalidCall& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Function GetPageIndexByTabIndex of component PageControl1 of class "
                                            "TExtPageControl was called with an invalid parameter (CurrentTabIndex = %1).")
                                 .arg(tab));
    }
  }
}

// While the active sheet's tab is hidden no tab is drawn selected; a click on any tab selects it.
TEST(ExtPageControl, HidingTheActiveSheetsTabLeavesNoTabSelected) {
  ThreeSheets s;
  s.control.SetActivePage(s.pages[2]);
  std::vector<std::pair<int, bool>> drawn;
  // Neither a page index nor the -1 expected below, so a callback that did not run cannot pass for
  // one that reported no page.
  int insidePage = -2;
  s.control.OnDrawTab = [&](QWidget*, int index, bool active, const QRect&, const QRect&, TOwnerDrawState) {
    drawn.emplace_back(index, active);
  };
  s.control.OnDrawBkgndInside = [&](QWidget*, QPainter&, int page, const QRect&) { insidePage = page; };
  s.pages[2]->SetTabVisible(false);
  s.control.grab();
  EXPECT_EQ(s.control.ActivePage(), s.pages[2]);
  EXPECT_EQ(drawn, (std::vector<std::pair<int, bool>>{{0, false}})) << "the bar's current tab is not the selection";
  EXPECT_EQ(insidePage, -1);
  Recorder r;
  r.Attach(s.control);
  // The one tab left is already the bar's current tab, and QTabBar emits no currentChanged for a
  // click on that. The click must select page 0 all the same, with the full pair of events.
  QTest::mouseClick(s.Bar(), Qt::LeftButton, {}, s.Bar()->tabRect(0).center());
  EXPECT_EQ(s.control.ActivePage(), s.pages[0]);
  EXPECT_EQ(r.events, (QStringList{"changing", "change"}));
}

TEST(ExtPageControl, SelectionFromCodeAndClicksRunTheSameProtocol) {
  ThreeSheets s;
  Recorder r;
  r.Attach(s.control);
  s.control.SetActivePage(s.pages[0]);  // already active: nothing
  EXPECT_TRUE(r.events.isEmpty());
  s.control.SetActivePage(s.pages[2]);
  EXPECT_EQ(s.control.ActivePage(), s.pages[2]);
  EXPECT_EQ(r.events, (QStringList{"changing", "change"}));

  r.events.clear();
  // A refused click asks once and leaves page 2 active; the missing "change" shows that the
  // refusal came before the switch.
  r.veto = true;
  QTest::mouseClick(s.Bar(), Qt::LeftButton, {}, s.Bar()->tabRect(0).center());
  EXPECT_EQ(s.control.ActivePage(), s.pages[2]);
  EXPECT_EQ(r.events, QStringList{"changing"});

  r.events.clear();
  r.veto = false;
  // The veto is lifted first, so what refuses now is the disabled sheet. It does so before
  // OnChanging is asked, for the click and for the call from code alike, hence the empty log.
  s.pages[0]->SetSheetEnabled(false);
  QTest::mouseClick(s.Bar(), Qt::LeftButton, {}, s.Bar()->tabRect(0).center());
  s.control.SetActivePage(s.pages[0]);
  EXPECT_EQ(s.control.ActivePage(), s.pages[2]);
  EXPECT_TRUE(r.events.isEmpty());

  // Enabled again, the same click goes through and logs one pair, and the bar's current tab agrees
  // with the active page after the earlier refusals.
  s.pages[0]->SetSheetEnabled(true);
  QTest::mouseClick(s.Bar(), Qt::LeftButton, {}, s.Bar()->tabRect(0).center());
  EXPECT_EQ(s.control.ActivePage(), s.pages[0]);
  EXPECT_EQ(s.Bar()->currentIndex(), 0);
  EXPECT_EQ(r.events, (QStringList{"changing", "change"}));
}

TEST(ExtPageControl, SideTabsSwapTheSizesAndButtonsStayOnTop) {
  TExtPageControl control;
  // For a left row TabHeight() reads 35 and TabWidth() 70, while BaseTabSize() is 35 wide and 70
  // high. Back on top it is 70 wide and 35 high.
  control.SetTabPosition(tabPosLeft);
  EXPECT_EQ(control.TabHeight(), 35);
  EXPECT_EQ(control.TabWidth(), 70);
  EXPECT_EQ(control.BaseTabSize(), QSize(35, 70));
  control.SetTabPosition(tabPosTop);
  EXPECT_EQ(control.BaseTabSize(), QSize(70, 35));

  // Button style and a position other than top exclude each other, and the later setter wins:
  // choosing buttons moves the bottom row to the top, and choosing the right side then drops the
  // style to the default.
  control.SetTabPosition(tabPosBottom);
  control.SetTabStyle(tabStButton);
  EXPECT_EQ(control.TabPosition(), tabPosTop);
  control.SetTabPosition(tabPosRight);
  EXPECT_EQ(control.TabStyle(), tabStDefault);
}

TEST(ExtPageControl, EqualFontsSizeByTheInactiveOne) {
  TExtPageControl control;
  QFont active("DejaVu Sans"), inactive("DejaVu Serif");
  // At 11 pixels each, the tie goes to the inactive font. Once the active one grows to 14 it is
  // the larger and takes over.
  active.setPixelSize(11);
  inactive.setPixelSize(11);
  control.SetTabActiveFont(active);
  control.SetTabInactiveFont(inactive);
  EXPECT_EQ(control.SizingFont().family(), "DejaVu Serif");
  active.setPixelSize(14);
  control.SetTabActiveFont(active);
  EXPECT_EQ(control.SizingFont().family(), "DejaVu Sans");
}

// A tab is as wide as its caption in the sizing font, whatever captions and fonts it had before:
// the bar measures each caption once per font.
TEST(ExtPageControl, TabsFollowTheirCaptionAndFont) {
  ThreeSheets s;
  // Caption width plus 16 pixels. TextShowMnemonic leaves the accelerator's ampersand out of the
  // measure, so "&Mnemonic" counts as wide as "Mnemonic".
  const auto expected = [&](const QString& caption) {
    return QFontMetrics(s.control.SizingFont()).size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption).width() + 16;
  };
  QFont small("DejaVu Sans"), large("DejaVu Sans");
  small.setPixelSize(11);
  large.setPixelSize(24);
  // "First" at 11 pixels comes back after a longer caption and again after the 24 pixel font, so a
  // width remembered under the wrong caption or font would show up as a mismatch.
  const struct {
    const char* caption;
    const QFont& font;
  } steps[] = {{"First", small}, {"A much longer caption", small}, {"First", small},
               {"First", large}, {"&Mnemonic", large},              {"First", small}};
  for (const auto& step : steps) {
    s.control.SetTabActiveFont(step.font);
    s.control.SetTabInactiveFont(step.font);
    s.pages[0]->SetCaption(step.caption);
    EXPECT_EQ(s.Bar()->tabRect(0).width(), expected(step.caption))
        << step.caption << " at " << step.font.pixelSize() << " px";
  }
  // Guards the loop above: if both fonts gave the same width, a stale width from the other font
  // would go unnoticed.
  EXPECT_GT(QFontMetrics(large).horizontalAdvance("First"), QFontMetrics(small).horizontalAdvance("First"))
      << "the fonts give the caption different widths";
}

TEST(ExtTabControl, TabIndexOutOfRangeOrUnchangedDoesNothing) {
  TExtTabControl control;
  QStringList letters;
  // 26 captions give the indexes 0 to 25. Index 0 is already current and 26 is one past the end,
  // so neither call logs anything; 25 is the last one accepted.
  for (char c = 'A'; c <= 'Z'; ++c) letters.append(QString(QChar(c)));
  control.SetTabs(letters);
  Recorder r;
  r.Attach(control);
  control.SetTabIndex(0);
  control.SetTabIndex(26);
  EXPECT_TRUE(r.events.isEmpty());
  control.SetTabIndex(25);
  EXPECT_EQ(control.TabIndex(), 25);
  EXPECT_EQ(r.events, (QStringList{"changing", "change"}));
}

// The background events: inside, the page area after it was filled, with the current page as the
// control counts pages; outside, the tab row beside the tabs. What they draw is what shows.
TEST(ExtPageControl, BackgroundEventsDrawTheirAreas) {
  ThreeSheets s;
  s.control.SetColor(QColor(0, 0, 255));
  int insidePage = -2;
  QRect insideArea;
  QRegion outsideArea;
  s.control.OnDrawBkgndInside = [&](QWidget* control, QPainter& canvas, int page, const QRect& area) {
    EXPECT_EQ(control, &s.control);
    insidePage = page;
    insideArea = area;
    // Paints the left half red: at a width of 400 the right edge moves in by 200. The other half
    // keeps the blue fill, which proves that the fill came first and that the event draws over it.
    canvas.fillRect(area.adjusted(0, 0, -area.width() / 2, 0), QColor(255, 0, 0));
  };
  s.control.OnDrawBkgndOutside = [&](QWidget*, QPainter& canvas, const QRegion& area) {
    outsideArea = area;
    canvas.fillRect(s.control.rect(), QColor(0, 255, 0));  // the painter keeps it to the area
  };
  // Page 2 sits on tab 1, so the number passed to the event tells which of the two is counted.
  s.control.SetActivePage(s.pages[2]);
  const QImage shown = s.control.grab().toImage();
  EXPECT_EQ(insidePage, 2) << "the page's index, not its tab's";
  const QRect row = s.Bar()->geometry();
  // QRect::bottom() is the last row inside the rectangle, so the page area begins one pixel below
  // it and takes the height the tab row leaves.
  EXPECT_EQ(insideArea, QRect(0, row.bottom() + 1, s.control.width(), s.control.height() - row.height()));
  const QPoint middle = insideArea.center();
  EXPECT_EQ(shown.pixelColor(insideArea.left() + 5, middle.y()), QColor(255, 0, 0)) << "drawn by the event";
  EXPECT_EQ(shown.pixelColor(insideArea.right() - 5, middle.y()), QColor(0, 0, 255)) << "filled with Color";
  // tabRect() is relative to the bar; shifting it by the bar's position gives the control's
  // coordinates, which the grabbed image and the reported region use.
  const QRect lastTab = s.Bar()->tabRect(1).translated(row.topLeft());
  const QPoint beside(lastTab.right() + 20, lastTab.center().y());
  EXPECT_TRUE(outsideArea.contains(beside));
  EXPECT_FALSE(outsideArea.contains(lastTab.center()));
  EXPECT_EQ(shown.pixelColor(beside), QColor(0, 255, 0));
  EXPECT_NE(shown.pixelColor(lastTab.center()), QColor(0, 255, 0)) << "the tabs stay as they are drawn";
}

TEST(ExtTabControl, BackgroundInsideGetsTheTabIndex) {
  TExtTabControl control;
  control.SetTabs({"A", "B", "C"});
  control.resize(300, 200);
  control.SetTabIndex(1);
  int page = -2;
  control.OnDrawBkgndInside = [&](QWidget*, QPainter&, int current, const QRect&) { page = current; };
  // grab() renders a widget that was not shown, so this test needs no wait for a window.
  control.grab();
  EXPECT_EQ(page, 1);
}

// Alt and a caption's accelerator activate the first tab with it, for pages added or renamed at
// any time; a sheet's own Enabled refuses it, a disabled parent does not.
TEST(ExtPageControl, AcceleratorsActivateTheFirstMatchingTab) {
  QWidget window;
  auto* control = new TExtPageControl(&window);
  control->resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Qt matches shortcuts against the active window, so the Alt keys below depend on this.
  QApplication::setActiveWindow(&window);
  TTabSheet* cat = control->AddPage("&Cat");
  TTabSheet* dog = control->AddPage("&Dog");
  TTabSheet* duck = control->AddPage("&Duck");
  Recorder r;
  r.Attach(*control);
  QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(control->ActivePage(), dog);
  // Dog and Duck share the letter D. A second press must neither move on to Duck nor report a
  // change, so the log still holds the one pair from the first press.
  QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(control->ActivePage(), dog) << "always the first match";
  EXPECT_EQ(r.events, (QStringList{"changing", "change"}));
  duck->SetCaption("&Elk");
  QTest::keyClick(&window, Qt::Key_E, Qt::AltModifier);
  EXPECT_EQ(control->ActivePage(), duck);
  TTabSheet* fox = control->AddPage("F&ox");
  QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
  EXPECT_EQ(control->ActivePage(), fox);
  cat->SetSheetEnabled(false);
  QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
  EXPECT_EQ(control->ActivePage(), fox) << "a disabled sheet";
  cat->SetSheetEnabled(true);
  // Disabling the window makes its children report themselves disabled in Qt, though the sheet's
  // own flag is still set. Selecting cat must therefore go by that flag and not by the inherited
  // state.
  window.setEnabled(false);
  control->SetActivePage(cat);
  EXPECT_EQ(control->ActivePage(), cat) << "only the sheet's own Enabled refuses";
}

// With tabStButton the tabs are push buttons, raised and the selected one pressed in; the
// default style draws them as tabs in a thin frame.
TEST(ExtTabControl, ButtonStyleDrawsPushButtons) {
  TExtTabControl control;
  control.SetTabs({"One", "Two"});
  control.resize(300, 100);
  control.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
  QTabBar* bar = control.findChild<QTabBar*>();
  // Samples the left and right edge of a tab at mid height, one pixel inside its rectangle. Light
  // then dark reads as raised, dark then light as pressed in. It grabs afresh on each call, so it
  // sees the style set just before.
  const auto edges = [&](int tab) {
    const QImage shown = bar->grab().toImage();
    const QRect r = bar->tabRect(tab).adjusted(1, 1, -1, -1);
    return std::make_pair(shown.pixel(r.left(), r.center().y()), shown.pixel(r.right(), r.center().y()));
  };
  const QRgb light = control.palette().color(QPalette::Light).rgb(), dark = control.palette().color(QPalette::Dark).rgb();
  // Shows that the default style does not already give the raised pattern, without which the next
  // check would prove nothing.
  EXPECT_NE(edges(1), std::make_pair(light, dark)) << "tabs";
  control.SetTabStyle(tabStButton);
  EXPECT_EQ(edges(1), std::make_pair(light, dark)) << "a raised button";
  EXPECT_EQ(edges(0), std::make_pair(dark, light)) << "the selected button pressed in";
}

// The tab row is reached by Tab; the arrows, Home and End select through the change protocol and
// pass over the tabs of disabled sheets.
TEST(ExtPageControl, KeysOnTheTabRowSelectTheEnabledNeighbours) {
  QWidget window;
  // Created ahead of the control, so it comes first in Qt's default tab order and one Tab key
  // leads from it to the tab row.
  auto* before = new QLineEdit(&window);
  auto* control = new TExtPageControl(&window);
  control->setGeometry(0, 30, 400, 270);
  TTabSheet* a = control->AddPage("A");
  TTabSheet* b = control->AddPage("B");
  TTabSheet* c = control->AddPage("C");
  TTabSheet* d = control->AddPage("D");
  // With B disabled and C without a tab, A and D are the two the keys can reach.
  b->SetSheetEnabled(false);
  c->SetTabVisible(false);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::setActiveWindow(&window);
  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  QTabBar* bar = control->findChild<QTabBar*>();
  ASSERT_TRUE(bar->hasFocus());
  Recorder r;
  r.Attach(*control);
  // Starts on A: Right passes B and lands on D, a second Right finds nothing further and stays,
  // Left returns to A, End goes to D and Home to A. That makes four changes of two events each,
  // hence 8 below.
  const struct {
    Qt::Key key;
    TTabSheet* active;
  } steps[] = {{Qt::Key_Right, d}, {Qt::Key_Right, d}, {Qt::Key_Left, a}, {Qt::Key_End, d}, {Qt::Key_Home, a}};
  for (const auto& step : steps) {
    QTest::keyClick(bar, step.key);
    EXPECT_EQ(control->ActivePage(), step.active) << QKeySequence(step.key).toString().toStdString();
  }
  EXPECT_EQ(r.events.size(), 8) << "four changes, each asked first";
  // Keys obey a veto as clicks do: Right would lead to D, but A stays active.
  r.veto = true;
  QTest::keyClick(bar, Qt::Key_Right);
  EXPECT_EQ(control->ActivePage(), a);
  (void)c;
}
