// Extracts archives made by Info-ZIP zip with our reader and with Info-ZIP unzip, first into an
// empty folder and then over the tree the first extraction left, in alternating order, and compares
// both trees with the source after every run: one of large files, one of many files of 4 KiB. Each
// side runs in a process of its own (ours is bench_unzip_extract, linked to the archive code alone),
// started by the small bench_unzip_run so that its peak memory is its own and not this program's;
// prints the medians and minima of wall time and processor time (user and system) and the median
// of the peak memory.
// usage: bench_unzip [MiB of sample data, default 200] [rounds, default 5] [small files, default 16000]
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/BenchStats.h"

namespace {

void WriteSample(const QString& path, qint64 bytes, bool text, quint32 seed) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  QRandomGenerator random(seed);
  QByteArray block;
  while (bytes > 0) {
    block.clear();
    while (block.size() < std::min<qint64>(bytes, 1 << 16)) {
      if (text)
        block += "Account " + QByteArray::number(random.bounded(100000)) + " owes " +
                 QByteArray::number(random.bounded(1000)) + ".00 since the last letter of the month\n";
      else
        block += QByteArray::number(random.generate64(), 36);
    }
    const qint64 n = std::min<qint64>(bytes, block.size());
    file.write(block.constData(), n);
    bytes -= n;
  }
}

struct Timing {
  double wall = 0;
  double cpu = 0;
  double megabytes = 0;  // peak resident size, MiB
};

// Runs a program to its end in a process of its own, through bench_unzip_run: its wall time,
// processor time (user and system) and peak memory.
Timing RunProcess(const QStringList& args, const QString& dir) {
  QProcess run;
  run.start(QCoreApplication::applicationDirPath() + "/bench_unzip_run", QStringList{dir} + args);
  if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
    qFatal("%s failed: %s", qPrintable(args.first()), run.readAllStandardError().constData());
  const QList<QByteArray> figures = run.readAllStandardOutput().trimmed().split(' ');
  if (figures.size() != 3) qFatal("bench_unzip_run printed no figures");
  return {figures[0].toDouble(), figures[1].toDouble(), figures[2].toDouble() / 1024};
}

Timing RunUnzip(const QString& dir, const QString& target) {
  return RunProcess({"unzip", "-q", "-o", "big.zip", "-d", target}, dir);
}

Timing RunOurs(const QString& dir, const QString& target, int expected) {
  return RunProcess({QCoreApplication::applicationDirPath() + "/bench_unzip_extract", dir + "/big.zip", dir + '/' + target,
                     QString::number(expected)},
                    dir);
}

// Whether every file below `source` has its twin with the same bytes below `copy`.
bool SameTree(const QString& source, const QString& copy, int& files) {
  files = 0;
  for (QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    QFile a(path), b(copy + path.mid(source.size()));
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size()) return false;
    while (!a.atEnd())
      if (a.read(1 << 20) != b.read(1 << 20)) return false;
    ++files;
  }
  return true;
}

void Check(const QString& dir, const char* side, const QString& target, int expected) {
  int files = 0;
  if (!SameTree(dir + "/src", dir + '/' + target + "/src", files) || files != expected)
    qFatal("%s: the extracted tree differs from the source", side);
}

struct Series {
  kw::bench::TSeries wall, cpu, megabytes;
  void Add(const Timing& t) { wall.Add(t.wall), cpu.Add(t.cpu), megabytes.Add(t.megabytes); }
};

void Print(const char* name, const Series& ours, const Series& theirs, double mebibytes) {
  std::printf("%s (median, minimum)\n", name);
  const auto line = [&](const char* side, const Series& s) {
    std::printf("  %-15s: wall %6.2f s %6.2f s (%6.1f MiB/s)  processor %6.2f s %6.2f s  memory %6.1f MiB\n", side,
                s.wall.Median(), s.wall.Min(), mebibytes / s.wall.Median(), s.cpu.Median(), s.cpu.Min(), s.megabytes.Median());
  };
  line("TKwUnZip.UnZip", ours);
  line("Info-ZIP unzip", theirs);
  std::printf("  ratio ours/unzip: wall %.2f  processor %.2f  memory %.2f\n", ours.wall.Median() / theirs.wall.Median(),
              ours.cpu.Median() / theirs.cpu.Median(), ours.megabytes.Median() / theirs.megabytes.Median());
}

