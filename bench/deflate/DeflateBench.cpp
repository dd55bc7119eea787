// Our deflate compressor against zlib (raw deflate, same level) on a corpus of files every Debian
// machine has, with libdeflate at the same level beside them as the fastest known deflate. Prints,
// per level, the aggregate compressed sizes and times and their ratios to zlib's.
// Every output of ours is first checked to inflate back through zlib.
// Times are the medians and minima of `repeats` rounds in which the three take turns at going first.
// Usage: bench_deflate [repeats [level]]   (default 5 rounds; all levels unless one is given)

#include "zip/KwDeflate.h"

#include "bench/BenchStats.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

using namespace kw::zip;

// Processor time of this process: steadier than wall time on a machine shared with other work.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct TCorpusFile {
  QByteArray Name;
  QByteArray Data;
};

QByteArray ReadAll(const QString& path, qsizetype limit = -1) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return limit < 0 ? file.readAll() : file.read(limit);
}

QByteArray ConcatFolder(const QString& folder, const QStringList& filters) {
  QByteArray all;
  QDir dir(folder);
  for (const QFileInfo& info : dir.entryInfoList(filters, QDir::Files, QDir::Name))
    all += ReadAll(info.filePath());
  return all;
}

std::vector<TCorpusFile> BuildCorpus() {
  std::vector<TCorpusFile> corpus;
  auto add = [&](const char* name, QByteArray data) {
    if (data.isEmpty()) {
      std::fprintf(stderr, "corpus file %s is missing\n", name);
      std::exit(2);
    }
    corpus.push_back({name, std::move(data)});
  };
  add("words", ReadAll("/usr/share/dict/words"));
  add("licences", ConcatFolder("/usr/share/common-licenses", {"*"}));
  add("headers", ConcatFolder("/usr/include", {"*.h"}));
  add("cmake", ReadAll("/usr/bin/cmake"));
  QRandomGenerator random(1995);
  QByteArray noise(1 << 20, '\0');
  for (char& c : noise) c = char(random.generate() & 0xFF);
  add("random", noise);
  add("zeros", QByteArray(1 << 20, '\0'));
  // Tiny files: slices of the licence texts from 1 to 400 bytes.
  const QByteArray licences = corpus[1].Data;
  for (int i = 0; i < 200; ++i) {
    int size = 1 + i * 2;
    corpus.push_back({"tiny", licences.mid(i * 977 % (licences.size() - size), size)});
  }
  return corpus;
}

class TMemoryStreams : public TDeflateStreams {
 public:
  TMemoryStreams(const QByteArray& input, std::vector<uint8_t>& output)
      : input_(input), output_(output) {}
  int ReadInput(uint8_t* buffer, int count) override {
    int n = int(std::min<qsizetype>(count, input_.size() - pos_));
    std::memcpy(buffer, input_.constData() + pos_, size_t(n));
    pos_ += n;
    return n;
  }
  void WriteOutput(const uint8_t* buffer, int count) override {
    output_.insert(output_.end(), buffer, buffer + count);
  }

 private:
  const QByteArray& input_;
  std::vector<uint8_t>& output_;
  qsizetype pos_ = 0;
};

struct TRun {
  int64_t Bytes = 0;
  double Seconds = 0;
};

TRun RunOurs(const std::vector<TCorpusFile>& corpus, int level) {
  TDeflateTables tables;
  TDeflateBuffers buffers;  // once per pass, as the zip writer does
  std::vector<uint8_t> output;
  output.reserve(16 << 20);
  TRun run;
  const double start = CpuSeconds();
  for (const TCorpusFile& file : corpus) {
    output.clear();
    TMemoryStreams streams(file.Data, output);
    run.Bytes += Compress(level, tables, buffers, streams).CompressedSize;
  }
  run.Seconds = CpuSeconds() - start;
  return run;
}

// Our output of every file inflates back to the file through zlib; exits on the first mismatch.
void VerifyOurs(const std::vector<TCorpusFile>& corpus, int level) {
  TDeflateTables tables;
  TDeflateBuffers buffers;
  std::vector<uint8_t> output;
  for (const TCorpusFile& file : corpus) {
    output.clear();
    TMemoryStreams streams(file.Data, output);
    const TDeflateResult result = Compress(level, tables, buffers, streams);
    QByteArray plain;
    if (result.Method == 0) {
      plain = QByteArray(reinterpret_cast<const char*>(output.data()), qsizetype(output.size()));
    } else {
      plain.resize(file.Data.size() + 1);
      z_stream z{};
      inflateInit2(&z, -15);
      z.next_in = output.data();
      z.avail_in = uInt(output.size());
      z.next_out = reinterpret_cast<Bytef*>(plain.data());
      z.avail_out = uInt(plain.size());
      const int rc = inflate(&z, Z_FINISH);
      plain.truncate(qsizetype(z.total_out));
      inflateEnd(&z);
      if (rc != Z_STREAM_END) plain.clear();
    }
    if (plain != file.Data) {
      std::fprintf(stderr, "level %d: %s does not inflate back\n", level, file.Name.constData());
      std::exit(4);
    }
  }
}

