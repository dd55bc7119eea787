#include "mail/ui/MessageRead.h"

#include <QThread>

#include "mail/MailText.h"

namespace kw::mail {

TMessageRead::TMessageRead() = default;

TMessageRead::~TMessageRead() {
  Stop();
  if (thread_) thread_->wait();
}

void TMessageRead::Start(const QString& path, bool fullHeaders, TDone done) {
  asked_ = TAsked{path, fullHeaders, std::move(done)};
  DropRunning();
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
  thread_.reset(QThread::create([result = result_, path = asked.path, fullHeaders = asked.fullHeaders] {
    try {
      result->message.LoadFromFile(path);
      result->viewText = MessageViewText(result->message, fullHeaders);
    } catch (...) {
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
  done_ = nullptr;
  if (asked_) Run();
  if (done) done(*result);
}

}  // namespace kw::mail
