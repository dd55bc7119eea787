#pragma once
// The video information window: the screen's resolution and its font size setting.

#include "platform/ui/GradientForm.h"

class QLabel;
class QPushButton;

namespace kw::utilities {

class TInfoVidForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TInfoVidForm(QWidget* owner = nullptr);

  QLabel *LblResolution, *LblFontSize;
  QPushButton* BtnOK;
};

// "Small Fonts" at 96 logical dots per inch, "Large Fonts" at 120, else "Custom Font Size".
QString FontSizeText(int logicalDpi);

// The window, shown modally (the Reference tab and the tray menu).
void ShowInfoVidForm(QWidget* owner = nullptr);

}  // namespace kw::utilities
