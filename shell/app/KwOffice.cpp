// The program body, run by the start program: one instance per caption, a splash while the
// long-lived objects are created, then the message loop.
#include <QDir>
#include <QLocalServer>
#include <QThread>
#include <QLocalSocket>
#include <unistd.h>

#include "platform/files/FileLock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FontWarmUp.h"
#include "shell/AboutForm.h"
#include "shell/Globals.h"
#include "shell/MnForm.h"
#include "shell/Program.h"

namespace {

// One instance per user, whatever its caption shows: a running one listens under this name.
QString InstanceName() { return QStringLiteral("kwoffice-%1").arg(getuid()); }

bool BringRunningInstanceToFront(const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(1000)) return false;
  socket.write("show\n");
  socket.waitForBytesWritten(1000);
  return true;
}

void RaiseMainWindow() {
  if (!MnForm) return;
  if (MnForm->isMinimized()) MnForm->showNormal();
  MnForm->show();
  MnForm->raise();
  MnForm->activateWindow();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int KwOfficeMain(int argc, char** argv) {
  const kw::ui::TFontWarmUp fonts;
  kw::ui::TApplication app(argc, argv);
  const QString name = InstanceName();
  const kw::files::TFileLock lock(QDir::tempPath() + '/' + name + ".lock", kw::files::TFileLock::TWait::No);
  if (!lock.Held()) {
    // Another instance of this user runs (or is starting): hand over to it.
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (BringRunningInstanceToFront(name)) return 0;
      QThread::msleep(100);
    }
    return 0;
  }

  auto splash = std::make_unique<TSplashForm>();
  splash->ShowPainted();
  app.SetTitle(QString::fromLatin1(kApplicationTitle));
  app.setQuitOnLastWindowClosed(true);
  try {
    CreateSuite(QCoreApplication::applicationFilePath());
  } catch (const std::exception& error) {
    splash.reset();
    app.HandleException(error);
    DestroySuite();
    return 1;
  }
  splash.reset();
  if (!MnForm->DataFolderFound() || app.Terminated()) {
    DestroySuite();
    return 1;
  }

  QLocalServer server;
  QLocalServer::removeServer(name);
  server.listen(name);
  QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
    while (QLocalSocket* peer = server.nextPendingConnection()) {
      peer->deleteLater();
      RaiseMainWindow();
    }
  });

  MnForm->show();
  const int result = app.exec();
  DestroySuite();
  return result;
}
