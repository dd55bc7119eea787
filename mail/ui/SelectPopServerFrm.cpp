/*
 * Narrows the account table to usable POP accounts and shows it in a grid with OK and Cancel. The
 * grid works on the caller's data source, so no separate result is handed back: the window only
 * reports which button closed it.
 */
#include "mail/ui/SelectPopServerFrm.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dbctrls/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

TSelectPopServerForm::TSelectPopServerForm(kw::db::TDataSource& accounts, QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("SelectPopServerForm"));
  setWindowTitle(QStringLiteral("  Select POP Server"));
  // A source without a data set is left unfiltered. The condition is set before filtering is
  // switched on, so the table is not filtered by an older one first.
  if (kw::db::TDataSet* table = accounts.DataSet()) {
    table->SetFilter(QStringLiteral("PopServer <> '' and PopUserName <> ''"));
    table->SetFiltered(true);
  }
  auto* layout = new QVBoxLayout(this);
  auto* grid = kw::ui::Named<kw::dbctrls::TDBGrid>("DBGrid1", this);
  // The grid shows the account table itself, so typing here would otherwise change accounts.
  grid->SetReadOnly(true);
  grid->SetColumns({{QStringLiteral("PopUserName"), QStringLiteral("POP User Name"), 120},
                    {QStringLiteral("PopServer"), QStringLiteral("POP Server"), 160}});
  grid->SetDataSource(&accounts);
  layout->addWidget(grid);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BtnOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("BtnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { SetModalResult(kw::ui::mrOk); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { SetModalResult(kw::ui::mrCancel); });
  layout->addWidget(buttons);
  resize(320, 220);
  // An owner at (100, 100) puts the window at (120, 205).
  if (owner) move(owner->geometry().left() + 20, owner->geometry().top() + 105);
}
