// Puts the same files into a new archive with our writer and with Info-ZIP zip at level 9 (the
// level the mail windows use), checks both archives with Info-ZIP's "unzip -t", and prints both
// sizes, and the medians and minima of wall and processor time over rounds in which the sides take
// turns at going first (zip's processor time is the child's).
// Usage: bench_zip [-r ROUNDS, default 5] [files...]   (default: the word list, licences and /usr/bin/cmake)

#include "bench/BenchStats.h"
#include "zip/KwZip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Side {
  kw::bench::TSeries wall, cpu;
};

template <class Work>
void Measure(Side& side, int who, Work work) {
  const double cpu = CpuSeconds(who);
  QElapsedTimer timer;
  timer.start();
  work();
  side.wall.Add(timer.nsecsElapsed() * 1e-9);
  side.cpu.Add(CpuSeconds(who) - cpu);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList files = app.arguments().mid(1);
  int rounds = 5;
  if (files.size() >= 2 && files[0] == QLatin1String("-r")) {
    rounds = std::max(1, files[1].toInt());
    files = files.mid(2);
  }
  if (files.isEmpty()) {
    files << "/usr/share/dict/words" << "/usr/bin/cmake";
    for (const char* name : {"GPL-2", "GPL-3", "Apache-2.0", "LGPL-2.1", "Artistic"})
      files << QStringLiteral("/usr/share/common-licenses/") + name;
  }
  qint64 input = 0;
  for (const QString& f : files) input += QFileInfo(f).size();
  QTemporaryDir dir;
  const QString ours = dir.filePath("ours.zip");
  const QString theirs = dir.filePath("infozip.zip");

  Side oursSide, theirSide;
  const auto runOurs = [&] {
    QFile::remove(ours);
    Measure(oursSide, RUSAGE_SELF, [&] {
      kw::zip::TKwZip zip;
      zip.PackLevel = 9;
      zip.FilesList() = files;
      zip.SetZipName(ours);
      zip.Zip();
    });
  };
  const auto runTheirs = [&] {
    QFile::remove(theirs);
    Measure(theirSide, RUSAGE_CHILDREN, [&] {
      QProcess process;
      process.start("zip", QStringList{"-q", "-9", "-j", theirs} + files);
      if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "Info-ZIP zip failed\n");
        std::exit(2);
      }
    });
  };
  for (int round = 0; round < rounds; ++round) {
    if (round % 2) runTheirs(), runOurs();
    else runOurs(), runTheirs();
  }

  for (const QString& archive : {ours, theirs}) {
    QProcess test;
    test.start("unzip", {"-tqq", archive});
    if (!test.waitForFinished(-1) || test.exitCode() != 0) {
      std::fprintf(stderr, "unzip -t failed on %s: %s\n", qPrintable(archive), test.readAllStandardOutput().constData());
      return 3;
    }
  }
  const qint64 oursSize = QFileInfo(ours).size();
  const qint64 theirSize = QFileInfo(theirs).size();
  std::printf("%lld files, %lld bytes in; %d alternating rounds: median and minimum\n", static_cast<long long>(files.size()),
              static_cast<long long>(input), rounds);
  const auto print = [](const char* name, qint64 size, const Side& side) {
    std::printf("%-9s %10lld bytes  wall %7.3f s %7.3f s  processor %7.3f s %7.3f s\n", name, static_cast<long long>(size),
                side.wall.Median(), side.wall.Min(), side.cpu.Median(), side.cpu.Min());
  };
  print("ours", oursSize, oursSide);
  print("Info-ZIP", theirSize, theirSide);
  std::printf("ratio     %10.4f        wall %7.3f            processor %7.3f (medians)\n", double(oursSize) / double(theirSize),
              oursSide.wall.Median() / theirSide.wall.Median(), oursSide.cpu.Median() / theirSide.cpu.Median());
  std::printf("unzip -t: both archives test OK\n");
  return 0;
}
