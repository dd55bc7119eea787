#pragma once
// The question of the archiver when an extracted file exists: overwrite, skip, rename or cancel.

#include "platform/ui/Dialogs.h"
#include "platform/ui/GradientForm.h"

class QLabel;
class QPushButton;

namespace kw::zip {

class TZipOvrWriteForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TZipOvrWriteForm(QWidget* owner = nullptr);

  QLabel* LblOvrWriteMsg;
  QPushButton* BtnYes;     // mrYes
  QPushButton* BtnNo;      // "&Skip", mrNo; also Escape
  QPushButton* BtnRename;  // mrIgnore
  QPushButton* BtnCancel;  // mrCancel

 protected:
  void reject() override { SetModalResult(ui::mrNo); }
};

}  // namespace kw::zip
