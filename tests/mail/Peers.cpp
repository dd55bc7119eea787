/*
 * Gives the mail tests servers to talk to. Dovecot and the SMTP recorder run as child processes
 * and trade data with the tests through files in a folder, while ScriptedServer answers inside the
 * test program by calling a script for each line it receives. PopScript builds such a script for
 * POP3, and its option strings choose how the server misbehaves. Trickle, Steady and Endless send
 * their data from timers or socket signals, so they make progress just while the event loop of
 * their thread runs.
 */
#include "tests/mail/Peers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace kw::test {

Dovecot::Dovecot() {
  // dovecot cannot bind port 0: it is told a port and tried again on another while that one is taken.
  process_ = std::make_unique<PeerProcess>(QStringLiteral("/bin/sh"), [this](quint16 port) {
    // The arguments are built from the port passed in, so another try on another port gets a
    // matching command line.
    return QStringList{SourcePath("tests/peers/dovecot_pop3.sh"), dir_.path(), QString::number(port)};
  });
}

// The ASSERTs return from this function alone, so a caller that goes on after a failure has no
// such user. The password file is appended to, which keeps users added earlier.
void Dovecot::AddUser(const QString& user, const QString& password) {
  const QString home = dir_.path() + QStringLiteral("/mail/") + user;
  // Each level is listed, the home folder first, because mkpath creates missing parents without
  // giving them the new owner.
  for (const char* sub : {"", "/Maildir", "/Maildir/new", "/Maildir/cur", "/Maildir/tmp"}) {
    const QString folder = home + QLatin1String(sub);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Mail is read as uid 65534 when the peer runs as root (dovecot_pop3.sh).
    if (::geteuid() == 0) ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
  }
  QFile users(dir_.path() + QStringLiteral("/users"));
  ASSERT_TRUE(users.open(QIODevice::Append));
  // One line per user; {PLAIN} tells Dovecot that the password is stored as it is, not hashed.
  users.write((user + QStringLiteral(":{PLAIN}") + password + QLatin1Char('\n')).toUtf8());
}

void Dovecot::Seed(const QByteArray& text, const QString& user) {
  // Both numbers rise with each mail, so names are unique and sort in the order of seeding:
  // 1700000000.M0.kw comes first and 1700000001.M1.kw next.
  const QString path = dir_.path() + QStringLiteral("/mail/%1/Maildir/new/%2.M%3.kw").arg(user).arg(1700000000 + seeded_).arg(seeded_);
  ++seeded_;
  WriteFile(path, text);
  // Dovecot may read the mail as another user than the one that wrote it, hence the read right for
  // others.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther);
}

QList<QByteArray> Dovecot::Messages() const {
  QList<QByteArray> texts;
  // A mail can move from new to cur once the server has seen it, so both are read. The result
  // lists new before cur, each sorted by name, which need not be the order of seeding.
  for (const char* sub : {"new", "cur"}) {
    const QDir folder(dir_.path() + "/mail/testuser/Maildir/" + sub);
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) texts.append(ReadFile(folder.filePath(name)));
  }
  return texts;
}

SmtpRecorder::SmtpRecorder(const QString& reject) {
  QStringList args{SourcePath("tests/peers/smtp_record.py"), dir_.path()};
  // The argument is left out when empty, not passed as an empty string.
  if (!reject.isEmpty()) args.append(reject);
  process_ = std::make_unique<PeerProcess>(QStringLiteral("/usr/bin/python3"), args);
}

QList<SmtpRecord> SmtpRecorder::Records() const {
  QList<SmtpRecord> records;
  // Records are numbered from 1 and the loop ends at the first missing number.
  for (int n = 1; QFile::exists(dir_.filePath(QStringLiteral("%1.env").arg(n))); ++n) {
    const QList<QByteArray> env = ReadFile(dir_.filePath(QStringLiteral("%1.env").arg(n))).trimmed().split('\n');
    // The first line of the .env file goes into a field of its own and the remaining lines into a
    // list. value(0) and mid(1) also cope with a file that has fewer lines.
    records.append({ReadFile(dir_.filePath(QStringLiteral("%1.eml").arg(n))), env.value(0), env.mid(1)});
  }
  return records;
}

