#pragma once
// The large view of the shown message: its text in a read-only editor with the mail view's popup
// menu; a double click on the window closes it.

#include "platform/ui/GradientForm.h"

class QMenu;

class TMlBigViewForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  TMlBigViewForm(const QString& text, QMenu* menu, QWidget* owner);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};