// Zips the tree below dir/src into dir/big.zip with Info-ZIP zip -6, extracts it with both sides
// into empty folders and over the trees just made, in alternating order, and prints the figures.
void Measure(const QString& dir, const char* title, int files, int entries, double mebibytes, int rounds) {
  QFile::remove(dir + "/big.zip");
  QProcess zipper;
  zipper.setWorkingDirectory(dir);
  zipper.start(QStringLiteral("zip"), {"-q", "-r", "-6", "big.zip", "src"});
  if (!zipper.waitForFinished(-1) || zipper.exitCode() != 0) qFatal("zip failed");
  Series freshOurs, freshTheirs, overOurs, overTheirs;
  for (int round = 0; round < rounds; ++round) {
    QDir(dir + "/ours").removeRecursively();
    QDir(dir + "/theirs").removeRecursively();
    // Alternating order: the side that runs second may find the other's data still being written back.
    const bool oursFirst = round % 2 == 0;
    const auto runBoth = [&](Series& ours, Series& theirs) {
      for (int side = 0; side < 2; ++side) {
        if ((side == 0) == oursFirst) {
          ours.Add(RunOurs(dir, "ours", entries));
          Check(dir, "TKwUnZip", "ours", files);
        } else {
          theirs.Add(RunUnzip(dir, "theirs"));
          Check(dir, "unzip", "theirs", files);
        }
      }
    };
    runBoth(freshOurs, freshTheirs);
    runBoth(overOurs, overTheirs);  // over the trees just made
  }
  std::printf("%s: %.1f MiB made by Info-ZIP zip -6; %d files, %.1f MiB of data; %d alternating rounds, each side in a"
              " process of its own; both trees compared with the source after every run: the same\n",
              title, QFile(dir + "/big.zip").size() / 1048576.0, files, mebibytes, rounds);
  Print("into an empty folder", freshOurs, freshTheirs, mebibytes);
  Print("over the existing tree", overOurs, overTheirs, mebibytes);
  QDir(dir + "/ours").removeRecursively();
  QDir(dir + "/theirs").removeRecursively();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qint64 mebibytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const int smallCount = argc > 3 ? std::atoi(argv[3]) : 16000;
  QTemporaryDir tmp(QDir::currentPath() + "/bench_unzip-XXXXXX");
  const QString dir = tmp.path();
  const QString src = dir + "/src";

  QDir().mkpath(src + "/small");
  WriteSample(src + "/ledger.txt", mebibytes * 1024 * 1024 * 6 / 10, true, 1);
  WriteSample(src + "/mixed.dat", mebibytes * 1024 * 1024 * 3 / 10, false, 2);
  const int smallFiles = 1000;
  for (int i = 0; i < smallFiles; ++i)
    WriteSample(src + QString("/small/note%1.txt").arg(i), mebibytes * 1024 * 1024 / 10 / smallFiles, true, 3 + i);
  Measure(dir, "large files", smallFiles + 2, smallFiles + 4, mebibytes, rounds);  // entries: with the two folders

  QDir(src).removeRecursively();
  const int perFolder = 500;
  for (int i = 0; i < smallCount; ++i) {
    const QString folder = src + QString("/f%1").arg(i / perFolder);
    if (i % perFolder == 0) QDir().mkpath(folder);
    WriteSample(folder + QString("/note%1.txt").arg(i), 4096, true, 5000 + i);
  }
  const int folders = (smallCount + perFolder - 1) / perFolder;
  Measure(dir, "small files of 4 KiB", smallCount, smallCount + folders + 1, smallCount * 4096 / 1048576.0, rounds);
  return 0;
}
