/*
 * Lets the user pick one contact from a grid and, on OK or a double-click, writes one history note
 * for it. The form holds no contact data of its own: the grid, the sort list and AddNote all work
 * on the one table behind contacts_, so the grid's current row is also the record the note belongs
 * to. That table is shared with its other users, so the destructor undoes the sort order. Both the
 * data source and its table must therefore outlive the form.
 */
#include "pim/SelectContactForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pim/PimGrids.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::ui::Named;

namespace {

// Looked up by the position in CmBxSortBy, so the two lists must keep the same order. Entry 0 is
// also the order the destructor puts back.
const char* const kContactSortIndexes[] = {"lastname.idx", "compname.idx", "category.idx"};

}  // namespace

QString ContactHistoryLine(const TAppointment& appointment) {
  // With "ap" in the format, hh counts twelve hours: 14:30 gives 02:30 and 00:05 gives 12:05.
  return appointment.CalTime.toString(QStringLiteral("hh:mm ap")) + QStringLiteral(" Appt - ") + appointment.Appt;
}

TSelectContactForm::TSelectContactForm(kw::db::TDataSource* contacts, kw::db::TTable* notes, TAppointment appointment,
                                       QWidget* owner)
    : TGradientForm(owner), contacts_(contacts), notes_(notes), appointment_(std::move(appointment)) {
  setObjectName(QStringLiteral("SelectContactForm"));
  setWindowTitle(QStringLiteral("  Select Contact"));
  // No close box: the picker ends by OK or Cancel.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
  GridSelectContact = ReadOnlyGrid("GridSelectContact", this,
                                   {{QStringLiteral("FirstName"), QStringLiteral("First Name"), 80},
                                    {QStringLiteral("LastName"), QStringLiteral("Last Name"), 100},
                                    {QStringLiteral("CompanyName"), QStringLiteral("Company Name"), 100},
                                    {QStringLiteral("Category"), QStringLiteral("Category"), 70}});
  GridSelectContact->SetDataSource(contacts);
  GridSelectContact->setMinimumSize(380, 220);
  GridSelectContact->FitToContents();
  CmBxSortBy = Named<QComboBox>("CmBxSortBy", this);
  CmBxSortBy->addItems({QStringLiteral("Last Name"), QStringLiteral("Company Name"), QStringLiteral("Category")});
  CmBxSortBy->setCurrentIndex(0);  // FormCreate: the table's order is left as it is
  BtnOK = Named<QPushButton>("BtnOK", QStringLiteral("OK"), this);
  BtnOK->setDefault(true);
  BtnCancel = Named<QPushButton>("BtnCancel", QStringLiteral("Cancel"), this);
  // The activated signal comes from the user's choice only, so setCurrentIndex above does not
  // touch the table.
  connect(CmBxSortBy, &QComboBox::activated, this, &TSelectContactForm::CmBxSortByChange);
  connect(BtnOK, &QPushButton::clicked, this, &TSelectContactForm::BtnOKClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(GridSelectContact, &QAbstractItemView::doubleClicked, this, &TSelectContactForm::GridSelectContactDblClick);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("Sort By:"), this));
  bottom->addWidget(CmBxSortBy);
  bottom->addStretch();
  bottom->addWidget(BtnOK);
  bottom->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GridSelectContact, 1);
  layout->addLayout(bottom);
}

TSelectContactForm::~TSelectContactForm() {
  try {
    // Done here rather than in the button handlers, so it holds for OK and Cancel alike. An
    // exception leaving a destructor would end the program, hence the catch.
    Contacts().SetIndexName(QString::fromLatin1(kContactSortIndexes[0]));
  } catch (const std::exception&) {
    // The table keeps the order it had; nothing to report from a destructor.
  }
}

// The cast is not checked at run time: the source must hold a TTable, not another kind of data
// set.
kw::db::TTable& TSelectContactForm::Contacts() const { return static_cast<kw::db::TTable&>(*contacts_->DataSet()); }

void TSelectContactForm::CmBxSortByChange() {
  const int index = CmBxSortBy->currentIndex();
  // The index is -1 when nothing is selected, and 2 is the last entry of kContactSortIndexes.
  if (index < 0 || index > 2) return;
  Contacts().SetIndexName(QString::fromLatin1(kContactSortIndexes[index]));
  Contacts().Refresh();
}

void TSelectContactForm::AddNote() {
  const kw::db::TTable& contacts = Contacts();
  // Without a contact there is no RecordNumber to tie a note to; OK then closes the picker without
  // writing one.
  if (contacts.IsEmpty()) return;
  // The values go by position, so their order must follow the fields of the notes table. The first
  // one is left null.
  notes_->InsertRecord({QVariant(), contacts.FieldByName(QStringLiteral("RecordNumber")).Value(),
                        appointment_.CalDate, ContactHistoryLine(appointment_)});
}

void TSelectContactForm::BtnOKClick() {
  // The note comes before the result: if the insert throws, the dialog is not marked as accepted.
  AddNote();
  SetModalResult(kw::ui::mrOk);
}

void TSelectContactForm::GridSelectContactDblClick() { BtnOKClick(); }
