/*
 * Checks the address, hands one GET to a session from the network backend and turns the way it
 * ended into events and exceptions. The session is made on the first Get and reused by later ones.
 */
#include "platform/net/TagHTTP.h"

#include <QLocale>
#include <QUrl>

#include "platform/net/NetBackend.h"

namespace kw::net {

TagHTTP::TagHTTP() = default;

// Defined here because THttpSession is only declared in the header, while unique_ptr needs a
// destructor it can call.
TagHTTP::~TagHTTP() = default;

// OnError gets the message by reference, so a handler's rewording is also what is thrown.
void TagHTTP::Fail(QString message) {
  if (OnError) OnError(this, message);
  throw EHttpError(message);
}

void TagHTTP::Cancel() {
  if (session_) session_->Cancel();
}

bool TagHTTP::Busy() const { return session_ && session_->Busy(); }

void TagHTTP::Get(QIODevice& body) {
  Header.clear();
  statusCode_ = 0;
  QUrl url(URL.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
    Fail(QStringLiteral("Not an http or https address: ") + URL);
  // An https address without a port keeps none, so DefaultPort never applies to it.
  if (scheme == u"http" && url.port() < 0) url.setPort(DefaultPort);

  if (!session_) session_ = NetBackend().CreateHttpSession();
  THttpEvents events;
  events.opening = [this] {
    if (OnOpen) OnOpen(this);
  };
  events.sending = [this] {
    if (OnSending) OnSending(this);
  };
  events.progress = [this](int percent, qint64 transferred) {
    if (OnProgress) OnProgress(this, percent, transferred);
  };
  const THttpAnswer answer = session_->Get(url, body, events, TimeOut, MaxSize);
  // Stored before the outcome is judged, so a caller that catches the error can still read them.
  statusCode_ = answer.statusCode;
  Header = answer.header;
  switch (answer.end) {
    case THttpAnswer::Complete: break;
    case THttpAnswer::Canceled:
      // Cancelling goes to OnCancel instead of OnError, hence no Fail here.
      if (OnCancel) OnCancel(this);
      throw EHttpError(QStringLiteral("Operation canceled"));
    case THttpAnswer::WriteFailed: Fail(QStringLiteral("Cannot save the answer: ") + answer.errorText);
    case THttpAnswer::TimedOut: Fail(QStringLiteral("Connection timed out: ") + url.toDisplayString());
    case THttpAnswer::TooLarge:
      Fail(QStringLiteral("The answer is larger than %1: ")
               .arg(QLocale::c().formattedDataSize(MaxSize, 0, QLocale::DataSizeTraditionalFormat)) +
           url.toDisplayString());
    // An error page is an answer like any other: its status tells the caller what it is.
    case THttpAnswer::Broken: Fail(answer.errorText);
  }
  if (OnClosed) OnClosed(this);
}

}  // namespace kw::net
