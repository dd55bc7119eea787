#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "platform/core/LongAction.h"
#include "platform/core/MainThread.h"
#include "platform/core/Timer.h"
#include "platform/ui/InputHold.h"

using kw::ui::TInputHold;

namespace {

// A window as a long action's owner has it: a text the work reads, a button that starts other
// work, and the Cancel that must stay live.
struct ActionWindow {
  QWidget window;
  QLineEdit* text = new QLineEdit(QStringLiteral("kept"));
  QPushButton* other = new QPushButton(QStringLiteral("Other"));
  QPushButton* cancel = new QPushButton(QStringLiteral("Cancel"));
  int otherClicks = 0;
  int cancelClicks = 0;

  ActionWindow() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(text);
    layout->addWidget(other);
    layout->addWidget(cancel);
    QObject::connect(other, &QPushButton::clicked, [this] { ++otherClicks; });
    QObject::connect(cancel, &QPushButton::clicked, [this] { ++cancelClicks; });
    window.show();
    window.activateWindow();
    text->setFocus();
  }
};

}  // namespace

TEST(InputHold, OnlyCancelTakesInputWhileTheActionRunsAndAllReturnsAfter) {
  ActionWindow w;
  {
    TInputHold hold({w.cancel});
    EXPECT_TRUE(kw::core::LongActionRunning());
    QTest::mouseClick(w.other, Qt::LeftButton);
    QTest::mouseDClick(w.other, Qt::LeftButton);
    QTest::keyClicks(w.text, QStringLiteral("Q"));
    QTest::keyClick(w.text, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.otherClicks, 0);
    EXPECT_EQ(w.text->text(), QStringLiteral("kept"));
    EXPECT_TRUE(TInputHold::Holds(w.text));
    EXPECT_FALSE(TInputHold::Holds(w.cancel));

    QTest::mouseClick(w.cancel, Qt::LeftButton);
    EXPECT_EQ(w.cancelClicks, 1);
    // Escape anywhere in the held window is the Cancel button.
    QTest::keyClick(w.text, Qt::Key_Escape);
    EXPECT_EQ(w.cancelClicks, 2);
  }
  EXPECT_FALSE(kw::core::LongActionRunning());
  QTest::mouseClick(w.other, Qt::LeftButton);
  QTest::keyClicks(w.text, QStringLiteral("!"));
  EXPECT_EQ(w.otherClicks, 1);
  EXPECT_EQ(w.text->text(), QStringLiteral("kept!"));
}

// The window system hands a click or key to the window first and the window to the widget under
// it: the hold must tell them apart there too, or Cancel is dead to the real mouse.
TEST(InputHold, InputThroughTheWindowSystemReachesCancelOnly) {
  ActionWindow w;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
  QWindow* window = w.window.windowHandle();
  const auto centreOf = [](QWidget* widget) { return widget->mapTo(widget->window(), widget->rect().center()); };
  {
    TInputHold hold({w.cancel});
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(w.other));
    QTest::keyClick(window, Qt::Key_Q);
    EXPECT_EQ(w.otherClicks, 0);
    EXPECT_EQ(w.text->text(), QStringLiteral("kept"));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(w.cancel));
    EXPECT_EQ(w.cancelClicks, 1);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(w.cancelClicks, 2);
  }
  QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(w.other));
  EXPECT_EQ(w.otherClicks, 1);
}

TEST(InputHold, AWindowOpenedDuringTheActionTakesInput) {
  ActionWindow w;
  TInputHold hold({w.cancel});
  // A prompt the action itself asks, such as a password.
  QLineEdit prompt;
  prompt.show();
  QTest::keyClicks(&prompt, QStringLiteral("secret"));
  EXPECT_EQ(prompt.text(), QStringLiteral("secret"));
}

// A menu grabs the pointer of the whole screen: one that would be held (of a held window, or of
// none, as the tray icon's) is closed instead; a menu of a window opened meanwhile works.
TEST(InputHold, AMenuThatWouldBeHeldClosesAndOneOfANewWindowWorks) {
  ActionWindow w;
  TInputHold hold({w.cancel});
  QWidget prompt;
  prompt.show();
  for (QWidget* opener : std::initializer_list<QWidget*>{nullptr, w.text, &prompt}) {
    QMenu menu(opener);
    int triggered = 0;
    QAction* item = menu.addAction(QStringLiteral("Add email from Clipboard"), [&] { ++triggered; });
    menu.popup(QPoint(10, 10));
    if (opener != &prompt) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible() && !QApplication::activePopupWidget(); }));
      EXPECT_EQ(triggered, 0);
      continue;
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(item).center());
    EXPECT_EQ(triggered, 1) << "menu of a new window";
  }
}

// The menu was open when the action began (a timer's work started inside its own event loop):
// it closes, and its loop returns once the action is over.
TEST(InputHold, AMenuOpenWhenTheHoldBeginsClosesAndReleasesThePointer) {
  ActionWindow w;
  QMenu menu(&w.window);
  menu.addAction(QStringLiteral("Delete"));
  bool closedInside = false;
  bool heldThere = false;
  QTimer::singleShot(0, &menu, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    TInputHold hold({w.cancel});
    closedInside = !menu.isVisible() && !QApplication::activePopupWidget();
    heldThere = TInputHold::Holds(w.other);
  });
  EXPECT_EQ(menu.exec(QPoint(10, 10)), nullptr);
  EXPECT_TRUE(closedInside);
  EXPECT_TRUE(heldThere);
  QTest::mouseClick(w.other, Qt::LeftButton);
  EXPECT_EQ(w.otherClicks, 1);
}

