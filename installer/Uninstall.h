#pragma once
// Removing an installation from the entries it recorded under the product's uninstall key: the
// files and shortcuts ("Files", "Files1" ...), the self-registered files ("ActiveX"), the aliases
// ("Aliases\<name>") and the folders it created ("Folders"). A file counted as a shared library
// loses one use and stays while other installations still use it.

#include <QString>
#include <QStringList>
#include <functional>

namespace kw::installer {

struct TUninstallResult {
  QStringList Removed;  // files, links and folders deleted
  QStringList Kept;     // shared files still in use, folders not empty
  QStringList UserData; // files changed since they were installed: the user's, never deleted
  QStringList Failed;   // entries that could not be removed
};

// Told after each step (a file, an alias, the engine, a folder, the uninstaller) with what it was.
// Every step is recorded as done before it is told, so a run cut off after any step and run again
// finishes the removal without doing a step twice; the uninstall key goes last.
using TUninstallStep = std::function<void(const QString& done)>;

// Throws IException "There is no installation of %1 to remove" when the key does not exist, and
// when the installation is the system's and this process may not change it an IException that
// says so; nothing is removed then.
void CheckMayUninstall(const QString& productName);
// Checks as above first. Blanks around the product name do not count.
TUninstallResult UninstallProduct(const QString& productName, const TUninstallStep& onStep = {});

}  // namespace kw::installer
