#include "mail/msSMTP.h"

#include <QFile>

#include "platform/files/TempFiles.h"

namespace kw::mail {

TmsSMTP::TmsSMTP() {
  ServiceName = QStringLiteral("smtp");
  DefaultPort = 25;
}

void TmsSMTP::Open() {
  if (Server.trimmed().isEmpty()) Fail<ESocketError>(MailText(net::sServerRequired));
  ResetState();
  TmsMailBase::Open();
}

bool TmsSMTP::Command(const QByteArray& command, QByteArray& reply, int good) {
  SendLine(command);
  return ReadReply(reply) / 100 == good;
}

void TmsSMTP::Require(const QByteArray& command, int good) {
  QByteArray reply;
  if (!Command(command, reply, good)) ServerError(reply);
}

void TmsSMTP::Login() {
  ConnectSocket();
  QByteArray reply;
  if (ReadReply(reply) / 100 != 2) ServerError(reply);
  QString host = LocalHostName();
  if (host.isEmpty()) host = Host();
  if (!Command("HELO " + host.toLatin1(), reply)) Require("HELO");
}

void TmsSMTP::Logout() {
  PumpMessages();
  Require("QUIT");
}

void TmsSMTP::CheckMessage() {
  if (!MailMessage) Fail<ESocketError>(MailText(sMailMessageRequired));
  MailMessage->CheckRequiredFields();
}

void TmsSMTP::SendMail() {
  CheckMessage();
  InSession([this] { TransmitMessage(); });
}

void TmsSMTP::TransmitMessage() {
  CheckMessage();
  files::TempFile temp(QStringLiteral("ms"));
  QFile file(temp.Path());
  if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
    throw kw::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(temp.Path(), file.errorString()));
  if (OnPrepare) OnPrepare(this);
  if (StoredText.isEmpty()) MailMessage->SaveToStream(file);
  else file.write(StoredText);
  file.flush();
  if (OnSending) OnSending(this);

  const QByteArray sender = MailMessage->Sender().Address();
  if (!sender.isEmpty()) Require("MAIL FROM:<" + sender + '>');
  for (const TmsAddressList* list : {&MailMessage->Recipients(), &MailMessage->CC(), &MailMessage->BCC()}) {
    for (int i = 0; i < list->Count(); ++i) {
      const QByteArray address = list->Items(i).Address();
      QByteArray reply;
      if (Command("RCPT TO:<" + address + '>', reply)) continue;
      bool proceed = false;
      if (OnAddressRejected) OnAddressRejected(this, address, reply, proceed);
      if (!proceed) ServerError(reply);
    }
  }
  Require("DATA", 3);
  SendStream(file, true, [this](int percent, qint64 position) {
    if (OnProgress) OnProgress(this, percent, static_cast<int>(position));
  });
  // The composed text ends with CR LF; the end line follows it directly.
  file.seek(std::max<qint64>(0, file.size() - 2));
  if (file.size() > 0 && file.read(2) != "\r\n") SendLine({});
  Require(".");
  if (OnMailSent) OnMailSent(this);
}

}  // namespace kw::mail
