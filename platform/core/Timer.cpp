/*
 * Wraps a QTimer whose ticks go through Fire, which runs OnTimer or, during a long action, leaves
 * one turn with WhenNoLongAction.
 */
#include "platform/core/Timer.h"

#include <QPointer>

#include "platform/core/LongAction.h"

namespace kw::core {

TTimer::TTimer(QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, &TTimer::Fire);
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void TTimer::SetInterval(int ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Update();
}

void TTimer::Fire() {
  if (!waitsForLongActions_ || !LongActionRunning()) {
    if (OnTimer) OnTimer();
    return;
  }
  // Ticks during a long action merge: three missed ones give a single OnTimer call.
  if (turnWaiting_) return;
  turnWaiting_ = true;
  // The QPointer turns null if the timer is destroyed first; the job then does nothing.
  WhenNoLongAction([self = QPointer<TTimer>(this)] {
    if (!self) return;
    self->turnWaiting_ = false;
    // Stopped meanwhile: the turn is dropped as a stopped timer's would be.
    if (self->enabled_ && self->interval_ > 0 && self->OnTimer) self->OnTimer();
  });
}

void TTimer::Update() {
  timer_.stop();
  if (enabled_ && interval_ > 0) timer_.start(interval_);
}

}  // namespace kw::core
