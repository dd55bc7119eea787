// Retrieves 1,000 messages from dovecot, all from the same mailbox, leaving them there:
//  - in memory, parsed: TmsPOP.RetrieveAll beside python3's poplib parsing each with its email package;
//  - stored: the Email tab's fetch into the mail store (a durable row and message file each) beside
//    mpop delivering to an mbox and to a maildir, each a process of its own timed by the wall clock
//    and by the processor time it used, and run once more under strace -c to count the disk syncs
//    it makes per message.
// The sides take turns at going first over ROUNDS rounds; prints the medians and minima of the
// times and checks that every message arrived on every side in every round.
// usage: bench_pop3 [COUNT [ROUNDS, default 5]]
// "bench_pop3 endless RETR|TOP|UIDL" prints the peak memory a message, header or listing that never
// ends takes before it is given up (a listing of a mailbox of three messages stops within bytes);
// "bench_pop3 whole [MIB, default 200]" the peak memory and time of retrieving one message that large.
// "bench_pop3 memory" retrieves mailboxes of 25, 100 and 400 messages of 512 KB (text and a base64
// attachment) from dovecot, leaving them there, and prints the client's memory after each: flat in
// the number of messages, as each handler takes the message it is told of.
// "bench_pop3 store FOLDER SERVER [leave]" runs one fetch into the store at FOLDER (made when new)
// and prints how many messages it stored and the seconds the fetch took.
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
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchStats.h"
#include "mail/DataModMail.h"
#include "mail/MailFetch.h"
#include "mail/msPOP.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/SettingsLines.h"
#include "platform/db/Table.h"

namespace {

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

quint16 FreePort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  return server.serverPort();
}

// The processor time (user and system) of the children waited for so far.
double ChildrenSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QByteArray RunPeer(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
  return process.readAllStandardOutput();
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
// folder, made when missing); returns the seconds taken and the rows stored.
double FetchIntoStore(const QString& folder, const QString& server, bool leaveOnServer, int& stored) {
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
  fetch.LeaveOnServer = leaveOnServer;
  QElapsedTimer clock;
  clock.start();
  stored = fetch.Fetch();
  const double seconds = clock.nsecsElapsed() / 1e9;
  SettingsMemo = nullptr;
  return seconds;
}

// A POP3 server in a child process for a mailbox of three messages whose answer to `command`
// (RETR, TOP or UIDL) never ends: lines as fast as the client reads them. With `wholeSize`, a
// mailbox of one message of that size (a multiple of 83 bytes), sent whole. Returns its port.
quint16 EndlessServer(const QByteArray& command, pid_t& child, qint64 wholeSize = 0) {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  const quint16 port = server.serverPort();
  const int listening = int(server.socketDescriptor());
  child = ::fork();
  if (child != 0) return port;
  ::fcntl(listening, F_SETFL, ::fcntl(listening, F_GETFL) & ~O_NONBLOCK);
  const int fd = ::accept(listening, nullptr, nullptr);
  auto send = [fd](const QByteArray& bytes) { return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size(); };
  send("+OK ready\r\n");
  QByteArray pending;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    pending.append(buffer, n);
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
      const QByteArray word = pending.left(end).trimmed().split(' ').value(0).toUpper();
      if (word == command) {
        send("+OK\r\n");
        const QByteArray block = (command == "UIDL" ? QByteArray("1 uid1\r\n") : "X-Padding: " + QByteArray(70, 'x') + "\r\n").repeated(1000);
        for (qint64 sent = 0; (wholeSize == 0 || sent < wholeSize) && send(block); sent += block.size()) {
        }
        if (wholeSize == 0 || !send(".\r\n")) ::_exit(0);
        continue;
      }
      const QByteArray size = QByteArray::number(wholeSize);
      // A size beyond any limit: the message limit, not the deadline, ends the answer.
      if (wholeSize > 0)
        send(word == "STAT" ? "+OK 1 " + size + "\r\n" : word == "LIST" ? "+OK 1 " + size + "\r\n" : "+OK\r\n");
      else
        send(word == "STAT" ? "+OK 3 300\r\n" : word == "LIST" ? "+OK 1 999999999999\r\n" : "+OK\r\n");
    }
  }
  ::_exit(0);
}

