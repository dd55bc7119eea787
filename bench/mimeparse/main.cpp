// Parses a corpus of generated messages with the MIME parser, with GMime 3 and with python's email
// package, each decoding every part into memory, and prints the three throughputs and the decoded
// parts and bytes of each side (line breaks not counted: the parsers keep them differently). Times
// are processor time of the parsing thread.
// usage: bench_mimeparse [COUNT] [ROUNDS]
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "GMimeParse.h"
#include "mail/msMsg.h"

namespace {

QByteArray Run(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"), args);
  process.waitForFinished(-1);
  if (process.exitCode() != 0) qFatal("python3 failed: %s", process.readAllStandardError().constData());
  return process.readAllStandardOutput();
}

ParseResult ParseWithOurs(const QList<QByteArray>& texts) {
  std::vector<kw::mail::TmsMessage> messages(texts.size());
  const double start = ThreadSeconds();
  for (qsizetype i = 0; i < texts.size(); ++i) {
    QBuffer buffer;
    buffer.setData(texts[i]);
    buffer.open(QIODevice::ReadOnly);
    messages[i].LoadFromStream(buffer);
  }
  ParseResult result;
  result.seconds = ThreadSeconds() - start;
  for (const kw::mail::TmsMessage& message : messages) {
    if (!message.Body().isEmpty()) ++result.parts;
    for (const QByteArray& line : message.Body()) result.decodedBytes += CountWithoutBreaks(line.constData(), line.size());
    for (int a = 0; a < message.Attachments().Count(); ++a) {
      const QByteArray& data = message.Attachments().Items(a).Data();
      result.decodedBytes += CountWithoutBreaks(data.constData(), data.size());
      ++result.parts;
    }
  }
  return result;
}

ParseResult ParseWithPython(const QString& dir) {
  const QList<QByteArray> fields =
      Run({QStringLiteral(KW_SOURCE_DIR "/bench/mimeparse/python_parse.py"), dir}).trimmed().split(' ');
  if (fields.size() != 3) qFatal("python3 printed no result");
  return {fields[0].toDouble(), fields[1].toLongLong(), fields[2].toLongLong()};
}

void Print(const char* name, const ParseResult& best, double megabytes, qsizetype messages) {
  std::printf("%-26s %7.3f s %7.1f MB/s %7.0f messages/s   %lld parts, %lld decoded bytes\n", name, best.seconds,
              megabytes / best.seconds, messages / best.seconds, static_cast<long long>(best.parts),
              static_cast<long long>(best.decodedBytes));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  QTemporaryDir dir;
  Run({QStringLiteral(KW_SOURCE_DIR "/tests/peers/mime_corpus.py"), dir.path(), QStringLiteral("--bench"),
       QString::number(count)});
  QList<QByteArray> texts;
  qint64 bytes = 0;
  for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(name));
    texts.append(file.readAll());
    bytes += texts.last().size();
  }
  // Alternating rounds, the best of each side.
  ParseResult ours, gmime, python;
  for (int round = 0; round < rounds; ++round) {
    const auto keepBest = [](ParseResult& best, const ParseResult& next) {
      if (best.seconds == 0 || next.seconds < best.seconds) best = next;
    };
    keepBest(ours, ParseWithOurs(texts));
    keepBest(gmime, ParseWithGMime(texts));
    keepBest(python, ParseWithPython(dir.path()));
  }
  const double megabytes = bytes / 1e6;
  std::printf("%lld messages, %.1f MB; best of %d alternating rounds, every part decoded into memory, processor time\n",
              static_cast<long long>(texts.size()), megabytes, rounds);
  Print("TmsMessage.LoadFromStream", ours, megabytes, texts.size());
  Print("GMime 3", gmime, megabytes, texts.size());
  Print("python3 email", python, megabytes, texts.size());
  std::printf("ratio ours/GMime: %.2f   ours/python: %.2f\n", ours.seconds / gmime.seconds,
              ours.seconds / python.seconds);
  const bool same = ours.parts == gmime.parts && ours.parts == python.parts &&
                    ours.decodedBytes == gmime.decodedBytes && ours.decodedBytes == python.decodedBytes;
  std::printf("decoded parts and bytes: %s\n", same ? "the same on all three sides" : "DIFFER");
  return same ? 0 : 1;
}
