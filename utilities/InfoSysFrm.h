#pragma once
// The system information window: the user, the computer, the system's version and folders, and
// the processor. Opening it takes about a second: the processor's speed is measured meanwhile.

#include "platform/ui/GradientForm.h"
#include "utilities/qpCPU2.h"

class QCheckBox;
class QLabel;
class QToolButton;

namespace kw::utilities {

class TInfoSysForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TInfoSysForm(QWidget* owner = nullptr);

  QLabel *LblUserName, *LblComputerName, *LblWindows, *LblVersion, *LblBuild, *LblWindowsDir, *LblTempDir;
  QLabel *LblCpuCount, *LblCpuType, *LblCpuVendor, *LblCpuSpeed;
  QCheckBox *CkBxMMX, *CkBxOverDrive;
  QToolButton* BtnExit;
  TqpCPU qpCPU;

 private:
  void FormCreate();
};

// The window, shown modally (the Reference tab and the tray menu).
void ShowInfoSysForm(QWidget* owner = nullptr);

}  // namespace kw::utilities
