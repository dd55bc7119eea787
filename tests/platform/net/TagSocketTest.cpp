// The waiting socket layer against an in-process line server.
#include <gmock/gmock.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <limits>

#include "platform/net/TagSocket.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestSupport.h"

using namespace kw::net;

namespace {

// Accepts one connection and writes `greeting`; keeps what it receives.
class LineServer {
 public:
  explicit LineServer(QByteArray greeting) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this, greeting] {
      connection_ = server_.nextPendingConnection();
      connection_->write(greeting);
      QObject::connect(connection_, &QTcpSocket::readyRead, [this] { Received += connection_->readAll(); });
    });
  }
  QString Server() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
  QByteArray Received;

 private:
  QTcpServer server_;
  QTcpSocket* connection_ = nullptr;
};

TagSocket& Connected(TagSocket& socket, const QString& server) {
  socket.Server = server;
  socket.SetTimeOut(5);
  socket.Open();
  socket.ConnectSocket();
  return socket;
}

TEST(TagSocket, ReadsRepliesAndDotTerminatedText) {
  LineServer server("250-one\r\n250-two\r\n250 three\r\n+OK\r\n..stuffed\r\nplain\r\n\r\n.\r\n");
  TagSocket socket;
  Connected(socket, server.Server());
  QByteArray line;
  EXPECT_EQ(socket.ReadReply(line), 250);
  EXPECT_EQ(line, "250 three");
  EXPECT_EQ(socket.ReadLine(line), -1);
  EXPECT_EQ(line, "+OK");
  QByteArray text;
  QList<int> percents;
  socket.ReceiveDotTerminated(text, 20, [&](int percent, qint64) { percents.append(percent); }, 100);
  EXPECT_EQ(text, ".stuffed\r\nplain\r\n\r\n");
  EXPECT_EQ(percents.last(), 100);
}

TEST(TagSocket, SendsLinesAndStuffsDotsInStreams) {
  LineServer server("");
  TagSocket socket;
  Connected(socket, server.Server());
  socket.SendLine("HELO x");
  QBuffer data;
  data.setData(".a\r\nb.\r\n.\r\n");
  data.open(QIODevice::ReadOnly);
  QList<qint64> positions;
  socket.SendStream(data, true, [&](int, qint64 position) { positions.append(position); });
  EXPECT_EQ(positions, (QList<qint64>{11, 0}));
  socket.Close();
  QElapsedTimer clock;
  clock.start();
  while (server.Received.size() < 22 && clock.elapsed() < 3000) QCoreApplication::processEvents();
  EXPECT_EQ(server.Received, "HELO x\r\n..a\r\nb.\r\n..\r\n");
}

// A line break would let the rest of a line reach the server as a command of its own.
TEST(TagSocket, RefusesALineHoldingALineBreakAndSendsNothing) {
  LineServer server("");
  TagSocket socket;
  Connected(socket, server.Server());
  for (const QByteArray line : {QByteArray("RCPT TO:<a@x>\r\nRCPT TO:<spy@x>"), QByteArray("PASS s\n"), QByteArray("USER \ra")}) {
    try {
      socket.SendLine(line);
      ADD_FAILURE() << line.toStdString();
    } catch (const ESocketError& e) {
      EXPECT_EQ(e.Message(), "Cannot exchange data with " + server.Server() + ": a command cannot hold a line break; nothing was sent");
    }
  }
  socket.SendLine("NOOP");
  socket.Close();
  QElapsedTimer clock;
  clock.start();
  while (server.Received.size() < 6 && clock.elapsed() < 3000) QCoreApplication::processEvents();
  EXPECT_EQ(server.Received, "NOOP\r\n");
}

TEST(TagSocket, ASilentServerTimesOutAndCloses) {
  LineServer server("");
  TagSocket socket;
  Connected(socket, server.Server());
  socket.SetTimeOut(1);
  QStringList events;
  socket.OnError = [&](QObject*, QString& message) { events.append(message); };
  socket.OnClosed = [&](QObject*) { events.append("closed"); };
  QByteArray line;
  EXPECT_THROW(socket.ReadLine(line), ETimedOutError);
  EXPECT_EQ(events, (QStringList{"Cannot exchange data with " + server.Server() + ": no answer within 1 second", "closed"}));
  EXPECT_FALSE(socket.Connected());
}

TEST(TagSocket, ATextBeyondItsLimitFailsAndCloses) {
  LineServer server("+OK\r\n" + QByteArray("0123456789\r\n").repeated(20) + ".\r\n");
  TagSocket socket;
  Connected(socket, server.Server());
  QByteArray line;
  socket.ReadLine(line);
  QByteArray text;
  QString reported;
  socket.OnError = [&](QObject*, QString& message) { reported = message; };
  EXPECT_THROW(socket.ReceiveDotTerminated(text, -1, {}, 100), ESocketError);
  EXPECT_EQ(reported, "Cannot exchange data with " + server.Server() + ": the server sent more than 100 bytes without ending the text");
  EXPECT_FALSE(socket.Connected());
  EXPECT_TRUE(text.isEmpty()) << "what arrived is dropped, not held once more";
}

// Lines are read straight into blocks of about a megabyte: lines that cross from one block into the
// next (short ones, and one of the largest size a line may have, which needs a block of its own),
// lines ended by LF alone and stuffed dots all come out as sent, with CR LF.
struct DotTextCase {
  const char* name;
  QByteArray sent;      // without the end line
  QByteArray expected;  // the text received
};

class DotText : public testing::TestWithParam<DotTextCase> {};

