#pragma once
// The SMTP client: composes a TmsMessage into a temporary file, then HELO, MAIL FROM, RCPT TO for
// every To, CC and BCC address, DATA, the text (lines beginning with "." doubled) and QUIT.

#include <QByteArray>
#include <QIODevice>
#include <functional>

#include "mail/msMailBase.h"
#include "mail/msMsg.h"

namespace kw::mail {

using TmsAddressRejectedEvent =
    std::function<void(QObject* sender, const QByteArray& address, const QByteArray& serverReply, bool& proceed)>;

// Whether `address` can stand between the angle brackets of MAIL FROM or RCPT TO as it is: no
// control character, no angle bracket, and blanks only in a quoted local part ("j doe"@x.org), so
// nothing in it (an encoded word decoded, say) can end the path and add parameters or commands.
bool FitsEnvelope(QByteArrayView address);

class TmsSMTP : public TmsMailBase {
 public:
  TmsSMTP();

  // The message to send; not owned.
  TmsMessage* MailMessage = nullptr;
  // When set, the text sent in place of MailMessage's composed text, from its start (a stored
  // message goes out byte for byte as it was stored); the envelope still comes from MailMessage.
  // Not owned.
  QIODevice* StoredText = nullptr;
  TmsProgressEvent OnProgress;
  TNotifyEvent OnPrepare;
  TNotifyEvent OnSending;
  TNotifyEvent OnMailSent;
  TmsAddressRejectedEvent OnAddressRejected;

  void Open() override;
  // Connects, transmits and disconnects (also when a step failed; the failure passes on). A
  // missing message or missing fields are reported before any connection.
  void SendMail();
  // The part of SendMail between login and logout.
  void TransmitMessage();

 protected:
  void Login() override;
  void Logout() override;

 private:
  void CheckMessage();
  // Sends a command and reads the reply; true when its code divided by 100 is `good`.
  bool Command(const QByteArray& command, QByteArray& reply, int good = 2);
  void Require(const QByteArray& command, int good = 2);
};

}  // namespace kw::mail
