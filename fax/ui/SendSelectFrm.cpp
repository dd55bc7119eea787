/*
 * Lets the user choose a fax recipient from a contacts table that the dialog borrows and does not
 * own. The grid only displays the table, so the OK handler reads the choice from the table's
 * current record. The constructor turns the table's filter on and the destructor undoes that
 * through FormClose, so other users of the table get it back unfiltered. The chosen number leaves
 * through the send-fax component's PhoneNumber, which is set just before the dialog closes with
 * mrOk.
 */
#include "fax/ui/SendSelectFrm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "fax/FaxComponents.h"
#include "fax/FaxModem.h"
#include "platform/text/WholeCharacters.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

namespace kw::fax {

using ui::Named;

namespace {
// Positions match the entries of CmBxSortBy: choosing entry 1, Company Name, selects compname.idx.
// A new order has to go into both lists and into the range check of CmBxSortByChange. Entry 0 is
// also the order FormClose restores.
const char* const kSortIndexes[] = {"lastname.idx", "compname.idx", "category.idx"};
}

TFxSendSelectForm::TFxSendSelectForm(db::TTable& contacts, db::TDataSource& source, TFxSendFax& sendFax, QWidget* owner)
    : TGradientForm(owner), contacts_(contacts), sendFax_(sendFax) {
  setObjectName(QStringLiteral("FxSendSelectForm"));
  setWindowTitle(QStringLiteral("Select Fax Recipient"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  resize(439, 198);

  MlSendSelectDBGrid = Named<kw::dbctrls::TDBGrid>("MlSendSelectDBGrid", this);
  MlSendSelectDBGrid->SetReadOnly(true);
  MlSendSelectDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  MlSendSelectDBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  MlSendSelectDBGrid->verticalHeader()->hide();
  MlSendSelectDBGrid->horizontalHeader()->setStretchLastSection(true);
  MlSendSelectDBGrid->SetColumns({{QStringLiteral("FirstName"), QStringLiteral("First Name"), 60},
                                  {QStringLiteral("LastName"), QStringLiteral("Last Name"), 80},
                                  {QStringLiteral("CompanyName"), QStringLiteral("Company Name"), 100},
                                  {QStringLiteral("FaxNumber"), QStringLiteral("Fax Number"), 85},
                                  {QStringLiteral("Category"), QStringLiteral("Category"), 0}});
  MlSendSelectDBGrid->SetDataSource(&source);
  MlSendSelectDBGrid->FitToContents();
  MlSendSelectDBGrid->setMinimumHeight(169);

  CmBxSortBy = Named<QComboBox>("CmBxSortBy", this);
  CmBxSortBy->addItems({QStringLiteral("Last Name"), QStringLiteral("Company Name"), QStringLiteral("Category")});
  MlSendSelectBtnOK = Named<QPushButton>("MlSendSelectBtnOK", QStringLiteral("OK"), this);
  MlSendSelectBtnOK->setDefault(true);
  MlSendSelectBtnCancel = Named<QPushButton>("MlSendSelectBtnCancel", QStringLiteral("Cancel"), this);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Named<QLabel>("Label1", QStringLiteral("Sort By:"), this));
  bottom->addWidget(CmBxSortBy);
  bottom->addStretch();
  bottom->addWidget(MlSendSelectBtnOK);
  bottom->addWidget(MlSendSelectBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MlSendSelectDBGrid, 1);
  layout->addLayout(bottom);

  // The activated signal comes from a choice by the user, not from setCurrentIndex, so
  // preselecting the first entry below leaves the table's index alone.
  connect(CmBxSortBy, &QComboBox::activated, this, &TFxSendSelectForm::CmBxSortByChange);
  connect(MlSendSelectBtnOK, &QPushButton::clicked, this, &TFxSendSelectForm::MlSendSelectBtnOKClick);
  connect(MlSendSelectBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double-click runs the OK handler, so its checks on the number apply to both ways of
  // choosing.
  connect(MlSendSelectDBGrid, &QAbstractItemView::doubleClicked, this, &TFxSendSelectForm::MlSendSelectBtnOKClick);

  // FormCreate
  CmBxSortBy->setCurrentIndex(0);
  contacts_.SetFiltered(true);
}

// Restoring the table here covers OK, Cancel and the window's close button alike.
TFxSendSelectForm::~TFxSendSelectForm() { FormClose(); }

void TFxSendSelectForm::FormClose() {
  // An exception that left the destructor would end the program, so it stops here. When turning
  // the filter off fails, the index is not changed either.
  try {
    contacts_.SetFiltered(false);
    contacts_.SetIndexName(QString::fromLatin1(kSortIndexes[0]));
  } catch (const std::exception&) {
    // The table keeps what it had; nothing to report while the picker goes.
  }
}

void TFxSendSelectForm::CmBxSortByChange() {
  const int index = CmBxSortBy->currentIndex();
  // A combo box without a choice reports -1, which must not reach the array.
  if (index < 0 || index > 2) return;
  contacts_.SetIndexName(QString::fromLatin1(kSortIndexes[index]));
  contacts_.Refresh();
}

void TFxSendSelectForm::MlSendSelectBtnOKClick() {
  // With no contact to read, OK does nothing and the dialog stays open. The two refusals below
  // also leave it open, so another contact can be chosen.
  if (contacts_.IsEmpty()) return;
  // Only what a modem dials goes to it: the number's blanks, dashes and brackets stay behind.
  const QString number = contacts_.FieldByName(QStringLiteral("FaxNumber")).AsString();
  // A number such as (555) 123-4567 becomes 5551234567. The length check below counts these
  // characters, not the ones typed in the contact.
  const QString dial = QString::fromLatin1(DialCharacters(number));
  if (dial.isEmpty()) {
    ui::ShowMessage(QStringLiteral("The fax number \"%1\" has no digits to dial.").arg(number));
    return;
  }
  if (dial.size() > kMaxDialCharacters) {
    ui::ShowMessage(QStringLiteral("The fax number \"%1\" has more than %2 characters to dial.\r\nA modem dials %2 at most.")
                        .arg(number)
                        .arg(kMaxDialCharacters));
    return;
  }
  sendFax_.PhoneNumber = kw::text::LeftWhole(dial, 255);
  SetModalResult(ui::mrOk);
}

}  // namespace kw::fax
