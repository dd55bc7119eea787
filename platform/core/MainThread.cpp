#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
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

bool SendToMainThread(std::function<void()> job, int timeoutMs) {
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
  if (timeoutMs < 0) {
    state->done.wait(lock, [&] { return state->finished; });
    return true;
  }
  if (state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->finished; })) return true;
  state->abandoned = true;
  return false;
}

}  // namespace kw::core
