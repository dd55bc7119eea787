#pragma once
// The about window: the program's name and a link to its maker's page.

#include "platform/ui/GradientForm.h"

class TAboutForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* owner);
  // The maker's page: the program's own help index.
  static QString MakerUrl();

 private:
  void LblURLClick();
};

// The suite's own icon (kwoffice.svg of the program folder, ending in "/") for every window, the
// splash, the about window and the tray.
void SetProgramIcon(const QString& programFolder);

// Opens the help's index page in the browser, or says why it could not.
void OpenHelpIndex();

// The splash window shown while the long-lived objects are created.
class TSplashForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  TSplashForm();
  // Shows the window and returns once it is on the screen and drawn (or after a short wait when
  // the desktop does not show it), since the event loop does not run while the suite is created.
  void ShowPainted();

 private:
  static constexpr int kExposeWaitMs = 2000;
};
