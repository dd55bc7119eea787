#pragma once
// Base of the personal-data entry dialogs (contact, appointment, webmark): Enter moves the focus to
// the next control and never presses a button, so a half-filled record is never posted by accident.

#include "platform/ui/GradientForm.h"

class TPimEntryForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TPimEntryForm(QWidget* owner = nullptr);

 protected:
  // FormKeyPress: Enter is swallowed and the focus moves on.
  void keyPressEvent(QKeyEvent* event) override;
  // Buttons must leave Enter to the form; call after the buttons are built.
  void LeaveEnterToTheForm();
};
