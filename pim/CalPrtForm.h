#pragma once
// The calendar list print dialog: tasks (or not) and the appointments from a start date to an end
// date, in letter or half-letter size. Its own tables on the program's alias.

#include <QDate>

#include "platform/db/DataSource.h"
#include "platform/db/Table.h"
#include "platform/ui/GradientForm.h"

class QCheckBox;
class QDateEdit;
class QPushButton;
class QRadioButton;

class TCalPrtForm : public kw::ui::TGradientForm {
  Q_OBJECT
 public:
  explicit TCalPrtForm(QWidget* owner = nullptr);
  ~TCalPrtForm() override;

  void BegDateChange();
  void BtnPrintClick();
  void TblApptsFilterRecord(kw::db::TDataSet& data, bool& accept);

  kw::db::TTable TblAppts, TblTasks;
  kw::db::TDataSource DsAppts{&TblAppts}, DsTasks{&TblTasks};

  QCheckBox* CkBxIncludeTasks;
  QDateEdit *BegDate, *EndDate;
  QRadioButton *Rb1, *Rb3;
  QPushButton *BtnPrint, *BtnCancel;
};

// The Calendar tab's print button: shows the dialog modally over `owner`, starting at `start`.
void ShowCalPrtForm(QWidget* owner, const QDate& start);
