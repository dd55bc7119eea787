/*
 * Attaches strace to the test process itself and returns the log's lines once strace has ended.
 * The constructor waits for the attachment, so calls made after it are in the trace.
 */
#include "tests/support/SyscallTrace.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace kw::test {

TSyscallTrace::TSyscallTrace(const QString& log, const QString& calls) : log_(log) {
  // strace reports on standard error; merging the channels lets readAll see it.
  strace_.setProcessChannelMode(QProcess::MergedChannels);
  strace_.start(QStringLiteral("strace"), {"-f", "-s", "4096", "-o", log, "-e",
                                          QStringLiteral("trace=") + calls, "-p",
                                          QString::number(::getpid())});
  // strace says so once it is attached to the process's threads.
  QByteArray said;
  while (!said.contains("attached") && strace_.waitForReadyRead(60000)) said += strace_.readAll();
  EXPECT_TRUE(said.contains("attached")) << said.constData();
}

QStringList TSyscallTrace::Finish() {
  strace_.terminate();
  // The log is read after strace has exited, when its output is written out.
  EXPECT_TRUE(strace_.waitForFinished(60000));
  return QString::fromUtf8(ReadFile(log_)).split('\n', Qt::SkipEmptyParts);
}

}  // namespace kw::test
