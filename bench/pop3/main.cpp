// Retrieves 1,000 messages from dovecot with TmsPOP, fetches them into the mail store as the Email
// tab does (a durable row and message file each), and retrieves them with fetchmail delivering to an
// mbox, all on the same mailbox, and prints the three times. usage: bench_pop3 [COUNT]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "mail/DataModMail.h"
#include "mail/MailFetch.h"
#include "mail/msPOP.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/SettingsLines.h"
#include "platform/db/Table.h"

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

// Fetches the mailbox into a mail store in `folder` (a copy of the program's Data folder and a Mail
// folder), leaving the messages on the server; returns the seconds taken and the rows stored.
double FetchIntoStore(const QString& folder, const QString& server, int& stored) {
  QDir(folder).mkpath(QStringLiteral("Data"));
  QDir(folder).mkpath(QStringLiteral("Mail"));
  QFile::copy(QStringLiteral(KW_APPDIR "Data/kwoffice.db"), folder + QStringLiteral("/Data/kwoffice.db"));
  QFile::setPermissions(folder + QStringLiteral("/Data/kwoffice.db"), QFile::ReadOwner | QFile::WriteOwner);
  qputenv("KW_DBENGINE_CONFIG", (folder + QStringLiteral("/engine.cfg")).toUtf8());
  kw::db::TEngineConfig().SetAlias(QStringLiteral("Zazizo"), folder + QStringLiteral("/Data"));
  AppDir() = folder + QLatin1Char('/');
  kw::db::TTable email, folders, accounts, refdocs;
  for (auto [table, name] : {std::pair{&email, "email"}, {&folders, "mailcats"}, {&accounts, "mailaccts"}, {&refdocs, "refdocs"}}) {
    table->SetDatabaseName(QStringLiteral("Zazizo"));
    table->SetTableName(QString::fromLatin1(name));
    table->Open();
  }
  refdocs.SetFilter(QStringLiteral("RecordName = 'SetupRecord'"));
  refdocs.SetFiltered(true);
  kw::db::TDataSource refdocSource(&refdocs), accountSource(&accounts);
  TSettingsLines settings(&refdocSource);
  SettingsMemo = &settings;
  TDataModMail data(TMailTables{email, folders, accounts, accountSource});
  for (kw::mail::TmsCustomPOP* client : std::initializer_list<kw::mail::TmsCustomPOP*>{&data.MlmsPOP, &data.MlRmtPOP}) {
    client->Server = server;
    client->UserName = "testuser";
    client->Password = "secret";
  }
  kw::mail::TMailFetch fetch(data);
  fetch.LeaveOnServer = true;  // fetchmail reads the same mailbox afterwards
  QElapsedTimer clock;
  clock.start();
  stored = fetch.Fetch();
  const double seconds = clock.nsecsElapsed() / 1e9;
  SettingsMemo = nullptr;
  return seconds;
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
  int stored = 0;
  const double store = FetchIntoStore(dir.filePath(QStringLiteral("store")), pop.Server, stored);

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
  std::printf("fetch into the store (durable rows and files): %.3f s  %.0f messages/s  (%d stored)\n", store,
              count / store, stored);
  std::printf("fetchmail to an mbox:                     %.3f s  %.0f messages/s  (exit %d, mbox %lld bytes)\n",
              theirs, count / theirs, fetchmailStatus, static_cast<long long>(QFile(mbox).size()));
  return 0;
}
