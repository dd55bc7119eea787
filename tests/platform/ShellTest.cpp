#include "platform/shell/Shell.h"

#include <QFile>
#include <QTimer>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
  }
  QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir_;
};

}  // namespace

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

TEST_F(ShellTest, TimeLimitKillsTheProgramAndItsChildren) {
  TRunRequest request = Sh(QStringLiteral("sleep 60 & echo $! > \"$1\"; wait"), {Path("child")});
  request.TimeLimitMs = 300;
  const auto result = RunAndWait(request);
  EXPECT_TRUE(result.Started);
  EXPECT_TRUE(result.TimedOut);
  EXPECT_EQ(result.ExitCode, -1);
  const pid_t child = kw::test::ReadFile(Path("child")).trimmed().toInt();
  ASSERT_GT(child, 0);
  // The killed child is reaped by init soon; it may linger a moment as a zombie.
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    const QByteArray stat = kw::test::ReadFile(QStringLiteral("/proc/%1/stat").arg(child));
    gone = stat.isEmpty() || stat.contains(") Z ");
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone);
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

TEST_F(ShellTest, OpenDocumentHandsTheAddressToTheHandler) {
  qputenv("KW_OPEN_PROGRAM", kw::test::SourcePath(QStringLiteral("tests/peers/open_record.sh")).toUtf8());
  qputenv("OPEN_RECORD", Path("opened").toUtf8());
  EXPECT_TRUE(kw::shell::OpenDocument(QStringLiteral("http://proxy:8080/http://example.org/a b?x=1&y")));
  EXPECT_EQ(kw::test::ReadFile(Path("opened")), "http://proxy:8080/http://example.org/a b?x=1&y\n");
  qputenv("KW_OPEN_PROGRAM", Path("nothing-here").toUtf8());
  EXPECT_FALSE(kw::shell::OpenDocument(QStringLiteral("http://example.org/")));
}
