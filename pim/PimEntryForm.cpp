/*
 * Makes Enter move the focus in entry dialogs instead of pressing a button.
 */
#include "pim/PimEntryForm.h"

#include <QKeyEvent>
#include <QPushButton>

TPimEntryForm::TPimEntryForm(QWidget* owner) : TGradientForm(owner) {
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
}

void TPimEntryForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    focusNextChild();
    event->accept();
    return;
  }
  TGradientForm::keyPressEvent(event);
}

// A focused auto-default button would take Enter itself, before the form's key handler sees it.
// Buttons created later are missed.
void TPimEntryForm::LeaveEnterToTheForm() {
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
}
