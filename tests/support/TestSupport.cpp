/*
 * Helpers shared by the tests: running programs, reading PDFs through command-line tools, file
 * access, repeatable random data, a file size limit and child processes. The PDF functions go
 * through RunProgram, which gathers the exit code and both output streams. Failures to run a
 * program or to read or write a file are recorded as test failures without ending the test, so
 * callers still get a result, perhaps empty. RunInChildAndWait leaves its child paused, for Kill
 * to end and reap.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <ostream>
#include <sys/wait.h>
#include <unistd.h>

namespace kw::test {

ProgramResult RunProgram(const QString& program, const QStringList& args, const QByteArray& input,
                         int timeoutMs, const QString& workDir) {
  ProgramResult result;
  QProcess process;
  if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
  process.start(program, args);
  if (!process.waitForStarted(30000)) {
    ADD_FAILURE() << "cannot start " << program.toStdString() << ": "
                  << process.errorString().toStdString();
    return result;
  }
  if (!input.isEmpty()) process.write(input);
  // The channel closes once the pending input is written; a program that reads to the end of its
  // input would otherwise wait until the timeout.
  process.closeWriteChannel();
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << program.toStdString() << " ran past " << timeoutMs << " ms";
  }
  // A crash gives -1, and so does a run killed at the timeout, which keeps both apart from a
  // normal exit with 0.
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  return result;
}

QString PdfText(const QString& pdf, const QStringList& options) {
  const ProgramResult text = RunProgram(QStringLiteral("pdftotext"), options + QStringList{pdf, QStringLiteral("-")});
  EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
  return QString::fromUtf8(text.out).normalized(QString::NormalizationForm_KC);
}

QStringList PdfPageTexts(const QString& pdf) {
  QStringList pages = PdfText(pdf, {QStringLiteral("-layout")}).split(u'\f');
  // pdftotext ends a page with a form feed, so two pages "A\fB\f" split into "A", "B" and an empty
  // piece, which is dropped here. An empty last page before it stays.
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

QList<QList<PdfWord>> PdfWords(const QString& pdf) {
  const ProgramResult box = RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  EXPECT_EQ(box.exitCode, 0) << box.err.toStdString();
  // One pattern matches both page starts and words, so the matches come in document order: a page
  // start opens a new list, and the words after it go into that list.
  static const QRegularExpression item(QStringLiteral(
      "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
  QList<QList<PdfWord>> pages;
  for (auto it = item.globalMatch(QString::fromUtf8(box.out)); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(0).startsWith(QLatin1String("<page"))) {
      pages.append(QList<PdfWord>());
      continue;
    }
    if (pages.isEmpty()) continue;
    // Fonts with ligatures print "fi" as one glyph, which pdftotext gives back as U+FB01.
    pages.last().append(PdfWord{m.captured(5).normalized(QString::NormalizationForm_KC), m.captured(1).toDouble(),
                                m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4).toDouble()});
  }
  return pages;
}

QImage RenderPdfPage(const QString& pdf, int page, int dpi, bool colour) {
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("page"));
  const QString number = QString::number(page);
  QStringList arguments{QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), number, QStringLiteral("-l"),
                        number, QStringLiteral("-singlefile"), pdf, base};
  if (!colour) arguments.prepend(QStringLiteral("-gray"));
  const ProgramResult result = RunProgram(QStringLiteral("pdftoppm"), arguments);
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  // With -singlefile pdftoppm adds just the extension to the base name, no page number. The image
  // is loaded into memory here, before the temporary folder goes.
  return QImage(base + (colour ? QStringLiteral(".ppm") : QStringLiteral(".pgm")));
}

int InkIn(const QImage& image, int dpi, double xMin, double yMin, double xMax, double yMax) {
  // The box is in points, 72 to the inch. At 144 dpi the scale is 2, so 10 to 20 points covers
  // pixels 20 to 39. Pixels darker than mid-grey count as ink.
  const double scale = dpi / 72.0;
  int ink = 0;
  for (int y = int(yMin * scale); y < int(yMax * scale) && y < image.height(); ++y)
    for (int x = std::max(0, int(xMin * scale)); x < int(xMax * scale) && x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++ink;
  return ink;
}

bool HaveProgram(const QString& program) {
  return !QStandardPaths::findExecutable(program).isEmpty() ||
         (program.startsWith('/') && QFile::exists(program));
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return {};
  }
  return file.readAll();
}

QByteArray ReadFileOnceWritten(const QString& path, qsizetype size) {
  QElapsedTimer waited;
  waited.start();
  // A missing file has size 0 and keeps the loop waiting, unless the size asked for is 0. The new
  // QFileInfo in each round avoids a cached size.
  while (QFileInfo(path).size() < size) {
    if (waited.elapsed() > 60000) {
      ADD_FAILURE() << path.toStdString() << " was not written";
      return {};
    }
    // Runs this thread's pending events, so a writer that depends on this event loop can get on
    // with its work.
    QCoreApplication::processEvents();
    QThread::msleep(2);
  }
  return ReadFile(path);
}

void WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
    ADD_FAILURE() << "cannot write " << path.toStdString();
}

qint64 TcpReceiveBufferMax() {
  // The file holds three numbers, minimum, default and maximum, parted by tabs that simplified()
  // turns into spaces. A missing third field gives 0.
  return ReadFile(QStringLiteral("/proc/sys/net/ipv4/tcp_rmem")).simplified().split(' ').value(2).toLongLong();
}

QByteArray RandomBytes(int size, quint32 seed) {
  // The generator is seeded by the caller, so the same size and seed give the same bytes and a
  // failing case can be repeated.
  QRandomGenerator random(seed);
  QByteArray data(size, '\0');
  for (char& c : data) c = char(random.generate() & 0xFF);
  return data;
}

QByteArray MutateBytes(QByteArray data, QRandomGenerator& random, int headerSpan) {
  const int edits = 1 + random.bounded(4);
  for (int e = 0; e < edits && !data.isEmpty(); ++e) {
    const int size = static_cast<int>(data.size());
    // With a headerSpan of 64 and 1000 bytes of data, about half the edits are drawn from the
    // first 64 bytes and the rest from the whole. The loop's check for empty data keeps the range
    // above zero after a truncation or removal.
    const int span = headerSpan > 0 && random.bounded(2) ? std::min(size, headerSpan) : size;
    const int at = random.bounded(span);
    switch (random.bounded(5)) {
      case 0: data[at] = static_cast<char>(data[at] ^ (1 << random.bounded(8))); break;
      case 1: data[at] = static_cast<char>(random.bounded(2) ? 0xFF : 0x00); break;
      case 2: data.truncate(at); break;
      case 3: data.insert(at, data.mid(random.bounded(size), random.bounded(1, 64))); break;
      default: data.remove(at, random.bounded(1, 16)); break;
    }
  }
  return data;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  getrlimit(RLIMIT_FSIZE, &old_);
  // The hard limit stays as it was: a process without privileges could not raise it again, and the
  // destructor must restore the old soft limit.
  const rlimit limit{bytes, old_.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  // Ignoring the signal makes a write past the limit fail with EFBIG; by default the signal would
  // end the test program.
  oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &old_);
  std::signal(SIGXFSZ, oldHandler_);
}

QString SourcePath(const QString& relative) {
  return QStringLiteral(KW_SOURCE_DIR "/") + relative;
}

pid_t RunInChildAndWait(const std::function<QByteArray()>& work, QByteArray& told) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const QByteArray message = work();
    (void)!write(ready[1], message.constData(), size_t(message.size()));
    close(ready[1]);
    // The child stays alive after its message, so the parent can look at what a running process
    // holds. Closing the pipe first is what ends the parent's read loop.
    pause();
    _exit(0);
  }
  // The parent gives up its own writing end, or its read would never see the end of the pipe.
  close(ready[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(ready[0], buffer, sizeof buffer)) > 0) told.append(buffer, n);
  close(ready[0]);
  return child;
}

QString AsMadeByAGoneProcess(const QString& folder, const QString& prefix) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  // Once reaped, the child's id belongs to no running process, which is what the new folder name
  // needs.
  waitpid(gone, nullptr, 0);
  const QFileInfo info(folder);
  // Keeps what follows the last dash: "run-512-Ab3" with the prefix "run-" and a gone id of 900
  // becomes "run-900-Ab3".
  const QString random = info.fileName().section(QLatin1Char('-'), -1);
  const QString renamed = info.dir().filePath(prefix + QString::number(gone) + QLatin1Char('-') + random);
  return QDir().rename(folder, renamed) ? renamed : QString();
}

void Kill(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace kw::test

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must stand in the
// namespace of Qt's own types.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Common punctuation stays readable and other bytes show as hex: a zero byte prints as %00, and a
// percent sign as %25, so the two cannot be confused.
void PrintTo(const QByteArray& b, std::ostream* os) {
  *os << '"' << b.toPercentEncoding(" !#$&'()*+,/:;=?@[]{}<>|^~`\"\\").toStdString() << '"';
}
QT_END_NAMESPACE
