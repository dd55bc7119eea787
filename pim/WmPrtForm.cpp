/*
 * Builds a text list of webmarks in a borrowed editor and prints it from there. The constructor
 * opens the table, gives it a category filter and fills the category list. Confirming the dialog
 * clears the editor, sets up the page, writes a heading, adds the entries in one pass or in one
 * pass per checked category, prints and closes. The passes share the table's position and
 * category_, which the filter handler reads for the record it is judging.
 */
#include "pim/WmPrtForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "pim/CategoryCheckList.h"
#include "pim/PrintDialogParts.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"
#include "words/kwRich.h"

using kw::richedit::fsBold;
using kw::richedit::TFontStyles;

TWmPrtForm::TWmPrtForm(kw::words::TkwRichEdit& staging, QWidget* owner) : TGradientForm(owner), staging_(staging) {
  setObjectName(QStringLiteral("WmPrtForm"));
  setWindowTitle(QStringLiteral("  Print Webmarks"));
  // The index is chosen before the table opens, so the entries of a pass follow each other by
  // name.
  TblWm.SetIndexFieldNames(QStringLiteral("Name"));
  OpenOnAlias(TblWm, QStringLiteral("webmarks"));
  // A category is compared as a value, so quotes in it cannot change the filter.
  TblWm.SetOnFilterRecord([this](kw::db::TDataSet& data, bool& accept) {
    accept = data.FieldByName(QStringLiteral("Category")).AsString().compare(category_, Qt::CaseInsensitive) == 0;
  });

  LbCats = Named(new QListWidget(this), "LbCats");
  CkBxAllCats = Named(new QCheckBox(QStringLiteral("All categories"), this), "CkBxAllCats");
  auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
  // The button that prints is the box's Ok button; BtnOK is its Cancel button and just rejects the
  // dialog.
  BtnPreview = Named(buttons->addButton(QDialogButtonBox::Ok), "BtnPreview");
  BtnOK = Named(buttons->addButton(QDialogButtonBox::Cancel), "BtnOK");
  auto* side = new QVBoxLayout;
  side->addWidget(CkBxAllCats);
  side->addStretch();
  side->addWidget(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(LbCats);
  layout->addLayout(side);

  CkBxAllCats->setChecked(true);
  // setChecked does not emit clicked, so the list is disabled here by hand to match the ticked
  // box.
  LbCats->setEnabled(false);
  connect(CkBxAllCats, &QCheckBox::clicked, this, &TWmPrtForm::CkBxAllCatsClick);
  connect(BtnPreview, &QPushButton::clicked, this, &TWmPrtForm::BtnPreviewClick);
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::reject);
  FormCreate();
}

TWmPrtForm::~TWmPrtForm() { TblWm.Close(); }

void TWmPrtForm::FormCreate() { FillCategories(*LbCats, TblWm); }

void TWmPrtForm::CkBxAllCatsClick() { LbCats->setEnabled(!CkBxAllCats->isChecked()); }

// Walks the records the current filter state lets through, so the caller sets category_ and the
// filter first. The walk leaves the table at its end, and First lets the next pass start over.
void TWmPrtForm::AddEntries() {
  for (TblWm.First(); !TblWm.Eof(); TblWm.Next()) {
    const auto field = [this](const char* name) { return TblWm.FieldByName(QLatin1String(name)).AsString(); };
    staging_.Lines().Add(QStringLiteral("      Name:  ") + field("Name") + QStringLiteral("\t   URL:  ") + field("URL") +
                         QStringLiteral("\r\n Category:  ") + field("Category") + QStringLiteral("\t Notes:  ") +
                         field("Notes") + QStringLiteral("\r\n"));
  }
}

void TWmPrtForm::BtnPreviewClick() {
  // The staging editor is left as every other user expects it, whatever happens here.
  struct Restore {
    // The destructor runs on each way out, an exception included, and so after Print has used the
    // page set up below. It sets fixed values, not the ones found on entry.
    kw::words::TkwRichEdit& editor;
    ~Restore() {
      editor.Margins().SetLeft(0);
      editor.Margins().SetTop(0);
      editor.Margins().SetRight(0);
      editor.Margins().SetBottom(0);
      editor.SetFont(QFont(QStringLiteral("Times New Roman"), 8));
    }
  } restore{staging_};
  staging_.Clear();
  staging_.Margins().SetLeft(1000);
  staging_.Margins().SetTop(1000);
  staging_.Margins().SetRight(1000);
  staging_.Margins().SetBottom(1000);
  staging_.SetFont(QFont(QStringLiteral("Arial"), 10));
  staging_.Paragraph().SetTabCount(3);
  staging_.Paragraph().SetTab(0, 200);
  staging_.Paragraph().SetTab(1, 100);
  staging_.Paragraph().SetTab(2, 100);
  staging_.SelAttributes().SetStyle(TFontStyles(fsBold));
  staging_.SetSelText(QStringLiteral("Ve Ruvevu\tWebmarks List\r\n\r\n"));
  staging_.SelAttributes().SetStyle(TFontStyles());
  if (CkBxAllCats->isChecked()) {
    TblWm.SetFiltered(false);
    AddEntries();
  } else {
    for (const QString& category : CheckedCategories(*LbCats)) {
      // The handler compares with category_, so the new value must be in place before the filter
      // goes on again. With no category checked the loop does not run and just the heading is
      // printed.
      category_ = category;
      TblWm.SetFiltered(false);
      TblWm.SetFiltered(true);
      AddEntries();
    }
  }
  staging_.Print(QStringLiteral("Webmarks"));
  accept();
}

void ShowWmPrtForm(kw::words::TkwRichEdit& staging, QWidget* owner) {
  TWmPrtForm form(staging, owner);
  kw::ui::ShowModal(form);
}
