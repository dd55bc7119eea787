#include "platform/shell/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using kw::shell::RunAndWait;
using kw::shell::TRunRequest;
using kw::shell::TShowMode;

namespace {

TRunRequest Sh(const QString& script, const QStringList& args = {}) {
  TRunRequest request;
  request.Program = QStringLiteral("/bin/sh");
  request.Arguments = QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + args;
  return request;
}

class ShellTest : public testing::Test {
 protected:
  void TearDown() override {
    qunsetenv("KW_TERMINAL");
    qunsetenv("KW_OPEN_PROGRAM");
    qunsetenv("TERMINAL_RECORD");
    qunsetenv("OPEN_RECORD");
    qunsetenv("FIFO");
  }
  QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir_;
};

// True once the process whose id the file holds has ended; a killed child is reaped by init soon
// and may linger a moment as a zombie.
bool ChildEnded(const QString& pidFile) {
  const pid_t child = kw::test::ReadFile(pidFile).trimmed().toInt();
  if (child <= 0) return false;
  for (int i = 0; i < 500; ++i) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
    if (!stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ")) return true;
    usleep(10000);
  }
  return false;
}

// Opens the pipe for writing once a reader holds it; -1 when none came within a minute.
int OpenWhenRead(const QByteArray& fifo) {
  for (int i = 0; i < 6000; ++i) {
    const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0 || errno != ENXIO) return fd;
    usleep(10000);
  }
  return -1;
}

// Processor time this process has used, in seconds.
double CpuSeconds() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// A child of this process that ended and was never waited for.
bool HasDefunctChild() {
  const QByteArray parent = " " + QByteArray::number(::getpid()) + " ";
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid ...": the name may hold anything but ends with the last ")".
    const QByteArray rest = line.mid(line.lastIndexOf(')') + 1);
    if (rest.startsWith(" Z") && rest.mid(3).startsWith(parent.mid(1))) return true;
  }
  return false;
}

}  // namespace

// Once the application is told to quit no event loop runs any more, yet a program run then (the
// last PGP run of a closing window) is waited for to its end: not reported as stopped for doing
// nothing, not left defunct, and without the processor spinning meanwhile.
TEST_F(ShellTest, ARunAfterQuitIsWaitedForToItsEnd) {
  struct Outcome {
    int limit;
    kw::shell::TRunResult result;
    double cpu;
    bool defunct;
  };
  std::vector<Outcome> outcomes;
  QTimer::singleShot(0, [&] {
    QCoreApplication::quit();
    for (const int limit : {5000, -1}) {
      TRunRequest request = Sh(QStringLiteral("sleep 0.5; exit 3"));
      request.TimeLimitMs = limit;
      const double before = CpuSeconds();
      const auto result = RunAndWait(request);
      outcomes.push_back({limit, result, CpuSeconds() - before, HasDefunctChild()});
    }
  });
  QCoreApplication::exec();
  ASSERT_EQ(outcomes.size(), 2u);
  for (const Outcome& run : outcomes) {
    EXPECT_TRUE(run.result.Started) << run.limit;
    EXPECT_FALSE(run.result.TimedOut) << run.limit;
    EXPECT_EQ(run.result.ExitCode, 3) << run.limit;
    EXPECT_LT(run.cpu, 0.25) << "the wait spun, limit " << run.limit;
    EXPECT_FALSE(run.defunct) << run.limit;
  }
}

TEST_F(ShellTest, HiddenRunGivesExitCodeOutputAndEmptyInput) {
  // Each argument arrives whole: blanks, quotes and shell characters are not read as script.
  TRunRequest request = Sh(QStringLiteral("printf '%s|' \"$@\"; wc -c; exit 7"),
                           {QStringLiteral("a b"), QStringLiteral("\"q\""), QStringLiteral("$(id);x")});
  request.OutputFile = Path("out");
  const auto result = RunAndWait(request);
  EXPECT_TRUE(result.Started);
  EXPECT_FALSE(result.TimedOut);
  EXPECT_EQ(result.ExitCode, 7);
  EXPECT_EQ(kw::test::ReadFile(Path("out")), "a b|\"q\"|$(id);x|0\n");
}

TEST_F(ShellTest, MissingProgramIsNotStarted) {
  TRunRequest request;
  request.Program = Path("nothing-here");
  const auto result = RunAndWait(request);
  EXPECT_FALSE(result.Started);
  EXPECT_EQ(result.ExitCode, -1);
}

// A run stopped for doing nothing past its time limit, or by a Cancel pressed during the wait, ends
// with its children. Cancel is pressed once the child is there; a limit that ran out before the shell
// had even started it (a loaded machine) is tried again, longer.
TEST_F(ShellTest, StoppedRunEndsWithItsChildren) {
  const QString pidFile = Path("child");
  const auto childStarted = [&] {
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) && !file.readAll().trimmed().isEmpty();
  };
  for (const bool cancel : {false, true}) {
    for (int limit = 300;; limit *= 2) {
      QFile::remove(pidFile);
      TRunRequest request = Sh(QStringLiteral("sleep 600 & echo $! > \"$1\"; wait"), {pidFile});
      if (cancel) request.Canceled = childStarted;
      else request.TimeLimitMs = limit;
      const auto result = RunAndWait(request);
      if (!cancel && !childStarted() && limit < 60000) continue;
      EXPECT_TRUE(result.Started);
      EXPECT_EQ(result.TimedOut, !cancel);
      EXPECT_EQ(result.Canceled, cancel);
      EXPECT_EQ(result.ExitCode, -1);
      EXPECT_TRUE(ChildEnded(pidFile)) << cancel;
      break;
    }
  }
}

