#pragma once
// The add-e-mail dialog: a text pasted from the clipboard, with a sender (offered from the contacts'
// addresses) and a subject, is filed in InBox as a received message (row and message file), to the
// user's own address.

#include "platform/ui/GradientForm.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TDataModMail;
namespace kw::richedit {
class TRichEdit;
}

class TAddEmailForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  TAddEmailForm(TDataModMail& data, QWidget* owner);

  void FormCreate();
  void BtnPasteClick();
  void BtnOKClick();

  QComboBox* CmBxEmlAddress;
  QLineEdit* EditSubject;
  kw::richedit::TRichEdit* RichEdit;
  QPushButton *BtnPaste, *BtnOK, *BtnCancel;

 private:
  TDataModMail& data_;
};
