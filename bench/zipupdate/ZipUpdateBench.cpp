// Updates an archive of many small files with the pattern "DIR/*" when no file is newer, with our
// writer and with Info-ZIP's "zip -u", at growing sizes. Each size is run in rounds in which the
// sides take turns at going first; medians and minima of wall time are printed, and the growth of
// our time from one size to the next shows whether the cost stays linear. Both archives are
// checked after every round: "unzip -t" passes and they hold exactly the files.
// Usage: bench_zipupdate [-r ROUNDS, default 3] [SIZES..., default 4000 16000]

#include "bench/BenchStats.h"
#include "zip/KwZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

void Fail(const char* what, const QString& detail = {}) {
  std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
  std::exit(2);
}

// `quiet`: an exit code that is no failure besides 0 (zip -u says 12 when nothing was newer).
QByteArray Run(const QString& program, const QStringList& args, const QString& workDir, int quiet = 0) {
  QProcess process;
  process.setWorkingDirectory(workDir);
  process.start(program, args);
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      (process.exitCode() != 0 && process.exitCode() != quiet))
    Fail("failed:", program + ' ' + args.join(' ') + ": " + process.readAllStandardError());
  return process.readAllStandardOutput();
}

// Both archives test clean and hold exactly DIR/0 ... DIR/n-1.
void Check(const QString& archive, int files, const QString& workDir) {
  Run("unzip", {"-tqq", archive}, workDir);
  QStringList names = QString::fromUtf8(Run("unzip", {"-Z1", archive}, workDir)).split('\n', Qt::SkipEmptyParts);
  if (names.size() != files) Fail("wrong number of entries in", archive);
  names.sort();
  QStringList expected;
  for (int i = 0; i < files; ++i) expected << QStringLiteral("DIR/%1").arg(i);
  expected.sort();
  if (names != expected) Fail("wrong entries in", archive);
}

double Seconds(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return timer.nsecsElapsed() * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  int rounds = 3;
  if (args.size() >= 2 && args[0] == QLatin1String("-r")) {
    rounds = std::max(1, args[1].toInt());
    args = args.mid(2);
  }
  QList<int> sizes;
  for (const QString& arg : args) sizes << arg.toInt();
  if (sizes.isEmpty()) sizes = {4000, 16000};

  double previous = 0;
  int previousSize = 0;
  std::printf("update with \"DIR/*\", nothing newer; %d alternating rounds: median and minimum wall time\n", rounds);
  for (const int size : sizes) {
    QTemporaryDir dir;
    const QString root = dir.path() + '/';
    QDir(root).mkdir("DIR");
    // Every fourth file empty: entries without data copy nothing, and still cost their lookup.
    for (int i = 0; i < size; ++i) {
      QFile file(root + QStringLiteral("DIR/%1").arg(i));
      if (!file.open(QIODevice::WriteOnly)) Fail("cannot write", file.fileName());
      if (i % 4) file.write(QByteArray("file ") + QByteArray::number(i) + "\n");
    }
    const QString ours = root + "ours.zip";
    const QString theirs = root + "infozip.zip";
    Run("zip", {"-q", "-r", "-D", "infozip.zip", "DIR"}, root);
    QFile::copy(theirs, ours);

    kw::bench::TSeries oursTime, theirTime;
    const auto runOurs = [&] {
      oursTime.Add(Seconds([&] {
        kw::zip::TKwZip zip;
        zip.DoProcessMessages = false;
        zip.SetRootDir(root);
        zip.SetRelativePaths(true);
        zip.Recurse = false;
        zip.FilesList() = {"DIR/*"};
        zip.SetZipName(ours);
        if (zip.Zip() != 0) Fail("our update zipped files that are not newer");
      }));
      Check(ours, size, root);
    };
    const auto runTheirs = [&] {
      theirTime.Add(Seconds([&] { Run("zip", {"-q", "-u", "-D", "infozip.zip", "DIR/*"}, root, 12); }));
      Check(theirs, size, root);
    };
    for (int round = 0; round < rounds; ++round) {
      if (round % 2) runTheirs(), runOurs();
      else runOurs(), runTheirs();
    }
    std::printf("%6d files  ours %7.3f s %7.3f s   Info-ZIP %7.3f s %7.3f s   ratio %6.2f", size, oursTime.Median(),
                oursTime.Min(), theirTime.Median(), theirTime.Min(), oursTime.Median() / theirTime.Median());
    if (previousSize > 0)
      std::printf("   ours grew %.2f x for %.2f x the files", oursTime.Median() / previous, double(size) / previousSize);
    std::printf("\n");
    previous = oursTime.Median();
    previousSize = size;
  }
  std::printf("unzip -t: every archive tests OK and holds exactly its files\n");
  return 0;
}
