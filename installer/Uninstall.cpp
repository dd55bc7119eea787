#include "installer/Uninstall.h"

#include "installer/cmp_TBrkwCompress.h"
#include "installer/cmp_TInstallAlias.h"
#include "installer/cmp_TInstallBDE.h"
#include "installer/cmp_TInstallContainer.h"
#include "installer/cmp_TInstallFile.h"
#include "installer/routines_Registry.h"
#include "installer/routines_Strings.h"
#include "platform/db/EngineLocation.h"
#include "platform/inifiles/IniFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kw::installer {
namespace {

const QString kHelpKey = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\Help");

// Where one record of a path lies: the subkey and the number of its value.
struct TRecordPlace {
  QString subkey;
  int number;
};

// One recorded path with the digest of what was installed and every record of it; `found` while
// every record says the installation found the file there and only counted a use of it.
struct TRecorded {
  QString path;
  QString digest;
  std::vector<TRecordPlace> places;
  bool found = true;
};

// The values "<prefix>1" ... "<prefix>Entries" of "<key>\<subkey>", "<key>\<subkey>1" ..., each
// path once; a later record of a path (a reinstall) gives its digest.
std::vector<TRecorded> Entries(const QString& key, const QString& subkey, const QString& prefix) {
  std::vector<TRecorded> entries;
  for (int k = 0; k < 100; ++k) {
    const QString sub = key + u'\\' + subkey + (k == 0 ? QString() : QString::number(k));
    TbrkwRegistry reg(kLocalMachineRoot);
    if (!reg.OpenKeyReadOnly(sub)) break;
    const int count = TryStrToInt(reg.ReadString(QStringLiteral("Entries"))).value_or(0);
    for (int n = 1; n <= count; ++n) {
      const QString value = reg.ReadString(prefix + QString::number(n));
      if (value.isEmpty()) continue;
      const QString digest = reg.ReadString(QStringLiteral("Digest") + QString::number(n));
      auto same = std::find_if(entries.begin(), entries.end(), [&](const TRecorded& e) { return e.path == value; });
      if (same == entries.end()) same = entries.insert(entries.end(), TRecorded{value, {}, {}});
      same->digest = digest;
      same->places.push_back({sub, n});
      same->found = same->found && reg.ReadString(QStringLiteral("Found") + QString::number(n)) == u"1";
    }
  }
  return entries;
}

// The entry is done: its records go, so a second run after a cut does not do it again.
void Forget(const TRecorded& entry, const QString& prefix) {
  for (const TRecordPlace& place : entry.places) {
    TbrkwRegistry reg(kLocalMachineRoot);
    if (!reg.OpenKey(place.subkey, false)) continue;
    for (const QString& name : {prefix, QStringLiteral("Digest"), QStringLiteral("Found")})
      reg.DeleteValue(name + QString::number(place.number));
  }
}

void ForgetHelpFile(const QString& path) {
  const QFileInfo info(path);
  TbrkwRegistry reg(kLocalMachineRoot);
  const QString name = info.fileName().toUpper();
  if (reg.OpenKey(kHelpKey, false) && reg.ValueExists(name) &&
      RemoveBackslash(reg.ReadString(name)) == RemoveBackslash(info.path()))
    reg.DeleteValue(name);
}

void DeleteFile(const QString& path, TUninstallResult& result) {
  if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return;
  (QFile::remove(path) ? result.Removed : result.Failed) << path;
}

// A shared file: one use less. While others use it, its records go before the count is lowered,
// so a cut between the two leaves one use too many, never one too few. The last use removes the
// file before its count, so a second run finds the count and finishes; a file the installation
// found there and did not write stays with whoever put it there.
void ReleaseShared(const TRecorded& entry, const QString& prefix, TUninstallResult& result) {
  TbrkwRegistry reg(kLocalMachineRoot);
  reg.OpenKey(kSharedDLLsKey, false);
  int count = 1;
  try {
    count = reg.ReadInteger(entry.path);
  } catch (const std::runtime_error&) {
  }
  if (count > 1) {
    Forget(entry, prefix);
    reg.WriteInteger(entry.path, count - 1);
    result.Kept << entry.path;
    return;
  }
  if (entry.found) {
    result.Kept << entry.path;
  } else {
    ForgetHelpFile(entry.path);
    DeleteFile(entry.path, result);
  }
  reg.DeleteValue(entry.path);
  Forget(entry, prefix);
}

// A list the program rewrites holds nothing of the user's while it has no more than blank lines.
bool HoldsText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return true;
  for (QByteArray block = file.read(1 << 16); !block.isEmpty(); block = file.read(1 << 16))
    if (!block.trimmed().isEmpty()) return true;
  return false;
}

void RemoveFile(const TRecorded& entry, const QString& prefix, TUninstallResult& result) {
  TbrkwRegistry shared(kLocalMachineRoot);
  if (shared.OpenKeyReadOnly(kSharedDLLsKey) && shared.ValueExists(entry.path)) return ReleaseShared(entry, prefix, result);
  ForgetHelpFile(entry.path);
  // Changed since it was installed (the user's database, notes): it is the user's now.
  if (QFileInfo(entry.path).isFile() && !entry.digest.isEmpty() && ContentDigest(entry.path) != entry.digest &&
      HoldsText(entry.path))
    result.UserData << entry.path;
  else
    DeleteFile(entry.path, result);
  Forget(entry, prefix);
}

