#pragma once
// The memory information window: physical memory, page file (swap space) and virtual memory (the
// two together), each with its pie gauge of the share in use.

#include "platform/ui/GradientForm.h"

class QLabel;
class QToolButton;

namespace kw::utilities {

class TSimplePie;
struct TMemoryStatus;

class TInfoMemForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TInfoMemForm(QWidget *owner = nullptr);

  QLabel *LblPhysTotal, *LblPhysAvail, *LblGlobalLoad;
  QLabel *LblPageTotal, *LblPageAvail, *LblPagePercent;
  QLabel *LblVirtTotal, *LblVirtAvail, *LblVirtPercent;
  TSimplePie *PieGlobalLoad, *PiePageFile, *PieVirtual;
  QToolButton *BtnRefresh, *BtnExit;

  // Reads the counters again and shows them.
  void BtnRefreshClick();

 private:
  void FormCreate();
  void Show(const TMemoryStatus &status);
};

// The window, shown modally (the Reference tab and the tray menu).
void ShowInfoMemForm(QWidget *owner = nullptr);

}  // namespace kw::utilities
