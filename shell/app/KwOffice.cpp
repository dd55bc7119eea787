// The program body, run by the start program: one instance per caption, a splash while the
// long-lived objects are created, then the message loop.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <optional>
#include <unistd.h>

#include "platform/core/Exception.h"
#include "platform/db/DatabasePreload.h"
#include "platform/files/FileLock.h"
#include "platform/files/TempFiles.h"
#include "platform/net/NetBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StartWarmUp.h"
#include "mail/DataModMail.h"
#include "shell/AboutForm.h"
#include "shell/DataFolder.h"
#include "shell/DataMod.h"
#include "shell/Globals.h"
#include "shell/MnForm.h"
#include "shell/Program.h"
#include "words/WordsTab.h"

namespace {

constexpr int kListenLatestMs = 500;

// One instance per user, whatever its caption shows: a running one listens under this name.
QString InstanceName() { return QStringLiteral("kwoffice-%1").arg(getuid()); }

// The lock lives in the user's private runtime folder, where no other user can plant a file;
// without one, in the temporary folder, where the lock refuses a file that is not ours.
QString InstanceLockFile() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString folder = !runtime.isEmpty() && QDir(runtime).exists() ? runtime : QDir::tempPath();
  return folder + QLatin1Char('/') + InstanceName() + QStringLiteral(".lock");
}

void RaiseMainWindow() {
  if (!MnForm) return;
  MnForm->BringToFront();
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

// The user's own data folder is made before the alias is first read; the main window's creation
// tells what failed.
bool UserDataReady() {
  const QString programFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QLatin1Char('/');
  try {
    kw::shell::PrepareDataFolder(programFolder);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int KwOfficeMain(int argc, char** argv) {
  const kw::ui::TStartWarmUp warmUp;
  const QString name = InstanceName();
  const QString lockFile = InstanceLockFile();
  std::optional<kw::files::TFileLock> lock(std::in_place, lockFile, kw::files::TFileLock::TWait::No);
  // The tables' database opens while the application and the splash are made; an instance that
  // hands over to a running one opens nothing.
  std::optional<kw::db::TDatabasePreload> preload;
  if (lock->Held() && UserDataReady()) preload.emplace(QString::fromLatin1(kDatabaseAlias), TDataMod::TableNames());
  kw::ui::TApplication app(argc, argv);
  std::optional<kw::ui::TFontFallbackWarmUp> fontFallbacks;
  if (lock->Held()) fontFallbacks.emplace(QStringList{QApplication::font().family(), TWordsTab::DocumentFontFamily()});
  if (!lock->Problem().isEmpty()) {
    app.HandleException(kw::Exception(
        QStringLiteral("The suite cannot start: its lock file \"%1\" cannot be used, as %2.\r\nRemove the file and "
                       "start the suite again.")
            .arg(lockFile, lock->Problem())));
    return 1;
  }
  if (!lock->Held()) {
    // Another instance of this user runs (or is starting): hand over to it. One that is ending
    // no longer answers; once it has ended, this one starts in its place.
    try {
      for (int attempt = 0; attempt < 50 && !lock->Held(); ++attempt) {
        if (kw::net::NetBackend().AskInstanceToShow(name)) return 0;
        QThread::msleep(100);
        lock.emplace(lockFile, kw::files::TFileLock::TWait::No);
      }
    } catch (const std::exception& error) {
      app.HandleException(error);
      return 1;
    }
    if (!lock->Held()) {
      app.HandleException(kw::Exception(
          QStringLiteral("The suite is running already but does not answer; end it and start the suite again.")));
      return 1;
    }
    if (UserDataReady()) preload.emplace(QString::fromLatin1(kDatabaseAlias), TDataMod::TableNames());
    fontFallbacks.emplace(QStringList{QApplication::font().family(), TWordsTab::DocumentFontFamily()});
  }

  // Work folders of a run that was killed may hold decrypted text.
  kw::files::RemoveStalePrivateFolders();
  SetProgramIcon(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
  auto splash = std::make_unique<TSplashForm>();
  splash->ShowPainted();
  app.SetTitle(QString::fromLatin1(kApplicationTitle));
  app.setQuitOnLastWindowClosed(true);
  try {
    if (preload) preload->Join();
    CreateSuite(QCoreApplication::applicationFilePath());
  } catch (const std::exception& error) {
    splash.reset();
    app.HandleException(error);
    DestroySuite();
    return 1;
  }
  // The tables hold the database from here on.
  preload.reset();
  // Freeing its window waits for the display's answer: that waits for the first drawing.
  splash->hide();
  if (!MnForm->DataFolderFound() || app.Terminated()) {
    DestroySuite();
    return 1;
  }

  // The instance socket needs the network module, which the first drawing does not wait for. A
  // second start meanwhile finds the lock taken and keeps asking.
  std::unique_ptr<kw::net::TInstanceServer> server;
  const TAfterFirstDrawing listen(*MnForm, kListenLatestMs,
                                  [&] { server = kw::net::NetBackend().ListenForInstances(name, RaiseMainWindow); });
  // An instance whose window has closed is ending: a second start must not hand over to it.
  QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [&server] { server.reset(); });
  // Putting the mail store in order reads its whole folder: the window is drawn first.
  const TAfterFirstDrawing recover(*MnForm, kListenLatestMs, [] { DataMod->Mail->RecoverStore(); });
  const TAfterFirstDrawing release(*MnForm, kListenLatestMs, [&splash] { splash.reset(); });
  MnForm->show();
  const int result = app.exec();
  DestroySuite();
  return result;
}
