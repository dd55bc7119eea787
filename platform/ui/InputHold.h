#pragma once
// Holds the user's input away from the windows while a long action that lets events in runs, so no
// click or key can start a second action on the same data or change what the first one works on.
//
// While an object of this class lives, the windows that were showing when it began take no mouse,
// key, wheel, shortcut or drop input except on the given Cancel controls (and what they hold);
// Escape in such a window presses the first of them that is enabled. Windows opened meanwhile (a
// password prompt, a message box, a status window) take input as usual. A menu open when the hold
// begins, or one that pops up meanwhile from a held window or from none (the tray icon's), is
// closed, so none keeps the pointer grabbed. An action whose last step keeps the event loop
// waiting (a flush to disk) calls Drain before its hold ends, so input given then is judged by the
// hold and never delivered after. A request to close a held
// window (its title bar, the window manager, Exit) calls `onClose`, which should cancel the action,
// and the window is closed once the last hold has ended; a window given whole as a Cancel control
// takes its input and its close as usual (it keeps its own busy state). Timers that wait for long actions skip
// the time it lives (see kw::core::TTimer). Holds nest; each one ends on every way out of its
// scope, errors included.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/core/LongAction.h"

namespace kw::ui {

class TInputHold {
 public:
  explicit TInputHold(std::vector<QWidget*> cancel = {}, std::function<void()> onClose = {});
  ~TInputHold();
  TInputHold(const TInputHold&) = delete;
  TInputHold& operator=(const TInputHold&) = delete;

  // Lets input reach `widget` too (a Cancel control made after the hold began in a held window).
  void Allow(QWidget* widget);

  // For an action with no window and so no Cancel button of its own: Escape in a held window then
  // runs `onClose`, as a close would, when no hold offers a Cancel button.
  void EscapeCancels() { escapeCancels_ = true; }

  // True while some hold lives: a user's long action runs. Work reached without an input event (a
  // desktop's tray menu over D-Bus, a queued call) asks here and is refused meanwhile.
  static bool Active();

  // Handles every event already queued, input included, while the holds still judge it: what was
  // given while the action let no events in. Queued work runs too, so call it where the action's
  // own state is settled.
  static void Drain();

  // True while some hold keeps input away from `widget`.
  static bool Holds(const QWidget* widget);

  // Lets input reach `widget` under every hold, for as long as it lives: the main window's Exit,
  // whose close of its window the hold turns into the action's cancel and a close afterwards.
  static void AllowAlways(QWidget* widget);

 private:
  friend class TInputHoldFilter;
  kw::core::TLongActionScope action_;
  std::vector<QPointer<QWidget>> held_;
  std::vector<QPointer<QWidget>> cancel_;
  std::function<void()> onClose_;
  bool escapeCancels_ = false;
};

}  // namespace kw::ui
