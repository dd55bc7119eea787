/*
 * Lets the user edit a name and address on a private copy, so the caller's object changes only
 * when OK is pressed. EditMailAddress copies the address in, has ShowAddress fill the edits, runs
 * the dialog modally and copies the result out. The bytes of the address are converted to Unicode
 * for the edits and back to ANSI on OK.
 */
#include "mail/ui/MailAddressDlg.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/text/CodePages.h"
#include "platform/ui/Dialogs.h"

namespace kw::mail {

TMailAddressDlg::TMailAddressDlg(QWidget* owner) : TGradientForm(owner) {
  setObjectName(QStringLiteral("MailAddressDlg"));
  setWindowTitle(QStringLiteral("Address"));
  resize(240, 124);
  auto* bevel = new QFrame(this);
  bevel->setObjectName(QStringLiteral("Bevel1"));
  bevel->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(bevel);
  NameEdit = new QLineEdit(bevel);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  // The limit counts UTF-16 units of the edit's text, not bytes of the ANSI form stored on OK.
  NameEdit->setMaxLength(kMaxField);
  AddressEdit = new QLineEdit(bevel);
  AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
  AddressEdit->setMaxLength(kMaxField);
  grid->addWidget(new QLabel(QStringLiteral("Name"), bevel), 0, 0);
  grid->addWidget(NameEdit, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Address"), bevel), 1, 0);
  grid->addWidget(AddressEdit, 1, 1);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("BtnOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  connect(ok, &QPushButton::clicked, this, &TMailAddressDlg::BtnOKClick);
  connect(cancel, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bevel);
  layout->addLayout(buttons);
}

// Fills the edits once and does not bind them: call it after Address() has been assigned, or they
// show the earlier content.
void TMailAddressDlg::ShowAddress() {
  NameEdit->setText(text::AnsiToUnicode(address_.Name()));
  AddressEdit->setText(text::AnsiToUnicode(address_.Address()));
}

// Both fields reach the copy before the modal result is set, because EditMailAddress reads the
// copy as soon as the modal run ends.
void TMailAddressDlg::BtnOKClick() {
  address_.SetName(text::UnicodeToAnsi(NameEdit->text()));
  address_.SetAddress(text::UnicodeToAnsi(AddressEdit->text()));
  SetModalResult(ui::mrOk);
}

bool EditMailAddress(TmsMailAddress& address, QWidget* owner) {
  TMailAddressDlg dialog(owner);
  dialog.Address().Assign(address);
  dialog.ShowAddress();
  if (ui::ShowModal(dialog) != ui::mrOk) return false;
  // Reached with mrOk only; any other way of ending the dialog has already returned false.
  address.Assign(dialog.Address());
  return true;
}

}  // namespace kw::mail
