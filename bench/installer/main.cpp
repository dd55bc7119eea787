// Writes and extracts an installer archive of 32 MiB in 8 files at each compression level, beside
// the floor of zlib alone doing the same compression on the same data in memory (no files, no
// archive), and checks that our extraction gives back every file. Processor time: medians (and
// minima) of rounds in which the two sides take turns at going first.

#include "bench/BenchStats.h"
#include "installer/cmp_TBrkwCompress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <zlib.h>

using kw::installer::TBrkwCompress;
using kw::installer::TCompressionLevel;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// Writes the eight source files and keeps their bytes in `contents` in the same order as the
// returned paths; main and ZlibExtract pair the lists by index. The fixed seed makes the same data
// on every run, so figures of two runs can be compared.
QStringList MakeSources(const QString& folder, QList<QByteArray>& contents) {
  QStringList files;
  QRandomGenerator random(7);
  for (int i = 0; i < 8; ++i) {
    QByteArray data;
    if (i % 2 == 0) {
      // Whole records are added until 4 MiB is reached, so these files can end a few bytes above
      // it. That is why main sums the real sizes for its rates.
      while (data.size() < 4 * 1024 * 1024)
        data += "Record " + QByteArray::number(random.bounded(100000)) + " of the shipped tables;\r\n";
    } else {
      data.resize(4 * 1024 * 1024);
      // Gives the 64 values 32 to 95, evenly spread. That is 6 bits of information in each 8-bit
      // byte, so these files cannot shrink much below three quarters of their size.
      for (char& c : data) c = char(random.bounded(64) + 32);  // text-like, poorly compressible
    }
    const QString path = folder + "/src" + QString::number(i) + ".dat";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) qFatal("cannot write %s", qPrintable(path));
    contents << data;
    files << path;
  }
  return files;
}

// Counts the processor time of all threads of the process, in user and system code. Time spent
// waiting for the disk is left out, which lets work on files stand beside work in memory.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr int kRounds = 5;

// Runs both in kRounds rounds, alternating which goes first, adding each one's processor time.
void Alternate(const std::function<void()>& ours, kw::bench::TSeries& oursTimes, const std::function<void()>& floor,
               kw::bench::TSeries& floorTimes) {
  const auto time = [](const std::function<void()>& work, kw::bench::TSeries& times) {
    const double start = CpuSeconds();
    work();
    times.Add(CpuSeconds() - start);
  };
  for (int round = 0; round < kRounds; ++round) {
    // With five rounds, ours goes first in rounds 0, 2 and 4 and zlib in 1 and 3, so neither side
    // always finds the caches as the other left them.
    if (round % 2) time(floor, floorTimes), time(ours, oursTimes);
    else time(ours, oursTimes), time(floor, floorTimes);
  }
}

// zlib alone: each file deflated in one call into memory, and inflated back.
QList<QByteArray> ZlibCompress(const QList<QByteArray>& contents, int level) {
  QList<QByteArray> out;
  for (const QByteArray& data : contents) {
    // compressBound gives the largest size the packed data can have, so compress2 cannot run out
    // of room, even at level 0 or on data that does not shrink.
    QByteArray packed(qsizetype(compressBound(uLong(data.size()))), '\0');
    // Goes in as the room in the buffer and comes back as the bytes written, to which the buffer
    // is then cut.
    uLongf size = uLongf(packed.size());
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                  uLong(data.size()), level) != Z_OK)
      qFatal("compress2 failed");
    packed.truncate(qsizetype(size));
    out << packed;
  }
  return out;
}

