#pragma once
// The contact dialog: every field of the contact being added or edited on the contacts data source,
// with the PGP identity picked from the public key ring's listing. OK refuses an empty last name,
// numbers a new contact from settings line 8 and posts it; Cancel drops the change. The mail tab
// opens it too, to store a sender as a new contact.

#include "pim/PimEntryForm.h"

class QPushButton;
namespace kw::db {
class TDataSource;
}
namespace kw::dbctrls {
class TDBComboBox;
class TDBEdit;
}  // namespace kw::dbctrls

class TCbEntryForm : public TPimEntryForm {
  Q_OBJECT
 public:
  // The controls show and change the current record of `source` (CbContSrc), which the opener has
  // put into insert or edit state.
  TCbEntryForm(kw::db::TDataSource* source, QWidget* owner = nullptr);

  void CbEntBtnOkClick();
  void CbEntBtnCancelClick();

  kw::dbctrls::TDBEdit *EditGreeting, *EditFirstName, *EditLastName, *EditCompanyName, *EditAddress1, *EditAddress2,
      *EditAddress3, *EditPhoneNumber, *EditFaxNumber, *EditCategory, *EditEMailAddress, *EditNotes;
  kw::dbctrls::TDBComboBox* EditPGPIdentity;
  QPushButton *CbEntBtnOk, *CbEntBtnCancel;

 private:
  // Fills the identity list from the PGP program's listing of the public key ring (settings lines 32,
  // 33 and 35); the list stays empty when there is no program, key ring or listing.
  void FormCreate();

  kw::db::TDataSource* source_;
};
