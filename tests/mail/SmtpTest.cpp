// The SMTP client against aiosmtpd and against a scripted server.
#include <gmock/gmock.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QTcpSocket>
#include <memory>

#include "mail/msSMTP.h"
#include "platform/files/TempFiles.h"
#include "tests/mail/Peers.h"
#include "tests/support/TestSupport.h"

using namespace kw::mail;
using kw::test::ScriptedServer;
using kw::test::SmtpRecorder;

namespace {

// Drives TmsSMTP::SendMail against a recorder that keeps the mail it accepted and against scripted
// or misbehaving peers, then checks exception texts, callbacks, the received lines and whether the
// connection was closed. Most tests send the letter built here. The client holds only a pointer to
// the message, so each test keeps the message alive, and may change it in place, between sends.
// The address check has its own table-driven test that needs no server.
TmsMessage Letter() {
  TmsMessage m;
  m.Sender().SetAddress("ann@example.org");
  m.Sender().SetName("Ann");
  m.Recipients().Add("bob@example.org", "Bob");
  m.CC().Add("carol@example.org", "Carol");
  m.BCC().Add("dan@example.org", "Dan");
  m.SetSubject("Hello");
  m.Body() = {"First line", ".", ".starts with a dot", "..two", "Last line"};
  return m;
}

QByteArray Composed(TmsMessage m) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  m.SaveToStream(buffer);
  return buffer.data();
}

// Counts plain files whose names begin with "ms". A zero after SendMail shows that none was left
// behind, whether the send succeeded or threw. A folder that does not exist also counts as 0.
int TempFilesNamedMs() {
  return static_cast<int>(QDir(kw::files::PrivateTempFolder()).entryList({"ms*"}, QDir::Files).size());
}

// Builds a server handler that answers one received line at a time, with line ends already
// removed. The argument is a prefix: a command that starts with it gets a 554 reply quoting the
// line, which the tests then look for in the exception text.
ScriptedServer::Script SmtpScript(QByteArray refuse = {}) {
  // The flag is shared by pointer because the lambda's captures are const and copies of the lambda
  // must see the same state. It belongs to the script, not to a connection.
  return [refuse, inData = std::make_shared<bool>(false)](QTcpSocket& c, const QByteArray& line) {
    // Text lines are swallowed without a reply until the lone ".", so a body line reading "QUIT"
    // would not be taken for a command.
    if (*inData) {
      if (line == ".") {
        *inData = false;
        c.write("250 accepted\r\n");
      }
      return;
    }
    // The isEmpty test is needed because startsWith is true for an empty prefix and would refuse
    // every command. This check comes before the DATA branch, so a refused DATA never switches to
    // text mode.
    if (!refuse.isEmpty() && line.startsWith(refuse)) {
      c.write("554 5.0.0 refused " + line + "\r\n");
      return;
    }
    if (line == "DATA") {
      *inData = true;
      c.write("354 go ahead\r\n");
    } else if (line == "QUIT") {
      c.write("221 bye\r\n");
      c.disconnectFromHost();
    } else {
      // The hyphen marks a reply that continues; only "250 " with a blank ends it. The client must
      // read both lines before it takes the next reply.
      c.write("250-first\r\n250 ok\r\n");
    }
  };
}

TEST(SmtpWithAiosmtpd, SendsToEveryAddressAndTheComposedTextUnchanged) {
  SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  TmsMessage m = Letter();
  const QByteArray expected = Composed(m);
  TmsSMTP smtp;
  smtp.Server = recorder.Server();
  smtp.MailMessage = &m;
  QList<QByteArray> events;
  int lastPercent = -1;
  smtp.OnPrepare = [&](QObject*) { events.append("prepare"); };
  smtp.OnSending = [&](QObject*) { events.append("sending"); };
  smtp.OnMailSent = [&](QObject*) { events.append("sent"); };
  smtp.OnProgress = [&](QObject*, int percent, int) {
    // A report of 0 is ignored so that it cannot overwrite the final 100; -1 would mean that no
    // positive percentage arrived.
    if (percent > 0) lastPercent = percent;
  };
  smtp.SendMail();
  EXPECT_FALSE(smtp.Connected());
  EXPECT_EQ(events, (QList<QByteArray>{"prepare", "sending", "sent"}));
  EXPECT_EQ(lastPercent, 100);
  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].mailFrom, "ann@example.org");
  EXPECT_EQ(records[0].recipients,
            (QList<QByteArray>{"bob@example.org", "carol@example.org", "dan@example.org"}));
  EXPECT_EQ(records[0].data, expected);
  // Dan is a BCC recipient: he belongs in the envelope checked above, but the transmitted text
  // must not reveal him.
  EXPECT_FALSE(records[0].data.contains("dan@example.org"));
  EXPECT_EQ(TempFilesNamedMs(), 0);
}

