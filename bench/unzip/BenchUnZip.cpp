// Extracts a large archive made by Info-ZIP zip with our reader and with Info-ZIP unzip, and
// prints both times. Usage: bench_unzip [megabytes of sample data, default 200]
#include "zip/KwUnZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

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

double RunProgram(const QString& program, const QStringList& args, const QString& dir) {
  QElapsedTimer timer;
  timer.start();
  QProcess process;
  process.setWorkingDirectory(dir);
  process.start(program, args);
  if (!process.waitForFinished(-1) || process.exitCode() != 0)
    qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
  return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
  QTemporaryDir dir;
  const QString src = dir.path() + "/src";
  QDir().mkpath(src + "/small");
  WriteSample(src + "/ledger.txt", megabytes * 1024 * 1024 * 6 / 10, true, 1);
  WriteSample(src + "/mixed.dat", megabytes * 1024 * 1024 * 3 / 10, false, 2);
  for (int i = 0; i < 1000; ++i) WriteSample(src + QString("/small/note%1.txt").arg(i), megabytes * 1024 / 10, true, 3 + i);
  RunProgram("zip", {"-q", "-r", "-6", "big.zip", "src"}, dir.path());
  const qint64 archiveSize = QFile(dir.path() + "/big.zip").size();

  kw::zip::TKwUnZip zip;
  zip.SetZipName(dir.path() + "/big.zip");
  zip.SetDestDir(dir.path() + "/ours");
  zip.DoAll = true;
  zip.RecreateDirs = true;
  zip.OverwriteMode = kw::zip::TUZOverwriteMode::Always;
  QElapsedTimer timer;
  timer.start();
  const int files = zip.UnZip();
  const double ours = timer.nsecsElapsed() / 1e9;
  const double theirs = RunProgram("unzip", {"-q", "-o", "big.zip", "-d", "theirs"}, dir.path());

  const double data = megabytes * 1.1;
  std::printf("archive: %.1f MB, %d files, about %.0f MB of data (Info-ZIP zip -6)\n", archiveSize / 1048576.0, files, data);
  std::printf("TKwUnZip.UnZip : %7.2f s  %7.1f MB/s\n", ours, data / ours);
  std::printf("unzip          : %7.2f s  %7.1f MB/s\n", theirs, data / theirs);
  std::printf("ratio ours/unzip: %.2f\n", ours / theirs);
  return files == zip.Count() ? 0 : 1;
}
