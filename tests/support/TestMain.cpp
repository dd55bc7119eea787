// Test entry: the suite's application object for the code under test (offscreen, no display needed).
#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/ui/Application.h"

namespace {

// The user's folders, and with them the registry, the engine configuration, the single-instance
// lock and its socket, live in a folder of this run: two test programs running at once never meet
// in them, and none writes into the real user's.
bool GiveThisRunItsOwnFolders(const QTemporaryDir& own) {
  const QString home = own.filePath(QStringLiteral("home"));
  const QString runtime = own.filePath(QStringLiteral("runtime"));
  if (!QDir().mkpath(home) || !QDir().mkpath(runtime) ||
      !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
    return false;
  qputenv("HOME", QFile::encodeName(home));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  // Derived from HOME, also in a program a test starts with a home of its own.
  for (const char* derived : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) qunsetenv(derived);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const QTemporaryDir own;
  if (!own.isValid() || !GiveThisRunItsOwnFolders(own)) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kw::ui::TApplication app(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
