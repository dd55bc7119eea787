#include "platform/core/LongAction.h"

#include <utility>
#include <vector>

#include "platform/core/MainThread.h"

namespace kw::core {
namespace {

int running = 0;

std::vector<std::function<void()>>& Waiting() {
  static std::vector<std::function<void()>> jobs;
  return jobs;
}

}  // namespace

bool LongActionRunning() { return running > 0; }

void WhenNoLongAction(std::function<void()> job) {
  if (running == 0) {
    job();
    return;
  }
  Waiting().push_back(std::move(job));
}

TLongActionScope::TLongActionScope() { ++running; }

TLongActionScope::~TLongActionScope() {
  if (--running > 0 || Waiting().empty()) return;
  // Posted, so a waiting job starts after the action's own frame has unwound; a job that finds a
  // new action begun meanwhile waits for that one too.
  for (auto& job : std::exchange(Waiting(), {}))
    PostToMainThread([job = std::move(job)]() mutable { WhenNoLongAction(std::move(job)); });
}

}  // namespace kw::core
