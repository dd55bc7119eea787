#include "platform/dbctrls/DBRichEdit.h"

#include "platform/db/Field.h"
#include "platform/text/CodePages.h"

namespace kw::dbctrls {

TDBRichEdit::TDBRichEdit(QWidget* parent)
    : TRichEdit(parent),
      TFieldControl([this](const db::TField* f) { ShowField(f); },
                    [this] { return QVariant(text::AnsiToUnicode(EMStreamOut(richedit::SF_RTF))); }) {
  connect(this, &TRichEdit::Change, this, [this] {
    if (!showing_) UserChanged();
  });
}

void TDBRichEdit::ShowField(const db::TField* field) {
  showing_ = true;
  try {
    // The control streams ANSI bytes: rich text, or plain text when the field has no rich-text header.
    EMStreamIn(richedit::SF_RTF, field ? text::UnicodeToAnsi(field->AsString()) : QByteArray());
  } catch (...) {
    showing_ = false;
    throw;
  }
  SetModified(false);
  showing_ = false;
}

}  // namespace kw::dbctrls
