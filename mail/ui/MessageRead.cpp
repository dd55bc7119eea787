/*
 * Runs each read on a fresh QThread: Start notes the request, Run turns it into a thread, and
 * Ended, back on this object's thread, delivers the result and starts a request that came in
 * meanwhile. The worker works on captured copies and shared pointers, not on members, so the
 * members need no lock. ReadWithProgress wraps one such read in a local event loop for a caller
 * that has to wait.
 */
#include "mail/ui/MessageRead.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "mail/MailText.h"
#include "mail/msDecoder.h"
#include "platform/core/EventWait.h"
#include "words/ProgressWindow.h"

namespace kw::mail {

TMessageRead::TMessageRead() = default;

TMessageRead::~TMessageRead() {
  Stop();
  // Destroying a QThread that still runs ends the program, so the destructor blocks here; Release
  // avoids that wait.
  if (thread_) thread_->wait();
}

void TMessageRead::Start(const QString& path, bool fullHeaders, TDone done) {
  asked_ = TAsked{path, fullHeaders, std::move(done)};
  DropRunning();
  // With a thread still running, the request stays in asked_ for Ended: start A, B and C in a row,
  // and C replaces B and runs after A.
  if (!thread_) Run();
}

void TMessageRead::Stop() {
  asked_.reset();
  DropRunning();
}

void TMessageRead::DropRunning() {
  done_ = nullptr;
  // Its message is not wanted: the parse ends early, and the next read or Exit need not wait for it.
  if (thread_) thread_->requestInterruption();
}

void TMessageRead::Run() {
  TAsked asked = std::move(*asked_);
  asked_.reset();
  done_ = std::move(asked.done);
  result_ = std::make_shared<TReadMessage>();
  percent_ = std::make_shared<std::atomic<int>>(0);
  thread_.reset(QThread::create([result = result_, percent = percent_, path = asked.path, fullHeaders = asked.fullHeaders] {
    const TParseProgress progress(*percent);
    try {
      result->message.LoadFromFile(path);
      result->viewText = MessageViewText(result->message, fullHeaders);
    } catch (...) {
      // An exception leaving the thread's function would end the program, so it travels in the
      // result.
      result->error = std::current_exception();
    }
  }));
  // Queued to this thread.
  connect(thread_.get(), &QThread::finished, this, [this] { Ended(); });
  thread_->start();
}

void TMessageRead::Ended() {
  thread_->wait();  // finished: returns at once
  thread_.reset();
  const std::shared_ptr<TReadMessage> result = std::move(result_);
  const TDone done = std::move(done_);
  // A moved-from std::function may still test true, and Reading() goes by done_.
  done_ = nullptr;
  if (asked_) Run();
  if (done) done(*result);
  if (released_) deleteLater();
}

void TMessageRead::Release(std::unique_ptr<TMessageRead> read) {
  read->Stop();
  if (!read->thread_) return;
  read->released_ = true;
  read->setParent(QCoreApplication::instance());
  read.release();
}

bool ReadWithProgress(QWidget* owner, const QString& path, const QString& title, TmsMessage& read) {
  kw::words::TProgressWindow progress(owner, QStringLiteral("MessageReadProgress"), title);
  auto reader = std::make_unique<TMessageRead>();
  bool done = false;
  std::exception_ptr error;
  QEventLoop wait;
  // The callback holds references to locals here; Release empties it before they go.
  reader->Start(path, false, [&](TReadMessage& result) {
    done = true;
    error = result.error;
    read.Assign(result.message);
    wait.quit();
  });
  const auto show = [&] { progress.Show(QStringLiteral("Reading: %1%").arg(reader->Percent())); };
  show();
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &wait, [&] {
    if (progress.Cancelled()) wait.quit();
    else show();
  });
  tick.start(100);
  kw::core::RunLoopUntil(wait, [&] { return done || progress.Cancelled(); });
  tick.stop();
  // A read cancelled (Exit too) stops early, and the window goes at once: no one waits for it.
  TMessageRead::Release(std::move(reader));
  progress.Close();
  // Cancel wins even over a read that has just finished, so `read` may be filled although false is
  // returned.
  if (progress.Cancelled()) return false;
  if (error) std::rethrow_exception(error);
  return true;
}

}  // namespace kw::mail
