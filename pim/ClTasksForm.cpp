/*
 * Takes the text of one new task through an edit bound to the Task field of the tasks data source.
 * The caller starts the insert; OK posts the record and Cancel drops it, so each button ends the
 * pending state before the dialog closes.
 */
#include "pim/ClTasksForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/db/DataSet.h"
#include "platform/dbctrls/DBControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::ui::Named;

TClTasksForm::TClTasksForm(kw::db::TDataSource* tasks, QWidget* owner) : TGradientForm(owner), tasks_(tasks) {
  setObjectName(QStringLiteral("ClTasksForm"));
  setWindowTitle(QStringLiteral("  Add new Task"));
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
  DBEditTask = Named<kw::dbctrls::TDBEdit>("DBEditTask", this);
  DBEditTask->SetDataSource(tasks);
  DBEditTask->SetDataField(QStringLiteral("Task"));
  DBEditTask->setMinimumWidth(380);
  ClTasksBtnOk = Named<QPushButton>("ClTasksBtnOk", QStringLiteral("OK"), this);
  // Enter in the edit presses this button, so a task can be typed and stored without the mouse.
  ClTasksBtnOk->setDefault(true);
  ClTasksBtnCancel = Named<QPushButton>("ClTasksBtnCancel", QStringLiteral("Cancel"), this);
  connect(ClTasksBtnOk, &QPushButton::clicked, this, &TClTasksForm::ClTasksBtnOkClick);
  connect(ClTasksBtnCancel, &QPushButton::clicked, this, &TClTasksForm::ClTasksBtnCancelClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ClTasksBtnOk);
  buttons->addWidget(ClTasksBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Enter new Task:"), this));
  layout->addWidget(DBEditTask);
  layout->addLayout(buttons);
}

// An empty text returns before the post and before the modal result, so the record stays pending
// and the dialog open. Other fields of the record are left as the caller set them.
void TClTasksForm::ClTasksBtnOkClick() {
  if (DBEditTask->text().isEmpty()) {
    kw::ui::MessageDlg(QStringLiteral("No Task was entered!"), kw::ui::TMsgDlgType::mtInformation, kw::ui::mbOK);
    DBEditTask->setFocus();
    return;
  }
  tasks_->DataSet()->Post();
  SetModalResult(kw::ui::mrOk);
}

void TClTasksForm::ClTasksBtnCancelClick() {
  tasks_->DataSet()->Cancel();
  SetModalResult(kw::ui::mrCancel);
}
