// Converts a long text file to fax pages with the converter component and with efax's efix, and
// reports pages per second for both (best of several runs).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

#include "fax/FaxConverter.h"
#include "fax/KfxFile.h"

namespace {

constexpr int kLines = 12000;
constexpr int kLinesPerPage = 60;
constexpr int kRuns = 5;

QByteArray LongText() {
  static const char* const words[] = {"fax",    "letter", "invoice", "meeting", "contact", "office", "suite",
                                      "page",   "modem",  "station", "reply",   "number",  "total",  "draft",
                                      "regards", "dear",  "subject", "March",   "2026",    "signed"};
  QRandomGenerator random(1);
  QByteArray text;
  for (int line = 0; line < kLines; ++line) {
    const int count = 3 + int(random.bounded(12));
    for (int w = 0; w < count; ++w) text += QByteArray(words[random.bounded(20)]) + (w + 1 < count ? " " : "");
    text += "\r\n";
  }
  return text;
}

// CPU seconds used so far by this process and by its finished children.
double CpuSeconds() {
  double total = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    total += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

struct TTiming {
  double wall = 1e9;  // best of the runs, seconds
  double cpu = 1e9;
};

// Best wall-clock and CPU time over the runs (the machine may be busy); `pages` is the last run's count.
template <typename Run>
TTiming BestOf(Run run, int* pages) {
  TTiming best;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer timer;
    const double cpu = CpuSeconds();
    timer.start();
    *pages = run();
    best.wall = std::min(best.wall, timer.nsecsElapsed() / 1e9);
    best.cpu = std::min(best.cpu, CpuSeconds() - cpu);
  }
  return best;
}

void Report(const char* who, int pages, const TTiming& t) {
  std::printf("  %-19s: %4d pages in %.3f s = %5.0f pages/s (CPU %.3f s = %5.0f pages/s)\n", who, pages, t.wall,
              pages / t.wall, t.cpu, pages / t.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString text = dir.filePath("long.txt");
  QFile file(text);
  if (!file.open(QIODevice::WriteOnly) || file.write(LongText()) < 0) return 1;
  file.close();

  bool ok = true;
  std::printf("faxconv: %d text lines, %d lines a page, best of %d runs\n", kLines, kLinesPerPage, kRuns);
  for (const bool fine : {false, true}) {
    int ourPages = 0;
    const TTiming ours = BestOf(
        [&] {
          kw::fax::TFxFaxConverter converter;
          converter.SetInputDocumentType(kw::fax::idText);
          converter.SetDocumentFile(text);
          converter.SetLinesPerPage(kLinesPerPage);
          converter.SetResolution(fine ? kw::fax::frHigh : kw::fax::frNormal);
          converter.ConvertToFile();
          QFile kfx(converter.OutFileName());
          kfx.open(QIODevice::ReadOnly);
          kw::fax::TKfxFileHeader header;
          kw::fax::TKfxFileHeader::Parse(kfx.read(kw::fax::kKfxFileHeaderSize), &header);
          return int(header.pageCount);
        },
        &ourPages);

    int efixPages = 0;
    const QString efixDir = dir.filePath("efix");
    const TTiming efix = BestOf(
        [&] {
          QDir(efixDir).removeRecursively();
          QDir().mkpath(efixDir);
          QProcess process;
          process.start("efix", {"-i", "text", "-o", "fax", "-l", QString::number(kLinesPerPage), "-r",
                                 fine ? "204x196" : "204x98", "-v", "e", "-n", efixDir + "/page%03d", text});
          if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            std::fprintf(stderr, "efix failed: %s\n", process.readAllStandardError().constData());
            return 0;
          }
          return int(QDir(efixDir).entryList(QDir::Files).size());
        },
        &efixPages);

    std::printf("%s resolution\n", fine ? "fine" : "standard");
    Report("kwoffice converter", ourPages, ours);
    Report("efax efix", efixPages, efix);
    ok = ok && ourPages > 0 && efixPages > 0;
  }
  return ok ? 0 : 1;
}
