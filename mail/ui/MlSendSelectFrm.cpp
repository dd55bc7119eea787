/*
 * Lets the user pick recipients by working directly on the caller's contacts table. The
 * constructor filters that table and binds the grid to it, the sort box switches its index, and OK
 * moves its current record through the selected rows to gather two parallel lists. The destructor
 * switches the filter off and restores the first sort order. Anything else using the same table
 * meets the filter, order and moved record too.
 */
#include "mail/ui/MlSendSelectFrm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/db/Field.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::ui::Named;

namespace {

// Looked up by the sort box's position, so the order must match the items added in the
// constructor. Entry 0 is also the order the destructor restores.
const char* const kSortIndexes[] = {"lastname.idx", "compname.idx", "category.idx"};

}  // namespace

TMlSendSelectForm::TMlSendSelectForm(kw::db::TDataSource& contacts, bool multiSelect, QWidget* owner)
    : TMlSendSelectForm(contacts, multiSelect, false, owner) {}

TMlSendSelectForm::TMlSendSelectForm(kw::db::TDataSource& contacts, bool multiSelect, bool pgp, QWidget* owner)
    : TGradientForm(owner), contacts_(contacts) {
  setObjectName(QStringLiteral("MlSendSelectForm"));
  setWindowTitle(QStringLiteral("  Select Email Recipient"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  MlSendSelectDBGrid = Named<kw::dbctrls::TDBGrid>("MlSendSelectDBGrid", this);
  MlSendSelectDBGrid->SetReadOnly(true);
  std::vector<kw::dbctrls::TColumn> columns{{QStringLiteral("FirstName"), QStringLiteral("First Name"), 70},
                                            {QStringLiteral("LastName"), QStringLiteral("Last Name"), 80},
                                            {QStringLiteral("CompanyName"), QStringLiteral("Company Name"), 110},
                                            {QStringLiteral("EMailAddress"), QStringLiteral("E-Mail Address"), 140}};
  if (pgp) columns.push_back({QStringLiteral("PGPIdentity"), QStringLiteral("PGP user ID"), 140});
  MlSendSelectDBGrid->SetColumns(columns);
  // The widths are those of the old small font; every title shows whole.
  const QFontMetrics titles(MlSendSelectDBGrid->horizontalHeader()->font());
  for (int column = 0; column < MlSendSelectDBGrid->model()->columnCount(); ++column) {
    const QString title = MlSendSelectDBGrid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // Widths only grow here: a 75-pixel title in a 70-pixel column makes it 91, while a 50-pixel
    // title needs 66 and leaves it at 70.
    MlSendSelectDBGrid->setColumnWidth(
        column, std::max(MlSendSelectDBGrid->columnWidth(column), titles.horizontalAdvance(title) + 16));
  }
  MlSendSelectDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  MlSendSelectDBGrid->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                                   : QAbstractItemView::SingleSelection);
  MlSendSelectDBGrid->verticalHeader()->hide();
  MlSendSelectDBGrid->setMinimumSize(480, 200);
  // The filter goes on the table itself, before the grid is attached to it.
  Contacts().SetFilter(pgp ? QStringLiteral("EMailAddress > 0 and PGPIdentity > 0") : QStringLiteral("EMailAddress > 0"));
  Contacts().SetFiltered(true);
  MlSendSelectDBGrid->SetDataSource(&contacts_);
  MlSendSelectDBGrid->FitToContents();

  MlSndCbComboBoxSort = Named<QComboBox>("MlSndCbComboBoxSort", this);
  MlSndCbComboBoxSort->addItems({QStringLiteral("Last Name"), QStringLiteral("Company Name"), QStringLiteral("Category")});
  MlSndCbComboBoxSort->setCurrentIndex(0);  // the table keeps its order until the user picks one
  MlSendSelectBtnOK = Named<QPushButton>("MlSendSelectBtnOK", QStringLiteral("OK"), this);
  MlSendSelectBtnOK->setDefault(true);
  MlSendSelectBtnCancel = Named<QPushButton>("MlSendSelectBtnCancel", QStringLiteral("Cancel"), this);
  // QComboBox emits activated only for a user's choice, so setting the index from code does not
  // re-sort the table.
  connect(MlSndCbComboBoxSort, &QComboBox::activated, this, &TMlSendSelectForm::MlSndCbComboBoxSortChange);
  connect(MlSendSelectBtnOK, &QPushButton::clicked, this, &TMlSendSelectForm::MlSendSelectBtnOKClick);
  connect(MlSendSelectDBGrid, &QAbstractItemView::doubleClicked, this, &TMlSendSelectForm::MlSendSelectBtnOKClick);
  connect(MlSendSelectBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(kw::ui::mrCancel); });

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("Sort By:"), this));
  bottom->addWidget(MlSndCbComboBoxSort);
  bottom->addStretch(1);
  bottom->addWidget(MlSendSelectBtnOK);
  bottom->addWidget(MlSendSelectBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MlSendSelectDBGrid, 1);
  layout->addLayout(bottom);
}

TMlSendSelectForm::~TMlSendSelectForm() {
  // An exception leaving a destructor would end the program. The data source is held by reference
  // and used here, so it must outlive the form.
  try {
    Contacts().SetFiltered(false);
    Contacts().SetIndexName(QString::fromLatin1(kSortIndexes[0]));
  } catch (const std::exception&) {
    // The table keeps the order it had; nothing to report from a destructor.
  }
}

// The cast is unchecked: the data source must hold a TTable for as long as this form exists.
kw::db::TTable& TMlSendSelectForm::Contacts() const { return static_cast<kw::db::TTable&>(*contacts_.DataSet()); }

void TMlSendSelectForm::MlSndCbComboBoxSortChange() {
  const int index = MlSndCbComboBoxSort->currentIndex();
  // The index is -1 when nothing is chosen; 2 is the last entry of kSortIndexes, so the bound must
  // change with that array.
  if (index < 0 || index > 2) return;
  Contacts().SetIndexName(QString::fromLatin1(kSortIndexes[index]));
  Contacts().Refresh();
}

void TMlSendSelectForm::MlSendSelectBtnOKClick() {
  kw::db::TTable& contacts = Contacts();
  // Both lists start empty, so a repeated OK does not add to earlier results.
  addresses_.clear();
  identities_.clear();
  // Reads the current record and also appends its identity, so exactly one call per contact keeps
  // identities_ and addresses_ aligned by position.
  auto address = [this, &contacts] {
    identities_.append(contacts.FieldByName(QStringLiteral("PGPIdentity")).AsString());
    return contacts.FieldByName(QStringLiteral("EMailAddress")).AsString();
  };
  if (MlSendSelectDBGrid->selectionMode() == QAbstractItemView::ExtendedSelection) {
    // Rows first: moving the table moves the grid's selection.
    QList<int> rows;
    for (const QModelIndex& row : MlSendSelectDBGrid->selectionModel()->selectedRows()) rows.append(row.row());
    std::sort(rows.begin(), rows.end());
    for (const int row : rows) {
      // Grid rows count from 0 and records from 1: selected rows 4, 0 and 2 are visited as records
      // 1, 3 and 5.
      contacts.SetRecNo(row + 1);
      addresses_.append(address());
    }
  } else if (!contacts.IsEmpty()) {
    addresses_.append(address());
  }
  // The result is mrOk even when no row was selected or the table is empty, so callers must expect
  // empty lists.
  SetModalResult(kw::ui::mrOk);
}
