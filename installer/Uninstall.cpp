#include "installer/Uninstall.h"

#include "installer/cmp_TInstallAlias.h"
#include "installer/cmp_TInstallBDE.h"
#include "installer/cmp_TInstallContainer.h"
#include "installer/routines_Registry.h"
#include "installer/routines_Strings.h"
#include "platform/inifiles/IniFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace kw::installer {
namespace {

const QString kSharedDLLsKey = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
const QString kHelpKey = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\Help");

// The values "<prefix>1" ... "<prefix>Entries" of "<key>\<subkey>", "<key>\<subkey>1" ...
QStringList Entries(const QString& key, const QString& subkey, const QString& prefix) {
  QStringList entries;
  for (int k = 0; k < 100; ++k) {
    const QString sub = key + u'\\' + subkey + (k == 0 ? QString() : QString::number(k));
    TbrkwRegistry reg(kLocalMachineRoot);
    if (!reg.OpenKeyReadOnly(sub)) break;
    const int count = TryStrToInt(reg.ReadString(QStringLiteral("Entries"))).value_or(0);
    for (int n = 1; n <= count; ++n) {
      const QString value = reg.ReadString(prefix + QString::number(n));
      if (!value.isEmpty() && !entries.contains(value)) entries << value;
    }
  }
  return entries;
}

// One use less of a shared file; true when other installations still use it.
bool ReleaseSharedUse(const QString& path) {
  TbrkwRegistry reg(kLocalMachineRoot);
  if (!reg.OpenKey(kSharedDLLsKey, false) || !reg.ValueExists(path)) return false;
  int count = 0;
  try {
    count = reg.ReadInteger(path);
  } catch (const std::runtime_error&) {
    count = 1;
  }
  if (count > 1) {
    reg.WriteInteger(path, count - 1);
    return true;
  }
  reg.DeleteValue(path);
  return false;
}

void ForgetHelpFile(const QString& path) {
  const QFileInfo info(path);
  TbrkwRegistry reg(kLocalMachineRoot);
  const QString name = info.fileName().toUpper();
  if (reg.OpenKey(kHelpKey, false) && reg.ValueExists(name) &&
      RemoveBackslash(reg.ReadString(name)) == RemoveBackslash(info.path()))
    reg.DeleteValue(name);
}

void RemoveFile(const QString& path, TUninstallResult& result) {
  if (ReleaseSharedUse(path)) {
    result.Kept << path;
    return;
  }
  ForgetHelpFile(path);
  if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return;
  (QFile::remove(path) ? result.Removed : result.Failed) << path;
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
    return;
  }
  try {
    config.DeleteKey(QStringLiteral("Aliases"), name);
    config.EraseSection(AliasSection(name));
    result.Removed << QStringLiteral("alias ") + name;
  } catch (const std::runtime_error&) {
    result.Failed << QStringLiteral("alias ") + name;
  }
}

}  // namespace

TUninstallResult UninstallProduct(const QString& productName) {
  const QString key = UninstallKey(productName.trimmed());
  TbrkwRegistry reg(kLocalMachineRoot);
  if (productName.trimmed().isEmpty() || !reg.KeyExists(key))
    throw IException(QStringLiteral("There is no installation of %1 to remove"), {productName});
  TUninstallResult result;
  for (const QString& path : Entries(key, QStringLiteral("Files"), QStringLiteral("File"))) RemoveFile(path, result);
  for (const QString& entry : Entries(key, QStringLiteral("ActiveX"), QStringLiteral("File")))
    RemoveFile(entry.section(u';', 0, 0), result);
  // The uninstaller goes last of the files; it is not listed with them.
  const QString uninstaller = ReadRegString(kLocalMachineRoot, key, QStringLiteral("UninstallProgram"), {});
  if (!uninstaller.isEmpty()) RemoveFile(uninstaller, result);
  TbrkwRegistry aliases(kLocalMachineRoot);
  if (aliases.OpenKeyReadOnly(key + QStringLiteral("\\Aliases")))
    for (const QString& alias : aliases.GetKeyNames()) RemoveAlias(key, alias, result);
  // Before the folders: the engine's configuration lies in the engine folder.
  result.Removed << ReleaseEngine(key);
  // Deepest first, and only what is empty now.
  QStringList folders = Entries(key, QStringLiteral("Folders"), QStringLiteral("Folder"));
  std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& folder : folders) {
    if (!QFileInfo(folder).isDir()) continue;
    (QDir().rmdir(folder) ? result.Removed : result.Kept) << folder;
  }
  DeleteRegKeyTree(kLocalMachineRoot, key);
  return result;
}

}  // namespace kw::installer
