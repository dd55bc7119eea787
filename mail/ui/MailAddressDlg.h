#pragma once
// The address dialog: edits the name and address of one TmsMailAddress.

#include "mail/msMsg.h"
#include "platform/ui/GradientForm.h"

class QLineEdit;

namespace kw::mail {

class TMailAddressDlg : public ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TMailAddressDlg(QWidget* owner = nullptr);
  // The copy the dialog works on; OK writes the two edits into it.
  TmsMailAddress& Address() { return address_; }
  // Shows the copy's fields in the edits.
  void ShowAddress();

 private:
  void BtnOKClick();

  TmsMailAddress address_;
  QLineEdit* NameEdit;
  QLineEdit* AddressEdit;
};

// Shows the dialog for `address`; OK assigns the edited copy to it and returns true, Cancel leaves
// it unchanged.
bool EditMailAddress(TmsMailAddress& address, QWidget* owner = nullptr);

}  // namespace kw::mail
