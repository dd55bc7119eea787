// Parses a corpus of generated messages with the MIME parser and with python's email package, and
// prints both throughputs. usage: bench_mimeparse [COUNT]
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "mail/msMsg.h"

namespace {

QByteArray Run(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"), args);
  process.waitForFinished(-1);
  if (process.exitCode() != 0) std::fprintf(stderr, "%s\n", process.readAllStandardError().constData());
  return process.readAllStandardOutput();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  QTemporaryDir dir;
  Run({QStringLiteral(KW_SOURCE_DIR "/tests/peers/mime_corpus.py"), dir.path(), QStringLiteral("--bench"),
       QString::number(count)});
  QList<QByteArray> texts;
  qint64 bytes = 0;
  for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::ReadOnly);
    texts.append(file.readAll());
    bytes += texts.last().size();
  }
  QElapsedTimer clock;
  clock.start();
  qint64 attachments = 0;
  for (const QByteArray& text : texts) {
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    kw::mail::TmsMessage message;
    message.LoadFromStream(buffer);
    attachments += message.Attachments().Count();
  }
  const double ours = clock.nsecsElapsed() / 1e9;
  const double python =
      Run({QStringLiteral(KW_SOURCE_DIR "/bench/mimeparse/python_parse.py"), dir.path()}).trimmed().toDouble();
  const double megabytes = bytes / 1e6;
  std::printf("%lld messages, %.1f MB, %lld attachments\n", static_cast<long long>(texts.size()), megabytes,
              static_cast<long long>(attachments));
  std::printf("TmsMessage.LoadFromStream: %.3f s  %.1f MB/s  %.0f messages/s\n", ours, megabytes / ours,
              texts.size() / ours);
  std::printf("python3 email:             %.3f s  %.1f MB/s  %.0f messages/s\n", python, megabytes / python,
              texts.size() / python);
  return 0;
}
