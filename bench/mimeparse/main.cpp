// Parses a corpus of generated messages with the MIME parser, with GMime 3 and with python's email
// package, each decoding every part into memory, and prints the three throughputs and the decoded
// parts and bytes of each side (line breaks not counted: the parsers keep them differently). Times
// are processor time of the parsing thread: medians and minima of rounds in which the sides take
// turns at going first. Besides the varied corpus, shapes of many parts a message show the cost of a part.
// usage: bench_mimeparse [COUNT, default 2000] [ROUNDS, default 5] [SHAPES, default varied,200x50,20x500,2x5000]
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

#include "GMimeParse.h"
#include "bench/BenchStats.h"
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

struct Side {
  ParseResult last;
  kw::bench::TSeries seconds;
  void Add(const ParseResult& result) {
    last = result;
    seconds.Add(result.seconds);
  }
};

void Print(const char* name, const Side& side, double megabytes, qsizetype messages) {
  const double median = side.seconds.Median();
  std::printf("%-26s median %7.3f s, min %7.3f s %7.1f MB/s %7.0f messages/s   %lld parts, %lld decoded bytes\n", name,
              median, side.seconds.Min(), megabytes / median, messages / median, static_cast<long long>(side.last.parts),
              static_cast<long long>(side.last.decodedBytes));
}

// One shape of corpus: "varied" (COUNT messages of one to three parts) or "NxP" (N messages of P
// parts each). Prints the three sides' figures; false when their decoded parts or bytes differ.
bool RunShape(const QString& shape, int count, int rounds) {
  QStringList generate{QStringLiteral(KW_SOURCE_DIR "/tests/peers/mime_corpus.py"), QString(), QStringLiteral("--bench")};
  if (shape == QLatin1String("varied")) {
    generate << QString::number(count);
  } else {
    const QStringList sizes = shape.split('x');
    if (sizes.size() != 2) qFatal("a shape is \"varied\" or MESSAGESxPARTS, not %s", qPrintable(shape));
    generate << sizes;
  }
  QTemporaryDir dir;
  generate[1] = dir.path();
  Run(generate);
  QList<QByteArray> texts;
  qint64 bytes = 0;
  for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(name));
    texts.append(file.readAll());
    bytes += texts.last().size();
  }
  // Rounds in which each side takes its turn at going first.
  Side ours, gmime, python;
  const std::function<void()> sides[] = {[&] { ours.Add(ParseWithOurs(texts)); }, [&] { gmime.Add(ParseWithGMime(texts)); },
                                         [&] { python.Add(ParseWithPython(dir.path())); }};
  for (int round = 0; round < rounds; ++round)
    for (int side = 0; side < 3; ++side) sides[(round + side) % 3]();
  const double megabytes = bytes / 1e6;
  std::printf("\n%s: %lld messages, %.1f MB; %d alternating rounds, every part decoded into memory, processor time\n",
              qPrintable(shape), static_cast<long long>(texts.size()), megabytes, rounds);
  Print("TmsMessage.LoadFromStream", ours, megabytes, texts.size());
  Print("GMime 3", gmime, megabytes, texts.size());
  Print("python3 email", python, megabytes, texts.size());
  std::printf("ratio of the medians ours/GMime: %.2f   ours/python: %.2f   microseconds a part: %.1f, GMime %.1f\n",
              ours.seconds.Median() / gmime.seconds.Median(), ours.seconds.Median() / python.seconds.Median(),
              ours.seconds.Median() * 1e6 / ours.last.parts, gmime.seconds.Median() * 1e6 / gmime.last.parts);
  const ParseResult &o = ours.last, &g = gmime.last, &p = python.last;
  const bool same = o.parts == g.parts && o.parts == p.parts && o.decodedBytes == g.decodedBytes && o.decodedBytes == p.decodedBytes;
  std::printf("decoded parts and bytes: %s\n", same ? "the same on all three sides" : "DIFFER");
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const QStringList shapes = QString::fromLocal8Bit(argc > 3 ? argv[3] : "varied,200x50,20x500,2x5000").split(',');
  bool same = true;
  for (const QString& shape : shapes) same = RunShape(shape, count, rounds) && same;
  return same ? 0 : 1;
}
