/*
 * Edits one webmark in four fields bound to the current record of the data source, for new and
 * existing entries alike. The caller must have put the data set into append or edit state before
 * showing the form. OK then posts the record and Cancel drops the changes, so the form copies no
 * values itself.
 */
#include "pim/WmEntryForm.h"

#include <QGridLayout>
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

TWmEntryForm::TWmEntryForm(kw::db::TDataSource* source, QWidget* owner) : TPimEntryForm(owner), source_(source) {
  setObjectName(QStringLiteral("WmEntryForm"));
  setWindowTitle(QStringLiteral("  Webmarks"));
  auto* grid = new QGridLayout;
  int row = 0;
  // Makes one bound field with its label.
  const auto edit = [&](const char* name, const char* label, const char* field, int width) {
    auto* control = Named<TDBEdit>(name, this);
    control->SetDataSource(source);
    control->SetDataField(QString::fromLatin1(field));
    control->setMinimumWidth(width);
    grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
    // The row moves on only here, after the label has used it, so both share a row and the order
    // of the calls below is the order on screen.
    grid->addWidget(control, row++, 1);
    return control;
  };
  WmEntEditName = edit("WmEntEditName", "Name:", "Name", 280);
  WmEntEditAddress = edit("WmEntEditAddress", "Address:", "URL", 360);
  WmEntEditCategory = edit("WmEntEditCategory", "Category:", "Category", 140);
  WmEntEditNotes = edit("WmEntEditNotes", "Notes:", "Notes", 360);

  WmEntBtnOK = Named<QPushButton>("WmEntBtnOK", QStringLiteral("OK"), this);
  WmEntBtnCancel = Named<QPushButton>("WmEntBtnCancel", QStringLiteral("Cancel"), this);
  connect(WmEntBtnOK, &QPushButton::clicked, this, &TWmEntryForm::WmEntBtnOKClick);
  connect(WmEntBtnCancel, &QPushButton::clicked, this, &TWmEntryForm::WmEntBtnCancelClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(WmEntBtnOK);
  buttons->addWidget(WmEntBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  LeaveEnterToTheForm();
}

void TWmEntryForm::WmEntBtnOKClick() {
  // Only the address is required. The dialog stays open with the record still unposted, so the
  // user can go on typing.
  if (WmEntEditAddress->text().isEmpty()) {
    kw::ui::MessageDlg(QStringLiteral("Address (URL) must have a value!"), kw::ui::TMsgDlgType::mtWarning,
                       kw::ui::mbOK);
    WmEntEditAddress->setFocus();
    return;
  }
  // Posting comes first: if it throws, the result is not set to OK.
  source_->DataSet()->Post();
  SetModalResult(kw::ui::mrOk);
}

void TWmEntryForm::WmEntBtnCancelClick() {
  // Undoes the caller's Append or Edit; a record that was only appended is never stored.
  source_->DataSet()->Cancel();
  SetModalResult(kw::ui::mrCancel);
}
