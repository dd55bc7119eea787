#include "tests/support/DialogProbes.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <fcntl.h>
#include <unistd.h>

namespace kw::test {

TOnShown::TOnShown(const char* className, std::function<void(QWidget&)> react)
    : className_(className), react_(std::move(react)) {
  qApp->installEventFilter(this);
}

TOnShown::~TOnShown() { qApp->removeEventFilter(this); }

bool TOnShown::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || !watched->isWidgetType() || !watched->inherits(className_)) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (!widget->isWindow()) return false;
  QTimer::singleShot(0, this, [this, shown = QPointer<QWidget>(widget)] {
    if (shown) react_(*shown);
  });
  return false;
}

TPipeWatchdog::TPipeWatchdog(const QString& fifo)
    : path_(QFile::encodeName(fifo)), thread_([this] {
        std::unique_lock lock(mutex_);
        if (stopped_.wait_for(lock, std::chrono::minutes(1), [this] { return stop_; })) return;
        reader_ = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      }) {}

TPipeWatchdog::~TPipeWatchdog() {
  Stop();
  if (reader_ >= 0) ::close(reader_);
}

bool TPipeWatchdog::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
  if (thread_.joinable()) thread_.join();
  return reader_ >= 0;
}

}  // namespace kw::test
