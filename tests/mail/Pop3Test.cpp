// The POP3 clients against dovecot and against a scripted server.
#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "mail/msPOP.h"
#include "tests/mail/Peers.h"
#include "tests/support/TestSupport.h"

using namespace kw::mail;
using kw::test::Dovecot;
using kw::test::PopScript;
using kw::test::ScriptedServer;

namespace {

// Keeps every text it stores, as well as the parsed message.
class RecordingPOP : public TmsPOP {
 public:
  QList<QByteArray> Texts;
  int FailAt = -1;  // the message whose storing fails, as on a full disk

 protected:
  void StoreMessage(int index, const QByteArray& text) override {
    if (index == FailAt) throw kw::Exception(QStringLiteral("Cannot write the message"));
    Texts.append(text);
    TmsPOP::StoreMessage(index, text);
  }
};

template <class Client>
void LogOn(Client& client, const QString& server, const QByteArray& password = "secret") {
  client.Server = server;
  client.UserName = "testuser";
  client.Password = password;
  client.SetTimeOut(10);
}

QByteArray MailText(const QByteArray& subject, const QByteArray& body) {
  return "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: " + subject + "\r\n\r\n" + body;
}

// Compares without printing megabytes on a failure.
// The server hangs up `ms` after each greeting: a wait that its own time-out or a cancel did not end
// fails with that instead, however slowly a busy machine runs both.
void HangUpAfter(ScriptedServer& server, int ms) {
  server.OnConnected = [ms](QTcpSocket& connection) {
    QTimer::singleShot(ms, &connection, [&connection] { connection.abort(); });
  };
}

void ExpectSameTexts(QList<QByteArray> got, QList<QByteArray> want) {
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  ASSERT_EQ(got.size(), want.size());
  for (int i = 0; i < got.size(); ++i)
    EXPECT_TRUE(got[i] == want[i]) << "text " << i << ": " << got[i].left(200).toStdString() << " | "
                                   << want[i].left(200).toStdString() << " sizes " << got[i].size() << " "
                                   << want[i].size();
}

TEST(Pop3WithDovecot, RetrieveAllGivesTheMaildirTextsAndDeletesUnlessLeftOnServer) {
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  QByteArray large;
  for (int i = 0; i < 6000; ++i) large += "Line " + QByteArray::number(i) + " of a large message, padded out.\r\n";
  large += QByteArray(5000, 'w') + "\r\n";  // a line longer than the client reads at a time
  const QList<QByteArray> seeded = {
      MailText("dots", ".leading dot\r\n..two dots\r\n.\r\nlast\r\n"), QByteArray("Subject: no body\r\n\r\n"),
      MailText("large", large), MailText("plain", "Hello\r\n")};
  for (const QByteArray& text : seeded) dovecot.Seed(text);

  RecordingPOP pop;
  LogOn(pop, dovecot.Server());
  QList<QByteArray> events;
  int progressCalls = 0;
  pop.OnRetrieving = [&](QObject*, int i) { events.append("retrieving " + QByteArray::number(i)); };
  QList<TStrings> bodies;  // the message each event hands on
  pop.OnRetrieved = [&](QObject*, int i) {
    events.append("retrieved " + QByteArray::number(i));
    bodies.append(pop.LastMessage().Body());
  };
  pop.OnDeleting = [&](QObject*, int i) { events.append("deleting " + QByteArray::number(i)); };
  pop.OnProgress = [&](QObject*, int, int) { ++progressCalls; };
  pop.RetrieveAll(true);
  EXPECT_FALSE(pop.Connected());
  EXPECT_EQ(pop.MessageCount, 4);
  ExpectSameTexts(pop.Texts, seeded);
  EXPECT_EQ(pop.RetrievedCount(), 4);
  EXPECT_EQ(events.size(), 8);
  EXPECT_GE(progressCalls, 4);
  EXPECT_EQ(dovecot.Messages().size(), 4);
  const int dots = static_cast<int>(pop.Texts.indexOf(seeded[0]));
  ASSERT_GE(dots, 0);
  ASSERT_EQ(bodies.size(), 4);
  EXPECT_EQ(bodies[dots], (TStrings{".leading dot", "..two dots", ".", "last"}));

  pop.Texts.clear();
  pop.RetrieveAll(false);
  ExpectSameTexts(pop.Texts, seeded);
  EXPECT_TRUE(dovecot.Messages().isEmpty());
  EXPECT_EQ(pop.RetrievedCount(), 8);
}

TEST(Pop3WithDovecot, ProcessMarkedDeletesOnlyTheMarkedMessage) {
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  for (const char* subject : {"keep one", "spam", "keep two"}) dovecot.Seed(MailText(subject, "x\r\n"));
  TmsRemotePOP remote;
  LogOn(remote, dovecot.Server());
  int updated = 0;
  remote.OnNextInfoUpdated = [&](QObject*, int) { ++updated; };
  remote.UpdateInfo();
  ASSERT_EQ(remote.MailboxInfo().size(), 3);
  EXPECT_EQ(updated, 3);
  int spam = -1;
  for (int i = 0; i < remote.MailboxInfo().size(); ++i) {
    EXPECT_FALSE(remote.MailboxInfo()[i].UIDL.isEmpty());
    EXPECT_GT(remote.MailboxInfo()[i].Size, 0);
    if (remote.MailboxInfo()[i].Headers.GetField("Subject") == "spam") spam = i;
  }
  ASSERT_GE(spam, 0);
  EXPECT_EQ(remote.MailboxInfo()[spam].Headers.last(), "Subject: spam");
  remote.MarkForDeletion(spam);
  remote.ProcessMarked();
  EXPECT_THAT(dovecot.Messages(),
              testing::UnorderedElementsAre(MailText("keep one", "x\r\n"), MailText("keep two", "x\r\n")));
}

TEST(Pop3WithDovecot, ProcessMarkedSparesAMessageThatIsNoLongerTheOneListed) {
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  for (const char* subject : {"first", "second"}) dovecot.Seed(MailText(subject, "x\r\n"));
  TmsRemotePOP remote;
  LogOn(remote, dovecot.Server());
  remote.UpdateInfo();
  ASSERT_EQ(remote.MailboxInfo().size(), 2);
  // Another session takes the first message away: number 2 is now gone, number 1 is "second".
  TmsPOP other;
  LogOn(other, dovecot.Server());
  other.Connect();
  int firstIndex = remote.MailboxInfo()[0].Headers.GetField("Subject") == "first" ? 0 : 1;
  other.SendLine("DELE " + QByteArray::number(firstIndex + 1));
  QByteArray reply;
  other.ReadLine(reply);
  other.Disconnect();
  remote.MarkForDeletion(1 - firstIndex);
  remote.MarkForDeletion(firstIndex);
  remote.ProcessMarked();  // both marks point at numbers that now hold other messages or none
  EXPECT_EQ(dovecot.Messages().size(), 1);
}

TEST(Pop3WithDovecot, AFailedLoginRaisesTheReplyAndCloses) {
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.Running());
  TmsPOP pop;
  LogOn(pop, dovecot.Server(), "wrong");
  QString reported;
  pop.OnError = [&](QObject*, QString& message) { reported = message; };
  try {
    pop.RetrieveAll(false);
    ADD_FAILURE() << "no error";
  } catch (const EServerError& e) {
    EXPECT_TRUE(e.Message().startsWith("Cannot log in to " + dovecot.Server() + ": -ERR")) << e.Message().toStdString();
    EXPECT_EQ(reported, e.Message());
  }
  EXPECT_FALSE(pop.Connected());
  LogOn(pop, dovecot.Server());
  EXPECT_NO_THROW(pop.RetrieveAll(true));  // logs in afresh
}

