#pragma once
// Helpers shared by the tests: running programs, files and readable failures.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <iosfwd>
#include <sys/resource.h>
#include <sys/types.h>

class QRandomGenerator;

namespace kw::test {

struct ProgramResult {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Runs a program with an argument list (no shell), feeding `input` on standard input.
// Fails the current test when the program cannot be started or runs past the time-out.
ProgramResult RunProgram(const QString& program, const QStringList& args,
                         const QByteArray& input = {}, int timeoutMs = 120000,
                         const QString& workDir = {});

// True when the program is on PATH; tests use it to fail with a clear message, never to skip.
bool HaveProgram(const QString& program);

QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& data);
// The file once it holds at least `size` bytes, written by a program the test does not wait for;
// events run meanwhile. Fails the test after a minute.
QByteArray ReadFileOnceWritten(const QString& path, qsizetype size);

// The most the kernel buffers for a TCP socket's reading (which Qt may take in one read), in bytes.
qint64 TcpReceiveBufferMax();

// `size` bytes of the random sequence `seed` starts.
QByteArray RandomBytes(int size, quint32 seed);

// One to four random edits of `data` (a flipped bit, a byte set to 00 or FF, a cut, a copied piece
// put in, a piece taken out) for fuzz tests; with `headerSpan` half the edits fall in the first
// `headerSpan` bytes, where formats keep their lengths and offsets.
QByteArray MutateBytes(QByteArray data, QRandomGenerator& random, int headerSpan = 0);

// Writes beyond `bytes` into any file fail short while the object lives, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

// A word of a PDF page as pdftotext -bbox places it, in points from the page's top left.
struct PdfWord {
  QString text;
  double xMin, yMin, xMax, yMax;
};
// The words of each page of `pdf`, read by pdftotext -bbox.
QList<QList<PdfWord>> PdfWords(const QString& pdf);
// The text of the PDF as pdftotext gives it (with `options`), ligatures ("ff", "fi") as their
// letters: a font may print them as one glyph.
QString PdfText(const QString& pdf, const QStringList& options = {});
// The text of each page of `pdf` as pdftotext -layout lays it out.
QStringList PdfPageTexts(const QString& pdf);
// Page `page` (from 1) of `pdf` as pdftoppm renders it at `dpi`, in grey unless `colour`: what a
// printer puts on paper.
QImage RenderPdfPage(const QString& pdf, int page, int dpi, bool colour = false);
// The dark pixels of `image` inside a rectangle given in points (at `dpi`).
int InkIn(const QImage& image, int dpi, double xMin, double yMin, double xMax, double yMax);

// Source tree path of a test fixture or peer script: KW_SOURCE_DIR + "/" + relative.
QString SourcePath(const QString& relative);

// Runs `work` in a child process that then waits to be killed; returns its id once `work` is done,
// with what `work` returned in `told`.
pid_t RunInChildAndWait(const std::function<QByteArray()>& work, QByteArray& told);
// Renames a work folder named prefix + process id + "-" + random to carry the id of a process that
// has ended: so reads here the id of a process in another pid namespace. Returns the new path.
QString AsMadeByAGoneProcess(const QString& folder, const QString& prefix);
// Kills the child with SIGKILL, as a crash or a power cut ends a process, and reaps it.
void Kill(pid_t child);

}  // namespace kw::test

// Readable QString/QByteArray in gtest failure messages.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& s, std::ostream* os);
void PrintTo(const QByteArray& b, std::ostream* os);
QT_END_NAMESPACE