TRun RunZlib(const std::vector<TCorpusFile>& corpus, int level) {
  std::vector<uint8_t> output(32 << 20);
  TRun run;
  const double start = CpuSeconds();
  for (const TCorpusFile& file : corpus) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::exit(3);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.Data.constData()));
    z.avail_in = uInt(file.Data.size());
    z.next_out = output.data();
    z.avail_out = uInt(output.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::exit(3);
    run.Bytes += int64_t(z.total_out);
    deflateEnd(&z);
  }
  run.Seconds = CpuSeconds() - start;
  return run;
}

// libdeflate: each file compressed in one call (it has no streaming interface), the compressor
// made once per run as zlib's state is made per file.
TRun RunLibdeflate(const std::vector<TCorpusFile>& corpus, int level) {
  std::vector<uint8_t> output(32 << 20);
  TRun run;
  const double start = CpuSeconds();
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  if (!compressor) std::exit(3);
  for (const TCorpusFile& file : corpus) {
    const size_t size = libdeflate_deflate_compress(compressor, file.Data.constData(), size_t(file.Data.size()),
                                                    output.data(), output.size());
    if (size == 0) std::exit(3);
    run.Bytes += int64_t(size);
  }
  libdeflate_free_compressor(compressor);
  run.Seconds = CpuSeconds() - start;
  return run;
}

struct TSide {
  int64_t Bytes = 0;
  kw::bench::TSeries Seconds;
};

struct TRuns {
  TSide Ours, Zlib, Libdeflate;
};

// `repeats` rounds of all three; the side that goes first moves on each round, so a change in the
// machine's load hits all alike.
TRuns RunRounds(const std::vector<TCorpusFile>& corpus, int level, int repeats) {
  TRuns runs;
  const auto run = [&](int side) {
    const auto add = [](TSide& to, const TRun& got) {
      to.Bytes = got.Bytes;
      to.Seconds.Add(got.Seconds);
    };
    if (side == 0) add(runs.Ours, RunOurs(corpus, level));
    if (side == 1) add(runs.Zlib, RunZlib(corpus, level));
    if (side == 2) add(runs.Libdeflate, RunLibdeflate(corpus, level));
  };
  for (int round = 0; round < repeats; ++round)
    for (int i = 0; i < 3; ++i) run((round + i) % 3);
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int onlyLevel = argc > 2 ? std::atoi(argv[2]) : 0;
  std::vector<TCorpusFile> corpus = BuildCorpus();
  int64_t total = 0;
  for (const TCorpusFile& f : corpus) total += f.Data.size();
  std::printf("corpus: %zu files, %lld bytes (words, licences, headers, cmake, 1 MiB random, "
              "1 MiB zeros, 200 tiny)\n",
              corpus.size(), static_cast<long long>(total));
  std::printf("%d rounds, the sides taking turns at going first; processor seconds: median (minimum); ratios of"
              " medians to zlib's\n", repeats);
  std::printf("level  ours bytes   zlib bytes  size ratio          ours s          zlib s  time ratio |"
              " libdeflate bytes  size ratio    libdeflate s  time ratio\n");
  for (int level = 1; level <= 9; ++level) {
    if (onlyLevel != 0 && level != onlyLevel) continue;
    VerifyOurs(corpus, level);
    const auto [ours, zlib, fastest] = RunRounds(corpus, level, repeats);
    std::printf("%5d %11lld %12lld %11.4f %6.3f (%6.3f) %6.3f (%6.3f) %11.3f | %16lld %11.4f %6.3f (%6.3f) %11.3f\n", level,
                static_cast<long long>(ours.Bytes), static_cast<long long>(zlib.Bytes),
                double(ours.Bytes) / double(zlib.Bytes), ours.Seconds.Median(), ours.Seconds.Min(),
                zlib.Seconds.Median(), zlib.Seconds.Min(), ours.Seconds.Median() / zlib.Seconds.Median(),
                static_cast<long long>(fastest.Bytes), double(fastest.Bytes) / double(zlib.Bytes),
                fastest.Seconds.Median(), fastest.Seconds.Min(), fastest.Seconds.Median() / zlib.Seconds.Median());
  }
  return 0;
}
