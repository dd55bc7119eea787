// Writes and extracts an installer archive of about 32 MB at each compression level, side by side
// with the python3 zlib peer doing the same, and prints the throughput of both.

#include "installer/cmp_TBrkwCompress.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

using kw::installer::TBrkwCompress;
using kw::installer::TCompressionLevel;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

QStringList MakeSources(const QString& folder, qint64& total) {
  QStringList files;
  QRandomGenerator random(7);
  for (int i = 0; i < 8; ++i) {
    QByteArray data;
    if (i % 2 == 0) {
      while (data.size() < 4 * 1024 * 1024)
        data += "Record " + QByteArray::number(random.bounded(100000)) + " of the shipped tables;\r\n";
    } else {
      data.resize(4 * 1024 * 1024);
      for (char& c : data) c = char(random.bounded(64) + 32);  // text-like, poorly compressible
    }
    const QString path = folder + "/src" + QString::number(i) + ".dat";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    total += data.size();
    files << path;
  }
  return files;
}

double Seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

double RunPython(const QStringList& args) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start("/usr/bin/python3", QStringList{KW_SOURCE_DIR "/tests/peers/installer_archive.py"} + args);
  p.waitForFinished(-1);
  if (p.exitCode() != 0) std::fprintf(stderr, "python failed: %s\n", p.readAllStandardError().constData());
  return Seconds(t);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  qint64 total = 0;
  const QStringList sources = MakeSources(dir.path(), total);
  const struct {
    const char* name;
    TCompressionLevel level;
    int zlibLevel;
  } levels[] = {{"0", kw::installer::colNone, 0}, {"1", kw::installer::colFastest, 1},
                {"-1", kw::installer::colDefault, -1}, {"9", kw::installer::colMax, 9}};
  std::printf("%-6s %14s %14s %14s %14s\n", "level", "ours write", "python write", "ours extract", "python extract");
  for (const auto& level : levels) {
    const QString ours = dir.path() + "/ours.1";
    const QString theirs = dir.path() + "/py.1";
    QDir(dir.path()).mkpath("out");
    QDir(dir.path()).mkpath("pyout");
    TBrkwCompress archive;
    archive.CompressionLevel = level.level;
    archive.SetCompressedFile(ours);
    archive.SetFilesToProcess(sources);
    QElapsedTimer t;
    t.start();
    archive.Compress(false, 0);
    const double oursWrite = Seconds(t);
    const double pyWrite = RunPython(QStringList{"write", theirs, "0", QString::number(level.zlibLevel)} + sources);
    archive.ExtractDirectory = dir.path() + "/out";
    archive.SetFilesToProcess(sources);
    t.restart();
    archive.Extract();
    const double oursExtract = Seconds(t);
    const double pyExtract = RunPython({"extract", ours, dir.path() + "/pyout"});
    std::printf("%-6s %10.1f MB/s %10.1f MB/s %10.1f MB/s %10.1f MB/s\n", level.name, total / kMiB / oursWrite,
                total / kMiB / pyWrite, total / kMiB / oursExtract, total / kMiB / pyExtract);
  }
  return 0;
}
