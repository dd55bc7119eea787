/*
 * Lets the user pick a date range, a paper size and whether tasks are wanted, then prints the
 * calendar list. The two date fields drive the filter of the appointment table, so they must exist
 * and hold dates before that filter is switched on. Printing runs the filter afresh and hands both
 * tables to PrintCalendarList; the destructor closes them.
 */
#include "pim/CalPrtForm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "pim/ListReports.h"
#include "pim/PimGrids.h"
#include "pim/PrintDialogParts.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"

namespace {

QDateEdit* DateEdit(const char* name, QWidget* parent) {
  auto* edit = Named(new QDateEdit(parent), name);
  edit->setCalendarPopup(true);
  edit->setDisplayFormat(EditDateFormat());
  return edit;
}

}  // namespace

TCalPrtForm::TCalPrtForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("CalPrtForm"));
  setWindowTitle(QStringLiteral("  Print Calendar"));
  TblAppts.SetIndexFieldNames(QStringLiteral("CalDate;CalTime"));
  OpenOnAlias(TblAppts, QStringLiteral("calappts"));
  TblTasks.SetIndexFieldNames(QStringLiteral("TaskRecord"));
  OpenOnAlias(TblTasks, QStringLiteral("caltasks"));
  // Only registered here: the callback reads BegDate and EndDate, which are created further down,
  // so SetFiltered(true) waits until the end of the constructor.
  TblAppts.SetOnFilterRecord([this](kw::db::TDataSet& data, bool& accept) { TblApptsFilterRecord(data, accept); });

  CkBxIncludeTasks = Named(new QCheckBox(QStringLiteral("Include Tasks"), this), "CkBxIncludeTasks");
  BegDate = DateEdit("BegDate", this);
  EndDate = DateEdit("EndDate", this);
  Rb1 = Named(new QRadioButton(QStringLiteral("8.5  x  11")), "Rb1");
  Rb3 = Named(new QRadioButton(QStringLiteral("5.5 x 8.5")), "Rb3");
  auto* buttons = new QDialogButtonBox(this);
  BtnPrint = Named(buttons->addButton(QDialogButtonBox::Ok), "BtnPrint");
  BtnCancel = Named(buttons->addButton(QDialogButtonBox::Cancel), "BtnCancel");

  auto* dates = new QFormLayout;
  dates->addRow(QStringLiteral("Start Date"), BegDate);
  dates->addRow(QStringLiteral("End Date"), EndDate);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CkBxIncludeTasks);
  layout->addLayout(dates);
  layout->addWidget(Group(QStringLiteral("Paper Size"), {Rb1, Rb3}, this));
  layout->addWidget(buttons);

  CkBxIncludeTasks->setChecked(true);
  Rb1->setChecked(true);
  // Any date the calendar holds can end the list; it only may not come before the start.
  BegDate->setDate(QDate::currentDate());
  EndDate->setDate(QDate::currentDate());
  // Called by hand because the signal is connected only below; this sets the first lower limit of
  // EndDate.
  BegDateChange();
  connect(BegDate, &QDateEdit::dateChanged, this, &TCalPrtForm::BegDateChange);
  connect(BtnPrint, &QPushButton::clicked, this, &TCalPrtForm::BtnPrintClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  TblAppts.SetFiltered(true);
}

TCalPrtForm::~TCalPrtForm() {
  TblTasks.Close();
  TblAppts.Close();
}

// Qt lifts a date that falls below a new minimum: with both on 10 May, a start of 20 May moves the
// end to 20 May too, while a start of 1 May leaves the end alone.
void TCalPrtForm::BegDateChange() { EndDate->setMinimumDate(BegDate->date()); }

void TCalPrtForm::TblApptsFilterRecord(kw::db::TDataSet& data, bool& accept) {
  const QDate date = data.FieldByName(QStringLiteral("CalDate")).AsDate();
  // Both ends count, so equal dates select that single day.
  accept = BegDate->date() <= date && date <= EndDate->date();
}

void TCalPrtForm::BtnPrintClick() {
  // The dates may have changed since the filter last ran.
  TblAppts.SetFiltered(false);
  TblAppts.SetFiltered(true);
  // PrintCalendarList gets no flag for the tasks; a closed TblTasks is the only sign that they
  // were left out.
  if (!CkBxIncludeTasks->isChecked()) TblTasks.Close();
  PrintCalendarList(Rb3->isChecked() ? TListPaper::HalfLetter : TListPaper::Letter, TblTasks, TblAppts);
  accept();
}

void ShowCalPrtForm(QWidget* owner, const QDate& start) {
  TCalPrtForm form(owner);
  // Goes through BegDateChange when the date differs from today's, so a later start pulls the end
  // along and an earlier one leaves it on today.
  form.BegDate->setDate(start);
  kw::ui::ShowModal(form);
}
