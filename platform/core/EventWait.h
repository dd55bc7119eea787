#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <functional>

namespace kw::core {

// Runs `loop` until `done` holds (the loop is quit when something it waits for happens). Once the
// application has been told to quit, a nested loop returns at once (-1) without taking an event:
// the events are then taken directly, each waited for, so the wait neither spins nor gives up
// before `done`. Header-only: the network module beside the program links no library of ours.
inline void RunLoopUntil(QEventLoop& loop, const std::function<bool()>& done,
                         QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
  while (!done()) {
    if (loop.exec(flags) >= 0) continue;
    while (!done()) QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
  }
}

}  // namespace kw::core
