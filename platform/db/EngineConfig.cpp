/*
 * Stores database aliases as keys of one INI section and turns a database name into the path of
 * its file. Every alias method opens the INI file afresh by name, so this class keeps no alias
 * values between calls.
 */
#include "platform/db/EngineConfig.h"

#include <QDir>
#include <QFileInfo>

#include "platform/db/DbError.h"
#include "platform/db/EngineLocation.h"
#include "platform/inifiles/IniFiles.h"

namespace kw::db {
namespace {

constexpr QLatin1String kAliases("Aliases");

}  // namespace

QString TEngineConfig::DefaultFileName() { return EngineConfigFileName(); }

TEngineConfig::TEngineConfig(const QString& fileName) : fileName_(fileName) {}

QStringList TEngineConfig::AliasNames() const { return inifiles::TIniFile(fileName_).ReadSection(kAliases); }

bool TEngineConfig::AliasExists(const QString& alias) const {
  return inifiles::TIniFile(fileName_).ValueExists(kAliases, alias);
}

QString TEngineConfig::AliasPath(const QString& alias) const {
  return inifiles::TIniFile(fileName_).ReadString(kAliases, alias);
}

void TEngineConfig::SetAlias(const QString& alias, const QString& folder) {
  // Makes the configuration's folder first, since it may not exist before the first alias is
  // written.
  QDir().mkpath(QFileInfo(fileName_).absolutePath());
  inifiles::TIniFile(fileName_).WriteString(kAliases, alias, folder);
}

void TEngineConfig::DeleteAlias(const QString& alias) { inifiles::TIniFile(fileName_).DeleteKey(kAliases, alias); }

QString DatabaseFileOf(const QString& databaseName) {
  QString folder = databaseName;
  // A name with a slash is already a folder: "data/shop" skips the lookup, "shop" goes through it.
  if (!databaseName.contains(QLatin1Char('/'))) {
    const TEngineConfig config;
    const QString user = UserAliasFileName();
    // The user's own alias wins over the engine configuration's; an empty path counts as not found
    // in either.
    folder = user.isEmpty() ? QString() : TEngineConfig(user).AliasPath(databaseName);
    if (folder.isEmpty()) folder = config.AliasPath(databaseName);
    if (folder.isEmpty())
      throw EDBEngineError(QStringLiteral("Unknown database alias \"%1\" (engine configuration \"%2\")")
                               .arg(databaseName, config.FileName()));
  }
  return QDir(folder).filePath(QLatin1String(kDatabaseFileName));
}

}  // namespace kw::db
