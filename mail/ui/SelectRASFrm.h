#pragma once
// The dial-up connection picker of the connect button: the caller fills the list; OK makes the
// selected entry the one the dial-up component dials.

#include "platform/ui/GradientForm.h"

class QListWidget;
class QPushButton;
namespace kw::net {
class TagRas;
}

class TSelectRASForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  // Placed 52 pixels below and 200 right of the top left of `owner` (the main window).
  TSelectRASForm(kw::net::TagRas& ras, QWidget* owner = nullptr);

  void BtnOKClick();

  QListWidget* LbRasEntries;
  QPushButton *BtnOK, *BtnCancel;

 private:
  kw::net::TagRas& ras_;
};
