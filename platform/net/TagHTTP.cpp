#include "platform/net/TagHTTP.h"

#include <QEventLoop>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace kw::net {

namespace {

QString StatusLine(const QNetworkReply& reply, int code) {
  const QString version = reply.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool() ? QStringLiteral("HTTP/2")
                                                                                             : QStringLiteral("HTTP/1.1");
  return version + QLatin1Char(' ') + QString::number(code) + QLatin1Char(' ') +
         reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
}

// The errors Qt derives from an HTTP status (4xx, 5xx) leave the answer whole.
bool AnswerComplete(QNetworkReply::NetworkError error, int status) {
  if (error == QNetworkReply::NoError) return true;
  const bool fromStatus = (error >= QNetworkReply::ContentAccessDenied && error < QNetworkReply::ProtocolUnknownError &&
                           error != QNetworkReply::ContentReSendError) ||
                          (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
  return fromStatus && status > 0;
}

}  // namespace

TagHTTP::TagHTTP() : manager_(std::make_unique<QNetworkAccessManager>()) {
  manager_->setAutoDeleteReplies(false);
  // Following a redirect from https to plain http would hand a secure address's file to anyone on the way.
  manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

TagHTTP::~TagHTTP() = default;

void TagHTTP::Fail(QString message) {
  if (OnError) OnError(this, message);
  throw EHttpError(message);
}

void TagHTTP::Cancel() {
  if (!reply_) return;
  cancelled_ = true;
  reply_->abort();
}

void TagHTTP::Get(QIODevice& body) {
  Header.clear();
  statusCode_ = 0;
  cancelled_ = false;
  QUrl url(URL.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
    Fail(QStringLiteral("Not an http or https address: ") + URL);
  if (scheme == u"http" && url.port() < 0) url.setPort(DefaultPort);

  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  const std::unique_ptr<QNetworkReply> reply(manager_->get(request));
  reply_ = reply.get();
  struct Clear {
    QNetworkReply*& reply;
    ~Clear() { reply = nullptr; }
  } clear{reply_};

  QEventLoop loop;
  QTimer quiet;
  quiet.setSingleShot(true);
  quiet.setInterval(TimeOut * 1000);
  bool timedOut = false;
  bool tooLarge = false;
  QString writeError;
  qint64 received = 0;
  connect(reply.get(), &QNetworkReply::socketStartedConnecting, &loop, [this] {
    if (OnOpen) OnOpen(this);
  });
  connect(reply.get(), &QNetworkReply::requestSent, &loop, [this, &quiet] {
    quiet.start();
    if (OnSending) OnSending(this);
  });
  connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    quiet.start();
    const QByteArray block = reply->readAll();
    if (!writeError.isEmpty() || tooLarge) return;
    if (received + block.size() > MaxSize) {
      tooLarge = true;
      reply->abort();
      return;
    }
    if (body.write(block) != block.size()) {
      writeError = body.errorString();
      reply->abort();
      return;
    }
    received += block.size();
    const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (OnProgress) OnProgress(this, total > 0 ? int(received * 100 / total) : -1, received);
  });
  connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  connect(&quiet, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    reply->abort();
  });
  quiet.start();
  if (!reply->isFinished()) loop.exec();

  statusCode_ = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (statusCode_ > 0) {
    Header << StatusLine(*reply, statusCode_);
    for (const auto& [name, value] : reply->rawHeaderPairs())
      Header << QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value);
  }
  if (cancelled_) {
    if (OnCancel) OnCancel(this);
    throw EHttpError(QStringLiteral("Operation canceled"));
  }
  if (!writeError.isEmpty()) Fail(QStringLiteral("Cannot save the answer: ") + writeError);
  if (timedOut) Fail(QStringLiteral("Connection timed out: ") + url.toDisplayString());
  if (tooLarge)
    Fail(QStringLiteral("The answer is larger than %1: ")
             .arg(QLocale::c().formattedDataSize(MaxSize, 0, QLocale::DataSizeTraditionalFormat)) +
         url.toDisplayString());
  // An error page is an answer like any other: its status tells the caller what it is. A broken
  // connection or protocol fails even after a status came, so a cut-off body is never taken whole.
  if (!AnswerComplete(reply->error(), statusCode_)) Fail(reply->errorString());
  if (OnClosed) OnClosed(this);
}

}  // namespace kw::net