TEST(SmtpWithAiosmtpd, ARefusedRecipientIsReported) {
  SmtpRecorder recorder("carol");
  ASSERT_TRUE(recorder.Running());
  TmsMessage m = Letter();
  TmsSMTP smtp;
  smtp.Server = recorder.Server();
  smtp.MailMessage = &m;
  try {
    smtp.SendMail();
    ADD_FAILURE();
  } catch (const EServerError& e) {
    EXPECT_EQ(e.Message(), "Cannot send the message through " + recorder.Server() + ": 550 5.1.1 mailbox unavailable");
  }
  EXPECT_FALSE(smtp.Connected());
  // Without a rejection handler one refused recipient stops the whole message, so nothing is
  // recorded even for the other two.
  EXPECT_TRUE(recorder.Records().isEmpty());
  EXPECT_EQ(TempFilesNamedMs(), 0);

  QList<QByteArray> rejected;
  smtp.OnAddressRejected = [&](QObject*, const QByteArray& address, const QByteArray&, bool& proceed) {
    rejected.append(address);
    // Setting the reference to true lets the same client object carry on with the remaining
    // recipients.
    proceed = true;
  };
  smtp.SendMail();
  EXPECT_EQ(rejected, QList<QByteArray>{"carol@example.org"});
  ASSERT_EQ(recorder.Records().size(), 1);
  EXPECT_EQ(recorder.Records()[0].recipients, (QList<QByteArray>{"bob@example.org", "dan@example.org"}));
}

TEST(SmtpScripted, ARefusedHeloIsRetriedWithoutName) {
  // The trailing blank in the prefix matters: "HELO name" matches and gets 554, while the bare
  // "HELO" of the retry does not match and gets 250.
  ScriptedServer server("220 ready", SmtpScript("HELO "));
  TmsMessage m = Letter();
  TmsSMTP smtp;
  smtp.Server = server.Server();
  smtp.MailMessage = &m;
  smtp.SendMail();
  ASSERT_GE(server.Received.size(), 2);
  EXPECT_TRUE(server.Received[0].startsWith("HELO "));
  EXPECT_EQ(server.Received[1], "HELO");
  EXPECT_EQ(server.Received[2], "MAIL FROM:<ann@example.org>");
  EXPECT_EQ(server.Received.last(), "QUIT");
  // On the wire every line that begins with "." has a second one.
  EXPECT_TRUE(server.Received.contains(".."));
  EXPECT_TRUE(server.Received.contains("..starts with a dot"));
  EXPECT_TRUE(server.Received.contains("...two"));
}

TEST(SmtpScripted, ARefusedDataRaisesAndStillQuits) {
  ScriptedServer server("220 ready", SmtpScript("DATA"));
  TmsMessage m = Letter();
  TmsSMTP smtp;
  smtp.Server = server.Server();
  smtp.MailMessage = &m;
  QString reported;
  smtp.OnError = [&](QObject*, QString& message) { reported = message; };
  try {
    smtp.SendMail();
    ADD_FAILURE();
  } catch (const EServerError& e) {
    EXPECT_EQ(e.Message(), "Cannot send the message through " + server.Server() + ": 554 5.0.0 refused DATA");
  }
  EXPECT_EQ(reported, "Cannot send the message through " + server.Server() + ": 554 5.0.0 refused DATA");
  EXPECT_EQ(server.Received.last(), "QUIT");
  EXPECT_EQ(TempFilesNamedMs(), 0);
}

TEST(SmtpHostile, AGreetingThatNeverEndsFailsAndCloses) {
  kw::test::PeerProcess peer("/usr/bin/python3", {kw::test::SourcePath("tests/peers/mail_hostile.py"), "smtp"});
  ASSERT_TRUE(peer.Running());
  TmsMessage m = Letter();
  TmsSMTP smtp;
  smtp.Server = peer.Host();
  smtp.MailMessage = &m;
  try {
    smtp.SendMail();
    ADD_FAILURE();
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), "Cannot open a session with " + smtp.Server + ": the server's reply is longer than 1 MB");
  }
  EXPECT_FALSE(smtp.Connected());
  EXPECT_EQ(TempFilesNamedMs(), 0);
}

TEST(SmtpScripted, AReplyTrickledInLineByLineEndsAtItsDeadline) {
  // The hyphen in "220-hello" leaves the greeting open, so the client has to keep waiting while
  // more continuation lines arrive. The limit applies to the complete reply, not to each line.
  ScriptedServer server("220-hello", SmtpScript());
  server.OnConnected = [](QTcpSocket& c) { kw::test::Trickle(c, "220-still here", 50, "220 ready"); };
  TmsMessage m = Letter();
  TmsSMTP smtp;
  smtp.Server = server.Server();
  smtp.SetTimeOut(1);
  smtp.MailMessage = &m;
  try {
    smtp.SendMail();
    ADD_FAILURE() << "sent";
  } catch (const ETimedOutError& e) {
    EXPECT_EQ(e.Message(), "Cannot open a session with " + server.Server() + ": the reply did not arrive within 1 second");
  }
  EXPECT_FALSE(smtp.Connected());
  EXPECT_EQ(server.Received, QList<QByteArray>{}) << "nothing was sent before the greeting ended";
}

