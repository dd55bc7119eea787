#pragma once
// Probes for tests of dialogs met as the user meets them: windows reacted to as they show, and a
// pipe that fails a test that would otherwise hang on it.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QFileDialog;
class QWidget;

namespace kw::test {

// While it lives, each window inheriting `className` that shows is handed to `react` once the
// event loop comes back to it (the window then shown whole); a window gone by then is skipped.
class TOnShown : public QObject {
 public:
  TOnShown(const char* className, std::function<void(QWidget&)> react);
  ~TOnShown() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const char* className_;
  std::function<void(QWidget&)> react_;
};

// Gives the pipe at `fifo` a reader once a minute has passed without Stop: a program stuck opening
// it for writing then goes on, and the test fails instead of hanging.
class TPipeWatchdog {
 public:
  explicit TPipeWatchdog(const QString& fifo);
  ~TPipeWatchdog();
  TPipeWatchdog(const TPipeWatchdog&) = delete;
  TPipeWatchdog& operator=(const TPipeWatchdog&) = delete;
  // True when the watchdog had to step in.
  bool Stop();

 private:
  QByteArray path_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  int reader_ = -1;
  std::thread thread_;
};

// While it lives, each file chooser that shows gets `typed` in its name field and Return, as the
// user types them. Each box that comes meanwhile is noted and closed; then the chooser is cancelled,
// the name it kept noted (read within the folder it lists).
class TTypedIntoChooser {
 public:
  explicit TTypedIntoChooser(const QString& typed);
  QStringList Shown;
  QString Kept;
  bool OpenAfterBox = false;

 private:
  QString typed_;
  QPointer<QFileDialog> chooser_;
  TOnShown choosers_;
  TOnShown boxes_;
};

}  // namespace kw::test
