#pragma once
// The one thread the suite's own code runs on, and the ways other threads reach it.

#include <functional>

namespace kw::core {

// Handles the events waiting in the queue, as a window's message pump does between steps of a long
// job. Call only on the main thread.
void ProcessMessages();

// Runs `job` on the main thread later, in queue order. Safe from any thread.
void PostToMainThread(std::function<void()> job);

// Runs `job` on the main thread and waits for it: at once on the main thread, else queued and
// waited for at most `timeoutMs` (negative: without limit). Returns false on time-out: a job not yet
// begun then never runs, one already running goes on to its end, so what it writes must outlive
// the caller's frame.
bool SendToMainThread(std::function<void()> job, int timeoutMs = -1);

// As SendToMainThread, but waits as long as `keepWaiting` (asked every `pollMs`) answers true.
bool SendToMainThreadWhile(std::function<void()> job, const std::function<bool()>& keepWaiting, int pollMs);

bool IsMainThread();

// Waits until `busy` answers false, at most `limitMs`; false when the limit came first. On the main
// thread the event loop runs meanwhile, so the windows keep painting; `busy` is asked every few
// milliseconds. The user's input is held back (queued until after the wait) unless `input` is
// InputJudged: a wait inside an input hold lets it in, so the hold takes Cancel and drops the rest.
enum class TWaitInput { InputHeldBack, InputJudged };
bool WaitWhile(const std::function<bool()>& busy, int limitMs, TWaitInput input = TWaitInput::InputHeldBack);

}  // namespace kw::core
