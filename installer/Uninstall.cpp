#include "installer/Uninstall.h"

#include "installer/cmp_TBrkwCompress.h"
#include "installer/cmp_TInstall.h"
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

// One recorded path with the digest of what the installation wrote there (empty in records of
// older installations, which wrote none) and every record of it.
struct TRecorded {
  QString path;
  QString digest;
  std::vector<TRecordPlace> places;
};

// The values "<prefix>1" ... "<prefix>Entries" of "<key>\<subkey>", "<key>\<subkey>1" ..., each
// path once; a later record of a path (a reinstall that wrote it again) gives its digest.
std::vector<TRecorded> Entries(const QString& key, const QString& subkey, const QString& prefix) {
  std::vector<TRecorded> entries;
  for (int k = 0; k < 100; ++k) {
    const QString sub = key + u'\\' + subkey + (k == 0 ? QString() : QString::number(k));
    TbrkwRegistry reg(kOwnMachineRoot);
    if (!reg.OpenKeyReadOnly(sub)) break;
    const int count = std::clamp(TryStrToInt(reg.ReadString(QStringLiteral("Entries"))).value_or(0), 0, 100000);
    for (int n = 1; n <= count; ++n) {
      const QString value = reg.ReadString(prefix + QString::number(n));
      if (value.isEmpty()) continue;
      auto same = std::find_if(entries.begin(), entries.end(), [&](const TRecorded& e) { return e.path == value; });
      if (same == entries.end()) same = entries.insert(entries.end(), TRecorded{value, {}, {}});
      if (const QString digest = reg.ReadString(QStringLiteral("Digest") + QString::number(n)); !digest.isEmpty())
        same->digest = digest;
      same->places.push_back({sub, n});
    }
  }
  return entries;
}

// The entry is done: its records go, so a second run after a cut does not do it again.
void Forget(const TRecorded& entry, const QString& prefix) {
  for (const TRecordPlace& place : entry.places) {
    TbrkwRegistry reg(kOwnMachineRoot);
    if (!reg.OpenKey(place.subkey, false)) continue;
    for (const QString& name : {prefix, QStringLiteral("Digest"), QStringLiteral("Found")})
      reg.DeleteValue(name + QString::number(place.number));
  }
}

void ForgetHelpFile(const QString& path) {
  const QFileInfo info(path);
  TbrkwRegistry reg(kOwnMachineRoot);
  const QString name = info.fileName().toUpper();
  if (reg.OpenKey(kHelpKey, false) && reg.ValueExists(name) &&
      RemoveBackslash(reg.ReadString(name)) == RemoveBackslash(info.path()))
    reg.DeleteValue(name);
}

// A list the program rewrites holds nothing of the user's while it has no more than blank lines.
bool HoldsText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return true;
  for (QByteArray block = file.read(1 << 16); !block.isEmpty(); block = file.read(1 << 16))
    if (!block.trimmed().isEmpty()) return true;
  return false;
}

// The one way a file goes: only while it is still what the installation wrote there. Anything else
// at its path (changed since, put there by someone else, a link) stays and is named.
void RemoveWrittenFile(const TRecorded& entry, TUninstallResult& result) {
  const QFileInfo info(entry.path);
  if (!info.exists() && !info.isSymLink()) return;
  const bool asWritten = info.isFile() && !info.isSymLink() && !entry.digest.isEmpty() &&
                         (ContentDigest(entry.path) == entry.digest || !HoldsText(entry.path));
  if (!asWritten) {
    result.UserData << entry.path;
    return;
  }
  ForgetHelpFile(entry.path);
  (QFile::remove(entry.path) ? result.Removed : result.Failed) << entry.path;
}

// The shared file's use count as recorded; 0 when it has none.
int SharedUses(const QString& path) {
  TbrkwRegistry reg(kOwnMachineRoot);
  if (!reg.OpenKeyReadOnly(kSharedDLLsKey) || !reg.ValueExists(path)) return 0;
  try {
    return reg.ReadInteger(path);
  } catch (const std::runtime_error&) {
    return 1;
  }
}

// A file of the installation: the product's use of it is given back once, and while others still
// use it, it stays. While others use it, its records go before the count is lowered, so a cut
// between the two leaves one use too many, never one too few; the last use removes the file (as
// it was written) before its count, so a second run finds the count and finishes.
void RemoveFile(const TRecorded& file, const TRecorded* use, TUninstallResult& result) {
  const auto forget = [&] {
    if (use) Forget(*use, QStringLiteral("File"));
    Forget(file, QStringLiteral("File"));
  };
  if (use) {
    if (const int count = SharedUses(file.path); count > 1) {
      forget();
      TbrkwRegistry reg(kOwnMachineRoot);
      if (reg.OpenKey(kSharedDLLsKey, false)) reg.WriteInteger(file.path, count - 1);
      result.Kept << file.path;
      return;
    }
  }
  if (file.places.empty()) {
    // Found here and only counted: not ours to delete.
    if (QFileInfo::exists(file.path)) result.UserData << file.path;
  } else {
    RemoveWrittenFile(file, result);
  }
  if (use) {
    TbrkwRegistry reg(kOwnMachineRoot);
    if (reg.OpenKey(kSharedDLLsKey, false)) reg.DeleteValue(file.path);
  }
  forget();
}

