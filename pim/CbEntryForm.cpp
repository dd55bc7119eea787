/*
 * Edits one contact record through data-bound controls, so what is typed goes to the current
 * record of the source and not through copies kept by the form. The opener must have put that
 * record into insert or edit state. The constructor builds the controls, fills the PGP identities
 * through FormCreate and binds that list last. OK then checks the last name, numbers a new record
 * and posts it, while Cancel drops the change.
 */
#include "pim/CbEntryForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "mail/PgpProgram.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/DataSet.h"
#include "platform/db/SettingsLines.h"
#include "platform/dbctrls/DBControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::dbctrls::TDBEdit;
using kw::ui::Named;

namespace {

// The last contact number handed out.
constexpr int kLastContactNumberLine = 8;

}  // namespace

TCbEntryForm::TCbEntryForm(kw::db::TDataSource* source, QWidget* owner) : TPimEntryForm(owner), source_(source) {
  setObjectName(QStringLiteral("CbEntryForm"));
  setWindowTitle(QStringLiteral("  Contact Book"));
  auto* grid = new QGridLayout;
  int row = 0;
  // The row counter is shared by reference, so the order of the calls below is the order on
  // screen.
  const auto place = [&](QWidget* control, const char* label) {
    grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
    grid->addWidget(control, row++, 1);
  };
  // Binds the control to its field before placing it; the last argument is the field name in the
  // data set and must match it.
  const auto edit = [&](const char* name, const char* label, const char* field) {
    auto* control = Named<TDBEdit>(name, this);
    control->SetDataSource(source);
    control->SetDataField(QString::fromLatin1(field));
    control->setMinimumWidth(260);
    place(control, label);
    return control;
  };
  EditGreeting = edit("EditGreeting", "Greeting", "Greeting");
  EditFirstName = edit("EditFirstName", "First Name", "FirstName");
  EditLastName = edit("EditLastName", "Last Name", "LastName");
  EditCompanyName = edit("EditCompanyName", "Company Name", "CompanyName");
  EditAddress1 = edit("EditAddress1", "Address 1", "Address1");
  EditAddress2 = edit("EditAddress2", "Address 2", "Address2");
  EditAddress3 = edit("EditAddress3", "Address 3", "Address3");
  EditPhoneNumber = edit("EditPhoneNumber", "Phone Number", "PhoneNumber");
  EditFaxNumber = edit("EditFaxNumber", "Fax Number", "FaxNumber");
  EditCategory = edit("EditCategory", "Category", "Category");
  EditEMailAddress = edit("EditEMailAddress", "Email Address", "EMailAddress");
  // Only an identity of the list can be picked; the list is filled before the binding shows the field.
  EditPGPIdentity = Named<kw::dbctrls::TDBComboBox>("EditPGPIdentity", this);
  EditPGPIdentity->setEditable(false);
  EditPGPIdentity->setMaxVisibleItems(12);
  place(EditPGPIdentity, "PGP User ID");
  EditNotes = edit("EditNotes", "Notes", "Notes");

  CbEntBtnOk = Named<QPushButton>("CbEntBtnOk", QStringLiteral("OK"), this);
  CbEntBtnCancel = Named<QPushButton>("CbEntBtnCancel", QStringLiteral("Cancel"), this);
  connect(CbEntBtnOk, &QPushButton::clicked, this, &TCbEntryForm::CbEntBtnOkClick);
  connect(CbEntBtnCancel, &QPushButton::clicked, this, &TCbEntryForm::CbEntBtnCancelClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CbEntBtnOk);
  buttons->addWidget(CbEntBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  LeaveEnterToTheForm();

  FormCreate();
  EditPGPIdentity->SetDataSource(source);
  EditPGPIdentity->SetDataField(QStringLiteral("PGPIdentity"));
}

void TCbEntryForm::FormCreate() {
  // Without settings there is no PGP setup to read, so the list stays empty and the rest of the
  // dialog still works.
  if (!SettingsMemo) return;
  const kw::mail::TPgpProgram pgp(kw::mail::TPgpSettings::FromLines(*SettingsMemo));
  EditPGPIdentity->addItems(pgp.PublicKeyIdentities());
}

void TCbEntryForm::CbEntBtnOkClick() {
  // Returning here leaves the dialog open and the record still in insert or edit state, so nothing
  // typed is lost.
  if (EditLastName->text().isEmpty()) {
    QApplication::beep();
    kw::ui::MessageDlg(QStringLiteral("Must enter a Last Name!"), kw::ui::TMsgDlgType::mtInformation, kw::ui::mbOK);
    EditLastName->setFocus();
    return;
  }
  kw::db::TDataSet& contacts = *source_->DataSet();
  // Only a record being inserted takes a number; an edited contact keeps the one it has.
  if (contacts.State() == kw::db::TDataSetState::dsInsert && SettingsMemo) {
    // The number is taken and written back in one post of the settings record; a bad line 8 cancels it.
    SettingsMemo->Update([&](TSettingsLines& lines) {
      // With 41 on the line, the new contact gets 42 and 42 is written back, ready for the next
      // one to get 43.
      const int number = lines.LineAsInteger(kLastContactNumberLine) + 1;
      contacts.FieldByName(QStringLiteral("RecordNumber")).SetAsInteger(number);
      lines.SetLine(kLastContactNumberLine, QString::number(number));
    });
  }
  // Posted after the counter is stored: if this post fails, the number is skipped rather than
  // handed out twice. An exception here also bypasses the modal result, so the dialog is not
  // closed as if the contact had been saved.
  contacts.Post();
  SetModalResult(kw::ui::mrOk);
}

// Cancelling returns the data set to browsing: a new record disappears and an edited one gets its
// stored values back.
void TCbEntryForm::CbEntBtnCancelClick() {
  source_->DataSet()->Cancel();
  SetModalResult(kw::ui::mrCancel);
}
