#pragma once
// The recipient picker of the send window: the contacts that have an e-mail address, in last-name,
// company or category order. OK (or a double click on a row) takes the current contact's address,
// or, where several rows may be selected, the address of each selected row in the table's order.
// While it is open the contacts table is filtered to those with an address; closing switches the
// filter off and puts the contacts back into last-name order.

#include <QStringList>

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

class TMlSendSelectForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  TMlSendSelectForm(kw::db::TDataSource& contacts, bool multiSelect, QWidget* owner = nullptr);
  ~TMlSendSelectForm() override;

  void MlSndCbComboBoxSortChange();
  void MlSendSelectBtnOKClick();

  // The addresses chosen by OK, and their contacts' PGP identities.
  const QStringList& Addresses() const { return addresses_; }
  const QStringList& Identities() const { return identities_; }

  kw::dbctrls::TDBGrid* MlSendSelectDBGrid;
  QComboBox* MlSndCbComboBoxSort;
  QPushButton *MlSendSelectBtnOK, *MlSendSelectBtnCancel;

 protected:
  // `pgp`: the picker of the PGP send window, of the contacts that also have a PGP identity, which
  // it shows in one more column.
  TMlSendSelectForm(kw::db::TDataSource& contacts, bool multiSelect, bool pgp, QWidget* owner);

 private:
  kw::db::TTable& Contacts() const;

  kw::db::TDataSource& contacts_;
  QStringList addresses_, identities_;
};
