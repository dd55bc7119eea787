#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <ostream>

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
  process.closeWriteChannel();
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << program.toStdString() << " ran past " << timeoutMs << " ms";
  }
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  return result;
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

void WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
    ADD_FAILURE() << "cannot write " << path.toStdString();
}

quint16 FreePort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) {
    ADD_FAILURE() << "no free port";
    return 0;
  }
  return server.serverPort();
}

QByteArray MutateBytes(QByteArray data, QRandomGenerator& random, int headerSpan) {
  const int edits = 1 + random.bounded(4);
  for (int e = 0; e < edits && !data.isEmpty(); ++e) {
    const int size = static_cast<int>(data.size());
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
  const rlimit limit{bytes, old_.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &old_);
  std::signal(SIGXFSZ, oldHandler_);
}

QString SourcePath(const QString& relative) {
  return QStringLiteral(KW_SOURCE_DIR "/") + relative;
}

}  // namespace kw::test

QT_BEGIN_NAMESPACE
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
void PrintTo(const QByteArray& b, std::ostream* os) {
  *os << '"' << b.toPercentEncoding(" !#$&'()*+,/:;=?@[]{}<>|^~`\"\\").toStdString() << '"';
}
QT_END_NAMESPACE
