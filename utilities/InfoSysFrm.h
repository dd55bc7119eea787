#pragma once
// The system information window: the user, the computer, the system's version and folders, and
// the processor. The processor's speed takes about a second to measure: it is measured beside the
// window, which stays live meanwhile, and shown when known.

#include <atomic>
#include <thread>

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
  ~TInfoSysForm() override;

  QLabel *LblUserName, *LblComputerName, *LblWindows, *LblVersion, *LblBuild, *LblWindowsDir, *LblTempDir;
  QLabel *LblCpuCount, *LblCpuType, *LblCpuVendor, *LblCpuSpeed;
  QCheckBox *CkBxMMX, *CkBxOverDrive;
  QToolButton* BtnExit;
  TqpCPU qpCPU;

 private:
  void FormCreate();
  void ShowSpeed();

  std::atomic<bool> stopMeasuring_{false};
  std::thread measuring_;
};

// The window, shown modally (the Reference tab and the tray menu).
void ShowInfoSysForm(QWidget* owner = nullptr);

}  // namespace kw::utilities
