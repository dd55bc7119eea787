// Converts a long text document to fax pages with the converter component and with efax's efix, and
// reports the time per document for both: medians and minima of rounds in which the two take turns
// at going first (after one untimed run of ours that gives the page height).
//
// Both render the same pages: efix's text pages are 66 lines long (with -l N it prints N of every
// 66 lines and leaves the others out), so both put 66 lines on a page, and efix's page is cut to the
// rows ours has. After the timed runs the program checks that both gave the same number of pages,
// each of the same number of rows and text lines.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

#include "bench/BenchStats.h"
#include "fax/FaxConverter.h"
#include "fax/KfxFile.h"

namespace {

constexpr int kLines = 12000;
constexpr int kLinesPerPage = 66;
constexpr int kRuns = 5;
constexpr int kWidth = 1728;

// Lines of 3 to 14 words, at most 80 characters: both converters draw a line that long whole (ours
// cuts a line at 84 columns, and efix misplaces lines wider than its 95).
QByteArray LongText() {
  static const char* const words[] = {"fax",    "letter", "invoice", "meeting", "contact", "office", "suite",
                                      "page",   "modem",  "station", "reply",   "number",  "total",  "draft",
                                      "regards", "dear",  "subject", "March",   "2026",    "signed"};
  QRandomGenerator random(1);
  QByteArray text;
  for (int line = 0; line < kLines; ++line) {
    const int count = 3 + int(random.bounded(12));
    QByteArray row;
    for (int w = 0; w < count; ++w) {
      const QByteArray word = words[random.bounded(20)];
      if (row.size() + 1 + word.size() > 80) break;
      row += (row.isEmpty() ? "" : " ") + word;
    }
    text += row + "\r\n";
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
  kw::bench::TSeries wall, cpu;  // seconds
};

// Wall-clock and processor time (ours and efix's, a child) of one run.
template <typename Run>
void Measure(TTiming& timing, Run run) {
  QElapsedTimer timer;
  const double cpu = CpuSeconds();
  timer.start();
  run();
  timing.wall.Add(timer.nsecsElapsed() / 1e9);
  timing.cpu.Add(CpuSeconds() - cpu);
}

// What a page holds: its rows and the bands of black rows (one per text line).
struct TPageShape {
  int rows = -1;
  int textLines = 0;
  bool operator==(const TPageShape&) const = default;
};

// Decodes a plain G3 page with netpbm's g3topbm and measures it; rows -1 when it does not decode.
TPageShape Shape(const QByteArray& g3, bool leastSignificantFirst) {
  QProcess decoder;
  decoder.start("g3topbm", leastSignificantFirst ? QStringList{"-reversebits"} : QStringList{});
  decoder.write(g3);
  decoder.closeWriteChannel();
  if (!decoder.waitForFinished(60000)) return {};
  const QByteArray pbm = decoder.readAllStandardOutput();
  // "P4\n<width> <height>\n" then the rows.
  const QList<QByteArray> head = pbm.left(64).split('\n');
  const QList<QByteArray> size = head.value(1).split(' ');
  if (head.value(0) != "P4" || size.value(0).toInt() != kWidth) return {};
  TPageShape shape;
  shape.rows = size.value(1).toInt();
  const qsizetype start = head[0].size() + head[1].size() + 2, rowBytes = kWidth / 8;
  if (pbm.size() < start + shape.rows * rowBytes) return {};
  bool inText = false;
  for (int y = 0; y < shape.rows; ++y) {
    const char* row = pbm.constData() + start + y * rowBytes;
    const bool black = std::any_of(row, row + rowBytes, [](char c) { return c != 0; });
    if (black && !inText) ++shape.textLines;
    inText = black;
  }
  return shape;
}

// The pages of our KFX file as plain G3 streams.
QList<QByteArray> KfxPages(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  kw::fax::TKfxFileHeader header;
  if (!kw::fax::TKfxFileHeader::Parse(bytes, &header)) return {};
  QList<QByteArray> pages;
  qsizetype at = header.firstPageOffset;
  for (int p = 0; p < header.pageCount; ++p) {
    kw::fax::TKfxPageHeader page;
    if (!kw::fax::TKfxPageHeader::Parse(bytes.mid(at, kw::fax::kKfxPageHeaderSize), &page)) return {};
    at += kw::fax::kKfxPageHeaderSize;
    const qsizetype end = std::min<qsizetype>(bytes.size(), at + page.pageDataLength);
    QByteArray g3;
    if (page.pageFlags & kw::fax::pfLengthPrefixed) {
      while (at + 2 <= end) {
        const int length = uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8);
        g3 += bytes.mid(at + 2, std::min<qsizetype>(length, end - at - 2));
        at += 2 + length;
      }
    } else {
      g3 = bytes.mid(at, end - at);
    }
    pages << g3;
    at = end;
  }
  return pages;
}

QList<QByteArray> EfixPages(const QString& folder) {
  QList<QByteArray> pages;
  for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
    QFile file(folder + "/" + name);
    pages << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
  }
  return pages;
}

