/*
 * Collects the date, time and text of one appointment through controls bound to the appointments
 * data source. Showing the form presets a record in insert state; OK then checks the text, brings
 * the record up to date, copies it, posts it and, if asked, opens the contact picker with that
 * copy. Cancel drops the pending record. The data sources and the notes table are kept as plain
 * pointers, so they have to outlive the form.
 */
#include "pim/ClApptsForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pim/PimGrids.h"
#include "pim/SelectContactForm.h"
#include "platform/core/Exception.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::ui::Named;

// The day is copied into a member, since it is first used when the form is shown and the caller's
// QDate may be gone by then.
TClApptsForm::TClApptsForm(kw::db::TDataSource* appointments, const QDate& day, kw::db::TDataSource* contacts,
                           kw::db::TTable* notes, QWidget* owner)
    : TPimEntryForm(owner), appointments_(appointments), day_(day), contacts_(contacts), notes_(notes) {
  setObjectName(QStringLiteral("ClApptsForm"));
  setWindowTitle(QStringLiteral("  Add Appointment"));
  CkBxContHist = Named<QCheckBox>("CkBxContHist", QStringLiteral("Add to Contact history"), this);
  ClApptsEditDate = Named<kw::dbctrls::TDBDateEdit>("ClApptsEditDate", this);
  ClApptsEditDate->setDisplayFormat(EditDateFormat());
  ClApptsEditDate->SetDataSource(appointments);
  ClApptsEditDate->SetDataField(QStringLiteral("CalDate"));
  ClApptsEditTime = Named<kw::dbctrls::TDBTimeEdit>("ClApptsEditTime", this);
  ClApptsEditTime->SetDataSource(appointments);
  ClApptsEditTime->SetDataField(QStringLiteral("CalTime"));
  ClApptsEditAppt = Named<kw::dbctrls::TDBEdit>("ClApptsEditAppt", this);
  ClApptsEditAppt->SetDataSource(appointments);
  ClApptsEditAppt->SetDataField(QStringLiteral("Appt"));
  ClApptsEditAppt->setMinimumWidth(360);
  ClApptsBtnOk = Named<QPushButton>("ClApptsBtnOk", QStringLiteral("OK"), this);
  ClApptsBtnCancel = Named<QPushButton>("ClApptsBtnCancel", QStringLiteral("Cancel"), this);
  connect(ClApptsBtnOk, &QPushButton::clicked, this, &TClApptsForm::ClApptsBtnOkClick);
  connect(ClApptsBtnCancel, &QPushButton::clicked, this, &TClApptsForm::ClApptsBtnCancelClick);

  auto* when = new QHBoxLayout;
  when->addWidget(new QLabel(QStringLiteral("Date:"), this));
  when->addWidget(ClApptsEditDate);
  when->addSpacing(12);
  when->addWidget(new QLabel(QStringLiteral("Time:"), this));
  when->addWidget(ClApptsEditTime);
  when->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ClApptsBtnOk);
  buttons->addWidget(ClApptsBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CkBxContHist);
  layout->addLayout(when);
  layout->addWidget(ClApptsEditAppt);
  layout->addLayout(buttons);
  LeaveEnterToTheForm();
}

// The start values are set on showing, not in the constructor, so the data set has to be in insert
// state by the time the form is shown.
void TClApptsForm::showEvent(QShowEvent* event) {
  TPimEntryForm::showEvent(event);
  FormShow();
}

void TClApptsForm::FormShow() {
  kw::db::TDataSet& appointment = *appointments_->DataSet();
  // A record that is not being inserted keeps its own date and time.
  if (appointment.State() != kw::db::TDataSetState::dsInsert) return;
  appointment.FieldByName(QStringLiteral("CalDate")).SetValue(day_);
  appointment.FieldByName(QStringLiteral("CalTime")).SetValue(QTime(8, 0));
}

void TClApptsForm::ClApptsBtnOkClick() {
  // Checked before the record is touched: after a refusal it is still pending, and the user can
  // type on or cancel.
  if (ClApptsEditAppt->text().isEmpty()) {
    kw::ui::MessageDlg(QStringLiteral("No Appointment was entered!"), kw::ui::TMsgDlgType::mtInformation,
                       kw::ui::mbOK);
    ClApptsEditAppt->setFocus();
    return;
  }
  kw::db::TDataSet& appointment = *appointments_->DataSet();
  try {
    // Brings what the controls hold into the record ahead of the post. Doing it as a separate step
    // lets a bad entry be reported here, and it must precede the copy below, which reads the
    // fields.
    appointment.UpdateRecord();
  } catch (const kw::Exception& error) {
    // A time that is no time: said, and the dialog stays for it to be mended.
    kw::ui::MessageDlg(error.Message(), kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
    return;
  }
  // Taken before the post: an appointment before the calendar's day leaves the view when posted.
  const TAppointment posted{appointment.FieldByName(QStringLiteral("CalDate")).AsDate(),
                            appointment.FieldByName(QStringLiteral("CalTime")).AsTime(),
                            appointment.FieldByName(QStringLiteral("Appt")).AsString()};
  appointment.Post();
  // The picker runs after the post and its result is not looked at, so leaving it without a choice
  // does not take the appointment back. It works on the copied values and no longer needs the
  // appointment to be the current record.
  if (CkBxContHist->isChecked()) {
    TSelectContactForm picker(contacts_, notes_, posted, this);
    kw::ui::ShowModal(picker);
  }
  SetModalResult(kw::ui::mrOk);
}

void TClApptsForm::ClApptsBtnCancelClick() {
  appointments_->DataSet()->Cancel();
  SetModalResult(kw::ui::mrCancel);
}