void RemoveAlias(const QString& key, const QString& aliasKeyName, TUninstallResult& result) {
  const QString aliasKey = key + QStringLiteral("\\Aliases\\") + aliasKeyName;
  const QString name = ReadRegString(kLocalMachineRoot, aliasKey, QStringLiteral("Name"), aliasKeyName).trimmed().toUpper();
  const QString path = ReadRegString(kLocalMachineRoot, aliasKey, QStringLiteral("Path"), {});
  inifiles::TIniFile config(EngineConfigFile());
  const QString current = config.ReadString(QStringLiteral("Aliases"), name);
  // An alias another installation has pointed elsewhere since is not ours any more.
  if (!config.ValueExists(QStringLiteral("Aliases"), name) || current != path) {
    result.Kept << QStringLiteral("alias ") + name;
  } else {
    try {
      config.EraseSection(AliasSection(name));
      if (!RestoreReplacedAlias(aliasKey)) config.DeleteKey(QStringLiteral("Aliases"), name);
      result.Removed << QStringLiteral("alias ") + name;
    } catch (const std::runtime_error&) {
      result.Failed << QStringLiteral("alias ") + name;
      return;
    }
  }
  DeleteRegKeyTree(kLocalMachineRoot, aliasKey);
}

// Removes the folders below `folder` that hold no file (those the program made at run time and
// left empty); true when `folder` is empty then.
bool RemoveEmptyFolders(const QString& folder) {
  bool empty = true;
  for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    empty = entry.isDir() && !entry.isSymLink() && RemoveEmptyFolders(entry.filePath()) && QDir().rmdir(entry.filePath()) && empty;
  return empty;
}

// A folder the installation made goes when it holds nothing but empty folders; the files that
// keep it are the user's, each named, but for shared files kept for their other users.
void RemoveFolder(const QString& folder, TUninstallResult& result) {
  if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink()) return;
  RemoveUnfinishedFiles(folder);
  if (RemoveEmptyFolders(folder) && QDir().rmdir(folder)) {
    result.Removed << folder;
    return;
  }
  for (QDirIterator left(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); left.hasNext();)
    if (const QString file = left.next(); !result.UserData.contains(file) && !result.Kept.contains(file))
      result.UserData << file;
}

}  // namespace

void CheckMayUninstall(const QString& productName) {
  const QString key = UninstallKey(productName);
  TbrkwRegistry reg(kLocalMachineRoot);
  if (productName.trimmed().isEmpty() || !reg.KeyExists(key))
    throw IException(QStringLiteral("There is no installation of %1 to remove"), {productName.trimmed()});
  // Every user reads the system's installation; its records and files are root's to change.
  if (!reg.KeyIsOwn(key))
    throw IException(
        QStringLiteral("The installation of %1 belongs to the system: removing it needs the administrator's rights. Nothing was removed."),
        {productName.trimmed()});
}

TUninstallResult UninstallProduct(const QString& productName, const TUninstallStep& onStep) {
  CheckMayUninstall(productName);
  const QString key = UninstallKey(productName);
  const auto step = [&](const QString& done) {
    if (onStep) onStep(done);
  };
  TUninstallResult result;
  for (const TRecorded& file : Entries(key, QStringLiteral("Files"), QStringLiteral("File"))) {
    RemoveFile(file, QStringLiteral("File"), result);
    step(file.path);
  }
  for (TRecorded entry : Entries(key, QStringLiteral("ActiveX"), QStringLiteral("File"))) {
    entry.path = entry.path.section(u';', 0, 0);
    entry.digest.clear();
    RemoveFile(entry, QStringLiteral("File"), result);
    step(entry.path);
  }
  TbrkwRegistry aliases(kLocalMachineRoot);
  if (aliases.OpenKeyReadOnly(key + QStringLiteral("\\Aliases"))) {
    for (const QString& alias : aliases.GetKeyNames()) {
      RemoveAlias(key, alias, result);
      step(QStringLiteral("alias ") + alias);
    }
  }
  // Before the folders: the engine's configuration lies in the engine folder.
  if (TbrkwRegistry(kLocalMachineRoot).KeyExists(key + QStringLiteral("\\BDE"))) {
    result.Removed << ReleaseEngine(key);
    step(QStringLiteral("database engine"));
  }
  // Deepest first, and only what is empty now; the uninstaller's own folders after it.
  const QString uninstaller = ReadRegString(kLocalMachineRoot, key, QStringLiteral("UninstallProgram"), {});
  QStringList folders, uninstallerFolders;
  for (const TRecorded& folder : Entries(key, QStringLiteral("Folders"), QStringLiteral("Folder")))
    (!uninstaller.isEmpty() && uninstaller.startsWith(folder.path + u'/') ? uninstallerFolders : folders) << folder.path;
  const auto deepestFirst = [](const QString& a, const QString& b) { return a.size() > b.size(); };
  std::sort(folders.begin(), folders.end(), deepestFirst);
  std::sort(uninstallerFolders.begin(), uninstallerFolders.end(), deepestFirst);
  for (const QString& folder : folders) {
    RemoveFolder(folder, result);
    step(folder);
  }
  // The uninstaller goes last: until here a cut leaves it where its entry says, to be run again.
  if (!uninstaller.isEmpty()) {
    DeleteFile(uninstaller, result);
    step(uninstaller);
  }
  for (const QString& folder : uninstallerFolders) {
    RemoveFolder(folder, result);
    step(folder);
  }
  DeleteRegKeyTree(kLocalMachineRoot, key);
  // Keys the installation filled and that hold nothing now.
  for (const QString& emptied : {key.section(u'\\', 0, -2), kSharedDLLsKey, kHelpKey, QString::fromLatin1(db::kEngineKey),
                                 QStringLiteral("\\Software\\Borland\\BLW32")})
    DeleteEmptyRegKeys(kLocalMachineRoot, emptied);
  registry::RemoveEmptyRootFile(registry::RootKey::LocalMachine);
  return result;
}

}  // namespace kw::installer
