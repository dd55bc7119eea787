/*
 * Writes a database alias into the engine's configuration file, notes under the uninstall entry
 * what that changed, and can later give a replaced alias back. Install drives AddAlias, which
 * reads the configuration, settles what happens to an alias of the same name and leaves the
 * outcome in replaced_ and written_. WriteUninstallInfo turns those two members into registry
 * values, so it has to run after Install on the same object. RestoreReplacedAlias needs no such
 * object: it works from the registry record alone.
 */
#include "installer/cmp_TInstallAlias.h"

#include "installer/cmp_TInstall.h"
#include "installer/routines_Registry.h"
#include "platform/db/EngineLocation.h"
#include "platform/inifiles/IniFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

namespace kw::installer {
namespace {

const QString kAliases = QStringLiteral("Aliases");
constexpr int kNameExists = 10009;
constexpr int kInvalidParam = 10024;

// The configuration holds one value per line, so a line break or other control character would
// spoil its form. An empty value passes.
bool IsPlainValue(const QString& value) {
  return std::none_of(value.begin(), value.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

const QString kReplacedKey = QStringLiteral("\\Replaced");

// The alias's name as the configuration spells it.
QString ExistingSpelling(const inifiles::TIniFile& config, const QString& name) {
  // AddAlias searches with an upper-case name, while the file may say "Sales" for "SALES"; the
  // record needs the file's form so that the alias can be given back as it was.
  for (const QString& alias : config.ReadSection(kAliases))
    if (alias.compare(name, Qt::CaseInsensitive) == 0) return alias;
  return name;
}

// Spaces may follow the first character: "NET DIR" passes, while "" and "A=B" do not. Lower case
// fails too, so this is meant for the upper-cased identifiers ParamValues returns.
bool IsIdent(const QString& ident) {
  static const QRegularExpression plain(QStringLiteral("^[A-Z0-9_][A-Z0-9_ ]*$"));
  return plain.match(ident).hasMatch();
}

}  // namespace

QString EngineConfigFile() { return db::EngineConfigFileName(); }

QString AliasSection(const QString& aliasName) { return QStringLiteral("Alias ") + aliasName.toUpper(); }

TCustomInstallAlias::TCustomInstallAlias(QObject* owner) : TInstallObject(owner) {
  // AddAlias takes the alias's folder from the parameter named PATH, so a new alias starts with
  // one.
  params_.push_back({QStringLiteral("PATH"), nullptr, QStringLiteral("ChangeThis")});
}

TCustomInstallAlias::~TCustomInstallAlias() { Release(); }

// The reference returned points into params_; the next AddParam may move the elements and leave it
// dangling. While a script loads, the specifier is not validated and an empty value stays empty,
// as it was saved.
TAliasParam& TCustomInstallAlias::AddParam(const QString& ident, const QString& value, TCustomPathSpecifier* specifier) {
  TAliasParam param{ident, nullptr, value};
  if (specifier) {
    if (!Loading()) specifier->Validate(this);
    param.PathSpecifier = specifier;
    // Setting the specifier makes the value "%p"; a value given with it, set after, replaces that.
    if (!Loading() && value.isEmpty()) param.Value = QStringLiteral("%p");
  }
  params_.push_back(param);
  return params_.back();
}

void TCustomInstallAlias::Notification(TComponent* component) {
  TInstallObject::Notification(component);
  // ParamValues calls GetPath through these pointers, so none may outlast its component.
  for (TAliasParam& param : params_)
    if (param.PathSpecifier == component) param.PathSpecifier = nullptr;
}

std::vector<std::pair<QString, QString>> TCustomInstallAlias::ParamValues() {
  std::vector<std::pair<QString, QString>> values;
  for (const TAliasParam& param : params_) {
    // The path is asked for at each call, so a folder chosen late still counts. Without a
    // specifier the value is taken literally, "%p" included.
    const QString value = param.PathSpecifier ? ExpandPathMacro(param.Value, param.PathSpecifier->GetPath(this)) : param.Value;
    values.emplace_back(param.Ident.toUpper(), value);
  }
  return values;
}

QString TCustomInstallAlias::ParamsText() {
  QStringList parts;
  // Nothing is escaped, so a ';' inside a value cannot be told from a separator. AddAlias works
  // from ParamValues instead.
  for (const auto& [ident, value] : ParamValues()) parts << ident + u':' + value;
  return parts.join(u';');
}

void TCustomInstallAlias::SetContainer(TInstallContainer* value) {
  if (value && value->IsEngineInstaller())
    throw IEAliasBDEIsContainer(QStringLiteral("Cannot have the BDE as the container for an alias"));
  TInstallObject::SetContainer(value);
}

void TCustomInstallAlias::ReceiveComponentCall(TInstallContainer*, int code, TObject*) {
  if (code == ccProcessAlias) Process();
}

void TCustomInstallAlias::Install() {
  replaced_.reset();
  written_ = false;
  for (bool done = false; !done;) {
    // The handler gets `done` as true: left alone, it ends the loop and the installation goes on;
    // set to false, it brings another attempt. With neither handler nor aoRaiseExceptions the
    // error is dropped and the children are still installed. Plain IException, thrown for bad
    // parameters and failed writes, is not caught here.
    done = true;
    try {
      AddAlias();
    } catch (const IEInstallAlias&) {
      if (OnCannotOpenBDE)
        OnCannotOpenBDE(this, done);
      else if (Options & aoRaiseExceptions)
        throw;
    }
  }
  InstallChildren();
}

void TCustomInstallAlias::AddAlias() {
  const QString file = EngineConfigFile();
  // A missing file is no error, as the first write can create it; a folder that cannot be made or
  // an existing file that cannot be read is.
  if (!QDir().mkpath(QFileInfo(file).absolutePath()) || (QFileInfo::exists(file) && !QFileInfo(file).isReadable()))
    throw IEAliasBDEOpenError(QStringLiteral("Cannot open Borland Database Engine"));
  inifiles::TIniFile config(file);
  const QString name = AliasName.trimmed().toUpper();
  const QString section = AliasSection(name);
  const auto params = ParamValues();
  // The name becomes both a key in [Aliases] and part of a section header, so '=' and ']' would
  // cut it short. The check comes before any change to the file.
  const bool valid = !name.isEmpty() && IsPlainValue(name) && !name.contains(u'=') && !name.contains(u']') &&
                     std::all_of(params.begin(), params.end(), [](const auto& p) {
                       return IsIdent(p.first) && IsPlainValue(p.second);
                     });
  if (!valid)
    throw IException(QStringLiteral("Unknown result when trying to add the following alias to the BDE: %1. The following result was returned from the AddAlias function: %2. This is probably due to an invalid parameter in the Params property"),
                     {AliasName, QString::number(kInvalidParam)});
  if (config.ValueExists(kAliases, name)) {
    TReplaced found{ExistingSpelling(config, name), config.ReadString(kAliases, name), {}};
    QString path;
    QStringList lines;
    for (const QString& ident : config.ReadSection(section)) {
      const QString value = config.ReadString(section, ident);
      if (ident.compare(QLatin1String("PATH"), Qt::CaseInsensitive) == 0) path = value;
      lines << ident + u':' + value;
      found.Params.emplace_back(ident, value);
    }
    // An alias without a PATH parameter still has its folder in [Aliases].
    if (path.isEmpty()) path = found.Path;
    // Called before ReplaceExisting is tested, so the handler can still decide by setting it on
    // the alias it is given.
    if (OnAliasExists) OnAliasExists(this, this, path, lines);
    if (!ReplaceExisting) {
      if (Options & aoRaiseOnDuplicate)
        throw IEAliasBDEDuplicate(QStringLiteral("An alias with the name %1 already exists in the Borland Database Engine. To overwrite aliases, set the Overwrite property of the TInstallAlias component to True"),
                                  {AliasName});
      return;
    }
    // Replaced in its place and spelling; the old parameters go, so none of them is taken for ours.
    replaced_ = found;
    try {
      config.EraseSection(section);
    } catch (const std::runtime_error&) {
      throw IException(QStringLiteral("Cannot delete the following duplicate alias %1"), {AliasName});
    }
  }
  try {
    QString folder;
    config.WriteString(section, QStringLiteral("TYPE"), Driver.toUpper());
    for (const auto& [ident, value] : params) {
      config.WriteString(section, ident, value);
      if (ident == u"PATH") folder = value;
    }
    // Kwoffice finds the folder here; written last, so a half-written alias is never found.
    config.WriteString(kAliases, name, folder);
    written_ = true;
  } catch (const std::runtime_error&) {
    throw IException(QStringLiteral("Cannot save the Borland Database Engine configuration file"));
  }
}

void TCustomInstallAlias::WriteUninstallInfo(const QString& key) {
  // An alias found and left alone stays its owner's; a reinstall keeps the record of its first run.
  if (!written_) return;
  const QString aliasKey = key + QStringLiteral("\\Aliases\\") + AliasName;
  // What the alias was before the first installation; a reinstall replaces only its own.
  if (replaced_ && !TbrkwRegistry(kOwnMachineRoot).KeyExists(aliasKey)) {
    // The test for aliasKey has to precede the writes of Name and Path below, which create that
    // key.
    const QString record = aliasKey + kReplacedKey;
    WriteRegString(kOwnMachineRoot, record, QStringLiteral("Name"), replaced_->Name);
    WriteRegString(kOwnMachineRoot, record, QStringLiteral("Path"), replaced_->Path);
    for (const auto& [ident, value] : replaced_->Params)
      WriteRegString(kOwnMachineRoot, record + QStringLiteral("\\Params"), ident, value);
  }
  WriteRegString(kOwnMachineRoot, aliasKey, QStringLiteral("Name"), AliasName);
  // The uninstaller removes the alias only while it still names what this installation made.
  WriteRegString(kOwnMachineRoot, aliasKey, QStringLiteral("Path"),
                 inifiles::TIniFile(EngineConfigFile()).ReadString(kAliases, AliasName.trimmed().toUpper()));
}

bool RestoreReplacedAlias(const QString& aliasKey) {
  const QString record = aliasKey + kReplacedKey;
  TbrkwRegistry reg(kOwnMachineRoot);
  if (!reg.OpenKeyReadOnly(record)) return false;
  // The recorded spelling, say "Sales", leads to the section "Alias SALES", the one the
  // installation wrote.
  const QString name = reg.ReadString(QStringLiteral("Name"));
  const QString section = AliasSection(name);
  inifiles::TIniFile config(EngineConfigFile());
  // Clears the replacing alias's parameters first; one the old alias lacked would otherwise stay.
  // The old TYPE comes back with the recorded parameters.
  config.EraseSection(section);
  TbrkwRegistry params(kOwnMachineRoot);
  if (params.OpenKeyReadOnly(record + QStringLiteral("\\Params")))
    for (const QString& ident : params.GetValueNames()) config.WriteString(section, ident, params.ReadString(ident));
  // Last, as an installation writes it: a half-restored alias is never found.
  config.WriteString(kAliases, name, reg.ReadString(QStringLiteral("Path")));
  return true;
}

}  // namespace kw::installer