// Input the window system queued while the action kept the event loop waiting (a flush to disk)
// meets the hold when the action drains it: none reaches the window afterwards, and Escape is Cancel.
TEST(InputHold, InputQueuedWhileTheActionBlockedIsDroppedAndEscapeIsCancel) {
  ActionWindow w;
  {
    TInputHold hold({w.cancel});
    EXPECT_TRUE(TInputHold::Active());
    const auto post = [&](QWidget* to, QEvent::Type type, int key, const QString& text = {}) {
      QCoreApplication::postEvent(to, new QKeyEvent(type, key, Qt::NoModifier, text));
    };
    post(w.text, QEvent::KeyPress, Qt::Key_Q, QStringLiteral("Q"));
    post(w.text, QEvent::KeyRelease, Qt::Key_Q, QStringLiteral("Q"));
    post(w.other, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    post(w.other, QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    post(w.text, QEvent::KeyPress, Qt::Key_Escape);
    TInputHold::Drain();
  }
  EXPECT_FALSE(TInputHold::Active());
  kw::core::ProcessMessages();
  EXPECT_EQ(w.text->text(), QStringLiteral("kept"));
  EXPECT_EQ(w.otherClicks, 0);
  EXPECT_EQ(w.cancelClicks, 1);
}

TEST(InputHold, ClosingAHeldWindowCancelsTheActionAndClosesItAfterwards) {
  ActionWindow w;
  int cancels = 0;
  {
    TInputHold hold({w.cancel}, [&] { ++cancels; });
    EXPECT_FALSE(w.window.close());
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(w.window.isVisible());
    // Nested: the outer action's window stays held when an inner one ends.
    { TInputHold inner; }
    kw::core::ProcessMessages();
    EXPECT_TRUE(w.window.isVisible());
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.isVisible(); }));
}

TEST(InputHold, AnExitAllowedAlwaysTurnsIntoTheActionsCancelAndClosesAfter) {
  ActionWindow w;
  auto* exit = new QPushButton(QStringLiteral("Exit"), &w.window);
  QObject::connect(exit, &QPushButton::clicked, &w.window, &QWidget::close);
  exit->show();
  TInputHold::AllowAlways(exit);
  int cancels = 0;
  {
    TInputHold hold({w.cancel}, [&] { ++cancels; });
    EXPECT_FALSE(TInputHold::Holds(exit));
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(w.window.isVisible());
    // Escape presses the action's Cancel, never Exit.
    QTest::keyClick(w.text, Qt::Key_Escape);
    EXPECT_EQ(w.cancelClicks, 1);
    EXPECT_EQ(cancels, 1);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window.isVisible(); }));
}

TEST(InputHold, AWindowGivenWholeAsCancelKeepsItsInputAndClose) {
  ActionWindow busy, other;
  int cancels = 0;
  {
    TInputHold hold({&busy.window}, [&] { ++cancels; });
    QTest::mouseClick(busy.other, Qt::LeftButton);
    QTest::mouseClick(other.other, Qt::LeftButton);
    EXPECT_EQ(busy.otherClicks, 1);
    EXPECT_EQ(other.otherClicks, 0);
    EXPECT_TRUE(busy.window.close());
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(other.window.close());
    EXPECT_EQ(cancels, 1);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !other.window.isVisible(); }));
}

TEST(InputHold, AnErrorOutOfTheActionReleasesTheWindow) {
  ActionWindow w;
  try {
    TInputHold hold({w.cancel});
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  QTest::mouseClick(w.other, Qt::LeftButton);
  EXPECT_EQ(w.otherClicks, 1);
}

namespace {

// Fires beside a timer under test, so a test knows turns have fallen due without watching the clock.
struct Witness {
  kw::core::TTimer timer;
  int turns = 0;
  Witness() {
    timer.OnTimer = [this] { ++turns; };
    timer.SetInterval(1);
  }
  void WaitTurns(int n) {
    const int until = turns + n;
    ASSERT_TRUE(QTest::qWaitFor([&] { return turns >= until; }));
  }
};

}  // namespace

TEST(InputHold, ATimedActionWaitsForTheLongActionAndRunsOnceAfter) {
  kw::core::TTimer timer;
  timer.SetWaitsForLongActions(true);
  int turns = 0;
  bool insideAction = false;
  std::optional<bool> ranInside;
  timer.OnTimer = [&] {
    ++turns;
    ranInside = insideAction;
  };
  timer.SetInterval(1);
  Witness witness;
  {
    kw::core::TLongActionScope action;
    insideAction = true;
    // Several turns fall due while the action lets events in.
    witness.WaitTurns(5);
    EXPECT_EQ(turns, 0);
    insideAction = false;
    timer.SetInterval(100000);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return turns > 0; }));
  witness.WaitTurns(5);
  EXPECT_EQ(turns, 1);
  EXPECT_EQ(ranInside, false);
}

TEST(InputHold, AStoppedTimerDropsTheTurnThatWaited) {
  kw::core::TTimer timer;
  timer.SetWaitsForLongActions(true);
  int turns = 0;
  timer.OnTimer = [&] { ++turns; };
  timer.SetInterval(1);
  Witness witness;
  {
    kw::core::TLongActionScope action;
    witness.WaitTurns(5);
    timer.SetEnabled(false);
  }
  // A later action's end must not revive it either.
  { kw::core::TLongActionScope again; }
  witness.WaitTurns(5);
  EXPECT_EQ(turns, 0);
}
