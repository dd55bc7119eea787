#pragma once
// Removing an installation from the entries it recorded under the product's uninstall key, in the
// layer of the machine registry this process writes (a user's own installation is his alone): the
// files and shortcuts the installation wrote ("Files", "Files1" ...), deleted only while their
// content still has the digest recorded for what was written; the uses of shared files it counted
// ("Uses"), each given back once, the file staying while others still use it; the aliases
// ("Aliases\<name>"), the folders it created ("Folders") and, last, the uninstaller ("Uninstaller").

#include <QString>
#include <QStringList>
#include <functional>

namespace kw::installer {

struct TUninstallResult {
  QStringList Removed;  // files, links and folders deleted
  QStringList Kept;     // shared files still in use, folders not empty
  QStringList UserData; // files changed since they were installed, or never written by it: never deleted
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