// The size the server announced, if any, right, short, long or beyond the limit, changes nothing.
TEST_P(DotText, ComesOutAsSent) {
  const QByteArray& expected = GetParam().expected;
  for (const qint64 announced : {qint64(-1), qint64(expected.size()), qint64(expected.size() / 2), 2 * qint64(expected.size()) + 10,
                                 qint64(1) << 40, std::numeric_limits<qint64>::max()}) {
    LineServer server("+OK\r\n" + GetParam().sent + ".\r\n+OK next\r\n");
    TagSocket socket;
    Connected(socket, server.Server());
    QByteArray line;
    socket.ReadLine(line);
    QByteArray text;
    socket.ReceiveDotTerminated(text, announced, {}, 16 << 20);
    EXPECT_EQ(text.size(), expected.size()) << announced;
    EXPECT_TRUE(text == expected) << announced << ": first difference at "
                                  << std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first - text.begin();
    EXPECT_LE(text.capacity(), text.size() + text.size() / 8 + 4096) << announced << ": room the text does not use is given back";
    EXPECT_EQ(socket.ReadLine(line), -1);
    EXPECT_EQ(line, "+OK next") << "the end line ends the text, no more is read";
  }
}

// Numbered lines of 1 to 1000 bytes, some with a leading dot (sent doubled), some ended by LF alone.
DotTextCase ManyLines(const char* name, int count) {
  DotTextCase c{name, {}, {}};
  for (int i = 0; i < count; ++i) {
    QByteArray text = QByteArray::number(i) + QByteArray(i * 7919 % 1000, char('a' + i % 26));
    if (i % 5 == 0) text.prepend('.');
    c.sent += (text.startsWith('.') ? "." + text : text) + (i % 3 == 0 ? "\n" : "\r\n");
    c.expected += text + "\r\n";
  }
  return c;
}

DotTextCase LargestLine() {
  const QByteArray before = QByteArray("a line\r\n").repeated(80000);  // 720,000 bytes: the largest line starts mid-block
  const QByteArray largest((1 << 20), 'z');
  return {"largest_line_across_blocks", before + largest + "\r\nafter\n", before + largest + "\r\nafter\r\n"};
}

INSTANTIATE_TEST_SUITE_P(TagSocket, DotText,
                         testing::Values(DotTextCase{"empty", "", ""},
                                         DotTextCase{"stuffed_dots_and_lf", "..\n...x\r\n\r\n.a\r\nend\n", ".\r\n..x\r\n\r\na\r\nend\r\n"},
                                         ManyLines("lines_across_blocks", 6000), LargestLine()),
                         [](const auto& info) { return std::string(info.param.name); });

// A line longer than a megabyte drops the text, which is still read to its end line: the
// connection goes on with the next reply, whether the long line came whole or in pieces.
TEST(TagSocket, ALineTooLongDropsTheTextAndKeepsTheConnection) {
  for (const qsizetype length : {qsizetype(1 << 20) + 1, qsizetype(5) << 20}) {
    LineServer server("+OK\r\nfirst\r\n" + QByteArray(length, 'z') + "\r\n..\r\nlast\r\n.\r\n+OK next\r\n");
    TagSocket socket;
    Connected(socket, server.Server());
    QByteArray line;
    socket.ReadLine(line);
    QByteArray text = "old";
    EXPECT_THROW(socket.ReceiveDotTerminated(text, -1, {}, 16 << 20), ELineTooLong) << length;
    EXPECT_TRUE(text.isEmpty()) << length;
    EXPECT_EQ(socket.ReadLine(line), -1) << length;
    EXPECT_EQ(line, "+OK next") << length;
  }
}

// A text of the size the server announced is held once, with no joining of pieces at its end; what
// the kernel had buffered for the socket (Qt may take it in one read) and a little more besides.
TEST(TagSocket, ATextOfTheAnnouncedSizeIsHeldOnce) {
  const QByteArray line = QByteArray(998, 'y') + "\r\n";
  constexpr int kLines = 96 * 1024;  // 96 MiB
  LineServer server("+OK\r\n" + line.repeated(kLines) + ".\r\n");
  TagSocket socket;
  Connected(socket, server.Server());
  QByteArray reply;
  socket.ReadLine(reply);
  QByteArray text;
  std::size_t peak = 0;
  {
    kw::test::THeapWatch heap;
    socket.ReceiveDotTerminated(text, qint64(kLines) * line.size(), {}, qint64(256) << 20);
    peak = heap.Peak();
  }
  EXPECT_EQ(text.size(), qint64(kLines) * line.size());
  const std::size_t slack = std::size_t(kw::test::TcpReceiveBufferMax()) + (std::size_t(8) << 20);
  ASSERT_LT(slack, std::size_t(text.size() / 2)) << "a second copy would pass unseen";
  EXPECT_LT(peak, text.size() + text.size() / 32 + slack) << peak << " bytes held at once";
}

TEST(TagSocket, ChecksServerAndConnectionFirst) {
  TagSocket socket;
  QString reported;
  socket.OnError = [&](QObject*, QString& message) { reported = message; };
  EXPECT_THROW(socket.Open(), ESocketError);
  EXPECT_EQ(reported, "Server property is required");
  socket.Server = "localhost";
  EXPECT_THROW(socket.Open(), ESocketError);  // no port and no service name
  EXPECT_EQ(reported, "Service name is required");
  EXPECT_THROW(socket.SendLine("x"), ESocketError);
  EXPECT_EQ(reported, "You have to connect to the server first");
  EXPECT_EQ(socket.GetReplyCode("354 go"), 354);
  EXPECT_EQ(socket.GetReplyCode("+OK"), -1);
  EXPECT_EQ(ErrorText(10054), "[10054] Connection reset by peer");
  EXPECT_EQ(ErrorText(12345), "Error #12345");
  EXPECT_EQ(ReasonText(10061), "connection refused");
  EXPECT_EQ(ReasonText(sResolveError), "host not found");
}

}  // namespace
