#pragma once
// The database alias an installation creates: written into the engine configuration that Kwoffice
// reads ($KW_DBENGINE_CONFIG, else $XDG_CONFIG_HOME/kwdbengine/engine.cfg): the alias names its
// folder (the PATH parameter) in [Aliases]; its driver and every parameter are kept as separate
// values in the section "Alias <NAME>", so no value can smuggle in another parameter.

#include "installer/cmp_TInstallContainer.h"
#include "installer/cmp_PathBases.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace kw::installer {

class IEInstallAlias : public IException {
 public:
  using IException::IException;
};
class IEAliasBDEOpenError : public IEInstallAlias {
 public:
  using IEInstallAlias::IEInstallAlias;
};
class IEAliasBDEDuplicate : public IEInstallAlias {
 public:
  using IEInstallAlias::IEInstallAlias;
};
class IEAliasBDEIsContainer : public IEInstallAlias {
 public:
  using IEInstallAlias::IEInstallAlias;
};

class TCustomInstallAlias;

struct TAliasParam {
  QString Ident = QStringLiteral("NewIdent");
  TCustomPathSpecifier* PathSpecifier = nullptr;
  QString Value;
};

enum TAliasOption { aoRaiseExceptions = 1, aoRaiseOnDuplicate = 2 };

using TAliasExistsEvent =
    std::function<void(TObject* sender, TCustomInstallAlias* alias, const QString& path, const QStringList& parameters)>;
using TContinueEvent = std::function<void(TObject* sender, bool& continueOn)>;

class TCustomInstallAlias : public TInstallObject {
 public:
  explicit TCustomInstallAlias(QObject* owner);
  ~TCustomInstallAlias() override;

  QString AliasName = QStringLiteral("NewAlias");
  QString Driver = QStringLiteral("DBase");
  int Options = aoRaiseExceptions;
  bool ReplaceExisting = false;
  TAliasExistsEvent OnAliasExists;
  TContinueEvent OnCannotOpenBDE;

  std::vector<TAliasParam>& Params() { return params_; }
  // Adds a parameter; with a specifier it is validated for this alias and an empty value becomes "%p".
  TAliasParam& AddParam(const QString& ident, const QString& value, TCustomPathSpecifier* specifier = nullptr);
  // The parameters as (upper-case identifier, expanded value) pairs.
  std::vector<std::pair<QString, QString>> ParamValues();
  // "IDENT:value;IDENT:value" as the engine's programming interface took them.
  QString ParamsText();

  int RegisteredType() const override { return rtAlias; }
  void SetContainer(TInstallContainer* value) override;
  void ReceiveComponentCall(TInstallContainer* sender, int code, TObject* po) override;
  void Install() override;
  void WriteUninstallInfo(const QString& key) override;

 protected:
  void Notification(TComponent* component) override;

 private:
  // One attempt: adds the alias, or replaces or keeps one of its name as configured.
  void AddAlias();

  // An alias this installation replaced: its spelling, folder and parameters, given back on uninstall.
  struct TReplaced {
    QString Name, Path;
    std::vector<std::pair<QString, QString>> Params;
  };

  std::vector<TAliasParam> params_;
  std::optional<TReplaced> replaced_;
  // This run wrote the alias (added or replaced it); one found and left alone is not ours.
  bool written_ = false;
};

class TInstallAlias : public TCustomInstallAlias {
 public:
  explicit TInstallAlias(QObject* owner) : TCustomInstallAlias(owner) {}
};

// The engine configuration file Kwoffice reads.
QString EngineConfigFile();
// The section holding an alias's driver and parameters.
QString AliasSection(const QString& aliasName);
// Gives back, in its place, the alias an installation replaced, as recorded under its uninstall
// entry `aliasKey`; false when it replaced none. Throws std::runtime_error when the configuration
// cannot be written.
bool RestoreReplacedAlias(const QString& aliasKey);

}  // namespace kw::installer
