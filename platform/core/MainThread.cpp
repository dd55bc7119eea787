/*
 * Hands jobs from other threads to the thread that owns the QCoreApplication, and lets a thread
 * wait for a condition. A sending thread queues its job through PostToMainThread, then sleeps on a
 * condition variable that the job signals when it ends. On the main thread the job runs directly,
 * since waiting there for its own queue would never end. WaitWhile polls under a nested event loop
 * on the main thread and with short sleeps elsewhere.
 */
#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kw::core {

bool IsMainThread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void PostToMainThread(std::function<void()> job) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
}

bool SendToMainThreadWhile(std::function<void()> job, const std::function<bool()>& keepWaiting, int pollMs) {
  if (IsMainThread()) {
    job();
    return true;
  }
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
  };
  // Owned by both sides: a job left waiting in the queue still reads this state after the waiter
  // has given up and its frame is gone.
  auto state = std::make_shared<State>();
  PostToMainThread([state, job = std::move(job)] {
    {
      std::lock_guard lock(state->mutex);
      if (state->abandoned) return;
    }
    job();
    std::lock_guard lock(state->mutex);
    state->finished = true;
    state->done.notify_all();
  });
  std::unique_lock lock(state->mutex);
  while (!state->done.wait_for(lock, std::chrono::milliseconds(pollMs), [&] { return state->finished; })) {
    if (!keepWaiting()) {
      state->abandoned = true;
      return false;
    }
  }
  return true;
}

bool SendToMainThread(std::function<void()> job, int timeoutMs) {
  // The 1000 ms only sets how often the constant answer is asked; a finished job wakes the waiter
  // at once.
  if (timeoutMs < 0) return SendToMainThreadWhile(std::move(job), [] { return true; }, 1000);
  return SendToMainThreadWhile(std::move(job), [] { return false; }, timeoutMs);
}

bool WaitWhile(const std::function<bool()>& busy, int limitMs, TWaitInput input) {
  QElapsedTimer waited;
  waited.start();
  if (!IsMainThread()) {
    while (busy()) {
      if (waited.elapsed() >= limitMs) return false;
      QThread::msleep(1);
    }
    return true;
  }
  QEventLoop loop;
  QTimer poll;
  bool done = false;
  const auto check = [&] {
    // Asked before the limit is looked at, so work that ends just as the time runs out still
    // counts as done.
    done = !busy();
    if (done || waited.elapsed() >= limitMs) loop.quit();
  };
  QObject::connect(&poll, &QTimer::timeout, &loop, check);
  check();
  if (done) return true;
  poll.start(2);
  loop.exec(input == TWaitInput::InputJudged ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  return done;
}

}  // namespace kw::core
