#pragma once
// The archiver's extract dialog: where to, which entries and how.

#include "platform/ui/GradientForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace kw::zip {

class TZipExtractForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TZipExtractForm(QWidget* owner = nullptr);

  QLineEdit* DestDir;
  QToolButton* DirBtn;
  QRadioButton* AllFilesRBtn;
  QRadioButton* SelectedFiles;
  QRadioButton* UseMask;
  QLineEdit* ExtractMask;
  QComboBox* Overwrite;  // "Prompt", "Always", "Never" (the order of TUZOverwriteMode)
  QLineEdit* Password;
  QCheckBox* RecreateDir;
  QCheckBox* RetainAttributesChk;

 private:
  void DirBtnClick();
};

}  // namespace kw::zip