ScriptedServer::ScriptedServer(QByteArray greeting, Script script)
    : greeting_(std::move(greeting)), script_(std::move(script)) {
  // Port 0 lets the system pick a free port, so tests running side by side do not collide.
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
    // One signal may stand for several waiting connections, so they are taken until none is left.
    while (QTcpSocket* connection = server_.nextPendingConnection()) {
      ++Connections;
      connection->setParent(this);
      connection->write(greeting_ + "\r\n");
      if (OnConnected) OnConnected(*connection);
      QObject::connect(connection, &QTcpSocket::readyRead, this, [this, connection] {
        for (bool first = true; connection->canReadLine(); first = false) {
          // Counts the lines that were already waiting behind another one. A client that waits for
          // each answer leaves it at 0, while three commands arriving in one read add 2.
          if (!first) ++Together;
          QByteArray line = connection->readLine();
          while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
          Received.append(line);
          script_(*connection, line);
        }
      });
    }
  });
}

ScriptedServer::Script PopScript(QList<QByteArray> messages, QStringList options) {
  // Messages and options are captured by value, since the script is called long after PopScript
  // has returned.
  return [messages, options](QTcpSocket& c, const QByteArray& line) {
    const QList<QByteArray> words = line.split(' ');
    const QByteArray command = words.value(0).toUpper();
    if (options.contains("silent:" + command)) return;
    if (options.contains("reset:" + command)) {
      // abort() closes at once and drops unsent data, unlike the disconnectFromHost() used for
      // QUIT, which sends the answer first.
      c.abort();
      return;
    }
    if (options.contains("trickle:" + command)) {
      c.write("+OK\r\n");
      Trickle(c, "1 uid1", 100, ".");
      return;
    }
    if (options.contains("endless:" + command)) {
      c.write("+OK\r\n");
      Endless(c, command == "UIDL" || command == "LIST" ? QByteArray("1 uid1") : QByteArray("X-Padding: more"));
      return;
    }
    // A missing or unreadable number gives 0, and value(n - 1) then returns an empty text. RETR
    // for an unknown message is thus answered with +OK and an empty message, not with an error.
    const int n = words.value(1).toInt();
    auto reply = [&](const QByteArray& text) { c.write(text + "\r\n"); };
    // An option that names the message is looked for first: with size2:999, message 2 is listed as
    // 999 whatever its length.
    auto listed = [&](int number) {  // the size LIST gives
      const QString own = QStringLiteral("size%1:").arg(number);
      for (const QString& option : options)
        if (option.startsWith(own)) return option.mid(own.size()).toLatin1();
      const qsizetype at = options.indexOf(QRegularExpression("^size:"));
      return at < 0 ? QByteArray::number(messages.value(number - 1).size()) : options[at].mid(5).toLatin1();
    };
    // A leading dot is doubled, as POP3 ends a message with a lone dot. Splitting at LF leaves the
    // CR on each line, and the empty piece after the last LF is dropped so that no extra line
    // appears.
    auto stuffed = [](const QByteArray& text) {  // text with CR LF line ends
      QList<QByteArray> lines = text.split('\n');
      if (lines.last().isEmpty()) lines.removeLast();
      QByteArray out;
      for (const QByteArray& l : lines) out += (l.startsWith('.') ? "." + l : l) + "\n";
      return out;
    };
    if (command == "QUIT" && options.contains("quiterr")) {  // allowed by RFC 1939
      reply("-ERR some deleted messages not removed");
      c.disconnectFromHost();
    } else if (command == "USER" || command == "PASS" || command == "DELE" || command == "QUIT") {
      reply("+OK");
      if (command == "QUIT") c.disconnectFromHost();
    } else if (command == "STAT") {
      const qsizetype at = options.indexOf(QRegularExpression("^count:"));
      reply("+OK " + (at < 0 ? QByteArray::number(messages.size()) : options[at].mid(6).toLatin1()) + " 100");
    } else if (command == "LIST" && words.size() == 1) {
      QByteArray list = "+OK\r\n";
      for (int i = 1; i <= messages.size(); ++i) list += QByteArray::number(i) + ' ' + listed(i) + "\r\n";
      c.write(list + ".\r\n");
    } else if (command == "LIST") {
      reply("+OK " + QByteArray::number(n) + ' ' + listed(n));
    } else if (command == "CAPA" && options.contains("pipelining")) {
      // Without the option, CAPA falls through to the error at the end, as from a server that does
      // not know the command.
      c.write("+OK\r\nUSER\r\nUIDL\r\nPIPELINING\r\n.\r\n");
    } else if (command == "UIDL" && words.size() == 1) {
      QByteArray list = "+OK\r\n";
      for (int i = 1; i <= messages.size(); ++i) list += QByteArray::number(i) + " uid" + QByteArray::number(i) + "\r\n";
      c.write(list + ".\r\n");
    } else if (command == "UIDL") {
      reply("+OK " + QByteArray::number(n) + " uid" + QByteArray::number(n));
    } else if (command == "TOP" && options.contains("notop")) {
      reply("-ERR unknown command");
    } else if (command == "RETR" || command == "TOP") {
      const QByteArray text = "+OK\r\n" + stuffed(messages.value(n - 1)) + ".\r\n";
      if (options.contains("trickle") && command == "RETR") {
        c.write("+OK\r\n");
        // 38 characters and CR LF make 40 bytes every tenth of a second, for about ten seconds.
        // TOP is not slowed by this option.
        Trickle(c, QByteArray("still coming ").leftJustified(38, '.'), 100, ".");
        return;
      }
      if (options.contains("steady")) {
        Steady(c, text);
        return;
      }
      if (!options.contains("slow")) {
        c.write(text);
        return;
      }
      // Pieces with pauses, so the client's wait has to run the event loop for a while.
      QPointer<QTcpSocket> target(&c);
      // Piece i leaves after 20 * i milliseconds, so a text of 6400 bytes goes out as 100 pieces
      // in about two seconds.
      for (int i = 0; i * 64 < text.size(); ++i)
        QTimer::singleShot(20 * i, &c, [target, piece = text.mid(i * 64, 64)] {
          if (target) target->write(piece);
        });
    } else {
      reply("-ERR what?");
    }
  };
}

