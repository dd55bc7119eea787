#pragma once
// The reference document viewer: the chosen document, read-only, with a button that copies it into
// a new word-processing document.

#include "pim/ReferenceTab.h"
#include "platform/ui/GradientForm.h"

class QToolButton;
namespace kw::dbctrls {
class TDBRichEdit;
class TDBText;
}  // namespace kw::dbctrls

class TRefDocForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  // Shows the current record of `links.RefDocSrc`.
  TRefDocForm(TReferenceLinks links, QWidget* owner = nullptr);

  void BtnCopyClick();
  void BtnExitClick();

  kw::dbctrls::TDBText* DBText1;
  kw::dbctrls::TDBRichEdit* DBRicheditRefDoc;
  QToolButton *BtnCopy, *BtnExit;

 private:
  TReferenceLinks links_;
};
