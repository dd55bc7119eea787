#pragma once
// A rich edit bound to a memo field that holds rich text: the field's rich text (or plain text, when
// it has no rich-text header) is shown, and the edited document is written back as rich text.

#include "platform/dbctrls/FieldControl.h"
#include "platform/richedit/RichEdit.h"

namespace kw::dbctrls {

class TDBRichEdit : public richedit::TRichEdit, public TFieldControl {
 public:
  explicit TDBRichEdit(QWidget* parent = nullptr);

 private:
  void ShowField(const db::TField* field);
  bool showing_ = false;
};

}  // namespace kw::dbctrls
