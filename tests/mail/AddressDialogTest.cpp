// The address dialog edits a copy and writes it back only on OK.
#include <gmock/gmock.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "mail/ui/MailAddressDlg.h"
#include "platform/ui/ScriptedDialogs.h"

using namespace kw::mail;

namespace {

// Both runs expect the dialog to open with the original name and address, so the run that ends in
// OK also shows that the cancelled edits were not kept. The address holds é as the single byte E9,
// while the edit shows the character U+00E9.
int Fill(QDialog& dialog, const QString& name, const QString& address, const char* button) {
  auto* nameEdit = dialog.findChild<QLineEdit*>("NameEdit");
  auto* addressEdit = dialog.findChild<QLineEdit*>("AddressEdit");
  EXPECT_EQ(dialog.windowTitle(), "Address");
  EXPECT_EQ(nameEdit->text(), "Ann Caf\u00e9");
  EXPECT_EQ(addressEdit->text(), "ann@example.org");
  nameEdit->setText(name);
  addressEdit->setText(address);
  QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
  return dialog.result();
}

TEST(AddressDialog, OkWritesTheEditsAndCancelKeepsTheAddress) {
  kw::ui::TScriptedDialogs script;
  TmsMailAddress address("ann@example.org", "Ann Caf\xe9");
  // The handler must be in place before EditMailAddress is called, since it plays the user while
  // that call waits on the modal dialog.
  script.OnModal([](QDialog& d) { return Fill(d, "Bob \u00e9", "bob@example.org", "BtnCancel"); });
  EXPECT_FALSE(EditMailAddress(address));
  EXPECT_EQ(address.Name(), "Ann Caf\xe9");
  script.OnModal([](QDialog& d) { return Fill(d, "Bob \u00e9", "bob@example.org", "BtnOK"); });
  EXPECT_TRUE(EditMailAddress(address));
  EXPECT_EQ(address.Name(), "Bob \xe9");
  EXPECT_EQ(address.Address(), "bob@example.org");
}

}  // namespace