void Trickle(QTcpSocket& connection, const QByteArray& line, int count, const QByteArray& last) {
  // The timer is a child of the connection and goes away with it, so the captured reference is not
  // used after the socket is gone. Steady does the same.
  auto* timer = new QTimer(&connection);
  QObject::connect(timer, &QTimer::timeout, &connection, [&connection, timer, line, count, last, lines = 0]() mutable {
    // With count 100 the line is sent 99 times and last once, as the hundredth. The first one goes
    // out after a tenth of a second, not at once.
    connection.write((++lines < count ? line : last) + "\r\n");
    if (lines >= count) timer->stop();
  });
  timer->start(100);
}

void Steady(QTcpSocket& connection, const QByteArray& text) {
  constexpr qsizetype kPiece = 4 * 1024;
  auto* timer = new QTimer(&connection);
  QObject::connect(timer, &QTimer::timeout, &connection, [&connection, timer, text, sent = qsizetype(0)]() mutable {
    // 4096 bytes eight times a second are 32 KiB per second, so 100 KiB take about three seconds.
    // mid() shortens the last piece by itself.
    connection.write(text.mid(sent, kPiece));
    sent += kPiece;
    if (sent >= text.size()) timer->stop();
  });
  timer->start(125);
}

void Endless(QTcpSocket& connection, const QByteArray& line) {
  // Enough repeats to pass 64 KiB: "1 uid1" with CR LF is 8 bytes, so 8193 copies make 65544.
  const QByteArray block = (line + "\r\n").repeated(1 + (1 << 16) / (line.size() + 2));
  auto more = [&connection, block] {
    // Tops the buffer up while less than one block is waiting, which keeps memory bounded though
    // the answer has no end. The state test matters as well: a write to a closed socket adds
    // nothing, and the loop would spin.
    while (connection.state() == QAbstractSocket::ConnectedState && connection.bytesToWrite() < block.size())
      connection.write(block);
  };
  QObject::connect(&connection, &QTcpSocket::bytesWritten, &connection, more);
  // The first call starts the cycle, as bytesWritten is not emitted before something has been
  // sent.
  more();
}

}  // namespace kw::test