// A server that refuses the message and hangs up without waiting for QUIT: at the end line, or in
// the middle of a text too large to have gone out by then.
class SmtpHangUp : public testing::TestWithParam<bool> {};

TEST_P(SmtpHangUp, ReportsTheServersWordsAndTheNextSendStartsClean) {
  const bool inTheText = GetParam();
  auto state = std::make_shared<int>(0);  // 0 commands, 1 the text, 2 refused
  ScriptedServer refusing("220 ready", [inTheText, state](QTcpSocket& c, const QByteArray& line) {
    // Text already on its way may still arrive after the refusal; without this return it would be
    // answered like a command.
    if (*state == 2) return;
    if (*state == 1) {
      // With false the refusal waits for the end line; with true the first text line triggers it.
      if (!inTheText && line != ".") return;
      *state = 2;
      c.write("554 5.3.4 message refused\r\n");
      c.disconnectFromHost();
      return;
    }
    if (line == "DATA") *state = 1;
    c.write(line == "DATA" ? "354 go ahead\r\n" : "250 ok\r\n");
  });
  TmsMessage m = Letter();
  // 4000 lines of 900 bytes make 3,600,000 bytes, so the refusal comes while the client is still
  // writing. It must report the 554 reply rather than a broken connection.
  if (inTheText)
    for (int i = 0; i < 4000; ++i) m.Body().append(QByteArray(900, 'a' + i % 26));
  TmsSMTP smtp;
  smtp.Server = refusing.Server();
  smtp.MailMessage = &m;
  try {
    smtp.SendMail();
    ADD_FAILURE() << "sent";
  } catch (const kw::Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot send the message through " + refusing.Server() + ": 554 5.3.4 message refused");
  }
  EXPECT_FALSE(smtp.Connected());

  SmtpRecorder recorder;
  ASSERT_TRUE(recorder.Running());
  smtp.Server = recorder.Server();
  // Replaces the large body in place; MailMessage still points to this object.
  m = Letter();
  smtp.SendMail();
  EXPECT_EQ(recorder.Records().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(SmtpScripted, SmtpHangUp, testing::Bool());

TEST(SmtpScripted, MissingMessageOrFieldsFailBeforeConnecting) {
  ScriptedServer server("220 ready", SmtpScript());
  TmsSMTP smtp;
  smtp.Server = server.Server();
  try {
    smtp.SendMail();
    ADD_FAILURE();
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), "MailMessage property must be assigned");
  }
  TmsMessage m;
  smtp.MailMessage = &m;
  EXPECT_THROW(smtp.SendMail(), EMessageError);
  smtp.Server.clear();
  m = Letter();
  try {
    smtp.SendMail();
    ADD_FAILURE();
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), "Server property is required");
  }
  // An address holding a line break (decoded from a header, say) would give the server commands.
  smtp.Server = server.Server();
  TmsMailAddress spy;
  // The line break shows up as two blanks in the expected error text, one each for CR and LF.
  spy.SetAddress("eve@evil.org\r\nRCPT TO:<spy@evil.org");
  m.CC().Append(spy);
  try {
    smtp.SendMail();
    ADD_FAILURE();
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), "The address \"eve@evil.org  RCPT TO:<spy@evil.org\" holds a line break, a blank or an angle "
                           "bracket and cannot be used");
  }
  // A ">" and ESMTP parameters, as an encoded word could decode to.
  spy.SetAddress("eve@evil.org> NOTIFY=NEVER ORCPT=rfc822;x@y");
  // Removes the first bad address, so the next exception can only come from the new one.
  m.CC().Clear();
  m.CC().Append(spy);
  EXPECT_THROW(smtp.SendMail(), ESocketError);
  // Lets pending socket events run first, so that a count of 0 does not merely mean a connection
  // not yet noticed.
  QCoreApplication::processEvents();
  EXPECT_EQ(server.Connections, 0);
}

struct EnvelopeCase {
  const char* address;
  bool fits;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EnvelopeCase. Failures then show the address instead of raw bytes.
void PrintTo(const EnvelopeCase& c, std::ostream* os) { *os << c.address; }
class Envelope : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(Envelope, TakesOnlyAddressesThatCannotEndThePath) { EXPECT_EQ(FitsEnvelope(GetParam().address), GetParam().fits); }

// Blanks pass only inside a quoted part. In "a\" b" the escaped quote does not close it, so the
// blank is still covered; in "x"@a b the blank follows the closing quote and fails, as does a
// quote left open.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Envelope,
    testing::Values(EnvelopeCase{"ann@example.org", true}, EnvelopeCase{"\"j doe\"@example.org", true},
                    EnvelopeCase{"\"a\\\" b\"@example.org", true}, EnvelopeCase{"eve@evil.org> NOTIFY=NEVER", false},
                    EnvelopeCase{"eve@evil.org NOTIFY=NEVER", false}, EnvelopeCase{"a<b@example.org", false},
                    EnvelopeCase{"a\tb@example.org", false}, EnvelopeCase{"\"open@example.org", false},
                    EnvelopeCase{"\"x\"@a b", false}, EnvelopeCase{"a\x7f@example.org", false}));

}  // namespace
