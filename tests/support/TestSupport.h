#pragma once
// Helpers shared by the tests: running peer programs, files, free ports and readable failures.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <iosfwd>
#include <sys/resource.h>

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

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 FreePort();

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

// Source tree path of a test fixture or peer script: KW_SOURCE_DIR + "/" + relative.
QString SourcePath(const QString& relative);

}  // namespace kw::test

// Readable QString/QByteArray in gtest failure messages.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& s, std::ostream* os);
void PrintTo(const QByteArray& b, std::ostream* os);
QT_END_NAMESPACE
