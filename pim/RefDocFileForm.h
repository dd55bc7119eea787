#pragma once
// The reference document maintenance window: browse, add, edit and delete the documents of refdocs
// (filtered to all but the settings record while it is open). The main window's reference list
// follows each added and deleted name.

#include "platform/ui/GradientForm.h"

class QAction;
class QToolButton;
class TReferenceTab;
namespace kw::db {
class TDataSource;
class TTable;
}  // namespace kw::db
namespace kw::dbctrls {
class TDBEdit;
class TDBNavigator;
class TDBRichEdit;
}  // namespace kw::dbctrls

class TRefDocFileForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  TRefDocFileForm(kw::db::TTable& table, kw::db::TDataSource& source, TReferenceTab& tab, QWidget* owner = nullptr);

  void BtnAddClick();
  void BtnEditClick();
  void BtnOKClick();
  void BtnCancelClick();
  void BtnDeleteClick();
  void BtnExitClick();

  kw::dbctrls::TDBEdit* DBEdit1;
  kw::dbctrls::TDBNavigator* DBNavigator1;
  kw::dbctrls::TDBRichEdit* DBRichedit1;
  QToolButton *BtnAdd, *BtnDelete, *BtnEdit, *BtnOK, *BtnCancel, *BtnExit;
  QAction *Cut1, *Copy1, *Paste1, *SelectAll1;

 protected:
  // FormClose: closing in any way ends a pending change, asking first when it holds typed text.
  void done(int result) override;

 private:
  // Browsing: add, delete, edit and the navigator on, OK and Cancel off, name and text read-only;
  // editing the opposite.
  void SetEditing(bool editing);
  // A document typed or changed and not yet accepted is never dropped unasked: Yes accepts it (the
  // window stays open when it cannot be saved), No drops it, Cancel keeps editing. True when the
  // window may close.
  bool EndPendingChange();

  kw::db::TTable& table_;
  kw::db::TDataSource& source_;
  TReferenceTab& tab_;
  QString nameAtEdit_;
};
