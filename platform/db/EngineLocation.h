#pragma once
// Where the database engine and its configuration are: the engine's installation registers both
// under HKEY_LOCAL_MACHINE\Software\Borland\Database Engine ("DLLPATH", the engine folders separated
// by ";", and "CONFIGFILE01", the configuration file). Header only: the installer and the program's
// start read them without loading the engine.

#include "platform/files/OwnFolders.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QString>

namespace kw::db {

inline constexpr char kEngineKey[] = "\\Software\\Borland\\Database Engine";
inline constexpr char kEngineLibrary[] = "libkwdbengine.so";

inline QString RegisteredEngineValue(const char* name) {
  registry::TRegistry reg(registry::RootKey::LocalMachine);
  if (!reg.OpenKeyReadOnly(QString::fromLatin1(kEngineKey))) return {};
  return reg.ReadString(QString::fromLatin1(name)).trimmed();
}

// The first folder of "DLLPATH" without a trailing "/"; empty when no engine is registered.
inline QString RegisteredEngineFolder() {
  QString folder = RegisteredEngineValue("DLLPATH").section(u';', 0, 0).trimmed();
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  return folder;
}

// $XDG_CONFIG_HOME/kwdbengine (XDG_CONFIG_HOME defaulting to ~/.config), of the user's own folders
// alone: root's alias never lands in a folder of the user whose environment a root shell kept.
inline QString UserEngineFolder() { return files::OwnConfigHome() + QStringLiteral("/kwdbengine"); }

// $KW_DBENGINE_CONFIG when set, else the registered "CONFIGFILE01", else
// $XDG_CONFIG_HOME/kwdbengine/engine.cfg.
inline QString EngineConfigFileName() {
  const QString explicitFile = qEnvironmentVariable("KW_DBENGINE_CONFIG");
  if (!explicitFile.isEmpty()) return explicitFile;
  const QString registered = RegisteredEngineValue("CONFIGFILE01");
  if (!registered.isEmpty()) return registered;
  return UserEngineFolder() + QStringLiteral("/engine.cfg");
}

// The user's own aliases, looked up before those of the configuration above (a machine's alias
// can name a folder only its owner may write): $XDG_CONFIG_HOME/kwdbengine/user.cfg. None while
// $KW_DBENGINE_CONFIG names the one configuration to use.
inline QString UserAliasFileName() {
  if (!qEnvironmentVariable("KW_DBENGINE_CONFIG").isEmpty()) return {};
  return UserEngineFolder() + QStringLiteral("/user.cfg");
}

}  // namespace kw::db
