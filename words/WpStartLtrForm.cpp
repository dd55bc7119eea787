/*
 * Lets the user pick one contact from a grid and turns it into the opening lines of a letter. The
 * constructor builds the dialog over the caller's live table, so sorting and filtering act on that
 * table itself and done() has to reset both. OK copies the current record into the shared
 * LetterTexts(), and LetterOpening later reads them from there, so its lines show whichever
 * contact was copied last.
 */
#include "words/WpStartLtrForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/SuiteGlobals.h"
#include "platform/db/DataSource.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

namespace kw::words {

namespace {

using kw::ui::Named;

// Same order as the items of CmBxSort: entry 1, "Company Name", picks compname.idx. A new sort
// order needs an entry in both lists and a wider range check in CmBxSortChange.
const char* const kSortIndexes[] = {"lastname.idx", "compname.idx", "category.idx"};

// Runs in the constructor's initializer list, so a missing or different data set throws before any
// widget is built. The reference is taken once and does not follow a later change of the source's
// data set.
kw::db::TTable& TableOf(kw::db::TDataSource& source) {
  auto* table = dynamic_cast<kw::db::TTable*>(source.DataSet());
  if (!table) throw kw::Exception(QStringLiteral("The contacts table is not open"));
  return *table;
}

}  // namespace

TWpStartLtrForm::TWpStartLtrForm(kw::db::TDataSource& contacts, QWidget* owner)
    : TGradientForm(owner), FContacts(TableOf(contacts)) {
  setObjectName(QStringLiteral("WpStartLtrForm"));
  setWindowTitle(QStringLiteral("  Start A Letter"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  resize(430, 320);

  WpStartLtrGrid = Named<kw::dbctrls::TDBGrid>("WpStartLtrGrid", this);
  WpStartLtrGrid->SetReadOnly(true);
  WpStartLtrGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  WpStartLtrGrid->SetColumns({{"Greeting", "Greeting"},
                              {"FirstName", "First Name"},
                              {"LastName", "Last Name"},
                              {"CompanyName", "Company Name"},
                              {"Category", "Category"},
                              {"Address1", "Address 1"},
                              {"Address2", "Address 2"},
                              {"Address3", "Address 3"}});
  WpStartLtrGrid->SetDataSource(&contacts);
  WpStartLtrGrid->FitToContents();
  CmBxSort = Named<QComboBox>("CmBxSort", this);
  CmBxSort->addItems({QStringLiteral("Last Name"), QStringLiteral("Company Name"), QStringLiteral("Category")});
  WpStartLtrBtnOK = Named<QPushButton>("WpStartLtrBtnOK", QStringLiteral("OK"), this);
  WpStartLtrBtnOK->setDefault(true);
  WpStartLtrBtnCancel = Named<QPushButton>("WpStartLtrBtnCancel", QStringLiteral("Cancel"), this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CmBxSort);
  buttons->addStretch(1);
  buttons->addWidget(WpStartLtrBtnOK);
  buttons->addWidget(WpStartLtrBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(WpStartLtrGrid, 1);
  layout->addLayout(buttons);

  // The recipient pickers' filters stay on the table ("EMailAddress > 0", "FaxNumber > 0").
  FContacts.SetFiltered(true);
  // The activated signal comes only from a user's choice, so this sets the text shown without
  // running CmBxSortChange; the table's index is not touched here.
  CmBxSort->setCurrentIndex(0);
  // With no contact listed there is nobody to write to; the picker is modal, so the list stays so.
  WpStartLtrBtnOK->setEnabled(!FContacts.IsEmpty());

  connect(CmBxSort, &QComboBox::activated, this, &TWpStartLtrForm::CmBxSortChange);
  connect(WpStartLtrBtnOK, &QPushButton::clicked, this, &TWpStartLtrForm::WpStartLtrBtnOKClick);
  connect(WpStartLtrBtnCancel, &QPushButton::clicked, this, &TWpStartLtrForm::WpStartLtrBtnCancelClick);
  connect(WpStartLtrGrid, &QAbstractItemView::doubleClicked, this, &TWpStartLtrForm::WpStartLtrBtnOKClick);
}

void TWpStartLtrForm::CmBxSortChange() {
  const int index = CmBxSort->currentIndex();
  // A combo box without a selection reports -1; that or anything past 2 would read outside
  // kSortIndexes.
  if (index < 0 || index > 2) return;
  FContacts.SetIndexName(QString::fromLatin1(kSortIndexes[index]));
  FContacts.Refresh();
}

void TWpStartLtrForm::WpStartLtrBtnOKClick() {
  // A double-click on the grid reaches this slot even while the button is disabled, so an empty
  // list has to be turned away here as well.
  if (!WpStartLtrBtnOK->isEnabled()) return;
  TLetterTexts& letter = LetterTexts();
  const auto text = [this](const char* field) { return FContacts.FieldByName(QString::fromLatin1(field)).AsString(); };
  // Each of the seven texts is overwritten, with an empty field too, so nothing of a previously
  // chosen contact remains.
  letter.LetterGreeting = text("Greeting");
  letter.LetterFirstName = text("FirstName");
  letter.LetterLastName = text("LastName");
  letter.LetterCompany = text("CompanyName");
  letter.LetterAddress1 = text("Address1");
  letter.LetterAddress2 = text("Address2");
  letter.LetterAddress3 = text("Address3");
  SetModalResult(kw::ui::mrOk);
}

void TWpStartLtrForm::WpStartLtrBtnCancelClick() {
  // Calling an empty std::function throws, so a caller that sets no OnCancel is allowed for.
  if (OnCancel) OnCancel();
  SetModalResult(kw::ui::mrCancel);
}

void TWpStartLtrForm::done(int result) {
  // The table is reset before the base class ends the dialog, so code that runs after closing
  // already finds it unfiltered and in last-name order.
  FContacts.SetFiltered(false);
  FContacts.SetIndexName(QStringLiteral("lastname.idx"));
  TGradientForm::done(result);
}

// Gives 9 to 13 lines, depending on how many of the company and address texts are filled. With a
// company and one address line it is 11: the date, two blanks, the name, those two, three blanks,
// the greeting and a last blank. "Dear" and "Smith" become "Dear Smith:".
QStringList LetterOpening(const QString& date) {
  const TLetterTexts& t = LetterTexts();
  QStringList lines{date, QString(), QString(), t.LetterFirstName + ' ' + t.LetterLastName};
  for (const QString* line : {&t.LetterCompany, &t.LetterAddress1, &t.LetterAddress2, &t.LetterAddress3})
    if (!line->isEmpty()) lines << *line;
  lines << QString() << QString() << QString() << t.LetterGreeting + ' ' + t.LetterLastName + ':' << QString();
  return lines;
}

}  // namespace kw::words
