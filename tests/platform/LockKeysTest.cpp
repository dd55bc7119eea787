// Num Lock and Caps Lock switched and read back on an X server of the test's own (Xvfb).

#include <QProcess>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "platform/ui/LockKeysX11.h"

namespace kw::ui {
namespace {

TEST(LockKeys, WrittenStateIsReadBackFromTheXServer) {
  QProcess xserver;
  // With -displayfd 1 the server picks a free display itself and prints its number on standard
  // output once it is ready, so no fixed number can clash with a running server.
  xserver.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  ASSERT_TRUE(xserver.waitForStarted(30000)) << "Xvfb is needed (package xvfb)";
  // Output may arrive in pieces: reading up to the newline keeps a number such as 12 from being
  // taken as 1.
  QByteArray number;
  while (!number.contains('\n') && xserver.waitForReadyRead(30000)) number += xserver.readAllStandardOutput();
  ASSERT_FALSE(number.trimmed().isEmpty()) << "Xvfb gave no display";
  Display* display = XOpenDisplay((":" + number.trimmed()).constData());
  ASSERT_NE(display, nullptr);
  // Each state differs from the one before, so a write that changes nothing fails by the second
  // round.
  for (const TLockState state : {TLockState{true, false}, TLockState{false, true}, TLockState{true, true},
                                 TLockState{false, false}}) {
    ASSERT_TRUE(WriteX11LockState(display, state));
    const std::optional<TLockState> read = ReadX11LockState(display);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->numLock, state.numLock);
    EXPECT_EQ(read->capsLock, state.capsLock);
  }
  XCloseDisplay(display);
  xserver.terminate();
  xserver.waitForFinished();
}

}  // namespace
}  // namespace kw::ui
