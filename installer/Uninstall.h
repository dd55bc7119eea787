#pragma once
// Removing an installation from the entries it recorded under the product's uninstall key: the
// files and shortcuts ("Files", "Files1" ...), the self-registered files ("ActiveX"), the aliases
// ("Aliases\<name>") and the folders it created ("Folders"). A file counted as a shared library
// loses one use and stays while other installations still use it.

#include <QString>
#include <QStringList>

namespace kw::installer {

struct TUninstallResult {
  QStringList Removed;  // files, links and folders deleted
  QStringList Kept;     // shared files still in use, folders not empty
  QStringList Failed;   // entries that could not be removed
};

// Throws IException "There is no installation of %1 to remove" when the key does not exist.
TUninstallResult UninstallProduct(const QString& productName);

}  // namespace kw::installer
