#pragma once
// The secure file delete window: choose a file, and it is overwritten and removed.

#include "platform/ui/GradientForm.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace kw::utilities {

class TSecDelForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TSecDelForm(QWidget* owner = nullptr);

  QSpinBox* SpinEdit;
  QLabel* LblFileName;
  QLabel* LblStatusDisplay;
  QPushButton* BtnChooseFile;
  QPushButton* BtnCancel;
  QPushButton* BtnOK;

 protected:
  void reject() override;

 private:
  void BtnChooseFileClick();
  void BtnCancelClick() { cancel_ = true; }

  bool cancel_ = false;
  bool wiping_ = false;
};

// The window, shown modally (the Utilities tab and the tray menu).
void ShowSecDelForm(QWidget* owner = nullptr);

}  // namespace kw::utilities
