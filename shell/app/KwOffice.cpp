// The program body, run by the start program: one instance per caption, a splash while the
// long-lived objects are created, then the message loop.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <optional>
#include <unistd.h>

#include "platform/db/DatabasePreload.h"
#include "platform/files/FileLock.h"
#include "platform/net/NetBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StartWarmUp.h"
#include "shell/AboutForm.h"
#include "shell/DataMod.h"
#include "shell/Globals.h"
#include "shell/MnForm.h"
#include "shell/Program.h"
#include "words/WordsTab.h"

namespace {

constexpr int kListenLatestMs = 500;

// One instance per user, whatever its caption shows: a running one listens under this name.
QString InstanceName() { return QStringLiteral("kwoffice-%1").arg(getuid()); }

void RaiseMainWindow() {
  if (!MnForm) return;
  if (MnForm->isMinimized()) MnForm->showNormal();
  MnForm->show();
  MnForm->raise();
  MnForm->activateWindow();
}

// Runs `job` once `window` has been drawn for the first time, or after `latestMs` if it is not
// drawn by then (a minimised start).
class TAfterFirstDrawing : public QObject {
 public:
  TAfterFirstDrawing(QWidget& window, int latestMs, std::function<void()> job) : job_(std::move(job)) {
    window.installEventFilter(this);
    QTimer::singleShot(latestMs, this, &TAfterFirstDrawing::Run);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Queued, so the drawing reaches the screen first.
    if (event->type() == QEvent::Paint) QMetaObject::invokeMethod(this, &TAfterFirstDrawing::Run, Qt::QueuedConnection);
    return false;
  }

 private:
  void Run() {
    if (!job_) return;
    const std::function<void()> job = std::move(job_);
    job_ = nullptr;
    job();
  }

  std::function<void()> job_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int KwOfficeMain(int argc, char** argv) {
  const kw::ui::TStartWarmUp warmUp;
  const QString name = InstanceName();
  const kw::files::TFileLock lock(QDir::tempPath() + '/' + name + ".lock", kw::files::TFileLock::TWait::No);
  // The tables' database opens while the application and the splash are made; an instance that
  // hands over to a running one opens nothing.
  std::optional<kw::db::TDatabasePreload> preload;
  if (lock.Held()) preload.emplace(QString::fromLatin1(kDatabaseAlias), TDataMod::TableNames());
  kw::ui::TApplication app(argc, argv);
  std::optional<kw::ui::TFontFallbackWarmUp> fontFallbacks;
  if (lock.Held()) fontFallbacks.emplace(QStringList{QApplication::font().family(), TWordsTab::DocumentFontFamily()});
  if (!lock.Held()) {
    // Another instance of this user runs (or is starting): hand over to it.
    try {
      for (int attempt = 0; attempt < 50; ++attempt) {
        if (kw::net::NetBackend().AskInstanceToShow(name)) return 0;
        QThread::msleep(100);
      }
    } catch (const std::exception& error) {
      app.HandleException(error);
      return 1;
    }
    return 0;
  }

  auto splash = std::make_unique<TSplashForm>();
  splash->ShowPainted();
  app.SetTitle(QString::fromLatin1(kApplicationTitle));
  app.setQuitOnLastWindowClosed(true);
  try {
    preload->Join();
    CreateSuite(QCoreApplication::applicationFilePath());
  } catch (const std::exception& error) {
    splash.reset();
    app.HandleException(error);
    DestroySuite();
    return 1;
  }
  // The tables hold the database from here on.
  preload.reset();
  splash.reset();
  if (!MnForm->DataFolderFound() || app.Terminated()) {
    DestroySuite();
    return 1;
  }

  // The instance socket needs the network module, which the first drawing does not wait for. A
  // second start meanwhile finds the lock taken and keeps asking.
  std::unique_ptr<kw::net::TInstanceServer> server;
  const TAfterFirstDrawing listen(*MnForm, kListenLatestMs,
                                  [&] { server = kw::net::NetBackend().ListenForInstances(name, RaiseMainWindow); });
  MnForm->show();
  const int result = app.exec();
  DestroySuite();
  return result;
}