// One listing gives every size; a server announcing PIPELINING gets the RETRs of a batch (and its
// DELEs) at once, never beyond a batch whose DELEs are still to come; any other server one command
// at a time.
struct CommandsCase {
  const char* name;
  QStringList options;
  bool leaveOnServer;
  QList<QByteArray> afterLogin;
  int together;  // commands sent ahead of an answer
};
class Pop3Commands : public testing::TestWithParam<CommandsCase> {};

TEST_P(Pop3Commands, AreSentInOrderAndAheadOnlyToAPipeliningServer) {
  // The second message is empty: ".\r\n" alone ends it.
  const QList<QByteArray> texts{"Subject: a\r\n\r\n1\r\n", "", "Subject: c\r\n\r\n3\r\n"};
  ScriptedServer server("+OK ready", PopScript(texts, GetParam().options));
  RecordingPOP pop;
  LogOn(pop, server.Server());
  pop.BatchSize = 2;
  pop.RetrieveAll(GetParam().leaveOnServer);
  EXPECT_EQ(pop.Texts, texts);
  EXPECT_EQ(server.Received, QList<QByteArray>({"USER testuser", "PASS secret", "STAT", "CAPA", "LIST"}) + GetParam().afterLogin);
  EXPECT_EQ(server.Together, GetParam().together);
}

