#pragma once
// Real peers for the transport tests, each on 127.0.0.1 and a port of its own, stopped with the object:
// dovecot as POP3 server, aiosmtpd recording what it receives, and a scripted line server for
// what real servers will not do (no TOP, silence, a reset connection, refused commands).

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "tests/support/PeerProcess.h"

namespace kw::test {

class Dovecot {
 public:
  Dovecot();
  quint16 Port() const { return process_ ? process_->Port() : 0; }
  QString Server() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }
  // Adds a user of the password-file login (the password in UTF-8) with an empty Maildir.
  void AddUser(const QString& user, const QString& password);
  // Puts a message file into the user's Maildir new/ folder; names sort in the order of seeding.
  void Seed(const QByteArray& text, const QString& user = QStringLiteral("testuser"));
  // The texts of the messages still in the Maildir.
  QList<QByteArray> Messages() const;
  bool Running() const { return process_ && process_->Running(); }

 private:
  QTemporaryDir dir_;
  int seeded_ = 0;
  std::unique_ptr<PeerProcess> process_;
};

struct SmtpRecord {
  QByteArray data;
  QByteArray mailFrom;
  QList<QByteArray> recipients;
};

class SmtpRecorder {
 public:
  explicit SmtpRecorder(const QString& reject = {});
  QString Server() const { return process_ ? process_->Host() : QString(); }
  QList<SmtpRecord> Records() const;
  bool Running() const { return process_ && process_->Running(); }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<PeerProcess> process_;
};

// A line server whose replies the test scripts: for each line received, `script` is called with the
// connection and the line (without CR LF); it may reply, stay silent or abort the connection.
class ScriptedServer : public QObject {
 public:
  using Script = std::function<void(QTcpSocket& connection, const QByteArray& line)>;
  ScriptedServer(QByteArray greeting, Script script);
  QString Server() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
  // Runs for each connection after the greeting.
  std::function<void(QTcpSocket& connection)> OnConnected;
  // Every line received, in order.
  QList<QByteArray> Received;
  // Lines that came in one read with the line before them: commands sent ahead of their answers.
  int Together = 0;
  int Connections = 0;

 private:
  QTcpServer server_;
  QByteArray greeting_;
  Script script_;
};

// A POP3 mailbox for the scripted server. `options` may hold "notop", "silent:CMD", "reset:CMD",
// "slow" (a message sent in small pieces with pauses), "quiterr" (QUIT answered with -ERR),
// "trickle" (RETR sends a line of 40 bytes every 100 ms for 10 s), "trickle:UIDL" (the listing
// comes a line every 100 ms for 10 s), "steady" (RETR sends 4 KB every 125 ms: far above the slowest
// rate taken), "endless:CMD" (RETR, TOP, UIDL or LIST answered with lines that never end),
// "count:N" (STAT announces N messages), "size:N" (LIST gives N bytes for each message), "sizeK:N"
// (LIST gives N bytes for message K),
// "pipelining" (CAPA announces PIPELINING; without it CAPA is an unknown command).
ScriptedServer::Script PopScript(QList<QByteArray> messages, QStringList options = {});

// Writes `line` every 100 ms, `count` times, then `last`: each line well inside a time-out of a
// second, the whole far beyond it.
void Trickle(QTcpSocket& connection, const QByteArray& line, int count, const QByteArray& last);
// Writes `text` in pieces of 4 KB, one every 125 ms.
void Steady(QTcpSocket& connection, const QByteArray& text);
// Writes `line` over and over, as fast as the peer reads, until the connection ends.
void Endless(QTcpSocket& connection, const QByteArray& line);

}  // namespace kw::test
