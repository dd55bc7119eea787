#pragma once
// The database engine installer: a file container holding the engine's files (the engine library
// and its shipped configuration). After copying them (shared files, counted, never replacing a
// newer one) it registers the engine: the engine folders, the configuration merged with the one
// already on the computer (whose entries win), the language, and one more user of the engine.
// Which files it carries follows from its driver switches through its file set.

#include "installer/cmp_TFileContainer.h"

#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace kw::installer {

class TCustomInstallFile;
class TGrabCall;
class TInstallBDE;

class IEInstallBDE : public IException {
 public:
  using IException::IException;
};
class IEBDENoDLLEntry : public IException {
 public:
  using IException::IException;
};
class IEBDEDLLMissing : public IException {
 public:
  using IException::IException;
};
class IEBDEVersionInvalid : public IException {
 public:
  using IException::IException;
};
class IEBDENoResourceDLLEntry : public IException {
 public:
  using IException::IException;
};
class IEBDELanguageDifferent : public IException {
 public:
  using IException::IException;
};
class IEBDEFileDoesNotExist : public IException {
 public:
  using IException::IException;
};

// The first folder of the registered "DLLPATH" without a trailing "/". Throws IEBDENoDLLEntry when
// no engine is registered, IEBDEDLLMissing when the engine library is not in that folder.
QString BDEDllPath();
// The version of the registered engine ("1.5" from its library's record "1.5.0.0"). Throws as
// BDEDllPath, and IEBDEVersionInvalid for a record shorter than three characters.
QString InstalledBDEVersion();

// Merges the engine configuration `shipped` with `existing` ("***" for none) into `target`: every
// section and entry of `existing` stays as it is, entries only the shipped file has are added.
// `target` is written whole and renamed into place. False when a file cannot be read or written.
// `added`, when given, receives the (section, entry) pairs the shipped file added.
using TConfigEntries = std::vector<std::pair<QString, QString>>;
bool MergeEngineConfig(const QString& shipped, const QString& existing, const QString& target,
                       TConfigEntries* added = nullptr);

// The engine's files for its driver switches. Our engine is one library that holds the Paradox
// and SQL drivers together, so both switches stand for the engine core: the library, the shipped
// configuration, taken from `sourceFolder` (the build's engine).
class TBDEFileSet {
 public:
  TBDEFileSet(TInstallBDE& engine, const QString& sourceFolder);
  virtual ~TBDEFileSet() = default;

  virtual QString ConfigFileName() const;
  // Adds the file as a counted shared library destined for `destType` (the container's folder
  // when null), unless a file of that name is there. Throws IEBDEFileDoesNotExist.
  void AddFile(const QString& path, TCustomPathSpecifier* destType = nullptr);
  void AddConfigFile();
  void AddCore();
  bool HasCore() const;
  void RemoveFile(const QString& name);
  void RemoveSpareCore(bool paradox, bool sqlEngine);

 private:
  bool Contains(const QString& name) const;

  TInstallBDE& engine_;
  QString sourceFolder_;
};

class TInstallBDE : public TFileContainer {
 public:
  // `sourceFolder`: where the engine's files are taken from when a driver is switched on.
  explicit TInstallBDE(QObject* owner, const QString& sourceFolder = {});
  ~TInstallBDE() override;

  bool IsEngineInstaller() const override { return true; }
  bool HasPathSpecifier() const override { return true; }
  // Only a group or file container holds it; anything else makes the running root its container.
  void SetContainer(TInstallContainer* value) override;
  void Install() override;
  // One more installation that registered the engine: "Entries" of "<key>\BDE".
  void WriteUninstallInfo(const QString& key) override;

  QString LanguageDLL = QStringLiteral("0009");
  bool SaveFor16Bit = false;
  QStringList SQLLinkEntries;
  std::function<void(TObject* sender, const QString& installed, const QString& installing, bool& overwrite)>
      OnLanguageDifferent;
  std::function<void(TObject* sender)> OnFixFailed, OnMergeFailed;

  bool bdParadox() const { return fileSet_->HasCore(); }
  void SetbdParadox(bool value);
  bool bdSQLEngine() const { return fileSet_->HasCore(); }
  void SetbdSQLEngine(bool value);
  TBDEFileSet& FileSet() { return *fileSet_; }

  // The configuration file among the install files (DestName the file set's configuration name).
  // Throws IEInstallBDE when there is none or more than one.
  TCustomInstallFile* ConfigFile() const;
  // The registered engine language. Throws IEBDENoResourceDLLEntry when none is registered.
  static QString InstalledLanguage();

  QString ExistingConfig = QStringLiteral("***");
  QString NewConfig;
  QString ConfigDir;
  QString ConfigName;

  virtual void ConfigureEngine(const QString& configFile, const QString& language);
  virtual void FindExistingConfig();
  virtual void WriteSQLLinkEntries();
  void SetDestinationFromRegistry();

 private:
  void OnInstallEvent(TInstallContainer* sender, int code, TObject* po);

  std::unique_ptr<TBDEFileSet> fileSet_;
  // The entries this run added to a configuration that was there before it, which the uninstall
  // takes out again; that file itself stays.
  TConfigEntries addedToExisting_;
  bool mergedIntoExisting_ = false;
  TGrabCall* grabCall_ = nullptr;
  bool paradox_ = false, sqlEngine_ = false;
};

struct TUninstallResult;

// What the uninstaller does for an installation that registered the engine (the "BDE" subkey of
// its uninstall key `key`): one user less; the last user's uninstall removes the engine's
// registration, and the configuration its run wrote while it still holds the engine settings
// written then; one that names aliases of others moves to the configuration's place without an
// installed engine; one the installation did not write, or whose settings changed since, stays
// and is named. A configuration that was there before the installation only loses the entries the
// installation added.
void ReleaseEngine(const QString& key, TUninstallResult& result);

}  // namespace kw::installer
