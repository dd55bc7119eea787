// Retrieves 1,000 messages from dovecot with TmsPOP and with fetchmail (delivering to an mbox) on
// the same mailbox, and prints both times. usage: bench_pop3 [COUNT]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "mail/msPOP.h"

namespace {

quint16 FreePort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  return server.serverPort();
}

bool WaitForPort(quint16 port) {
  for (int i = 0; i < 150; ++i) {
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (probe.waitForConnected(200)) return true;
    QThread::msleep(100);
  }
  return false;
}

QByteArray Message(int n) {
  QByteArray text = "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: Message " + QByteArray::number(n) +
                    "\r\nDate: Mon, 14 Dec 2026 05:00:00 +0000\r\n\r\n";
  const int lines = 20 + QRandomGenerator::global()->bounded(100);
  for (int i = 0; i < lines; ++i) text += "Line " + QByteArray::number(i) + " of the message body, some words.\r\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  QTemporaryDir dir;
  const quint16 port = FreePort();
  QProcess dovecot;
  dovecot.start(QStringLiteral("/bin/sh"),
                {QStringLiteral(KW_SOURCE_DIR "/tests/peers/dovecot_pop3.sh"), dir.path(), QString::number(port)});
  if (!WaitForPort(port)) {
    std::fprintf(stderr, "dovecot did not start: %s\n", dovecot.readAll().constData());
    return 1;
  }
  qint64 bytes = 0;
  for (int i = 0; i < count; ++i) {
    const QByteArray text = Message(i);
    bytes += text.size();
    QFile file(dir.path() + QStringLiteral("/mail/testuser/Maildir/new/%1.M%2.bench").arg(1700000000 + i).arg(i));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  }

  kw::mail::TmsPOP pop;
  pop.Server = QStringLiteral("127.0.0.1:%1").arg(port);
  pop.UserName = "testuser";
  pop.Password = "secret";
  pop.SetTimeOut(120);
  pop.RetrieveAll(true);  // a first session lets dovecot index the new mail for both clients
  QElapsedTimer clock;
  clock.start();
  pop.RetrieveAll(true);
  const double ours = clock.nsecsElapsed() / 1e9;

  const QString rc = dir.filePath(QStringLiteral("fetchmailrc"));
  const QString mbox = dir.filePath(QStringLiteral("mbox"));
  QFile rcFile(rc);
  rcFile.open(QIODevice::WriteOnly);
  rcFile.write(QStringLiteral("set no syslog\npoll 127.0.0.1 service %1 protocol pop3 auth password\n"
                              "  user \"testuser\" password \"secret\" options keep fetchall sslproto ''\n"
                              "  mda \"/bin/sh -c 'cat >> %2'\"\n")
                   .arg(port)
                   .arg(mbox)
                   .toUtf8());
  rcFile.close();
  rcFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QProcess fetchmail;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), dir.path());
  fetchmail.setProcessEnvironment(env);
  clock.restart();
  fetchmail.start(QStringLiteral("fetchmail"), {QStringLiteral("-f"), rc, QStringLiteral("-s")});
  fetchmail.waitForFinished(-1);
  const double theirs = clock.nsecsElapsed() / 1e9;
  const int fetchmailStatus = fetchmail.exitCode();

  dovecot.terminate();
  dovecot.waitForFinished(5000);
  std::printf("%d messages, %.1f MB in the mailbox\n", count, bytes / 1e6);
  std::printf("TmsPOP.RetrieveAll (parsed into messages): %.3f s  %.0f messages/s  (%d stored)\n", ours,
              count / ours, pop.Messages().Count() / 2);
  std::printf("fetchmail to an mbox:                     %.3f s  %.0f messages/s  (exit %d, mbox %lld bytes)\n",
              theirs, count / theirs, fetchmailStatus, static_cast<long long>(QFile(mbox).size()));
  return 0;
}
