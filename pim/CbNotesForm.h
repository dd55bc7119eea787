#pragma once
// The note dialog: one dated note of the current contact's history, added or edited on the notes
// data source. OK refuses an empty note and posts; Cancel drops the change.

#include "platform/ui/GradientForm.h"

class QLabel;
class QPushButton;
namespace kw::db {
class TDataSource;
}
namespace kw::dbctrls {
class TDBEdit;
}

class TCbNotesForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  // `notes` (CbNotesSrc) is in insert or edit state; `contacts` (CbContSrc) names the contact.
  TCbNotesForm(kw::db::TDataSource* notes, kw::db::TDataSource* contacts, QWidget* owner = nullptr);

  void CbNoteBtnOkClick();
  void CbNoteBtnCancelClick();

  QLabel* CbNotesLabelName;
  kw::dbctrls::TDBEdit *CbNotesEditNote, *CbNotesEditDate;
  QPushButton *CbNoteBtnOk, *CbNoteBtnCancel;

 private:
  kw::db::TDataSource* notes_;
};