INSTANTIATE_TEST_SUITE_P(
    Pop3Scripted, Pop3Commands,
    testing::Values(
        CommandsCase{"OneAtATime", {}, false, {"RETR 1", "RETR 2", "DELE 1", "DELE 2", "RETR 3", "DELE 3", "QUIT"}, 0},
        CommandsCase{"Pipelined", {"pipelining"}, false, {"RETR 1", "RETR 2", "DELE 1", "DELE 2", "RETR 3", "DELE 3", "QUIT"}, 2},
        CommandsCase{"PipelinedLeftOnServer", {"pipelining"}, true, {"RETR 1", "RETR 2", "RETR 3", "QUIT"}, 2}),
    [](const testing::TestParamInfo<CommandsCase>& info) { return std::string(info.param.name); });

TEST(Pop3Scripted, AnEmptyMailboxIsNotListed) {
  RecordingPOP pop;
  ScriptedServer empty("+OK ready", PopScript({}, {"pipelining"}));
  LogOn(pop, empty.Server());
  pop.RetrieveAll(true);
  EXPECT_EQ(empty.Received, (QList<QByteArray>{"USER testuser", "PASS secret", "STAT", "QUIT"}));
}

TEST(Pop3Scripted, AFailureWithMessagesAskedForAheadTakesTheirAnswersBeforeTheQuit) {
  // The QUIT's own answer tells that the deletions were not made.
  ScriptedServer server("+OK ready",
                        PopScript({"Subject: a\r\n\r\n1\r\n", "Subject: b\r\n\r\n2\r\n", "x\r\n"}, {"pipelining", "quiterr"}));
  RecordingPOP pop;
  LogOn(pop, server.Server());
  pop.BatchSize = 3;
  pop.FailAt = 0;
  QStringList errors;
  pop.OnError = [&](QObject*, QString& message) { errors.append(message); };
  try {
    pop.RetrieveAll(false);
    ADD_FAILURE() << "retrieved";
  } catch (const kw::Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot write the message");
  }
  EXPECT_EQ(server.Received.mid(5), (QList<QByteArray>{"RETR 1", "RETR 2", "RETR 3", "QUIT"}));
  EXPECT_EQ(errors, QStringList{"Cannot log out of " + server.Server() + ": -ERR some deleted messages not removed"});
  EXPECT_FALSE(pop.Connected());
  EXPECT_TRUE(pop.Texts.isEmpty());

  pop.FailAt = -1;
  EXPECT_THROW(pop.RetrieveAll(true), EServerError);  // a new session, with nothing asked for, up to the QUIT
  EXPECT_EQ(pop.Texts.size(), 3);
}

TEST(Pop3Scripted, MissingLogonDataFailsBeforeConnecting) {
  ScriptedServer server("+OK ready", PopScript({}));
  TmsPOP pop;
  pop.Server = server.Server();
  QStringList errors;
  pop.OnError = [&](QObject*, QString& message) { errors.append(message); };
  EXPECT_THROW(pop.RetrieveAll(false), ESocketError);
  pop.UserName = "u";
  EXPECT_THROW(pop.RetrieveAll(false), ESocketError);
  // A line break (a password pasted with its line end) would send a command of its own.
  pop.Password = "secret\r\n";
  EXPECT_THROW(pop.RetrieveAll(false), ESocketError);
  pop.UserName = "u\nSTAT";
  pop.Password = "secret";
  EXPECT_THROW(pop.RetrieveAll(false), ESocketError);
  EXPECT_EQ(errors, (QStringList{"UserName property is required", "Password property is required",
                                 "The POP password holds a line break", "The POP user name holds a line break"}));
  QCoreApplication::processEvents();
  EXPECT_EQ(server.Connections, 0);
}

