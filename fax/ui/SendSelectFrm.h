#pragma once
// The fax recipient picker: the contacts that have a fax number, in last-name, company or category
// order. OK (or a double-click) hands the chosen contact's fax number, as dial characters, to the
// send-fax component. While the picker is open the contacts table is filtered to fax numbers; when it
// closes the filter is off and the order is last names again.

#include "platform/ui/GradientForm.h"

class QComboBox;
class QPushButton;
namespace kw::db {
class TDataSource;
class TTable;
}  // namespace kw::db
namespace kw::dbctrls {
class TDBGrid;
}

namespace kw::fax {

class TFxSendFax;

class TFxSendSelectForm : public ui::TGradientForm {
  Q_OBJECT
 public:
  TFxSendSelectForm(db::TTable& contacts, db::TDataSource& source, TFxSendFax& sendFax, QWidget* owner = nullptr);
  ~TFxSendSelectForm() override;

  void CmBxSortByChange();
  void MlSendSelectBtnOKClick();

  kw::dbctrls::TDBGrid* MlSendSelectDBGrid;
  QComboBox* CmBxSortBy;
  QPushButton *MlSendSelectBtnOK, *MlSendSelectBtnCancel;

 private:
  void FormClose();

  db::TTable& contacts_;
  TFxSendFax& sendFax_;
};

}  // namespace kw::fax
