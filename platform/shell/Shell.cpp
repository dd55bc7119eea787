#include "platform/shell/Shell.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "platform/core/MainThread.h"
#include "platform/files/TempFiles.h"

namespace kw::shell {
namespace {

// Runs "$@" with its output where asked and leaves the exit code in the status file; the program
// and its arguments arrive as positional parameters, so nothing in them is read as script.
constexpr char kTerminalScript[] =
    "s=$1; o=$2; shift 2\n"
    "if [ -n \"$o\" ]; then \"$@\" >\"$o\"; else \"$@\"; fi\n"
    "echo $? >\"$s\"\n";

QString TerminalProgram() {
  const QString chosen = qEnvironmentVariable("KW_TERMINAL");
  if (!chosen.isEmpty()) return chosen;
  const QString debian = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
  return debian.isEmpty() ? QStringLiteral("xterm") : debian;
}

// A pipe holding the secret, its read end left open across exec in the child only.
class SecretPipe {
 public:
  explicit SecretPipe(const QByteArray& secret) {
    if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe for the program");
    // A pass phrase is far below the pipe's capacity; the write cannot block.
    const bool written = ::write(fds_[1], secret.constData(), secret.size()) == secret.size();
    ::close(fds_[1]);
    fds_[1] = -1;
    if (!written) throw std::runtime_error("cannot write to the program's pipe");
  }
  ~SecretPipe() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  SecretPipe(const SecretPipe&) = delete;
  SecretPipe& operator=(const SecretPipe&) = delete;
  int ReadFd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

// Waits without the event loop; false when the time ran out.
bool WaitDirectly(QProcess& process, int ms) {
  return process.waitForFinished(ms) || process.state() == QProcess::NotRunning;
}

// Waits up to `ms` (-1: without limit) for the process to end. On the main thread the event loop
// runs meanwhile, so the windows go on painting; `events` says whether the user's input is held
// back. True when it ended.
bool WaitFor(QProcess& process, int ms, QEventLoop::ProcessEventsFlags events) {
  if (!kw::core::IsMainThread()) return WaitDirectly(process, ms);
  if (process.state() == QProcess::NotRunning) return true;
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  if (ms >= 0) limit.start(ms);
  QElapsedTimer waited;
  waited.start();
  // Once the application is quitting an event loop returns at once (-1) and would never see the
  // process end: the rest of the time is waited for directly.
  if (loop.exec(events) < 0) return WaitDirectly(process, ms < 0 ? -1 : int(std::max<qint64>(0, ms - waited.elapsed())));
  return process.state() == QProcess::NotRunning;
}

// What the process has done so far: bytes read and written plus processor ticks (from /proc). All
// of them only grow, so the same value twice means it did nothing in between; -1 where the system
// does not tell.
qint64 WorkDone(qint64 pid) {
  QFile io(QStringLiteral("/proc/%1/io").arg(pid));
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!io.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) return -1;
  qint64 total = 0;
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("rchar:") || line.startsWith("wchar:")) total += line.mid(6).trimmed().toLongLong();
  // utime and stime are the 12th and 13th fields after the command name, which ends with the last ")".
  const QByteArray line = stat.readAll();
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  return total + fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

enum class TEnd { Ended, Idle, Canceled };

void KillGroup(QProcess& process) {
  ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
  process.waitForFinished(-1);
}

// Waits for the process; once it has read, written and computed nothing for `idleLimitMs` (-1: no
// limit), or `canceled` answers true, the whole process group is killed.
TEnd WaitOrKill(QProcess& process, int idleLimitMs, const std::function<bool()>& canceled) {
  const QEventLoop::ProcessEventsFlags events =
      canceled ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
  // Often enough that a run at work is seen at work well inside the limit, and that a Cancel
  // takes at once.
  int checkMs = idleLimitMs < 0 ? -1 : std::clamp(idleLimitMs / 4, 1, 1000);
  if (canceled) checkMs = checkMs < 0 ? 50 : std::min(checkMs, 50);
  const qint64 pid = process.processId();
  qint64 done = WorkDone(pid);
  QElapsedTimer idle;
  idle.start();
  const auto tick = [&] {
    if (idleLimitMs < 0) return checkMs;
    return static_cast<int>(std::min<qint64>(checkMs, std::max<qint64>(0, idleLimitMs - idle.elapsed())));
  };
  while (!WaitFor(process, tick(), events)) {
    if (canceled && canceled()) {
      KillGroup(process);
      return TEnd::Canceled;
    }
    if (idleLimitMs < 0) continue;
    const qint64 now = WorkDone(pid);
    if (now != done) {
      done = now;
      idle.restart();
    } else if (idle.elapsed() >= idleLimitMs) {
      KillGroup(process);
      return TEnd::Idle;
    }
  }
  return TEnd::Ended;
}

}  // namespace

TRunResult RunAndWait(const TRunRequest& request) {
  TRunResult result;
  QProcess process;
  std::unique_ptr<SecretPipe> secret;
  QStringList arguments = request.Arguments;
  if (!request.Secret.isEmpty()) {
    secret = std::make_unique<SecretPipe>(request.Secret);
    const QString fd = QString::number(secret->ReadFd());
    if (!request.SecretFdVariable.isEmpty()) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(request.SecretFdVariable, fd);
      process.setProcessEnvironment(env);
    }
    for (QString& argument : arguments)
      if (argument == QLatin1String(kSecretFdArgument)) argument = fd;
  }
  const int secretFd = secret ? secret->ReadFd() : -1;
  process.setChildProcessModifier([secretFd] {
    // Its own group, so that a time limit ends its children too.
    ::setpgid(0, 0);
    if (secretFd >= 0) ::fcntl(secretFd, F_SETFD, 0);
  });
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());

  std::unique_ptr<kw::files::TempFile> status;
  if (request.Show == TShowMode::Visible) {
    status = std::make_unique<kw::files::TempFile>(QStringLiteral("run"), QStringLiteral(".status"));
    QStringList args{QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                     QString::fromLatin1(kTerminalScript), QStringLiteral("kwrun"), status->Path(), request.OutputFile,
                     request.Program};
    args += arguments;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(TerminalProgram(), args);
  } else {
    process.setStandardOutputFile(request.OutputFile.isEmpty() ? QProcess::nullDevice() : request.OutputFile);
    process.start(request.Program, arguments);
  }
  if (!process.waitForStarted(-1)) return result;
  result.Started = true;
  const TEnd end = WaitOrKill(process, request.TimeLimitMs, request.Canceled);
  result.TimedOut = end == TEnd::Idle;
  result.Canceled = end == TEnd::Canceled;
  if (end != TEnd::Ended) return result;
  if (status) {
    QFile file(status->Path());
    bool ok = false;
    const int code = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt(&ok) : -1;
    // 127 is the script's "command not found": the program itself could not be started.
    if (ok && code == 127) result.Started = false;
    result.ExitCode = ok ? code : -1;
    return result;
  }
  if (process.exitStatus() == QProcess::NormalExit) result.ExitCode = process.exitCode();
  return result;
}

bool OpenDocument(const QString& fileOrAddress) {
  const QString replacement = qEnvironmentVariable("KW_OPEN_PROGRAM");
  if (!replacement.isEmpty()) {
    // A browser may run for hours: it is left to itself, in its own session.
    return QProcess::startDetached(replacement, {fileOrAddress});
  }
  const QUrl url = fileOrAddress.startsWith('/') ? QUrl::fromLocalFile(fileOrAddress)
                                                  : QUrl(fileOrAddress, QUrl::TolerantMode);
  return QDesktopServices::openUrl(url);
}

QString OpenHelpPage(const QString& page) {
  if (!QFileInfo::exists(page)) return QStringLiteral("Cannot open the help file\r\n\"%1\"").arg(page);
  if (!OpenDocument(page))
    return QStringLiteral("No web browser was found to show the help file\r\n\"%1\"").arg(page);
  return {};
}

}  // namespace kw::shell
