#include "mail/msSMTP.h"

#include <QFile>
#include <QRegularExpression>
#include <optional>

namespace kw::mail {

bool FitsEnvelope(QByteArrayView address) {
  bool quoted = false;
  for (qsizetype i = 0; i < address.size(); ++i) {
    const auto c = static_cast<unsigned char>(address[i]);
    if (c < ' ' || c == 127 || c == '<' || c == '>') return false;
    if (quoted && c == '\\') {  // a quoted pair: the next character is only itself
      ++i;
      if (i >= address.size() || static_cast<unsigned char>(address[i]) < ' ') return false;
      continue;
    }
    if (c == '"' && (i == 0 || quoted)) quoted = !quoted;
    else if (c == ' ' && !quoted) return false;
  }
  return !quoted;
}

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
  SetAction(QStringLiteral("open a session with"));
  ConnectSocket();
  QByteArray reply;
  if (ReadReply(reply) / 100 != 2) ServerError(reply);
  QString host = LocalHostName();
  if (host.isEmpty()) host = Host();
  if (!Command("HELO " + host.toLatin1(), reply)) Require("HELO");
}

void TmsSMTP::Logout() {
  SetAction(QStringLiteral("close the session with"));
  PumpMessages();
  Require("QUIT");
}

void TmsSMTP::CheckMessage() {
  if (!MailMessage) Fail<ESocketError>(MailText(sMailMessageRequired));
  MailMessage->CheckRequiredFields();
  // An address holding a line break would end MAIL FROM or RCPT TO early and give the server
  // commands of its own; a blank or a ">" would add parameters (NOTIFY=NEVER) to the command.
  QList<QByteArray> envelope{MailMessage->Sender().Address()};
  for (const TmsAddressList* list : {&MailMessage->Recipients(), &MailMessage->CC(), &MailMessage->BCC()})
    for (int i = 0; i < list->Count(); ++i) envelope.append(list->Items(i).Address());
  for (const QByteArray& address : envelope) {
    if (address.isEmpty() || FitsEnvelope(address)) continue;
    Fail<ESocketError>(QStringLiteral("The address \"%1\" holds a line break, a blank or an angle bracket and cannot be used")
                           .arg(QString::fromUtf8(address).replace(QRegularExpression(QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}]")),
                                                                   QStringLiteral(" "))));
  }
}

void TmsSMTP::SendMail() {
  CheckMessage();
  InSession([this] { TransmitMessage(); });
}

void TmsSMTP::TransmitMessage() {
  CheckMessage();
  if (OnPrepare) OnPrepare(this);
  // The text goes from a file, composed straight into it: an attachment is never held a second
  // time as text.
  std::optional<TComposedText> composed;
  if (!StoredText) {
    composed.emplace();
    composed->Compose(*MailMessage);
  }
  QIODevice& file = composed ? composed->Text() : *StoredText;
  if (OnSending) OnSending(this);
  SetAction(QStringLiteral("send the message through"));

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
