#include "platform/dbctrls/FieldControl.h"

namespace kw::dbctrls {

TFieldControl::TFieldControl(std::function<void(const db::TField*)> show, std::function<QVariant()> take)
    : show_(std::move(show)), take_(std::move(take)) {
  link_.OnDataChange = [this] { Show(); };
  link_.OnActiveChange = [this] { Show(); };
  link_.OnEditingChange = [this] {
    Show();
    if (OnEditingChange) OnEditingChange();
  };
  link_.OnUpdateData = [this] { link_.Field()->SetValue(take_()); };
}

void TFieldControl::Show() {
  if (entering_) return;  // the widget holds the user's change that started the edit
  showing_ = true;
  show_(link_.Field());
  showing_ = false;
}

void TFieldControl::UserChanged() {
  if (showing_) return;
  entering_ = true;
  bool editing = false;
  try {
    editing = link_.Field() && link_.CanModify() && link_.Edit();
  } catch (...) {
    entering_ = false;
    throw;
  }
  entering_ = false;
  if (!editing) {
    Show();  // not editable: the widget goes back to the field's value
    return;
  }
  link_.Modified();
}

}  // namespace kw::dbctrls
