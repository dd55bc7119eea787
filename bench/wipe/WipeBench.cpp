// Wipes the same file with our secure delete and with coreutils' shred (random passes, then
// removal) and prints both times.
// Usage: bench_wipe [megabytes] [passes]   (default 50 MB, 10 passes)

#include "utilities/SecureWipe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Writes the file in 1 MiB blocks, so 50 gives 50 × 1,048,576 = 52,428,800 bytes; a count of zero
// or less leaves an empty file and still succeeds.
bool MakeFile(const QString& path, qint64 megabytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray block(1 << 20, 'x');
  for (qint64 i = 0; i < megabytes; ++i)
    if (file.write(block) != block.size()) return false;
  // QFile buffers writes, so a full disk may only show here; the destructor's close would drop
  // that error.
  return file.flush();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qint64 megabytes = args.size() > 1 ? args[1].toLongLong() : 50;
  const int passes = args.size() > 2 ? args[2].toInt() : 10;
  // Made in the current folder, so the file system measured is the one the program is started on.
  QTemporaryDir dir(QDir::currentPath() + "/bench_wipe-XXXXXX");
  const QString ours = dir.filePath("ours.bin");
  const QString theirs = dir.filePath("shred.bin");
  if (!MakeFile(ours, megabytes) || !MakeFile(theirs, megabytes)) {
    std::fprintf(stderr, "cannot write the test files\n");
    return 2;
  }

  QElapsedTimer timer;
  timer.start();
  kw::utilities::WipeFile(ours, passes);
  const double oursSeconds = timer.nsecsElapsed() * 1e-9;

  // Restarted before the process is launched, so shred's time includes its start-up, while ours is
  // a plain call.
  timer.restart();
  QProcess process;
  process.start("shred", {"-u", QStringLiteral("-n%1").arg(passes), theirs});
  // -1 lifts the default 30-second limit, which long wipes could pass.
  if (!process.waitForFinished(-1) || process.exitCode() != 0) {
    std::fprintf(stderr, "shred failed\n");
    return 3;
  }
  const double theirSeconds = timer.nsecsElapsed() * 1e-9;
  // Checked after both timings are taken, so the lookups count for neither side.
  if (QFile::exists(ours) || QFile::exists(theirs)) {
    std::fprintf(stderr, "a file was left behind\n");
    return 4;
  }
  std::printf("%lld MB x %d passes\n", static_cast<long long>(megabytes), passes);
  std::printf("ours  %8.3f s\nshred %8.3f s\nratio %8.3f\n", oursSeconds, theirSeconds, oursSeconds / theirSeconds);
  return 0;
}