void Report(const char* who, int pages, const TTiming& t) {
  std::printf("  %-19s: %.3f s a document, minimum %.3f s (processor %.3f s, %.3f s), %4.0f pages/s\n", who,
              t.wall.Median(), t.wall.Min(), t.cpu.Median(), t.cpu.Min(), pages / t.wall.Median());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString text = dir.filePath("long.txt");
  QFile file(text);
  if (!file.open(QIODevice::WriteOnly) || file.write(LongText()) < 0) return 1;
  file.close();

  bool same = true;
  std::printf("faxconv: a document of %d text lines, %d lines a page, %d alternating rounds: median and minimum\n", kLines,
              kLinesPerPage, kRuns);
  for (const bool fine : {false, true}) {
    QString kfx;
    const auto convert = [&] {
      kw::fax::TFxFaxConverter converter;
      converter.SetInputDocumentType(kw::fax::idText);
      converter.SetDocumentFile(text);
      converter.SetLinesPerPage(kLinesPerPage);
      converter.SetResolution(fine ? kw::fax::frHigh : kw::fax::frNormal);
      converter.ConvertToFile();
      kfx = converter.OutFileName();
    };
    convert();
    const TPageShape ourFirst = Shape(KfxPages(kfx).value(0), true);

    // efix pads a page to 11 inches: cut it to our page's rows, so both code the same rows.
    const double dpi = fine ? 196 : 98;
    const QString pageSize = QStringLiteral("%1x%2").arg(kWidth / 204.0, 0, 'f', 6).arg(ourFirst.rows / dpi, 0, 'f', 6);
    const QString efixDir = dir.filePath("efix");
    bool efixFailed = false;
    const auto runEfix = [&] {
      QDir(efixDir).removeRecursively();
      QDir().mkpath(efixDir);
      QProcess process;
      process.start("efix", {"-i", "text", "-o", "fax", "-l", QString::number(kLinesPerPage), "-r",
                             fine ? "204x196" : "204x98", "-p", pageSize, "-v", "e", "-n", efixDir + "/page%03d", text});
      if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        std::fprintf(stderr, "efix failed: %s\n", process.readAllStandardError().constData());
        efixFailed = true;
      }
    };
    TTiming ours, efix;
    for (int run = 0; run < kRuns; ++run) {
      if (run % 2) Measure(efix, runEfix), Measure(ours, convert);
      else Measure(ours, convert), Measure(efix, runEfix);
    }
    const QList<QByteArray> ourPages = KfxPages(kfx);
    const QList<QByteArray> efixPages = EfixPages(efixDir);

    std::printf("%s resolution\n", fine ? "fine" : "standard");
    Report("kwoffice converter", int(ourPages.size()), ours);
    Report("efax efix", int(efixPages.size()), efix);
    std::printf("  time efix / ours   : %.2f (medians)\n", efix.wall.Median() / ours.wall.Median());

    // Same pages: as many, each with as many rows and text lines; only the last page differs in
    // rows, as ours ends below its last line where efix fills the page.
    int differing = 0;
    int64_t ourRows = 0, efixRows = 0;
    const qsizetype pages = std::max(ourPages.size(), efixPages.size());
    for (qsizetype p = 0; p < pages; ++p) {
      const TPageShape a = Shape(ourPages.value(p), true), b = Shape(efixPages.value(p), false);
      ourRows += a.rows;
      efixRows += b.rows;
      const bool last = p + 1 == pages;
      if (a.rows > 0 && a.textLines == b.textLines && (a.rows == b.rows || (last && a.rows < b.rows))) continue;
      if (++differing <= 3)
        std::printf("  page %d differs: ours %d rows, %d text lines; efix %d rows, %d text lines\n", int(p + 1), a.rows,
                    a.textLines, b.rows, b.textLines);
    }
    std::printf("  pages: ours %d, efix %d; %d rows a page; rows in all: ours %lld, efix %lld%s\n", int(ourPages.size()),
                int(efixPages.size()), ourFirst.rows, (long long)ourRows, (long long)efixRows,
                differing == 0 ? "; every page has the same text lines" : "");
    same = same && !efixFailed && differing == 0 && ourFirst.textLines == kLinesPerPage &&
           ourPages.size() == (kLines + kLinesPerPage - 1) / kLinesPerPage;
  }
  if (!same) std::printf("the two converters did not render the same pages\n");
  return same ? 0 : 1;
}
