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

// Best time in seconds over the runs; `pages` is what the last run produced.
template <typename Run>
double BestOf(Run run, int* pages) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer timer;
    timer.start();
    *pages = run();
    best = std::min(best, timer.nsecsElapsed() / 1e9);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString text = dir.filePath("long.txt");
  QFile file(text);
  if (!file.open(QIODevice::WriteOnly) || file.write(LongText()) < 0) return 1;
  file.close();

  int ourPages = 0;
  const double ours = BestOf(
      [&] {
        kw::fax::TFxFaxConverter converter;
        converter.SetInputDocumentType(kw::fax::idText);
        converter.SetDocumentFile(text);
        converter.SetLinesPerPage(kLinesPerPage);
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
  const double efix = BestOf(
      [&] {
        QDir(efixDir).removeRecursively();
        QDir().mkpath(efixDir);
        QProcess process;
        process.start("efix", {"-i", "text", "-o", "fax", "-l", QString::number(kLinesPerPage), "-r", "204x98", "-v",
                               "e", "-n", efixDir + "/page%03d", text});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
          std::fprintf(stderr, "efix failed: %s\n", process.readAllStandardError().constData());
          return 0;
        }
        return int(QDir(efixDir).entryList(QDir::Files).size());
      },
      &efixPages);

  std::printf("faxconv: %d text lines, %d lines a page, standard resolution, best of %d runs\n", kLines,
              kLinesPerPage, kRuns);
  std::printf("  kwoffice converter: %4d pages in %.3f s = %7.0f pages/s\n", ourPages, ours, ourPages / ours);
  std::printf("  efax efix         : %4d pages in %.3f s = %7.0f pages/s\n", efixPages, efix, efixPages / efix);
  return ourPages > 0 && efixPages > 0 ? 0 : 1;
}
