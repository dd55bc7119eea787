/*
 * Two kinds of probe for dialog tests: event filters that react to windows as they show, and a
 * thread that opens a pipe for reading if it is not stopped in time. The chooser probe joins two
 * filters: one types a name and queues Return, the other notes a message box, rejects it and later
 * reads the chooser's state. The filters' reactions run from zero timers, so the code under test
 * must run an event loop.
 */
#include "tests/support/DialogProbes.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include "tests/support/QueuedInput.h"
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
  // False passes the event on, so the filter watches without changing how the window shows.
  return false;
}

TPipeWatchdog::TPipeWatchdog(const QString& fifo)
    : path_(QFile::encodeName(fifo)), thread_([this] {
        std::unique_lock lock(mutex_);
        if (stopped_.wait_for(lock, std::chrono::minutes(1), [this] { return stop_; })) return;
        // With O_NONBLOCK a read-only open of a FIFO returns at once even without a writer, so
        // this thread cannot hang in its turn.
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
  // The join lets reader_ be read without the lock. A second call, as from the destructor, finds
  // nothing left to join.
  if (thread_.joinable()) thread_.join();
  return reader_ >= 0;
}

TTypedIntoChooser::TTypedIntoChooser(const QString& typed)
    : typed_(typed),
      choosers_("QFileDialog",
                [this](QWidget& box) {
                  chooser_ = static_cast<QFileDialog*>(&box);
                  auto* edit = box.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                  if (!edit) return;
                  edit->setFocus();
                  edit->setText(typed_);
                  QueueKey(&box, Qt::Key_Return);
                }),
      boxes_("QMessageBox", [this](QWidget& box) {
        Shown << static_cast<QMessageBox&>(box).text();
        static_cast<QMessageBox&>(box).reject();
        QTimer::singleShot(0, &boxes_, [this] {
          OpenAfterBox = chooser_ && chooser_->isVisible();
          if (!chooser_) return;
          Kept = chooser_->directory().absoluteFilePath(chooser_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text());
          chooser_->reject();
        });
      }) {}

}  // namespace kw::test