TEST(Pop3Scripted, AServerWithoutTopStopsUpdateInfo) {
  ScriptedServer server("+OK ready", PopScript({"Subject: a\r\n\r\n1\r\n"}, {"notop"}));
  TmsRemotePOP remote;
  LogOn(remote, server.Server());
  try {
    remote.UpdateInfo();
    ADD_FAILURE();
  } catch (const EServerError& e) {
    EXPECT_EQ(e.Message(), "Cannot read the headers of message 1 on " + server.Server() + ": -ERR unknown command");
  }
  EXPECT_TRUE(remote.MailboxInfo().isEmpty());
}

TEST(Pop3Scripted, SilenceTimesOut) {
  ScriptedServer server("+OK ready", PopScript({"x\r\n"}, {"silent:RETR"}));
  HangUpAfter(server, 10000);
  TmsPOP pop;
  LogOn(pop, server.Server());
  pop.SetTimeOut(1);
  QStringList errors;
  pop.OnError = [&](QObject*, QString& message) { errors.append(message); };
  EXPECT_THROW(pop.RetrieveAll(false), ETimedOutError);
  EXPECT_EQ(errors, QStringList{"Cannot retrieve message 1 from " + server.Server() + ": no answer within 1 second"});
  EXPECT_FALSE(pop.Connected());
}

// Once the time-out has passed a text must keep coming at 2 KB a second, whatever the server
// announced: a listing of two billion messages or a message of 200 MB that trickles in a line at a
// time is ended within about the time-out, not after the hours the announced size would take.
// A session against the scripted mailbox with a time-out of two seconds.
struct TimedSession {
  static constexpr int kTimeOut = 2;
  TimedSession(const QList<QByteArray>& messages, const QStringList& options) : server("+OK ready", PopScript(messages, options)) {
    LogOn(pop, server.Server());
    pop.SetTimeOut(kTimeOut);
    clock.start();
  }
  ScriptedServer server;
  RecordingPOP pop;
  QElapsedTimer clock;
};

struct TrickleCase {
  const char* name;
  QStringList options;
  const char* action;
};
class Pop3Trickle : public testing::TestWithParam<TrickleCase> {};

// The server trickles on the test's own event loop, a line every tenth of a second, for five times
// the time-out: a slow machine slows the trickle as much as the client, so the client hangs up
// after about as many lines, while one with no bound takes the whole text.
TEST_P(Pop3Trickle, EndsLongBeforeTheTrickleDoes) {
  TimedSession session({"x\r\n"}, GetParam().options);
  RecordingPOP& pop = session.pop;
  try {
    if (GetParam().options.contains("trickle:UIDL")) {
      pop.Connect();
      pop.UniqueIds();
    } else {
      pop.RetrieveAll(true);
    }
    ADD_FAILURE() << "the text was taken";
  } catch (const ETimedOutError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Cannot %1 %2: the text came slower than 2 kB a second")
                               .arg(GetParam().action, session.server.Server()));
  }
  EXPECT_TRUE(pop.Texts.isEmpty());
  EXPECT_FALSE(pop.Connected());
}

