#pragma once
// Reads a message file and makes its view text on a thread of its own: a message of many megabytes
// takes a second to read and decode, which the window does not wait for. One read runs at a time;
// one asked for meanwhile starts after it, and only the newest is kept. A read no longer wanted
// stops early.

#include <QObject>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "mail/msMsg.h"

class QThread;
class QWidget;

namespace kw::mail {

struct TReadMessage {
  TmsMessage message;
  QString viewText;
  std::exception_ptr error;  // the read failed
};

class TMessageRead : public QObject {
 public:
  using TDone = std::function<void(TReadMessage&)>;

  TMessageRead();
  ~TMessageRead() override;

  // Reads `path` and makes its view text; `done` gets them on this thread, unless Stop or another
  // Start comes first.
  void Start(const QString& path, bool fullHeaders, TDone done);
  // No read asked for is delivered.
  void Stop();
  // A read is asked for and not yet delivered.
  bool Reading() const { return done_ || asked_; }
  // How much of its message the running read has gone through, in per cent.
  int Percent() const { return percent_ ? percent_->load(std::memory_order_relaxed) : 0; }
  // Stops `read` and lets it go without waiting: it is deleted once its thread has ended, with the
  // program at the latest. A line of hundreds of megabytes is parsed whole once begun.
  static void Release(std::unique_ptr<TMessageRead> read);

 private:
  struct TAsked {
    QString path;
    bool fullHeaders = false;
    TDone done;
  };
  void Run();
  void Ended();
  // The running read's message is no longer delivered.
  void DropRunning();

  std::optional<TAsked> asked_;  // waits for the running read
  std::unique_ptr<QThread> thread_;
  std::shared_ptr<TReadMessage> result_;  // of the running read
  std::shared_ptr<std::atomic<int>> percent_;  // of the running read
  TDone done_;  // of the running read; empty when it is no longer wanted
  bool released_ = false;  // deletes itself once its thread has ended
};

// Reads the message file `path` into `read` on a thread of its own while a window titled `title`
// tells how far it is; its Cancel (or Exit) stops the read, and false is returned. Input given to
// the other windows meanwhile is dropped. A read that fails throws here.
bool ReadWithProgress(QWidget* owner, const QString& path, const QString& title, TmsMessage& read);

}  // namespace kw::mail
