#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kw::test {

// The file system calls of this process (every thread) while the object lives, traced by strace:
// the order of writes, flushes and renames that a power cut would make visible.
class TSyscallTrace {
 public:
  static inline const QString kFileCalls =
      QStringLiteral("openat,linkat,rename,renameat,renameat2,sync,syncfs,fsync,fdatasync");
  // `calls`: strace's list of the calls to trace.
  explicit TSyscallTrace(const QString& log, const QString& calls = kFileCalls);
  // The lines traced so far; the trace ends.
  QStringList Finish();

 private:
  QString log_;
  QProcess strace_;
};

}  // namespace kw::test
