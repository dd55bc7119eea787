#pragma once
// The long actions under way: work that lets events in while it runs (a fetch, a zip, a fax, a
// replace). Timed actions ask here before they start, so none ever runs inside another.

#include <functional>

namespace kw::core {

// True while at least one long action runs. Main thread only.
bool LongActionRunning();

// Runs `job` on the main thread once no long action runs: at once when none does, else after the
// last one has ended (from the event loop, never inside the action's own frame).
void WhenNoLongAction(std::function<void()> job);

// One long action, from construction to destruction.
class TLongActionScope {
 public:
  TLongActionScope();
  ~TLongActionScope();
  TLongActionScope(const TLongActionScope&) = delete;
  TLongActionScope& operator=(const TLongActionScope&) = delete;
};

}  // namespace kw::core