QList<QByteArray> ZlibExtract(const QList<QByteArray>& packed, const QList<QByteArray>& contents) {
  QList<QByteArray> out;
  for (qsizetype i = 0; i < packed.size(); ++i) {
    // The zlib stream does not tell its unpacked size, so the buffer is sized from the source at
    // the same index.
    QByteArray data(contents[i].size(), '\0');
    uLongf size = uLongf(data.size());
    if (uncompress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(packed[i].constData()),
                   uLong(packed[i].size())) != Z_OK)
      qFatal("uncompress failed");
    out << data;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  QList<QByteArray> contents;
  const QStringList sources = MakeSources(dir.path(), contents);
  qint64 total = 0;
  for (const QByteArray& data : contents) total += data.size();
  const struct {
    const char* name;
    TCompressionLevel level;
    // The level given to zlib itself, where -1 asks for its default and 0 stores without
    // compressing. It has to match `level` in its row, or the two sides would do different work.
    int zlibLevel;
  } levels[] = {{"0", kw::installer::colNone, 0}, {"1", kw::installer::colFastest, 1},
                {"-1", kw::installer::colDefault, -1}, {"9", kw::installer::colMax, 9}};
  std::printf("%.0f MiB in %lld files; MiB/s of processor time, medians of %d alternating rounds (minima in brackets);"
              " every extraction compared with its source\n", total / kMiB, static_cast<long long>(sources.size()), kRounds);
  std::printf("%-6s %16s %16s %9s %16s %16s %9s\n", "level", "ours write", "zlib alone", "ours/zlib", "ours extract",
              "zlib alone", "ours/zlib");
  for (const auto& level : levels) {
    const QString archiveName = dir.path() + "/ours.1";
    const QString out = dir.path() + "/out";
    TBrkwCompress archive;
    archive.CompressionLevel = level.level;
    kw::bench::TSeries oursWrite, zlibWrite, oursExtract, zlibExtract;
    QList<QByteArray> packed;
    // `packed` is replaced in each round; what the last one leaves is the input of the zlib
    // extraction below.
    Alternate(
        [&] {
          // Each round writes a new archive and does not meet the one before. The removal is
          // inside the timed work, so its processor time counts as ours.
          QFile::remove(archiveName);
          archive.SetCompressedFile(archiveName);
          archive.SetFilesToProcess(sources);
          archive.Compress(false, 0);
        },
        oursWrite, [&] { packed = ZlibCompress(contents, level.zlibLevel); }, zlibWrite);
    QList<QByteArray> unpacked;
    Alternate(
        [&] {
          // Empties the folder so that each round creates its files anew, and no file of an
          // earlier round can pass the comparison below. This too counts as our time.
          QDir(out).removeRecursively();
          QDir().mkpath(out);
          archive.ExtractDirectory = out;
          archive.SetFilesToProcess(sources);
          archive.Extract();
        },
        oursExtract, [&] { unpacked = ZlibExtract(packed, contents); }, zlibExtract);
    // The comparison stands outside the timed work, so reading the files back costs neither side
    // anything. Files are looked up by bare name: the source src3.dat is expected as out/src3.dat.
    for (qsizetype i = 0; i < sources.size(); ++i) {
      QFile extracted(out + '/' + QFileInfo(sources[i]).fileName());
      if (!extracted.open(QIODevice::ReadOnly) || extracted.readAll() != contents[i])
        qFatal("level %s: %s was not extracted as it was", level.name, qPrintable(extracted.fileName()));
    }
    if (unpacked != contents) qFatal("zlib did not give the data back");
    const double mib = total / kMiB;
    // The shortest time gives the highest rate, so the figure in brackets is the larger one: 32
    // MiB with a median of 0.8 s and a minimum of 0.64 s prints "40.0 (50.0)".
    const auto rate = [mib](const kw::bench::TSeries& times) {
      return QStringLiteral("%1 (%2)").arg(mib / times.Median(), 0, 'f', 1).arg(mib / times.Min(), 0, 'f', 1).toStdString();
    };
    // The ratios divide times, not rates: 1.0 s for ours against 0.8 s for zlib gives 1.25, and
    // above 1 means ours took longer.
    std::printf("%-6s %16s %16s %9.2f %16s %16s %9.2f\n", level.name, rate(oursWrite).c_str(), rate(zlibWrite).c_str(),
                oursWrite.Median() / zlibWrite.Median(), rate(oursExtract).c_str(), rate(zlibExtract).c_str(),
                oursExtract.Median() / zlibExtract.Median());
  }
  return 0;
}
