#pragma once
// The webmark dialog: name, address, category and note of the webmark being added or edited on the
// data source's table. OK posts when the address is filled in; Cancel drops the change.

#include "pim/PimEntryForm.h"

class QPushButton;
namespace kw::db {
class TDataSource;
}
namespace kw::dbctrls {
class TDBEdit;
}

class TWmEntryForm : public TPimEntryForm {
  Q_OBJECT
 public:
  // The edits show and change the current record of `source` (WebMarksSrc).
  TWmEntryForm(kw::db::TDataSource* source, QWidget* owner = nullptr);

  void WmEntBtnOKClick();
  void WmEntBtnCancelClick();

  kw::dbctrls::TDBEdit *WmEntEditName, *WmEntEditAddress, *WmEntEditCategory, *WmEntEditNotes;
  QPushButton *WmEntBtnOK, *WmEntBtnCancel;

 private:
  kw::db::TDataSource* source_;
};