// Every file recorded, each with the product's use of it when it holds one.
void RemoveFiles(const QString& key, TUninstallResult& result, const TUninstallStep& step) {
  std::vector<TRecorded> uses = Entries(key, kUsesRecord, QStringLiteral("File"));
  const auto useOf = [&](const QString& path) -> TRecorded* {
    const auto it = std::find_if(uses.begin(), uses.end(), [&](const TRecorded& u) { return u.path == path; });
    return it == uses.end() ? nullptr : &*it;
  };
  std::vector<bool> done(uses.size(), false);
  for (const TRecorded& file : Entries(key, kFilesRecord, QStringLiteral("File"))) {
    TRecorded* use = useOf(file.path);
    if (use) done[size_t(use - uses.data())] = true;
    RemoveFile(file, use, result);
    step(file.path);
  }
  for (size_t i = 0; i < uses.size(); ++i) {
    if (done[i]) continue;
    RemoveFile(TRecorded{uses[i].path, {}, {}}, &uses[i], result);
    step(uses[i].path);
  }
}

void RemoveAlias(const QString& key, const QString& aliasKeyName, TUninstallResult& result) {
  const QString aliasKey = key + QStringLiteral("\\Aliases\\") + aliasKeyName;
  const QString name = ReadRegString(kOwnMachineRoot, aliasKey, QStringLiteral("Name"), aliasKeyName).trimmed().toUpper();
  const QString path = ReadRegString(kOwnMachineRoot, aliasKey, QStringLiteral("Path"), {});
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
  DeleteRegKeyTree(kOwnMachineRoot, aliasKey);
}

// A folder the installation made goes when it is empty once the deeper folders it made are gone;
// whatever keeps it (files, or folders the user made inside, empty or not) is the user's and is
// named, but for shared files kept for their other users and the folders it made itself, which
// named what keeps them.
void RemoveFolder(const QString& folder, const QStringList& recorded, TUninstallResult& result) {
  if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink()) return;
  RemoveUnfinishedFiles(folder);
  if (QDir().rmdir(folder)) {
    result.Removed << folder;
    return;
  }
  const auto name = [&](const QString& path) {
    if (!result.UserData.contains(path) && !result.Kept.contains(path)) result.UserData << path;
  };
  for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (!entry.isDir() || entry.isSymLink()) {
      name(entry.filePath());
      continue;
    }
    if (recorded.contains(entry.filePath())) continue;
    bool holdsFiles = false;
    for (QDirIterator left(entry.filePath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); left.hasNext();) {
      holdsFiles = true;
      name(left.next());
    }
    if (!holdsFiles) name(entry.filePath());
  }
}

}  // namespace

void CheckMayUninstall(const QString& productName) {
  const QString key = UninstallKey(productName);
  // A user's own installation is what his own layer recorded; the system's beneath is root's.
  if (!productName.trimmed().isEmpty() && TbrkwRegistry(kOwnMachineRoot).KeyExists(key)) return;
  if (productName.trimmed().isEmpty() || !TbrkwRegistry(kLocalMachineRoot).KeyExists(key))
    throw IException(QStringLiteral("There is no installation of %1 to remove"), {productName.trimmed()});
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
  RemoveFiles(key, result, step);
  TbrkwRegistry aliases(kOwnMachineRoot);
  if (aliases.OpenKeyReadOnly(key + QStringLiteral("\\Aliases"))) {
    for (const QString& alias : aliases.GetKeyNames()) {
      RemoveAlias(key, alias, result);
      step(QStringLiteral("alias ") + alias);
    }
  }
  // Before the folders: the engine's configuration lies in the engine folder.
  if (TbrkwRegistry(kOwnMachineRoot).KeyExists(key + QStringLiteral("\\BDE"))) {
    ReleaseEngine(key, result);
    step(QStringLiteral("database engine"));
  }
  // Deepest first, and only what is empty now; the uninstaller's own folders after it.
  // The uninstaller as its entry names it, or as recorded when a run was cut off before the entry.
  const std::vector<TRecorded> programs = Entries(key, kUninstallerRecord, QStringLiteral("File"));
  QStringList uninstallers{ReadRegString(kOwnMachineRoot, key, QStringLiteral("UninstallProgram"), {})};
  for (const TRecorded& program : programs) uninstallers << program.path;
  const auto holdsUninstaller = [&](const QString& folder) {
    return std::any_of(uninstallers.begin(), uninstallers.end(),
                       [&](const QString& program) { return !program.isEmpty() && program.startsWith(folder + u'/'); });
  };
  QStringList folders, uninstallerFolders;
  for (const TRecorded& folder : Entries(key, QStringLiteral("Folders"), QStringLiteral("Folder")))
    (holdsUninstaller(folder.path) ? uninstallerFolders : folders) << folder.path;
  const auto deepestFirst = [](const QString& a, const QString& b) { return a.size() > b.size(); };
  std::sort(folders.begin(), folders.end(), deepestFirst);
  std::sort(uninstallerFolders.begin(), uninstallerFolders.end(), deepestFirst);
  const QStringList recorded = folders + uninstallerFolders;
  for (const QString& folder : folders) {
    RemoveFolder(folder, recorded, result);
    step(folder);
  }
  // The uninstaller goes last: until here a cut leaves it where its entry says, to be run again.
  for (const TRecorded& program : programs) {
    RemoveWrittenFile(program, result);
    Forget(program, QStringLiteral("File"));
    step(program.path);
  }
  for (const QString& folder : uninstallerFolders) {
    RemoveFolder(folder, recorded, result);
    step(folder);
  }
  DeleteRegKeyTree(kOwnMachineRoot, key);
  RemoveAbandonedInstallRecords();
  // Keys the installation filled and that hold nothing now.
  for (const QString& emptied : {key.section(u'\\', 0, -2), kSharedDLLsKey, kHelpKey, QString::fromLatin1(db::kEngineKey),
                                 QStringLiteral("\\Software\\Borland\\BLW32")})
    DeleteEmptyRegKeys(kOwnMachineRoot, emptied);
  registry::RemoveEmptyRootFile(registry::RootKey::LocalMachine);
  return result;
}

}  // namespace kw::installer