INSTANTIATE_TEST_SUITE_P(Pop3Scripted, Pop3Trickle,
                         testing::Values(TrickleCase{"listing_of_two_billion", {"count:2000000000", "trickle:UIDL"}, "list the messages on"},
                                         TrickleCase{"message_of_200_MB", {"size:209715200", "trickle"}, "retrieve message 1 from"},
                                         TrickleCase{"message_of_3_bytes", {"trickle"}, "retrieve message 1 from"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A large message coming steadily is taken, however much longer than
// the time-out it takes.
TEST(Pop3Scripted, AMessageComingSteadilyIsTakenWhateverItsLength) {
  const QByteArray text = MailText("steady", QByteArray(998, 'y').append("\r\n").repeated(200));
  TimedSession session({text}, {"steady"});
  session.pop.RetrieveAll(true);
  EXPECT_GT(session.clock.elapsed(), 2 * TimedSession::kTimeOut * 1000) << "the transfer outlasted twice the time-out";
  ExpectSameTexts(session.pop.Texts, {text});
}

// A message coming at what a 28.8k modem carries (3.2 KB a second) is taken, however much longer
// than the time-out it takes.
TEST(Pop3Scripted, AMessageComingAtModemSpeedIsTaken) {
  const QByteArray text = MailText("modem", QByteArray(398, 'm').append("\r\n").repeated(40));
  const ScriptedServer::Script mailbox = PopScript({text}, {});
  TimedSession session({}, {});
  ScriptedServer server("+OK ready", [&](QTcpSocket& c, const QByteArray& line) {
    if (!line.startsWith("RETR")) return mailbox(c, line);
    c.write("+OK\r\n");
    // 400 bytes for every 125 ms since the start: a tick that comes late sends what is due, so a
    // loaded machine does not slow the line below its rate.
    auto* timer = new QTimer(&c);
    QObject::connect(timer, &QTimer::timeout, &c, [&c, timer, rest = text + ".\r\n", sent = qint64(0), since = QElapsedTimer()]() mutable {
      if (!since.isValid()) since.start();
      const qint64 due = (since.elapsed() / 125 + 1) * 400 - sent;
      c.write(rest.left(due));
      sent += due;
      rest.remove(0, due);
      if (rest.isEmpty()) timer->stop();
    });
    timer->start(125);
  });
  session.pop.Server = server.Server();
  session.clock.start();
  session.pop.RetrieveAll(true);
  EXPECT_GT(session.clock.elapsed(), 2 * TimedSession::kTimeOut * 1000) << "the transfer outlasted twice the time-out";
  ExpectSameTexts(session.pop.Texts, {text});
}

// The mail check lists the mailbox: only the fields the check needs are kept of each message's
// headers, and a server claiming two billion messages whose answers drag is ended once they come
// slower than the slowest rate taken.
TEST(Pop3Scripted, TheMailboxListingEndsAndKeepsOnlyWhatTheCheckNeeds) {
  const QByteArray padding = "X-Padding: " + QByteArray(60000, 'p') + "\r\n";
  const QByteArray text = "From: Ann <ann@example.org>\r\n" + padding + "Subject: hello\r\n \tagain\r\n" + padding + "\r\nbody\r\n";
  ScriptedServer small("+OK ready", PopScript({text, text}, {}));
  TmsRemotePOP remote;
  LogOn(remote, small.Server());
  remote.UpdateInfo();
  ASSERT_EQ(remote.MailboxInfo().size(), 2);
  EXPECT_EQ(remote.MailboxInfo()[1].Headers, (TmsHeaders{"From: Ann <ann@example.org>", "Subject: hello", " \tagain"}));
  EXPECT_EQ(remote.MailboxInfo()[1].UIDL, "uid2");
  EXPECT_EQ(remote.MailboxInfo()[1].Size, text.size());

  // A thousand messages listed; each answer comes half a second late. After 60 answers (thirty
  // seconds, far beyond what a loaded machine adds to the two-second time-out) the server falls
  // silent, so a client with no bound ends with another error.
  const ScriptedServer::Script mailbox = PopScript(QList<QByteArray>(1000, "Subject: x\r\n\r\nx\r\n"));
  int answers = 0;
  ScriptedServer dragging("+OK ready", [&](QTcpSocket& c, const QByteArray& line) {
    if (line == "STAT") return void(c.write("+OK 2000000000 100\r\n"));
    const bool listing = line.startsWith("UIDL") || line.startsWith("LIST") || line.startsWith("TOP");
    if (!listing) return mailbox(c, line);
    if (++answers > 60) return;
    QTimer::singleShot(500, &c, [&c, line, &mailbox] { mailbox(c, line); });
  });
  LogOn(remote, dragging.Server());
  remote.SetTimeOut(2);
  try {
    remote.UpdateInfo();
    ADD_FAILURE() << "the listing ended";
  } catch (const ETimedOutError& e) {
    EXPECT_THAT(e.Message().toStdString(), testing::EndsWith(": the mailbox listing came slower than 2 kB a second"));
  }
  EXPECT_LE(answers, 60);
  remote.Close();
}

// A server claiming two billion messages and answering every command at once: only the messages
// its listing names are looked at. After 100 answers it falls silent, so a client that counts on
// the claim ends with a time-out instead of running for hours.
TEST(Pop3Scripted, TheMailboxListingTakesOnlyTheMessagesListed) {
  const ScriptedServer::Script mailbox = PopScript({"Subject: a\r\n\r\n1\r\n", "Subject: b\r\n\r\n2\r\n", "Subject: c\r\n\r\n3\r\n"});
  int answers = 0;
  ScriptedServer claiming("+OK ready", [&](QTcpSocket& c, const QByteArray& line) {
    if (++answers > 100) return;
    if (line == "STAT") return void(c.write("+OK 2000000000 100\r\n"));
    mailbox(c, line);
  });
  TmsRemotePOP remote;
  LogOn(remote, claiming.Server());
  remote.SetTimeOut(2);
  remote.UpdateInfo();
  ASSERT_EQ(remote.MailboxInfo().size(), 3);
  EXPECT_EQ(remote.MailboxInfo()[2].Headers, TmsHeaders{"Subject: c"});
  EXPECT_EQ(claiming.Received.mid(3), (QList<QByteArray>{"CAPA", "LIST", "UIDL", "TOP 1 1", "TOP 2 1", "TOP 3 1", "QUIT"}));
}

// A server counting more messages than it lists (or not listing message 1): only the messages
// listed are asked for, retrieved and examined, and the fetch ends without an error.
TEST(Pop3Scripted, OnlyTheMessagesListedAreTakenWhateverTheCount) {
  const QList<QByteArray> texts{"Subject: a\r\n\r\n1\r\n", "Subject: b\r\n\r\n2\r\n", "Subject: c\r\n\r\n3\r\n"};
  const ScriptedServer::Script mailbox = PopScript(texts);
  bool withoutFirst = false;
  QByteArray count = "5";
  ScriptedServer server("+OK ready", [&](QTcpSocket& c, const QByteArray& line) {
    if (line == "STAT") return void(c.write("+OK " + count + " 100\r\n"));
    if (withoutFirst && (line == "LIST" || line == "UIDL")) {
      c.write(line == "LIST" ? "+OK\r\n2 20\r\n3 20\r\n.\r\n" : "+OK\r\n2 uid2\r\n3 uid3\r\n.\r\n");
      return;
    }
    mailbox(c, line);
  });
  // Two billion claimed: a client counting up to the claim holds the window for minutes.
  for (const QByteArray claimed : {"5", "2000000000"}) {
    count = claimed;
    RecordingPOP pop;
    LogOn(pop, server.Server());
    pop.RetrieveAll(true);
    ExpectSameTexts(pop.Texts, texts);
    EXPECT_FALSE(server.Received.contains("RETR 4"));
  }
  count = "5";

  withoutFirst = true;
  server.Received.clear();
  TmsRemotePOP remote;
  LogOn(remote, server.Server());
  remote.UpdateInfo();
  ASSERT_EQ(remote.MailboxInfo().size(), 3);
  EXPECT_FALSE(remote.MailboxInfo()[0].Listed);
  EXPECT_TRUE(remote.MailboxInfo()[0].Headers.isEmpty());
  EXPECT_EQ(remote.MailboxInfo()[1].Headers, TmsHeaders{"Subject: b"});
  EXPECT_EQ(remote.MailboxInfo()[2].UIDL, "uid3");
  EXPECT_FALSE(server.Received.contains("TOP 1 1"));
  // A mark on message 2 deletes message 2 only.
  remote.MarkForDeletion(1);
  remote.MarkForDeletion(0);
  remote.ProcessMarked();
  EXPECT_TRUE(server.Received.contains("DELE 2"));
  EXPECT_FALSE(server.Received.contains("DELE 1"));
}

// A listing past a sane size is refused with a message that says so, and the memory it took goes.
TEST(Pop3Scripted, AListingPastItsSaneSizeIsRefused) {
  const ScriptedServer::Script mailbox = PopScript({"x\r\n"}, {"endless:LIST"});
  ScriptedServer claiming("+OK ready", [&](QTcpSocket& c, const QByteArray& line) {
    if (line == "STAT") return void(c.write("+OK 2000000000 100\r\n"));
    mailbox(c, line);
  });
  TmsPOP pop;
  LogOn(pop, claiming.Server());
  try {
    pop.RetrieveAll(true);
    ADD_FAILURE() << "listed";
  } catch (const ESocketError& e) {
    EXPECT_THAT(e.Message().toStdString(), testing::HasSubstr(": the server sent more than 16"));
  }
  EXPECT_FALSE(pop.Connected());
}

// A line with 300 ms round trips and a mailbox of messages with 8 KB of headers each: the headers
// come many times faster than the slowest rate taken (a busy machine's test server too), so the
// listing ends whole however many messages wait, one command a message, or all asked for ahead
// from a server that pipelines.
class Pop3DistantListing : public testing::TestWithParam<bool> {};

TEST_P(Pop3DistantListing, EndsWhole) {
  QByteArray padding;
  for (int i = 0; i < 8; ++i) padding += "X-Padding: " + QByteArray(1000, 'p') + "\r\n";
  const QByteArray text = "Subject: far\r\n" + padding + "\r\nbody\r\n";
  const bool pipelining = GetParam();
  const ScriptedServer::Script mailbox = PopScript(QList<QByteArray>(12, text), pipelining ? QStringList{"pipelining"} : QStringList{});
  ScriptedServer distant("+OK ready", [&](QTcpSocket& c, const QByteArray& line) {
    QTimer::singleShot(300, &c, [&c, line, &mailbox] { mailbox(c, line); });
  });
  TmsRemotePOP remote;
  LogOn(remote, distant.Server());
  remote.SetTimeOut(2);
  remote.UpdateInfo();
  ASSERT_EQ(remote.MailboxInfo().size(), 12);
  EXPECT_EQ(remote.MailboxInfo()[11].Headers, TmsHeaders{"Subject: far"});
  EXPECT_EQ(remote.MailboxInfo()[11].UIDL, "uid12");
  EXPECT_EQ(distant.Together, pipelining ? 11 : 0);  // the TOPs but the first came with it
}

INSTANTIATE_TEST_SUITE_P(Pop3Scripted, Pop3DistantListing, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Pipelined" : "OneAtATime"); });

TEST(Pop3Scripted, AListingHoldsALineForEachMessageCounted) {
  EXPECT_EQ(TmsCustomPOP::ListingLimit(-1), 128);
  EXPECT_EQ(TmsCustomPOP::ListingLimit(3), 512);
  EXPECT_EQ(TmsCustomPOP::ListingLimit(2000000000), qint64(16) << 20);
}

class Pop3EndlessListing : public testing::TestWithParam<const char*> {};

TEST_P(Pop3EndlessListing, StopsAtItsOwnLimit) {
  const QString command = QString::fromLatin1(GetParam());
  ScriptedServer server("+OK ready", PopScript({"x\r\n", "y\r\n", "z\r\n"}, {"endless:" + command}));
  TmsPOP pop;
  LogOn(pop, server.Server());
  try {
    if (command == "UIDL") {
      pop.Connect();
      pop.UniqueIds();
    } else {
      pop.RetrieveAll(true);
    }
    ADD_FAILURE() << "listed";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), "Cannot list the messages on " + server.Server() +
                               ": the server sent more than 512 bytes without ending the text");
  }
  EXPECT_FALSE(pop.Connected());
}

INSTANTIATE_TEST_SUITE_P(Pop3Scripted, Pop3EndlessListing, testing::Values("UIDL", "LIST"));

TEST(Pop3Scripted, AResetConnectionIsASocketError) {
  ScriptedServer server("+OK ready", PopScript({"x\r\n"}, {"reset:RETR"}));
  TmsPOP pop;
  LogOn(pop, server.Server());
  try {
    pop.RetrieveAll(false);
    ADD_FAILURE();
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), "Cannot retrieve message 1 from " + server.Server() + ": connection reset by peer");
  }
  EXPECT_FALSE(pop.Connected());
}

