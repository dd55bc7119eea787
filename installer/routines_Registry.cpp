#include "installer/routines_Registry.h"

#include "installer/routines_Strings.h"
#include "platform/files/AtomicReplace.h"
#include "platform/files/OwnFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace kw::installer {
namespace {

// The autostart folder of the session of the user this process runs as, who alone can complete
// the run: the system's installation is root's to complete. Of his own folders only: an entry put
// in the folders of a user whose environment a root shell kept would be started as that user, who
// cannot complete it, and would leave a file of root's among his own.
QString AutostartFolder() { return files::OwnConfigHome() + QStringLiteral("/autostart"); }

// `defaultValue` unless the key exists and holds `ident`; a read error also gives it.
template <typename T>
T ReadRegValue(int root, const QString& key, const QString& ident, const T& defaultValue,
               T (registry::TRegistry::*read)(const QString&) const) {
  TbrkwRegistry reg(root);
  if (!reg.KeyExists(key) || !reg.OpenKeyReadOnly(key) || !reg.ValueExists(ident)) return defaultValue;
  try {
    return (reg.*read)(ident);
  } catch (const std::runtime_error&) {
    return defaultValue;
  }
}

}  // namespace

registry::RootKey RootOfIndex(int index) {
  if (index == kOwnMachineRoot) return registry::RootKey::LocalMachine;
  if (index < 0 || index > int(registry::RootKey::Users)) return registry::RootKey::CurrentUser;
  return registry::RootKey(index);
}

int RootIndexOf(registry::RootKey root) { return int(root); }

void WriteRegString(int root, const QString& key, const QString& ident, const QString& value) {
  TbrkwRegistry reg(root);
  const auto fail = [&] {
    return EIRCannotWriteValue(
        QStringLiteral("Cannot install into registry. Key: %1 Ident: %2 Value %3").arg(key, ident, value));
  };
  if (!reg.OpenKey(key, true)) throw fail();
  try {
    reg.WriteString(ident, value);
  } catch (const std::runtime_error&) {
    throw fail();
  }
}

void WriteRegInteger(int root, const QString& key, const QString& ident, int value) {
  TbrkwRegistry reg(root);
  if (!reg.OpenKey(key, true)) throw EIRCannotWriteValue(key);
  try {
    reg.WriteInteger(ident, value);
  } catch (const std::runtime_error&) {
    throw EIRCannotWriteValue(key);
  }
}

QString ReadRegString(int root, const QString& key, const QString& ident, const QString& defaultValue) {
  return ReadRegValue(root, key, ident, defaultValue, &registry::TRegistry::ReadString);
}

int ReadRegInteger(int root, const QString& key, const QString& ident, int defaultValue) {
  return ReadRegValue(root, key, ident, defaultValue, &registry::TRegistry::ReadInteger);
}

void DeleteRegKeyTree(int root, const QString& key) {
  try {
    QStringList names;
    {
      TbrkwRegistry reg(root);
      if (!reg.OpenKeyReadOnly(key)) return;
      names = reg.GetKeyNames();
    }
    for (const QString& name : names) DeleteRegKeyTree(root, key + u'\\' + name);
    TbrkwRegistry(root).DeleteKey(key);
  } catch (const std::exception&) {
    // A key that cannot be removed stays; the uninstall goes on with the rest.
  }
}

void DeleteEmptyRegKeys(int root, const QString& key) {
  for (QStringList parts = key.split(u'\\', Qt::SkipEmptyParts); !parts.isEmpty(); parts.removeLast()) {
    const QString path = u'\\' + parts.join(u'\\');
    TbrkwRegistry reg(root);
    if (!reg.OpenKeyReadOnly(path)) continue;
    if (!reg.GetKeyNames().isEmpty() || !reg.GetValueNames().isEmpty()) return;
    reg.CloseKey();
    if (!reg.DeleteKey(path)) return;
  }
}

QString RunOnceAutostartPath(const QString& valueName) {
  return AutostartFolder() + QStringLiteral("/kwinstall-runonce-") + MakeValidFileName(valueName) +
         QStringLiteral(".desktop");
}

bool AddRunOnce(const QString& name, const QString& command, bool unique, QString* chosenName) {
  // A line break would end the desktop entry's Exec line early.
  if (command.contains(u'\n') || command.contains(u'\r')) return false;
  TbrkwRegistry reg(kOwnMachineRoot);
  if (!reg.OpenKey(QString::fromLatin1(kRunOnceKey), true)) return false;
  QString valueName = name;
  for (int k = 1; unique && reg.ValueExists(valueName); ++k) valueName = name + QString::number(k);
  try {
    reg.WriteString(valueName, command);
    QDir().mkpath(AutostartFolder());
    QString exec = command;
    exec.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("%%"));
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nNoDisplay=true\n")
                              .arg(valueName, exec);
    files::WriteFileAtomically(RunOnceAutostartPath(valueName), entry.toUtf8());
  } catch (const std::runtime_error&) {
    return false;
  }
  if (chosenName) *chosenName = valueName;
  return true;
}

void ClearRunOnce(const QString& valueName) {
  TbrkwRegistry reg(kOwnMachineRoot);
  if (reg.OpenKey(QString::fromLatin1(kRunOnceKey), false)) reg.DeleteValue(valueName);
  QFile::remove(RunOnceAutostartPath(valueName));
}

}  // namespace kw::installer
