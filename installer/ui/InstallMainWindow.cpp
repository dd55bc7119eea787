#include "installer/ui/InstallMainWindow.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <optional>

namespace kw::installer {
namespace {

// Busy calls nest: `apply` shows the busy cursor at the outermost and takes it back there.
std::function<void(bool)> Nested(std::function<void(bool busy)> apply) {
  return [apply = std::move(apply), depth = 0](bool busy) mutable {
    if (busy ? depth++ > 0 : depth == 0 || --depth > 0) return;
    apply(busy);
  };
}

}  // namespace

void ShowBusyOverTheProgram(TCustomInstall& root) {
  root.ShowBusy = Nested([](bool busy) {
    if (busy)
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QGuiApplication::restoreOverrideCursor();
  });
}

TInstallMainWindow::TInstallMainWindow(TCustomInstall& root) : root_(root) {
  auto* owner = qobject_cast<QWidget*>(root.Owner());
  if (!owner || !owner->isWindow()) {
    if (root.RunAutomatic)
      throw IEInstall(QStringLiteral("Application.MainForm is undefined and the TInstall is not on a form. Therefore, therefore the TInstall can't run the installation automatically"));
    return;
  }
  mainWindow_ = owner;
  owner->installEventFilter(this);
  root.ShowBusy = Nested([window = QPointer<QWidget>(owner), saved = std::optional<QCursor>()](bool busy) mutable {
    if (!window) return;
    if (busy) {
      saved = window->testAttribute(Qt::WA_SetCursor) ? std::optional(window->cursor()) : std::nullopt;
      window->setCursor(Qt::WaitCursor);
    } else if (saved) {
      window->setCursor(*saved);
    } else {
      window->unsetCursor();
    }
  });
  if (root.HideMainForm()) owner->move(-2 * owner->width(), -2 * owner->height());
}

TInstallMainWindow::~TInstallMainWindow() {
  if (mainWindow_) mainWindow_->removeEventFilter(this);
}

bool TInstallMainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mainWindow_ && event->type() == QEvent::WindowActivate && !activationDone_) FormActivated();
  return QObject::eventFilter(watched, event);
}

void TInstallMainWindow::FormActivated() {
  activationDone_ = true;
  if (root_.AutoMaximizeWindow()) {
    // The backdrop covers the screen, whether or not a window manager maximises windows.
    if (const QScreen* screen = mainWindow_->screen()) mainWindow_->setGeometry(screen->availableGeometry());
    mainWindow_->showMaximized();
    mainWindow_->repaint();
  }
  if (!root_.RunAutomatic) return;
  // The run shows its dialogs in loops of their own: it starts once the activation is delivered.
  QMetaObject::invokeMethod(
      this,
      [this] {
        try {
          root_.Process();
        } catch (...) {
          // The run has told of its end (the bad-installation notice, the error shown).
        }
      },
      Qt::QueuedConnection);
}

}  // namespace kw::installer
