#pragma once
// The installer's questions about disks: a message box with OK and Cancel whose English wording
// holds %d for the disk's number.

#include <QString>

namespace kw::installer {

// Translates `englishFormat` as it stands, puts `number` in place of %d and asks; True for OK.
bool ConfirmDisk(const QString& englishFormat, int number);
// Lets install files ask for the next disk of a split archive.
void UseInstallPrompts();

}  // namespace kw::installer
