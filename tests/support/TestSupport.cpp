#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <gtest/gtest.h>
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