TEST(Pop3Scripted, ARefusedConnectionIsASocketError) {
  const kw::test::UnusedPort unused;
  TmsPOP pop;
  LogOn(pop, unused.Host());
  try {
    pop.RetrieveAll(false);
    ADD_FAILURE();
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), "Cannot connect to " + pop.Server + ": connection refused");
  }
}

TEST(Pop3Scripted, AQuitAnsweredWithAnErrorIsReportedAndTheNextSessionStartsClean) {
  ScriptedServer server("+OK ready", PopScript({"Subject: a\r\n\r\n1\r\n"}, {"quiterr"}));
  RecordingPOP pop;
  LogOn(pop, server.Server());
  try {
    pop.RetrieveAll(false);
    ADD_FAILURE();
  } catch (const EServerError& e) {
    EXPECT_EQ(e.Message(), "Cannot log out of " + server.Server() + ": -ERR some deleted messages not removed");
  }
  EXPECT_FALSE(pop.Connected());
  EXPECT_EQ(pop.Texts.size(), 1) << "what was retrieved stays";
  EXPECT_ANY_THROW(pop.RetrieveAll(true));
  EXPECT_EQ(server.Connections, 2);
  EXPECT_EQ(pop.Texts.size(), 2);
}

TEST(Pop3Scripted, CancelFromAHandlerInsideTheWaitEndsTheTransfer) {
  ScriptedServer server("+OK ready", PopScript({"x\r\n"}, {"silent:RETR"}));
  HangUpAfter(server, 10000);
  TmsPOP pop;
  LogOn(pop, server.Server());
  QStringList events;
  pop.OnCancel = [&](QObject*) { events.append("cancel"); };
  pop.OnError = [&](QObject*, QString& message) { events.append(message); };
  // A Cancel button pressed while RETR waits disconnects the client.
  pop.OnRetrieving = [&](QObject*, int) { QTimer::singleShot(200, [&] { pop.Disconnect(); }); };
  EXPECT_THROW(pop.RetrieveAll(false), ECanceledError);
  EXPECT_EQ(events, (QStringList{"cancel", "Operation has been canceled"}));
  EXPECT_FALSE(pop.Connected());
}

