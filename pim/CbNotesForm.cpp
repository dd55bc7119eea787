/*
 * Shows the date and text of one note record that the caller has already put into insert or edit
 * state. The two edits are bound to the notes data source, so the form copies no field values
 * itself. OK posts the pending record and Cancel drops it, both before the modal result is set.
 */
#include "pim/CbNotesForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/db/DataSet.h"
#include "platform/dbctrls/DBControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::dbctrls::TDBEdit;
using kw::ui::Named;

TCbNotesForm::TCbNotesForm(kw::db::TDataSource* notes, kw::db::TDataSource* contacts, QWidget* owner)
    : TGradientForm(owner), notes_(notes) {
  setObjectName(QStringLiteral("CbNotesForm"));
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
  // The contact's name is read once, here, so the contacts data set must already stand on the
  // right record when the form is built; the label does not follow later moves.
  const kw::db::TDataSet& contact = *contacts->DataSet();
  CbNotesLabelName = Named<QLabel>("CbNotesLabelName",
                                   QStringLiteral("Note for :  ") + contact.FieldByName(QStringLiteral("FirstName")).AsString() +
                                       ' ' + contact.FieldByName(QStringLiteral("LastName")).AsString() + ':',
                                   this);
  CbNotesEditNote = Named<TDBEdit>("CbNotesEditNote", this);
  CbNotesEditNote->SetDataSource(notes);
  CbNotesEditNote->SetDataField(QStringLiteral("Notes"));
  CbNotesEditNote->setMinimumWidth(420);
  CbNotesEditDate = Named<TDBEdit>("CbNotesEditDate", this);
  CbNotesEditDate->setReadOnly(true);
  CbNotesEditDate->SetDataSource(notes);
  CbNotesEditDate->SetDataField(QStringLiteral("NoteDate"));
  // Together with the read-only flag this keeps the Tab key and clicks out of the date, so focus
  // moves between the note and the buttons.
  CbNotesEditDate->setFocusPolicy(Qt::NoFocus);
  CbNotesEditDate->setMaximumWidth(100);
  QPalette info = CbNotesEditDate->palette();
  info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
  CbNotesEditDate->setPalette(info);

  CbNoteBtnOk = Named<QPushButton>("CbNoteBtnOk", QStringLiteral("OK"), this);
  CbNoteBtnOk->setDefault(true);
  CbNoteBtnCancel = Named<QPushButton>("CbNoteBtnCancel", QStringLiteral("Cancel"), this);
  connect(CbNoteBtnOk, &QPushButton::clicked, this, &TCbNotesForm::CbNoteBtnOkClick);
  connect(CbNoteBtnCancel, &QPushButton::clicked, this, &TCbNotesForm::CbNoteBtnCancelClick);

  auto* top = new QHBoxLayout;
  top->addWidget(CbNotesLabelName, 1);
  top->addWidget(CbNotesEditDate);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CbNoteBtnOk);
  buttons->addWidget(CbNoteBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(CbNotesEditNote);
  layout->addLayout(buttons);
}

// Only a text of length zero is refused: a note made of spaces passes. On refusal the record stays
// pending and the dialog stays open.
void TCbNotesForm::CbNoteBtnOkClick() {
  if (CbNotesEditNote->text().isEmpty()) {
    kw::ui::MessageDlg(QStringLiteral("Nothing was entered!"), kw::ui::TMsgDlgType::mtInformation, kw::ui::mbOK);
    CbNotesEditNote->setFocus();
    return;
  }
  // NoteDate keeps its value: the date edit only shows it, in the locale's form.
  notes_->DataSet()->Post();
  // Set after the post, so an exception from Post leaves this line unreached and the modal result
  // unset.
  SetModalResult(kw::ui::mrOk);
}

void TCbNotesForm::CbNoteBtnCancelClick() {
  notes_->DataSet()->Cancel();
  SetModalResult(kw::ui::mrCancel);
}
