/*
 * Asks the disk questions in an OK/Cancel box, directly through ConfirmDisk or by way of the
 * InstallConfirm hook.
 */
#include "installer/ui/InstallPrompts.h"

#include "installer/cmp_TInstallFile.h"
#include "installer/cmp_TTranslator.h"
#include "platform/ui/Dialogs.h"

namespace kw::installer {
namespace {

bool Confirm(const QString& text) {
  return kw::ui::MessageDlg(text, kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbOK | kw::ui::mbCancel) == kw::ui::mrOk;
}

}  // namespace

bool ConfirmDisk(const QString& englishFormat, int number) {
  // The number goes in last, because the translation is looked up with %d still in the text.
  return Confirm(TranslateEnglishText(englishFormat).replace(QStringLiteral("%d"), QString::number(number)));
}

void UseInstallPrompts() { InstallConfirm = Confirm; }

}  // namespace kw::installer
