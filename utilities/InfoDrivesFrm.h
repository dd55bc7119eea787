#pragma once
// The drives information window: a button for each mounted file system; a click shows its type,
// label, identifier, geometry and space, with a pie gauge of the share in use.

#include <QList>

#include "platform/ui/GradientForm.h"
#include "utilities/SysInfo.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace kw::utilities {

class TSimplePie;

class TInfoDrivesForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  // Shows the drives of `drives`, by default those mounted now.
  explicit TInfoDrivesForm(QWidget* owner = nullptr, QList<TMountedDrive> drives = GetLogicalDrives());

  QFrame* PnlDrives;
  QList<QToolButton*> DriveButtons;
  QLabel *LblDriveType, *LblVolumeName, *LblSerialNumber, *LblBytesPerSector, *LblSectorsPerCluster, *LblTotalSpace,
      *LblFreeSpace, *LblFreePercent;
  TSimplePie* PieChart;
  QPushButton* BtnOK;

  // Shows the facts of the drive of button `index`.
  void DriveButtonClick(int index);

 private:
  QList<TMountedDrive> drives_;
  QButtonGroup* group_;
};

// The window, shown modally (the Reference tab and the tray menu).
void ShowInfoDrivesForm(QWidget* owner = nullptr);

}  // namespace kw::utilities
