#include "installer/cmp_TUninstallEXE.h"

#include "installer/cmp_TInstall.h"
#include "installer/routines_Registry.h"

namespace kw::installer {

// The uninstaller is a program: it is installed to be started.
TUninstallEXE::TUninstallEXE(QObject* owner) : TCustomInstallFile(owner) {
  SetNet(true);
  Executable = true;
}

TUninstallEXE::~TUninstallEXE() {
  if (TCustomInstall* root = RootInstall()) root->BuildInfo.AddUninstallOnCreate = false;
}

void TUninstallEXE::WriteUninstallInfo(const QString& key) {
  const TCustomInstall* root = RootInstall();
  if (!root)
    throw IEUninstallEXE(
        QStringLiteral("%1 could not write information about the uninstall to the registry because there was no TInstall component"),
        {Name()});
  const QString product = root->Information.ProductName.trimmed();
  WriteRegString(kOwnMachineRoot, key, QStringLiteral("DisplayName"), product);
  WriteRegString(kOwnMachineRoot, key, QStringLiteral("UninstallString"),
                 (GetFullDestDir() + u'/' + DestName() + u' ' + product).trimmed());
  // The command above cannot tell a blank in the path from the one before the product name.
  WriteRegString(kOwnMachineRoot, key, QStringLiteral("UninstallProgram"), GetFullDestDir() + u'/' + DestName());
  // Removed last, and only as this run wrote it: a newer one kept here is another product's.
  RecordUninstallFile(key, FullDestPath(), Written && !FileRecorded(), kUninstallerRecord);
}

QString TUninstallEXE::UninstallRecord() const { return kUninstallerRecord; }

}  // namespace kw::installer
