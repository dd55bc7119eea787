#pragma once
// The window the installation runs in: the root install component's owner when that is a window.
// With HideMainForm it is moved out of sight at once; at its first activation it is maximised
// (AutoMaximizeWindow) and, with RunAutomatic, the installation runs and the program ends.

#include "installer/cmp_TInstall.h"

#include <QPointer>
#include <QWidget>

namespace kw::installer {

// Work without a window of its own (the floppy transfer) shows the hourglass over the whole program.
void ShowBusyOverTheProgram(TCustomInstall& root);

class TInstallMainWindow : public QObject {
 public:
  // Throws IEInstall when the root has no window to run in and RunAutomatic is set.
  explicit TInstallMainWindow(TCustomInstall& root);
  ~TInstallMainWindow() override;

  QWidget* MainWindow() const { return mainWindow_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormActivated();

  TCustomInstall& root_;
  QPointer<QWidget> mainWindow_;
  bool activationDone_ = false;
};

}  // namespace kw::installer
