/*
 * Lets the user pick one entry of a list and writes its text into the dial-up object the caller
 * passed in. OK and a double click share one handler; Cancel only closes the window and leaves
 * that object unchanged.
 */
#include "mail/ui/SelectRASFrm.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/net/DialUp.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::ui::Named;

TSelectRASForm::TSelectRASForm(kw::net::TagRas& ras, QWidget* owner) : TGradientForm(owner), ras_(ras) {
  setObjectName(QStringLiteral("SelectRASForm"));
  setWindowTitle(QStringLiteral("  Select Dial Up connection"));
  // CustomizeWindowHint turns off the default title bar hints, so the title and close button are
  // named again.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  LbRasEntries = Named<QListWidget>("LbRasEntries", this);
  BtnOK = Named<QPushButton>("BtnOK", QStringLiteral("OK"), this);
  BtnOK->setDefault(true);
  BtnCancel = Named<QPushButton>("BtnCancel", QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LbRasEntries, 1);
  layout->addLayout(buttons);
  connect(BtnOK, &QPushButton::clicked, this, &TSelectRASForm::BtnOKClick);
  // The handler takes no item and reads the current one, which the double click has just set.
  connect(LbRasEntries, &QListWidget::itemDoubleClicked, this, &TSelectRASForm::BtnOKClick);
  connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(kw::ui::mrCancel); });
  resize(260, 200);
  if (owner) move(owner->geometry().left() + 200, owner->geometry().top() + 52);
}

void TSelectRASForm::BtnOKClick() {
  const QListWidgetItem* entry = LbRasEntries->currentItem();
  // With nothing selected the window stays open and no result is set.
  if (!entry) return;
  // Written through the reference, so the caller's object must outlive the form. It is set before
  // the result that ends the modal loop.
  ras_.Service = entry->text();
  SetModalResult(kw::ui::mrOk);
}
