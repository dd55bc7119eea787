#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kw::test {

// The file system calls of this process (every thread) while the object lives, traced by strace:
// the order of writes, flushes and renames that a power cut would make visible.
class TSyscallTrace {
 public:
  explicit TSyscallTrace(const QString& log);
  // The lines traced so far; the trace ends.
  QStringList Finish();

 private:
  QString log_;
  QProcess strace_;
};

}  // namespace kw::test
