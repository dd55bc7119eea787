/*
 * Shows one reference document, name and text, bound to the record that the caller's filter has
 * selected. Copying moves the text through the clipboard into a new word-processing document and
 * then closes the viewer. The steps of that copy depend on their order, because the viewer and the
 * settings record share one table.
 */
#include "pim/RefDocForm.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/SpeedButton.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBControls.h"
#include "platform/dbctrls/DBRichEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::ui::Named;

// The links are held by value, but the table and source they point to belong elsewhere and must
// outlive the viewer.
TRefDocForm::TRefDocForm(TReferenceLinks links, QWidget* owner) : TGradientForm(owner), links_(std::move(links)) {
  setObjectName(QStringLiteral("RefDocForm"));
  setWindowTitle(QStringLiteral("    Display Reference Documents"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  resize(640, 480);
  auto* panel = Named<QWidget>("Panel1", this);
  auto* top = new QHBoxLayout(panel);
  top->setContentsMargins(4, 2, 4, 2);
  BtnCopy = SpeedButton(panel, "BtnCopy", QStringLiteral("Copy to a new document"), "edit-copy");
  BtnExit = SpeedButton(panel, "BtnExit", QStringLiteral("Exit"), "application-exit");
  DBText1 = Named<kw::dbctrls::TDBText>("DBText1", panel);
  DBText1->SetDataSource(links_.RefDocSrc);
  DBText1->SetDataField(QStringLiteral("RecordName"));
  DBText1->setAlignment(Qt::AlignCenter);
  QFont bold = DBText1->font();
  bold.setBold(true);
  DBText1->setFont(bold);
  top->addWidget(BtnCopy);
  top->addWidget(DBText1, 1);
  top->addWidget(BtnExit);

  DBRicheditRefDoc = Named<kw::dbctrls::TDBRichEdit>("DBRicheditRefDoc", this);
  DBRicheditRefDoc->SetReadOnly(true);
  DBRicheditRefDoc->SetWantTabs(true);
  QFont font = DBRicheditRefDoc->Font();
  font.setPointSize(10);
  DBRicheditRefDoc->SetFont(font);
  DBRicheditRefDoc->SetDataSource(links_.RefDocSrc);
  DBRicheditRefDoc->SetDataField(QStringLiteral("Memo1"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panel);
  layout->addWidget(DBRicheditRefDoc, 1);

  connect(BtnCopy, &QToolButton::clicked, this, &TRefDocForm::BtnCopyClick);
  connect(BtnExit, &QToolButton::clicked, this, &TRefDocForm::BtnExitClick);
}

void TRefDocForm::BtnCopyClick() {
  // The text has to be taken while the control is still bound to the document. It replaces what
  // the clipboard held before.
  DBRicheditRefDoc->SelectAll();
  DBRicheditRefDoc->CopyToClipboard();
  links_.ActivateWordsTab();
  // Unbound before the filter changes, and the filter back before the new document reads its font
  // from the settings record.
  DBRicheditRefDoc->SetDataSource(nullptr);
  // The caller's TRefDocFilter sets this same filter again after the viewer closes; repeating it
  // does no harm.
  TRefDocFilter::SetupRecordOnly(*links_.RefDocTbl);
  links_.NewDocument();
  // Needs the new document to exist already, so it follows NewDocument.
  links_.PasteIntoDocument();
  BtnExitClick();
}

void TRefDocForm::BtnExitClick() { SetModalResult(kw::ui::mrCancel); }
