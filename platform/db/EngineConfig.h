#pragma once
// The database engine's configuration: an INI file whose section [Aliases] maps alias names
// (compared without case) to folders. Kwinstall writes it, Kwoffice reads it. The file is
// $KW_DBENGINE_CONFIG when set, else the one the engine's installation registered, else
// $XDG_CONFIG_HOME/kwdbengine/engine.cfg (EngineLocation.h). Each alias folder holds one database
// file, kwoffice.db.

#include <QString>
#include <QStringList>

namespace kw::db {

inline constexpr char kDatabaseFileName[] = "kwoffice.db";

class TEngineConfig {
 public:
  static QString DefaultFileName();
  explicit TEngineConfig(const QString& fileName = DefaultFileName());

  const QString& FileName() const { return fileName_; }
  QStringList AliasNames() const;
  bool AliasExists(const QString& alias) const;
  QString AliasPath(const QString& alias) const;  // the folder; empty when the alias is missing
  // Creates or replaces an alias (the file and its folder are created when missing). Throws
  // std::runtime_error when the file cannot be written.
  void SetAlias(const QString& alias, const QString& folder);
  void DeleteAlias(const QString& alias);

 private:
  QString fileName_;
};

// The database file behind a database name as data sets give it: an alias among the user's own
// aliases or else in the engine configuration, or (when the name holds a "/") a folder. Throws
// EDBEngineError for an unknown alias; the file itself is checked when it is opened.
QString DatabaseFileOf(const QString& databaseName);

}  // namespace kw::db
