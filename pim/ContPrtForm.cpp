/*
 * Gathers the choices for a printed contact list and hands two tables, prepared accordingly, to
 * PrintContactList. The constructor opens contacts and notes as a master and detail pair and fills
 * the category list. Preview then turns the choices into an index, an optional record filter and
 * an open or closed notes table, prints, and closes the dialog.
 */
#include "pim/ContPrtForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "pim/CategoryCheckList.h"
#include "pim/ListReports.h"
#include "pim/PrintDialogParts.h"
#include "platform/core/SuiteGlobals.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"

TContPrtForm::TContPrtForm(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("ContPrtForm"));
  setWindowTitle(QStringLiteral("  Print Contact Book"));
  OpenOnAlias(TblContacts, QStringLiteral("contacts"));
  // The notes are ordered by the same field that links them to the contacts, and the link is in
  // place before the table opens, so the notes follow the current contact.
  TblNotes.SetIndexFieldNames(QStringLiteral("RecordNumber"));
  TblNotes.SetMasterSource(&DsContacts);
  TblNotes.SetMasterFields(QStringLiteral("RecordNumber"));
  OpenOnAlias(TblNotes, QStringLiteral("cbnotes"));
  TblContacts.SetOnFilterRecord([this](kw::db::TDataSet& data, bool& accept) { TblContactsFilterRecord(data, accept); });

  LbCbCats = Named(new QListWidget(this), "LbCbCats");
  CkBxAllCats = Named(new QCheckBox(QStringLiteral("All Categories"), this), "CkBxAllCats");
  RbLastName = Named(new QRadioButton(QStringLiteral("Last Name")), "RbLastName");
  RbCompName = Named(new QRadioButton(QStringLiteral("Company Name")), "RbCompName");
  RbCategory = Named(new QRadioButton(QStringLiteral("Category")), "RbCategory");
  CkBxIncludeNotes = Named(new QCheckBox(QStringLiteral("Include Notes"), this), "CkBxIncludeNotes");
  Rb1 = Named(new QRadioButton(QStringLiteral("8.5  x  11")), "Rb1");
  Rb3 = Named(new QRadioButton(QStringLiteral("5.5 x 8.5")), "Rb3");
  auto* buttons = new QDialogButtonBox(this);
  BtnPreview = Named(buttons->addButton(QDialogButtonBox::Ok), "BtnPreview");
  BtnCancel = Named(buttons->addButton(QDialogButtonBox::Cancel), "BtnCancel");

  auto* options = new QVBoxLayout;
  options->addWidget(CkBxAllCats);
  // Qt makes radio buttons exclusive among those with the same parent. Sort order and paper size
  // therefore need separate groups, or choosing a paper size would clear the sort order.
  options->addWidget(Group(QStringLiteral("Sort By"), {RbLastName, RbCompName, RbCategory}, this));
  options->addWidget(CkBxIncludeNotes);
  options->addWidget(Group(QStringLiteral("Paper Size"), {Rb1, Rb3}, this));
  options->addStretch();
  auto* body = new QHBoxLayout;
  body->addWidget(LbCbCats);
  body->addLayout(options);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(buttons);

  CkBxAllCats->setChecked(true);
  RbLastName->setChecked(true);
  CkBxIncludeNotes->setChecked(true);
  Rb1->setChecked(true);
  // Disabled by hand because setChecked does not emit clicked, so CkBxAllCatsClick has not run for
  // the initial state.
  LbCbCats->setEnabled(false);
  connect(CkBxAllCats, &QCheckBox::clicked, this, &TContPrtForm::CkBxAllCatsClick);
  connect(BtnPreview, &QPushButton::clicked, this, &TContPrtForm::BtnPreviewClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  FormCreate();
}

// Closed here, in the destructor's body, while the data sources and the category list that the
// filter reads still exist; members are destroyed only afterwards.
TContPrtForm::~TContPrtForm() {
  TblNotes.Close();
  TblContacts.Close();
}

void TContPrtForm::FormCreate() { FillCategories(*LbCbCats, TblContacts); }

void TContPrtForm::CkBxAllCatsClick() { LbCbCats->setEnabled(!CkBxAllCats->isChecked()); }

void TContPrtForm::BtnPreviewClick() {
  TblContacts.SetIndexFieldNames(RbCompName->isChecked()  ? QStringLiteral("CompanyName")
                                 : RbCategory->isChecked() ? QStringLiteral("Category")
                                                           : QStringLiteral("LastName"));
  if (!CkBxAllCats->isChecked()) {
    selected_ = CheckedCategories(*LbCbCats);
    // With nothing checked the filter would reject every contact, so the dialog stays open
    // instead. The index set above does no harm, as the next click sets it again.
    if (selected_.isEmpty()) {
      kw::ui::ShowMessage(QStringLiteral("Must Check at least one Category\r\nor Check \"") + CkBxAllCats->text() +
                          u'"');
      return;
    }
    TblContacts.SetFiltered(true);
  }
  // A closed notes table is how the choice to leave out notes reaches PrintContactList, which gets
  // no separate flag.
  if (!CkBxIncludeNotes->isChecked()) TblNotes.Close();
  PrintContactList(Rb3->isChecked() ? TListPaper::HalfLetter : TListPaper::Letter, TblContacts, TblNotes);
  accept();
}

// Runs per record once filtering is on. The whole category must match, ignoring case: with
// "Business" checked, "business" is accepted and "Business Travel" is not.
void TContPrtForm::TblContactsFilterRecord(kw::db::TDataSet& data, bool& accept) {
  accept = selected_.contains(data.FieldByName(QStringLiteral("Category")).AsString(), Qt::CaseInsensitive);
}

void ShowContPrtForm(QWidget* owner) {
  TContPrtForm form(owner);
  kw::ui::ShowModal(form);
}