// A message listed larger than a message may be is never asked for: it is noted and stays on the
// server, and the messages after it are taken, with commands sent ahead or one at a time.
TEST(Pop3Scripted, AMessageListedTooLargeIsSkippedAndTheRestTaken) {
  for (const QString pipelining : {QString(), QStringLiteral("pipelining")}) {
    SCOPED_TRACE(pipelining.toStdString());
    ScriptedServer server("+OK ready", PopScript({"Subject: a\r\n\r\n1\r\n", "Subject: b\r\n\r\n2\r\n", "Subject: c\r\n\r\n3\r\n"},
                                                 {QStringLiteral("size2:300000000"), pipelining}));
    RecordingPOP pop;
    LogOn(pop, server.Server());
    pop.RetrieveAll(false);
    EXPECT_EQ(pop.Texts, (QList<QByteArray>{"Subject: a\r\n\r\n1\r\n", "Subject: c\r\n\r\n3\r\n"}));
    EXPECT_EQ(pop.Skipped, QStringList{"Message 2 is 286 MB, more than a message may be (256 MB); it stays on the server"});
    EXPECT_FALSE(server.Received.contains("RETR 2"));
    EXPECT_FALSE(server.Received.contains("DELE 2"));
    EXPECT_TRUE(server.Received.contains("DELE 3"));
  }
}

