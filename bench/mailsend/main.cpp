// Sends a message with one attachment of 5 MB and of 20 MB to aiosmtpd on loopback, as a send
// window does: the file read into the message, composed into a temporary file, sent by SMTP.
// Each size runs in a process of its own, which reports the most memory it held above what it held
// before the file was read, and the seconds of the send. The memory above the attachment's own size
// stays about the same at both sizes (the attachment is held once, the text goes in blocks); the
// time grows about fourfold. Checks that the server got the whole message each time.
// Peak memory is the process's resident peak: run it from a build without the address sanitizer,
// or with ASAN_OPTIONS=quarantine_size_mb=0, whose freed memory would count otherwise.
// usage: bench_mailsend [ROUNDS, default 3]
//        bench_mailsend one MIB SERVER FOLDER   (one send; prints "PEAK_MB SECONDS")
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

#include "bench/BenchStats.h"
#include "mail/msSMTP.h"

namespace {

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

int SendOne(int mebibytes, const QString& server, const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("attachment.bin"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int n = 0; n < mebibytes; ++n) {
      for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 7919 + n * 31) >> 3 ^ i);
      file.write(block);
    }
  }
  const double before = PeakMegabytes();
  QElapsedTimer clock;
  clock.start();
  kw::mail::TmsMessage message;
  message.Sender().SetAddress("ann@example.org");
  message.Recipients().Add("bob@example.org", {});
  message.SetSubject("Large");
  message.Body().append("The file follows.");
  message.Attachments().AddFile(path);
  kw::mail::TmsSMTP smtp;
  smtp.Server = server;
  smtp.MailMessage = &message;
  try {
    smtp.SendMail();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  const double seconds = clock.nsecsElapsed() / 1e9;
  std::printf("%.1f %.3f\n", PeakMegabytes() - before, seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 5 && QByteArray(argv[1]) == "one")
    return SendOne(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
  const int rounds = kw::bench::Rounds(argc, argv, 3);
  QTemporaryDir folder;
  const QString received = folder.filePath(QStringLiteral("received"));
  QProcess recorder;
  recorder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KW_SOURCE_DIR "/tests/peers/smtp_record.py"), received});
  if (!recorder.waitForReadyRead(30000)) {
    std::fprintf(stderr, "aiosmtpd did not start: %s\n", recorder.readAllStandardError().constData());
    return 1;
  }
  const QString server = QStringLiteral("127.0.0.1:") + QString::fromLatin1(recorder.readLine().trimmed());
  int sent = 0;
  bool whole = true;
  std::printf("%-8s %12s %12s %10s\n", "size", "peak MB", "above size", "seconds");
  // Within aiosmtpd's 32 MiB a message, which the base64 text of 20 MB fits in.
  for (const int mebibytes : {5, 20}) {
    kw::bench::TSeries peak, seconds;
    for (int round = 0; round < rounds; ++round) {
      QProcess one;
      one.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("one"), QString::number(mebibytes), server, folder.path()});
      one.waitForFinished(-1);
      const QList<QByteArray> figures = one.readAllStandardOutput().trimmed().split(' ');
      if (one.exitCode() != 0 || figures.size() != 2) {
        std::fprintf(stderr, "the send failed: %s\n", one.readAllStandardError().constData());
        recorder.terminate();
        recorder.waitForFinished();
        return 1;
      }
      peak.Add(figures[0].toDouble());
      seconds.Add(figures[1].toDouble());
      // The server has the message: its base64 text is 4/3 of the file and more.
      ++sent;
      const qint64 size = QFileInfo(QDir(received).filePath(QStringLiteral("%1.eml").arg(sent))).size();
      whole = whole && size > qint64(mebibytes) * (4 << 20) / 3;
    }
    std::printf("%5d MB %12.1f %12.1f %10.3f\n", mebibytes, peak.Median(), peak.Median() - mebibytes, seconds.Median());
  }
  recorder.terminate();
  recorder.waitForFinished();
  if (!whole) {
    std::fprintf(stderr, "a message did not arrive whole\n");
    return 1;
  }
  return 0;
}