// The client's peak memory above its start while it takes an endless answer to `command`, in MB.
void EndlessAnswer(const QByteArray& command) {
  pid_t child = 0;
  const quint16 port = EndlessServer(command, child);
  kw::mail::TmsPOP pop;
  pop.Server = QStringLiteral("127.0.0.1:%1").arg(port);
  pop.UserName = "testuser";
  pop.Password = "secret";
  const double before = PeakMegabytes();
  QString outcome;
  try {
    if (command == "UIDL") {
      pop.Connect();
      pop.UniqueIds();
    } else if (command == "TOP") {
      kw::mail::TmsRemotePOP remote;
      remote.Server = pop.Server, remote.UserName = pop.UserName, remote.Password = pop.Password;
      remote.UpdateInfo();
    } else {
      pop.RetrieveAll(true);
    }
    outcome = QStringLiteral("ended");
  } catch (const std::exception& error) {
    outcome = QString::fromUtf8(error.what());
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  std::printf("%s: peak %.0f MB above the start (%s)\n", command.constData(), PeakMegabytes() - before, qPrintable(outcome));
}

// Retrieves one message of `mebibytes` (rounded down to whole blocks of the server's) and prints the
// client's peak memory above its start and the seconds it took.
void WholeMessage(int mebibytes) {
  class TSizeOnly : public kw::mail::TmsPOP {
   public:
    qint64 stored = -1;

   protected:
    void StoreMessage(int, const QByteArray& text) override { stored = text.size(); }
  };
  constexpr qint64 kBlock = 83 * 1000;
  const qint64 size = (qint64(mebibytes) << 20) / kBlock * kBlock;
  pid_t child = 0;
  const quint16 port = EndlessServer("RETR", child, size);
  TSizeOnly pop;
  pop.Server = QStringLiteral("127.0.0.1:%1").arg(port);
  pop.UserName = "testuser";
  pop.Password = "secret";
  const double before = PeakMegabytes();
  QElapsedTimer clock;
  clock.start();
  pop.RetrieveAll(true);
  const double seconds = clock.nsecsElapsed() / 1e9;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  std::printf("RETR of %.1f MiB: peak %.0f MB above the start, %.2f s (%s)\n", size / 1048576.0, PeakMegabytes() - before, seconds,
              pop.stored == size ? "whole" : "NOT WHOLE");
}

// The memory the process holds now, in MB.
double ResidentMegabytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  statm.open(QIODevice::ReadOnly);
  return statm.readAll().split(' ').value(1).toLongLong() * double(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A message of about 512 KB: 256 KB of text lines and a 192 KB file, base64 encoded.
QByteArray LargeMessage(int n) {
  QByteArray text = "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: Large " + QByteArray::number(n) +
                    "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                    "Content-Type: text/plain\r\n\r\n";
  text += QByteArray("Line of the message body, some words to fill it out well.\r\n").repeated(4400);
  text += "--b\r\nContent-Type: application/octet-stream; name=\"f.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  const QByteArray base64 = QByteArray(192 << 10, char('a' + n % 26)).toBase64();
  for (qsizetype i = 0; i < base64.size(); i += 76) text += base64.mid(i, 76) + "\r\n";
  return text + "--b--\r\n";
}

// Retrieves ever larger mailboxes; prints the memory held after each and the peak.
int MemoryFlat(QProcess& dovecot, const QString& folder, quint16 port) {
  kw::mail::TmsPOP pop;
  pop.Server = QStringLiteral("127.0.0.1:%1").arg(port);
  pop.UserName = "testuser";
  pop.Password = "secret";
  pop.SetTimeOut(120);
  int seeded = 0;
  bool all = true;
  const double start = ResidentMegabytes();
  const double peakStart = PeakMegabytes();
  std::printf("memory of the client above its start (MB), after retrieving every message of the mailbox\n");
  for (int count : {25, 100, 400}) {
    for (; seeded < count; ++seeded) {
      QFile file(folder + QStringLiteral("/mail/testuser/Maildir/new/%1.M%2.bench").arg(1700000000 + seeded).arg(seeded));
      file.open(QIODevice::WriteOnly);
      file.write(LargeMessage(seeded));
      file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    const int before = pop.RetrievedCount();
    pop.RetrieveAll(true);
    const auto& attachments = pop.LastMessage().Attachments();
    const bool whole = pop.RetrievedCount() - before == count && attachments.Count() == 1 &&
                       attachments.Items(0).Data().size() == 192 << 10 && pop.LastMessage().Body().size() == 4400;
    all = all && whole;
    std::printf("  %3d messages (%5.1f MB): held %6.1f MB, peak so far %6.1f MB%s\n", count, count * LargeMessage(0).size() / 1048576.0,
                ResidentMegabytes() - start, PeakMegabytes() - peakStart, whole ? "" : " (NOT ALL RETRIEVED)");
  }
  dovecot.terminate();
  dovecot.waitForFinished(5000);
  std::printf("every message retrieved whole: %s\n", all ? "yes" : "NO");
  return all ? 0 : 1;
}

}  // namespace

// The disk syncs (fsync, fdatasync, syncfs, sync_file_range) a program makes, by strace -c.
int SyncsOf(const QString& program, const QStringList& args, const QString& report) {
  RunPeer(QStringLiteral("strace"), QStringList{QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("-o"), report,
                                                QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync,syncfs,sync_file_range"),
                                                program} + args);
  QFile file(report);
  file.open(QIODevice::ReadOnly);
  int syncs = 0;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() >= 5 && QByteArrayList{"fsync", "fdatasync", "syncfs", "sync_file_range"}.contains(words.last()))
      syncs += words[3].toInt();
  }
  return syncs;
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc >= 4 && QByteArray(argv[1]) == "store") {
    int stored = 0;
    const double seconds = FetchIntoStore(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), argc > 4, stored);
    std::printf("%d %.6f\n", stored, seconds);
    return 0;
  }
  if (argc >= 2 && QByteArray(argv[1]) == "whole") {
    WholeMessage(argc > 2 ? std::atoi(argv[2]) : 200);
    return 0;
  }
  if (argc >= 3 && QByteArray(argv[1]) == "endless") {
    EndlessAnswer(QByteArray(argv[2]).toUpper());
    return 0;
  }
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  QTemporaryDir dir;
  const quint16 port = FreePort();
  QProcess dovecot;
  dovecot.start(QStringLiteral("/bin/sh"),
                {QStringLiteral(KW_SOURCE_DIR "/tests/peers/dovecot_pop3.sh"), dir.path(), QString::number(port)});
  if (!WaitForPort(port)) {
    std::fprintf(stderr, "dovecot did not start: %s\n", dovecot.readAll().constData());
    return 1;
  }
  if (argc >= 2 && QByteArray(argv[1]) == "memory") return MemoryFlat(dovecot, dir.path(), port);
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
  pop.RetrieveAll(true);  // a first session lets dovecot index the new mail for every client

  const QString rc = dir.filePath(QStringLiteral("mpoprc"));
  const QString mbox = dir.filePath(QStringLiteral("mbox"));
  const QString maildir = dir.filePath(QStringLiteral("maildir"));
  const QString uidls = dir.filePath(QStringLiteral("uidls"));
  QFile rcFile(rc);
  rcFile.open(QIODevice::WriteOnly);
  const QString account = QStringLiteral("host 127.0.0.1\nport %1\ntls off\nauth user\nuser testuser\npassword secret\n"
                                         "keep on\nonly_new off\nuidls_file %2\n").arg(port).arg(uidls);
  rcFile.write((QStringLiteral("account bench\n") + account + QStringLiteral("delivery mbox %1\n").arg(mbox) +
                QStringLiteral("account maildir\n") + account + QStringLiteral("delivery maildir %1\n").arg(maildir))
                   .toUtf8());
  rcFile.close();
  rcFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  // Each side returns its seconds and adds false to `all` when a message is missing.
  bool all = true;
  const auto check = [&](int got) { all = all && got == count; };
  const auto ours = [&] {
    const int before = pop.RetrievedCount();
    QElapsedTimer clock;
    clock.start();
    pop.RetrieveAll(true);
    const double seconds = clock.nsecsElapsed() / 1e9;
    check(pop.RetrievedCount() - before);
    return seconds;
  };
  const auto python = [&] {
    const QStringList got = QString::fromLatin1(RunPeer(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(KW_SOURCE_DIR "/bench/pop3/pop3_python.py"), QString::number(port), "testuser", "secret"}))
        .trimmed().split(' ');
    if (got.size() != 3) qFatal("the python client printed no result");
    check(got[1].toInt());
    return got[0].toDouble();
  };
  int round = 0;
  // The stored sides, each a process of its own: wall seconds, and its processor seconds into `cpu`.
  const auto timed = [](kw::bench::TSeries& cpu, const auto& run) {
    const double before = ChildrenSeconds();
    const double seconds = run();
    cpu.Add(ChildrenSeconds() - before);
    return seconds;
  };
  kw::bench::TSeries storeCpu, mboxCpu, maildirCpu;
  // Each run of the store's fetch into a new store.
  const auto store = [&] {
    return timed(storeCpu, [&] {
      const QStringList got = QString::fromLatin1(RunPeer(QCoreApplication::applicationFilePath(),
          {QStringLiteral("store"), dir.filePath(QStringLiteral("store%1").arg(round)), pop.Server, QStringLiteral("leave")}))
          .trimmed().split(' ');
      if (got.size() != 2) qFatal("the store's fetch printed no result");
      check(got[0].toInt());
      return got[1].toDouble();
    });
  };
  const auto mpopTo = [&](const char* accountName) {
    QFile::remove(uidls);
    QElapsedTimer clock;
    clock.start();
    RunPeer(QStringLiteral("mpop"), {QStringLiteral("-C"), rc, QStringLiteral("-q"), QString::fromLatin1(accountName)});
    return clock.nsecsElapsed() / 1e9;
  };
  const auto mpopMbox = [&] {
    QFile::remove(mbox);
    return timed(mboxCpu, [&] {
      const double seconds = mpopTo("bench");
      QFile mboxFile(mbox);
      mboxFile.open(QIODevice::ReadOnly);
      const QByteArray mboxText = mboxFile.readAll();
      check(static_cast<int>(mboxText.count("\nFrom ") + (mboxText.startsWith("From ") ? 1 : 0)));
      return seconds;
    });
  };
  const auto mpopMaildir = [&] {
    QDir(maildir).removeRecursively();
    for (const char* sub : {"cur", "new", "tmp"}) QDir(maildir).mkpath(QString::fromLatin1(sub));
    return timed(maildirCpu, [&] {
      const double seconds = mpopTo("maildir");
      check(static_cast<int>(QDir(maildir + QStringLiteral("/new")).entryList(QDir::Files).size()));
      return seconds;
    });
  };
  kw::bench::TSeries oursTimes, pythonTimes, storeTimes, mpopTimes, maildirTimes;
  for (; round < rounds; ++round) {
    const bool oursFirst = round % 2 == 0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == oursFirst)
        oursTimes.Add(ours());
      else
        pythonTimes.Add(python());
    }
    // The three stored sides in turn: each goes first in one round of three.
    for (int side = 0; side < 3; ++side) {
      switch ((side + round) % 3) {
        case 0: storeTimes.Add(store()); break;
        case 1: mpopTimes.Add(mpopMbox()); break;
        default: maildirTimes.Add(mpopMaildir()); break;
      }
    }
  }
  // Counted on runs of their own: tracing slows what it traces.
  const int storeSyncs = SyncsOf(QCoreApplication::applicationFilePath(),
                                 {QStringLiteral("store"), dir.filePath(QStringLiteral("traced")), pop.Server, QStringLiteral("leave")},
                                 dir.filePath(QStringLiteral("store.strace")));
  QFile::remove(uidls);
  const int mpopSyncs = SyncsOf(QStringLiteral("mpop"), {QStringLiteral("-C"), rc, QStringLiteral("-q"), QStringLiteral("bench")},
                                dir.filePath(QStringLiteral("mpop.strace")));
  QFile::remove(uidls);
  const int maildirSyncs = SyncsOf(QStringLiteral("mpop"), {QStringLiteral("-C"), rc, QStringLiteral("-q"), QStringLiteral("maildir")},
                                   dir.filePath(QStringLiteral("maildir.strace")));

  dovecot.terminate();
  dovecot.waitForFinished(5000);
  std::printf("%d messages, %.1f MB in the mailbox; every side leaves them on the server; %d rounds, the sides of each"
              " pair taking turns at going first; seconds: median (minimum)\n", count, bytes / 1e6, rounds);
  const auto line = [&](const char* side, const kw::bench::TSeries& times) {
    std::printf("  %-27s %7.3f s (%7.3f s)  %6.0f messages/s", side, times.Median(), times.Min(), count / times.Median());
  };
  std::printf("in memory, parsed:\n");
  line("TmsPOP.RetrieveAll", oursTimes);
  std::printf("\n");
  line("python3 poplib + email", pythonTimes);
  std::printf("  (ratio of medians ours/python %.2f)\n", oursTimes.Median() / pythonTimes.Median());
  std::printf("stored (wall, then processor time of the process: median (minimum)):\n");
  const auto stored = [&](const char* side, const kw::bench::TSeries& times, const kw::bench::TSeries& cpu, int syncs) {
    line(side, times);
    std::printf("  processor %6.3f s (%6.3f s), %.2f syncs a message\n", cpu.Median(), cpu.Min(), double(syncs) / count);
  };
  stored("fetch into the mail store", storeTimes, storeCpu, storeSyncs);
  stored("mpop to an mbox", mpopTimes, mboxCpu, mpopSyncs);
  stored("mpop to a maildir", maildirTimes, maildirCpu, maildirSyncs);
  std::printf("  ratio of medians ours/mpop: to the mbox %.2f wall, %.2f processor; to the maildir %.2f wall, %.2f processor\n",
              storeTimes.Median() / mpopTimes.Median(), storeCpu.Median() / mboxCpu.Median(),
              storeTimes.Median() / maildirTimes.Median(), storeCpu.Median() / maildirCpu.Median());
  std::printf("every message arrived on every side in every round: %s\n", all ? "yes" : "NO");
  return all ? 0 : 1;
}