TEST(Pop3Scripted, TheEventLoopRunsDuringATransfer) {
  QByteArray body;
  for (int i = 0; i < 200; ++i) body += "line " + QByteArray::number(i) + "\r\n";
  ScriptedServer server("+OK ready", PopScript({"Subject: slow\r\n\r\n" + body}, {"slow"}));
  TmsPOP pop;
  LogOn(pop, server.Server());
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  pop.RetrieveAll(true);
  EXPECT_GT(ticks, 5);
  ASSERT_EQ(pop.RetrievedCount(), 1);
  EXPECT_EQ(pop.LastMessage().Body().size(), 200);
}

TEST(RemotePop, SavesRetrievedMessagesAsFilesOrThroughTheEvent) {
  ScriptedServer server("+OK ready", PopScript({"Subject: a\r\n\r\n.dot\r\n", "Subject: b\r\n\r\n2\r\n"}));
  QTemporaryDir dir;
  TmsRemotePOP remote;
  LogOn(remote, server.Server());
  remote.SetMessageDirectory(dir.path());
  EXPECT_EQ(remote.MessageDirectory(), dir.path() + "/");
  remote.UpdateInfo();
  ASSERT_EQ(remote.MailboxInfo().size(), 2);
  EXPECT_EQ(remote.MailboxInfo()[1].UIDL, "uid2");
  remote.MailboxInfo()[1].Marks |= TmsRemoteInfoItem::kRetrieve;
  remote.ProcessMarked();
  EXPECT_EQ(kw::test::ReadFile(dir.filePath("msg_1.eml")), "Subject: b\r\n\r\n2\r\n");
  EXPECT_FALSE(QFile::exists(dir.filePath("msg_0.eml")));

  QList<QByteArray> saved;
  remote.OnUserMessageSave = [&](QObject*, int num, const QByteArray& text) {
    saved.append(QByteArray::number(num) + ":" + text);
  };
  remote.MailboxInfo()[0].Marks |= TmsRemoteInfoItem::kRetrieve;
  remote.ProcessMarked();
  EXPECT_EQ(saved, (QList<QByteArray>{"0:Subject: a\r\n\r\n.dot\r\n", "1:Subject: b\r\n\r\n2\r\n"}));
}

}  // namespace
