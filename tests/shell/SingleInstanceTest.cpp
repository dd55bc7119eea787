#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "tests/shell/SuiteFixture.h"

// A second start while the first runs hands over to the first and ends without a window.
TEST_F(SuiteTest, SecondStartEndsAndLeavesTheFirstRunning) {
  // The start program, the program body it loads from beside itself and the body's modules.
  for (const QString program : {"kwoffice", "kwoffice-main.so", "kwoffice-net.so", "kwoffice-print.so"}) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(KW_APPDIR) + program, app_ + program));
    QFile::setPermissions(app_ + program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", dir_.path());  // the instances meet in a folder of this test
  env.insert("TMPDIR", dir_.path());
  QProcess first;
  first.setProcessEnvironment(env);
  first.start(app_ + "kwoffice", {});
  ASSERT_TRUE(first.waitForStarted());
  // The first instance is ready once it has made its folders and listens.
  QElapsedTimer wait;
  wait.start();
  bool listening = false;
  while (!listening && wait.elapsed() < 60000 && first.state() == QProcess::Running) {
    QThread::msleep(200);
    listening = !QDir(dir_.path()).entryList({"kwoffice-*"}, QDir::System).isEmpty();
  }
  ASSERT_TRUE(listening) << first.readAllStandardError().toStdString();

  QProcess second;
  second.setProcessEnvironment(env);
  second.start(app_ + "kwoffice", {});
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  first.waitForFinished(10000);
}
