#pragma once
// The contact list print dialog: categories to print (or all), sort order, notes, paper size. Its own
// tables on the program's alias keep the Contacts tab's order and filter as they are.

#include <QStringList>

#include "platform/db/DataSource.h"
#include "platform/db/Table.h"
#include "platform/ui/GradientForm.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QRadioButton;

class TContPrtForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TContPrtForm(QWidget* owner = nullptr);
  ~TContPrtForm() override;

  void FormCreate();
  void CkBxAllCatsClick();
  void BtnPreviewClick();
  void TblContactsFilterRecord(kw::db::TDataSet& data, bool& accept);

  kw::db::TTable TblContacts, TblNotes;
  kw::db::TDataSource DsContacts{&TblContacts}, DsNotes{&TblNotes};

  QListWidget* LbCbCats;
  QCheckBox *CkBxAllCats, *CkBxIncludeNotes;
  QRadioButton *RbLastName, *RbCompName, *RbCategory, *Rb1, *Rb3;
  QPushButton *BtnPreview, *BtnCancel;

 private:
  QStringList selected_;
};

// The Contacts tab's print button: shows the dialog modally over `owner`.
void ShowContPrtForm(QWidget* owner);
