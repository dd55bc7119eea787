// Extracts a large archive made by Info-ZIP zip with our reader and with Info-ZIP unzip, first into
// an empty folder and then over the tree the first extraction left, in alternating order, and
// compares both trees with the source after every run. Prints the medians of wall time and of
// processor time (user and system, the child's for unzip).
// usage: bench_unzip [MiB of sample data, default 200] [rounds, default 3]
#include "zip/KwUnZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

void WriteSample(const QString& path, qint64 bytes, bool text, quint32 seed) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  QRandomGenerator random(seed);
  QByteArray block;
  while (bytes > 0) {
    block.clear();
    while (block.size() < 1 << 16) {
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

// Processor seconds (user and system) of this process or of its waited-for children.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
  double wall = 0;
  double cpu = 0;
};

Timing RunUnzip(const QString& dir, const QString& target) {
  const double cpu = CpuSeconds(RUSAGE_CHILDREN);
  QElapsedTimer timer;
  timer.start();
  QProcess process;
  process.setWorkingDirectory(dir);
  process.start(QStringLiteral("unzip"), {"-q", "-o", "big.zip", "-d", target});
  if (!process.waitForFinished(-1) || process.exitCode() != 0)
    qFatal("unzip failed: %s", process.readAllStandardError().constData());
  return {timer.nsecsElapsed() / 1e9, CpuSeconds(RUSAGE_CHILDREN) - cpu};
}

Timing RunOurs(const QString& dir, const QString& target, int expected) {
  kw::zip::TKwUnZip zip;
  zip.SetZipName(dir + "/big.zip");
  zip.SetDestDir(dir + '/' + target);
  zip.DoAll = true;
  zip.RecreateDirs = true;
  zip.OverwriteMode = kw::zip::TUZOverwriteMode::Always;
  const double cpu = CpuSeconds(RUSAGE_SELF);
  QElapsedTimer timer;
  timer.start();
  const int files = zip.UnZip();
  const Timing timing{timer.nsecsElapsed() / 1e9, CpuSeconds(RUSAGE_SELF) - cpu};
  if (files != expected) qFatal("TKwUnZip extracted %d files of %d", files, expected);
  return timing;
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Series {
  std::vector<double> wall, cpu;
  void Add(const Timing& t) { wall.push_back(t.wall), cpu.push_back(t.cpu); }
};

void Print(const char* name, const Series& ours, const Series& theirs, double mebibytes) {
  const double ow = Median(ours.wall), tw = Median(theirs.wall), oc = Median(ours.cpu), tc = Median(theirs.cpu);
  std::printf("%s\n", name);
  std::printf("  TKwUnZip.UnZip : wall %6.2f s (%6.1f MiB/s)  processor %6.2f s\n", ow, mebibytes / ow, oc);
  std::printf("  Info-ZIP unzip : wall %6.2f s (%6.1f MiB/s)  processor %6.2f s\n", tw, mebibytes / tw, tc);
  std::printf("  ratio ours/unzip: wall %.2f  processor %.2f\n", ow / tw, oc / tc);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qint64 mebibytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  QTemporaryDir tmp(QDir::currentPath() + "/bench_unzip-XXXXXX");
  const QString dir = tmp.path();
  const QString src = dir + "/src";
  QDir().mkpath(src + "/small");
  WriteSample(src + "/ledger.txt", mebibytes * 1024 * 1024 * 6 / 10, true, 1);
  WriteSample(src + "/mixed.dat", mebibytes * 1024 * 1024 * 3 / 10, false, 2);
  const int smallFiles = 1000;
  for (int i = 0; i < smallFiles; ++i)
    WriteSample(src + QString("/small/note%1.txt").arg(i), mebibytes * 1024 * 1024 / 10 / smallFiles, true, 3 + i);
  QProcess zipper;
  zipper.setWorkingDirectory(dir);
  zipper.start(QStringLiteral("zip"), {"-q", "-r", "-6", "big.zip", "src"});
  if (!zipper.waitForFinished(-1) || zipper.exitCode() != 0) qFatal("zip failed");
  const int files = smallFiles + 2;
  const int entries = files + 2;  // with the two folders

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
  std::printf("archive: %.1f MiB made by Info-ZIP zip -6; %d files, %lld MiB of data; medians of %d alternating rounds;"
              " both trees compared with the source after every run: the same\n",
              QFile(dir + "/big.zip").size() / 1048576.0, files, static_cast<long long>(mebibytes), rounds);
  Print("into an empty folder", freshOurs, freshTheirs, mebibytes);
  Print("over the existing tree", overOurs, overTheirs, mebibytes);
  return 0;
}
