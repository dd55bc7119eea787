#pragma once
// The about window: the program's name and a link to its maker's page.

#include "platform/ui/GradientForm.h"

class TAboutForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* owner);
  static QString MakerUrl();

 private:
  void LblURLClick();
};

// The splash window shown while the long-lived objects are created.
class TSplashForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  TSplashForm();
};
