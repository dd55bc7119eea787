#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include "shell/AboutForm.h"

// The splash is drawn before the suite is built (no event loop runs meanwhile) and has no title bar
// for the desktop to cut short: its caption is drawn inside.
TEST(SplashForm, IsOnTheScreenAndDrawnWhenShownWithoutATitleBar) {
  TSplashForm splash;
  splash.ShowPainted();
  EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(splash.windowType(), Qt::SplashScreen);
  ASSERT_TRUE(splash.windowHandle() && splash.windowHandle()->isExposed());
  EXPECT_EQ(splash.findChild<QLabel*>("Caption")->text(), "  Loading . . . ");
  // What the screen holds now, not a fresh rendering: the window's own background colour.
  const QImage shown = QGuiApplication::primaryScreen()->grabWindow(splash.winId()).toImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.pixelColor(2, shown.height() - 3), splash.palette().color(QPalette::ToolTipBase));
}
