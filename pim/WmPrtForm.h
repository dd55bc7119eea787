#pragma once
// The webmark list print dialog: all webmarks, or those of the checked categories, written as text
// into the main window's staging editor and printed from it.

#include "platform/db/DataSource.h"
#include "platform/db/Table.h"
#include "platform/ui/GradientForm.h"

class QCheckBox;
class QListWidget;
class QPushButton;
namespace kw::words {
class TkwRichEdit;
}

class TWmPrtForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  // `staging` is the hidden editor the list is built and printed in.
  TWmPrtForm(kw::words::TkwRichEdit& staging, QWidget* owner = nullptr);
  ~TWmPrtForm() override;

  void FormCreate();
  void CkBxAllCatsClick();
  void BtnPreviewClick();

  kw::db::TTable TblWm;
  kw::db::TDataSource DsWm{&TblWm};

  QListWidget* LbCats;
  QCheckBox* CkBxAllCats;
  QPushButton *BtnPreview, *BtnOK;

 private:
  void AddEntries();

  kw::words::TkwRichEdit& staging_;
  QString category_;  // the category the filter lets through
};

// The Webmarks tab's print button: shows the dialog modally over `owner`.
void ShowWmPrtForm(kw::words::TkwRichEdit& staging, QWidget* owner);