TEST_F(ShellTest, SecretComesThroughThePipeNotTheArguments) {
  TRunRequest request = Sh(QStringLiteral("cat /dev/fd/$PASSFD; echo; echo \"$@\""), {QStringLiteral("-c")});
  request.Secret = "pass phrase";
  request.SecretFdVariable = QStringLiteral("PASSFD");
  request.OutputFile = Path("out");
  EXPECT_EQ(RunAndWait(request).ExitCode, 0);
  EXPECT_EQ(kw::test::ReadFile(Path("out")), "pass phrase\n-c\n");
}

TEST_F(ShellTest, VisibleRunGoesThroughTheTerminalAndKeepsTheExitCode) {
  qputenv("KW_TERMINAL", kw::test::SourcePath(QStringLiteral("tests/peers/terminal_record.sh")).toUtf8());
  qputenv("TERMINAL_RECORD", Path("terminal").toUtf8());
  TRunRequest request = Sh(QStringLiteral("echo \"$1\"; exit 4"), {QStringLiteral("it's; here")});
  request.Show = TShowMode::Visible;
  request.OutputFile = Path("out");
  const auto result = RunAndWait(request);
  EXPECT_TRUE(result.Started);
  EXPECT_EQ(result.ExitCode, 4);
  EXPECT_EQ(kw::test::ReadFile(Path("out")), "it's; here\n");
  EXPECT_EQ(kw::test::ReadFile(Path("terminal")), "ran\n");

  request.Program = Path("nothing-here");
  EXPECT_FALSE(RunAndWait(request).Started);
}

// While a terminal is open the windows keep painting: events run during the wait. The program
// ends only when an event handler has written to it.
TEST_F(ShellTest, VisibleRunKeepsTheEventsRunning) {
  qputenv("KW_TERMINAL", kw::test::SourcePath(QStringLiteral("tests/peers/terminal_record.sh")).toUtf8());
  const QByteArray fifo = QFile::encodeName(Path("fifo"));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  TRunRequest request = Sh(QStringLiteral("read line < \"$1\"; echo \"$line\""), {Path("fifo")});
  request.Show = TShowMode::Visible;
  request.OutputFile = Path("out");
  request.TimeLimitMs = 60000;  // only reached when events stand still
  QTimer::singleShot(0, [&] {
    const int fd = ::open(fifo.constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "painted\n", 8), 8);
    ::close(fd);
  });
  const auto result = RunAndWait(request);
  EXPECT_FALSE(result.TimedOut);
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(kw::test::ReadFile(Path("out")), "painted\n");
}

namespace {

// A widget that counts its paint events.
class PaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

// A hidden run waits with the events running: the window repaints while the program waits on a
// pipe, which is written only once three paints came through.
TEST_F(ShellTest, HiddenRunKeepsTheWindowPainting) {
  const QByteArray fifo = QFile::encodeName(Path("fifo"));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  PaintCounter window;
  window.resize(100, 100);
  window.show();
  TRunRequest request = Sh(QStringLiteral("read line < \"$1\"; echo \"$line\""), {Path("fifo")});
  request.OutputFile = Path("out");
  request.TimeLimitMs = 60000;  // only reached when events stand still
  window.paints = 0;
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, &window, [&] {
    if (window.paints < 3) {
      window.update();
      return;
    }
    repaint.stop();
    const int fd = ::open(fifo.constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "painted\n", 8), 8);
    ::close(fd);
  });
  repaint.start(0);
  const auto result = RunAndWait(request);
  EXPECT_FALSE(result.TimedOut);
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_GE(window.paints, 3);
  EXPECT_EQ(kw::test::ReadFile(Path("out")), "painted\n");
}

// The opener is started and left running: OpenDocument returns while it still waits on a pipe,
// and it finishes its work afterwards.
TEST_F(ShellTest, OpenDocumentLeavesTheHandlerRunning) {
  const QByteArray fifo = QFile::encodeName(Path("fifo"));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  kw::test::WriteFile(Path("opener"), "#!/bin/sh\nread line < \"$FIFO\"\nprintf '%s\\n' \"$1\" >> \"$OPEN_RECORD\"\n");
  ASSERT_TRUE(QFile::setPermissions(Path("opener"), QFile::ReadOwner | QFile::ExeOwner));
  qputenv("KW_OPEN_PROGRAM", Path("opener").toUtf8());
  qputenv("OPEN_RECORD", Path("opened").toUtf8());
  qputenv("FIFO", fifo);
  const QString address = QStringLiteral("http://proxy:8080/http://example.org/a b?x=1&y");
  EXPECT_TRUE(kw::shell::OpenDocument(address));
  qunsetenv("FIFO");
  const int fd = OpenWhenRead(fifo);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "go\n", 3), 3);
  ::close(fd);
  const QByteArray expected = (address + QStringLiteral("\n")).toUtf8();
  EXPECT_EQ(kw::test::ReadFileOnceWritten(Path("opened"), expected.size()), expected);

  qputenv("KW_OPEN_PROGRAM", Path("nothing-here").toUtf8());
  EXPECT_FALSE(kw::shell::OpenDocument(QStringLiteral("http://example.org/")));
}
