#include "platform/dbctrls/DBRichEdit.h"

#include "platform/db/Field.h"

namespace kw::dbctrls {

TDBRichEdit::TDBRichEdit(QWidget* parent)
    : TRichEdit(parent),
      TFieldControl([this](const db::TField* f) { ShowField(f); },
                    [this] { return QVariant(QString::fromLatin1(EMStreamOut(richedit::SF_RTF))); }) {
  connect(this, &TRichEdit::Change, this, [this] {
    if (!showing_) UserChanged();
  });
}

void TDBRichEdit::ShowField(const db::TField* field) {
  showing_ = true;
  try {
    // Rich text is 7-bit: other characters travel as escapes.
    EMStreamIn(richedit::SF_RTF, field ? field->AsString().toLatin1() : QByteArray());
  } catch (...) {
    showing_ = false;
    throw;
  }
  SetModified(false);
  showing_ = false;
}

}  // namespace kw::dbctrls
