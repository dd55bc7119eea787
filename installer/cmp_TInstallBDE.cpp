/*
 * Installs the database engine's files, registers the engine in the registry, merges the shipped
 * configuration with the one in use, and undoes this when the last user leaves. TBDEFileSet fills
 * the group with files; a call from the root installation then makes OnInstallEvent choose
 * ExistingConfig, ConfigDir and ConfigName. Install copies the files and hands over to
 * ConfigureEngine, which relies on those choices and leaves NewConfig, mergedIntoExisting_ and
 * addedToExisting_ for WriteUninstallInfo, so the three steps must keep this order. ReleaseEngine
 * later works only from the registry: the product's "BDE" record and the use count shared by all
 * products.
 */
#include "installer/cmp_TInstallBDE.h"

#include "installer/Uninstall.h"
#include "installer/cmp_TInstall.h"
#include "installer/cmp_TInstallFile.h"
#include "installer/cmp_TUninstallEXE.h"
#include "installer/cmp_TVersion.h"
#include "installer/routines_Components.h"
#include "installer/routines_ExpandPaths.h"
#include "installer/routines_Registry.h"
#include "installer/routines_Strings.h"
#include "platform/db/EngineLocation.h"
#include "platform/files/AtomicReplace.h"
#include "platform/inifiles/IniFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace kw::installer {
namespace {

const QString kEngineKey = QString::fromLatin1(db::kEngineKey);
const QString kBlwKey = QStringLiteral("\\Software\\Borland\\BLW32");
const QString kSystemNetDirKey = QStringLiteral("\\Software\\Borland\\Database Engine\\Settings\\System\\Init");
const QString kParadoxInitKey = QStringLiteral("\\Software\\Borland\\Database Engine\\Settings\\Drivers\\Paradox\\Init");
const QString kDriversKey = QStringLiteral("\\Software\\Borland\\Database Engine\\Settings\\Drivers");
// Stands in ExistingConfig for "none found". It is a marker, not a path, so compare with it before
// using the value as a file name.
const QString kNoConfig = QStringLiteral("***");
const QString kMergedConfigName = QStringLiteral("engine.cfg");
// The name the shipped configuration is kept under when it could not be merged, so that it does
// not take the place of an engine.cfg.
const QString kUnmergedConfigName = QStringLiteral("enginenew.cfg");
// Counts the products using the engine: Install raises it, ReleaseEngine lowers it.
const QString kUseCount = QStringLiteral("UseCount");
// The configuration's place when no engine installation registered one.
QString UnregisteredConfigFile() { return db::UserEngineFolder() + QStringLiteral("/engine.cfg"); }

// Opens the file for real instead of asking for its permissions, so a missing file and an
// unreadable one give the same answer.
bool Usable(const QString& path) {
  if (path.trimmed().isEmpty()) return false;
  QFile file(path);
  return file.open(QIODevice::ReadOnly);
}

// "/opt/bde//" becomes "/opt/bde", while "/" stays as it is. Folders are compared as text further
// on, so they must all pass through here first.
QString WithoutSlash(QString path) {
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

// A missing value and one that is no number both count as 0.
int ReadCount(const QString& key, const QString& name) {
  return TryStrToInt(ReadRegString(kOwnMachineRoot, key, name, QStringLiteral("0"))).value_or(0);
}

// The engine folder this process's installations registered.
QString RegisteredFolder() {
  // DLLPATH may list several folders; the first is the one ConfigureEngine put there last.
  // "/opt/bde/;/usr/lib/bde" gives "/opt/bde", and an unregistered engine gives an empty string.
  return WithoutSlash(ReadRegString(kOwnMachineRoot, kEngineKey, QStringLiteral("DLLPATH"), {}).section(u';', 0, 0).trimmed());
}

// Below an installation's "BDE" record: the configuration found on the computer and merged into,
// and the one the run wrote itself.
const QString kExistingConfigKey = QStringLiteral("\\ExistingConfig");
// A product's record holds at most one of the two, and which one decides how ReleaseEngine treats
// the file: take entries out of it, or remove it whole.
const QString kWrittenConfigKey = QStringLiteral("\\WrittenConfig");

// The digest of a configuration's engine settings: every section but the aliases, which
// installations and the program add and take away.
QString EngineSettingsDigest(const QString& config) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  try {
    const inifiles::TIniFile file(config);
    for (const QString& section : file.ReadSections()) {
      if (section.compare(QStringLiteral("Aliases"), Qt::CaseInsensitive) == 0 ||
          section.startsWith(QStringLiteral("Alias "), Qt::CaseInsensitive))
        continue;
      // The section name goes into the hash as well, so an entry moved to another section changes
      // the digest.
      hash.addData(QStringLiteral("[%1]\n").arg(section).toUtf8());
      for (const QString& line : file.ReadSectionValues(section)) hash.addData((line + u'\n').toUtf8());
    }
  } catch (const std::runtime_error&) {
    // An empty digest means "could not be read"; ReleaseEngine never takes it for a match, so such
    // a file is not deleted.
    return {};
  }
  return QString::fromLatin1(hash.result().toHex());
}

// Takes the entries recorded under `record` out of `config`, and a section they alone made.
bool RemoveAddedEntries(const QString& record, const QString& config) {
  try {
    inifiles::TIniFile file(config);
    // Entries are numbered from 1, as WriteUninstallInfo writes them. A record without a count
    // gives 0 and leaves the file as it is.
    for (int n = 1; n <= ReadCount(record, QStringLiteral("Entries")); ++n) {
      const QString section = ReadRegString(kOwnMachineRoot, record, QStringLiteral("Section%1").arg(n), {});
      // Goes by section and key alone: an added entry is taken out even if its value was changed
      // since.
      file.DeleteKey(section, ReadRegString(kOwnMachineRoot, record, QStringLiteral("Entry%1").arg(n), {}));
      if (file.SectionExists(section) && file.ReadSection(section).isEmpty()) file.EraseSection(section);
    }
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

}  // namespace

// Unlike RegisteredFolder, this throws when nothing is registered or the library is not there, so
// a caller that gets a folder can rely on the library having been in it.
QString BDEDllPath() {
  const QString dllPath = ReadRegString(kOwnMachineRoot, kEngineKey, QStringLiteral("DLLPATH"), {});
  if (dllPath.trimmed().isEmpty())
    throw IEBDENoDLLEntry(QStringLiteral("Cannot find the \\Software\\Borland\\Database Engine | DLLPath registry entry in your registry under the HKEY_LOCAL_MACHINE root key"));
  // Only the first folder of the list is examined; a library in a later one does not count.
  const QString folder = WithoutSlash(dllPath.section(u';', 0, 0).trimmed());
  if (!QFileInfo::exists(folder + u'/' + QString::fromLatin1(db::kEngineLibrary)))
    throw IEBDEDLLMissing(QStringLiteral("The BDE DLL file %1 cannot be found in the BDE DLL dir %2"),
                          {QString::fromLatin1(db::kEngineLibrary), folder});
  return folder;
}

QString InstalledBDEVersion() {
  const QString version = FileVersionOf(BDEDllPath() + u'/' + QString::fromLatin1(db::kEngineLibrary));
  if (version.size() < 3)
    throw IEBDEVersionInvalid(QStringLiteral("The BDE DLL idapi32.dll has an invalid version. Cannot determine the version of the BDE that is on your computer"));
  return version.left(3);
}

// Existing values win and the shipped file only fills gaps. If the existing file has LANGUAGE=0009
// in [Init] and the shipped one has LANGUAGE=0007 and VERSION=1 there, the result keeps 0009,
// gains VERSION, and `added` receives just (Init, VERSION). The work is done on a copy, so the
// target stays as it was until the copy is complete. After a false result `added` may already hold
// pairs and must not be used.
bool MergeEngineConfig(const QString& shipped, const QString& existing, const QString& target, TConfigEntries* added) {
  if (!Usable(shipped) || (existing != kNoConfig && !Usable(existing))) return false;
  if (!QDir().mkpath(QFileInfo(target).absolutePath())) return false;
  const QString work = target + QStringLiteral(".merging");
  // QFile::copy does not overwrite, so a work file left by an interrupted run would make every
  // later merge fail.
  QFile::remove(work);
  // With nothing to merge into, the work file starts as the shipped one; the loop then finds no
  // gaps and `added` stays empty.
  if (!QFile::copy(existing == kNoConfig ? shipped : existing, work)) return false;
  try {
    const inifiles::TIniFile from(shipped);
    inifiles::TIniFile into(work);
    for (const QString& section : from.ReadSections())
      for (const QString& key : from.ReadSection(section))
        if (!into.ValueExists(section, key)) {
          into.WriteString(section, key, from.ReadString(section, key));
          if (added) added->emplace_back(section, key);
        }
  } catch (const std::runtime_error&) {
    QFile::remove(work);
    return false;
  }
  // A configuration merged in its place keeps its mode; a new one is every program's to read.
  if (existing == kNoConfig || QFileInfo(existing).absoluteFilePath() != QFileInfo(target).absoluteFilePath())
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  // Flushed before it replaces the configuration every program of the engine reads.
  try {
    files::ReplaceFile(work, target);
  } catch (const files::EFileWriteError&) {
    QFile::remove(work);
    return false;
  }
  return true;
}

// ---- the file set ----

TBDEFileSet::TBDEFileSet(TInstallBDE& engine, const QString& sourceFolder)
    : engine_(engine), sourceFolder_(RemoveBackslash(sourceFolder)) {}

// The shipped name differs from kMergedConfigName, so copying this file into the engine folder
// leaves an engine.cfg there untouched until the merge.
QString TBDEFileSet::ConfigFileName() const { return QStringLiteral("engine.cnf"); }

// Goes by the source file name, ignoring case and outer spaces; TInstallBDE::ConfigFile goes by
// the destination name instead.
bool TBDEFileSet::Contains(const QString& name) const {
  for (int i = 0; i < engine_.FileCount(); ++i)
    if (engine_.Files(i)->FileName().trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0) return true;
  return false;
}

void TBDEFileSet::AddFile(const QString& path, TCustomPathSpecifier* destType) {
  const QFileInfo info(path);
  // Tested before the file's existence: one already in the group, such as from a loaded script,
  // need not be present in the source folder.
  if (Contains(info.fileName())) return;
  if (!info.exists())
    throw IEBDEFileDoesNotExist(QStringLiteral("Cannot find the file %1 to add to the TInstallBDE component."), {path});
  // The file is created with the engine's own parent as its owner, and no pointer is kept here; it
  // is found again through engine_.Files.
  auto* file = new TInstallFile(engine_.parent());
  SetUniqueName(*file, QStringLiteral("BDEFile"));
  file->SetIncludeFromDir(RemoveBackslash(info.path()));
  file->SetFileName(info.fileName());
  file->SetContainer(&engine_);
  // By default the file follows the container's folder, so it goes along when
  // SetDestinationFromRegistry points the engine elsewhere.
  file->SetDestDirType(destType ? destType : FindStandardSpecifier<TpsContainerDestDir>());
  file->SetDestDir({});
  file->SetFileType(iftJustADLL);
  file->OverwriteMode = owVersionDate;
  file->UpdateDLLCounter = true;
}

void TBDEFileSet::AddConfigFile() {
  if (Contains(ConfigFileName())) return;
  const QString path = sourceFolder_ + u'/' + ConfigFileName();
  if (!QFileInfo::exists(path))
    throw IEBDEFileDoesNotExist(QStringLiteral("Cannot find the %1 file in the Brackwell directory"), {ConfigFileName()});
  auto* file = new TInstallFile(engine_.parent());
  SetUniqueName(*file, QStringLiteral("BDEConfigFile"));
  file->SetIncludeFromDir(sourceFolder_);
  file->SetFileName(ConfigFileName());
  file->SetContainer(&engine_);
  file->SetDestDirType(FindStandardSpecifier<TpsContainerDestDir>());
  // ConfigFile finds this file by its destination name, so the name has to be set here.
  file->SetDestName(ConfigFileName());
  // This copy is input for the merge, so a stale one left in the folder must not be kept. The
  // user's settings are in the other file and are not overwritten by this.
  file->OverwriteMode = owAlways;
}

// Both steps skip a file already in the group, so switching on the second feature after the first
// adds nothing twice.
void TBDEFileSet::AddCore() {
  AddFile(sourceFolder_ + u'/' + QString::fromLatin1(db::kEngineLibrary));
  AddConfigFile();
}

bool TBDEFileSet::HasCore() const {
  return Contains(QString::fromLatin1(db::kEngineLibrary)) && Contains(ConfigFileName());
}

void TBDEFileSet::RemoveFile(const QString& name) {
  for (int i = 0; i < engine_.FileCount(); ++i) {
    TCustomInstallFile* file = engine_.Files(i);
    if (file->FileName().trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
      delete file;
      // Leaves at once, since the index and count of the loop need not fit the list after the
      // deletion.
      return;
    }
  }
}

void TBDEFileSet::RemoveSpareCore(bool paradox, bool sqlEngine) {
  // Both features share the core files: switching one off while the other is on keeps them.
  if (paradox || sqlEngine) return;
  RemoveFile(QString::fromLatin1(db::kEngineLibrary));
  RemoveFile(ConfigFileName());
}

// ---- the engine installer ----

TInstallBDE::TInstallBDE(QObject* owner, const QString& sourceFolder) : TFileContainer(owner) {
  SetDestDirType(FindStandardSpecifier<TpsBDEDLL>());
  Description = QStringLiteral("Borland Database Engine");
  // Starting from the registered language means Install sees no difference unless LanguageDLL is
  // changed afterwards.
  try {
    LanguageDLL = InstalledLanguage();
  } catch (const IException&) {
    LanguageDLL = QStringLiteral("0009");
  }
  grabCall_ = new TGrabCall(this);
  grabCall_->SetContainer(RootInstall());
  // The callback captures this object, which is why the destructor deletes grabCall_. Note the
  // changed order of the arguments.
  grabCall_->OnCall = [this](TInstallContainer* sender, int code, TObject* po) { OnInstallEvent(sender, code, po); };
  fileSet_ = std::make_unique<TBDEFileSet>(*this, sourceFolder);
}

TInstallBDE::~TInstallBDE() { delete grabCall_; }

void TInstallBDE::SetContainer(TInstallContainer* value) {
  // A null container fails the cast too, so the engine ends up in the root installation rather
  // than in none.
  if (!dynamic_cast<TFileContainer*>(value)) value = RootInstall();
  TFileContainer::SetContainer(value);
  SetDestDirType(FindStandardSpecifier<TpsBDEDLL>());
}

// A loaded script brings its engine files as they were saved: its switches change no file then.
void TInstallBDE::SetbdParadox(bool value) {
  // Stored before the files are touched, because RemoveSpareCore decides by the new state of both
  // switches.
  paradox_ = value;
  if (Loading()) return;
  if (value) return fileSet_->AddCore();
  fileSet_->RemoveSpareCore(paradox_, sqlEngine_);
}

void TInstallBDE::SetbdSQLEngine(bool value) {
  sqlEngine_ = value;
  if (Loading()) return;
  if (value) return fileSet_->AddCore();
  fileSet_->RemoveSpareCore(paradox_, sqlEngine_);
}

// Exactly one configuration file must be in the group. None or two raise an error, so callers use
// the result without testing it.
TCustomInstallFile* TInstallBDE::ConfigFile() const {
  TCustomInstallFile* found = nullptr;
  for (int i = 0; i < FileCount(); ++i) {
    TCustomInstallFile* file = Files(i);
    if (file->DestName().trimmed().compare(fileSet_->ConfigFileName(), Qt::CaseInsensitive) != 0) continue;
    if (found) throw IEInstallBDE(QStringLiteral("More than one IDAPI.CNF file found for the BDE group"));
    found = file;
  }
  if (!found) throw IEInstallBDE(QStringLiteral("Could not find a IDAPI.CNF file in the TInstallBDE"));
  return found;
}

// The exception tells "no language registered" from a registered one; the constructor and Install
// both catch it and carry on.
QString TInstallBDE::InstalledLanguage() {
  TbrkwRegistry reg(kOwnMachineRoot);
  if (!reg.OpenKeyReadOnly(kEngineKey) || !reg.ValueExists(QStringLiteral("RESOURCE")))
    throw IEBDENoResourceDLLEntry(QStringLiteral("The \\SOFTWARE\\BORLAND\\DATABASE ENGINE | RESOURCE key could not be found in your registry"));
  return reg.ReadString(QStringLiteral("RESOURCE"));
}

void TInstallBDE::OnInstallEvent(TInstallContainer*, int code, TObject*) {
  if (code != -986) return;
  // Clears what an earlier run chose. FindExistingConfig must come before
  // SetDestinationFromRegistry, which sends the configuration file to the ConfigDir chosen there.
  ExistingConfig = kNoConfig;
  NewConfig.clear();
  FindExistingConfig();
  SetDestinationFromRegistry();
}

void TInstallBDE::FindExistingConfig() {
  // The configuration the engine uses now (named by the environment or the engine's registration)
  // stays where it is; one from before any registration, or one this user may not change (a
  // system installation's, seen by a user installing for himself), is merged into the engine folder.
  const QString inUse = db::EngineConfigFileName();
  // A readable file is not enough for merging in place: MergeEngineConfig creates its work file
  // beside the target, so the folder must be writable.
  if (inUse != UnregisteredConfigFile() && Usable(inUse) && CanWriteInto(QFileInfo(inUse).absolutePath())) {
    ExistingConfig = inUse;
    ConfigDir = RemoveBackslash(QFileInfo(inUse).absolutePath());
    ConfigName = QFileInfo(inUse).fileName();
    return;
  }
  // Here the file found is only read. With /etc/bde/my.cfg in a folder closed to this user,
  // ExistingConfig names it, but the result becomes engine.cfg in the engine's own folder, and
  // ConfigureEngine sees two different paths.
  if (inUse != UnregisteredConfigFile() && Usable(inUse))
    ExistingConfig = inUse;
  else if (Usable(UnregisteredConfigFile()))
    ExistingConfig = UnregisteredConfigFile();
  ConfigDir = ConfigFile()->GetFullDestDir();
  ConfigName = kMergedConfigName;
}

void TInstallBDE::SetDestinationFromRegistry() {
  // An engine registered in a folder this user may not write (the system's, for a user installing
  // for himself) stays as it is; the user's installation brings its own.
  const QString registered = RegisteredFolder();
  if (!registered.isEmpty() && CanWriteInto(registered)) {
    SetDestDirType(nullptr);
    SetDestDir(registered);
  }
  // Done whether or not the engine folder changed: the shipped configuration has to land in
  // ConfigDir, since ConfigureEngine builds NewConfig from that file's folder.
  TCustomInstallFile* config = ConfigFile();
  config->SetDestDirType(nullptr);
  config->SetDestDir(ConfigDir);
}

void TInstallBDE::Install() {
  try {
    // Throws when no language is registered; the empty handler below then lets the installation go
    // on, as there is nothing to compare.
    const QString installed = InstalledLanguage();
    if (installed.trimmed().compare(LanguageDLL.trimmed(), Qt::CaseInsensitive) != 0) {
      // Without a handler a different language is installed over the old one. A refusal throws
      // before any file is copied, and the handler below does not catch that exception.
      bool overwrite = true;
      if (OnLanguageDifferent) OnLanguageDifferent(this, installed, LanguageDLL, overwrite);
      if (!overwrite)
        throw IEBDELanguageDifferent(QStringLiteral("The Borland Database Engine installed on this machine is a different language from the Borland Database Engine being installed"));
    }
  } catch (const IEBDENoResourceDLLEntry&) {
  }
  // Files of an engine found elsewhere are made there, not recorded as ours to remove.
  ForceDirectoriesRecorded(GetFullDestDir());
  // The files must be in place before ConfigureEngine, which reads the shipped configuration from
  // its destination.
  TFileContainer::Install();
  TCustomInstallFile* config = ConfigFile();
  ConfigureEngine(config->GetFullDestDir() + u'/' + config->DestName(), LanguageDLL);
  // A reinstall of a product that registered the engine already is not a further user.
  const bool registeredBefore =
      RootInstall() && TbrkwRegistry(kOwnMachineRoot).KeyExists(UninstallKey(RootInstall()->Information.ProductName) + QStringLiteral("\\BDE"));
  // The product's own "BDE" key is written later, by WriteUninstallInfo, so on a first run it is
  // still absent. Product A makes the count 1, product B makes it 2, and a reinstall of A leaves
  // it at 2.
  if (!registeredBefore)
    WriteRegString(kOwnMachineRoot, kEngineKey, kUseCount, QString::number(ReadCount(kEngineKey, kUseCount) + 1));
}

void TInstallBDE::ConfigureEngine(const QString& configFile, const QString& language) {
  // Paths keep their case: Linux file names are case-sensitive.
  const QString engineDir = WithoutSlash(GetFullDestDir());
  const QString cfgDir = WithoutSlash(ConfigFile()->GetFullDestDir());
  // This engine's folder goes first, because RegisteredFolder and BDEDllPath read only the first
  // entry. With "/usr/lib/bde;/opt/bde/" registered and "/opt/bde" as the folder, the list becomes
  // "/opt/bde;/usr/lib/bde".
  QStringList folders{engineDir};
  for (const QString& part : ReadRegString(kOwnMachineRoot, kEngineKey, QStringLiteral("DLLPATH"), {}).split(u';')) {
    const QString folder = WithoutSlash(part.trimmed());
    if (!folder.isEmpty() && !folders.contains(folder)) folders << folder;
  }
  WriteRegString(kOwnMachineRoot, kEngineKey, QStringLiteral("DLLPATH"), folders.join(u';'));
  // Provisional: it names the shipped file until the merge has settled which configuration is
  // used, and is written again below.
  WriteRegString(kOwnMachineRoot, kEngineKey, QStringLiteral("CONFIGFILE01"), configFile);
  WriteRegString(kOwnMachineRoot, kBlwKey, QStringLiteral("BLAPIPATH"), engineDir);
  // The numbers count only the .BLL files, so they run from 1 without gaps wherever those files
  // stand in the group.
  int localeLib = 0;
  for (int i = 0; i < FileCount(); ++i)
    if (Files(i)->DestName().toUpper().contains(QStringLiteral(".BLL")))
      WriteRegString(kOwnMachineRoot, kBlwKey, QStringLiteral("LOCALE_LIB%1").arg(++localeLib), Files(i)->FullDestPath());
  WriteRegString(kOwnMachineRoot, kEngineKey, QStringLiteral("RESOURCE"), LanguageDLL);
  // The shipped configuration learns the language before it is merged.
  try {
    // Reaches the merged file only if the existing configuration has no LANGUAGE of its own, as
    // existing values win. A failed write does not stop the installation.
    inifiles::TIniFile(configFile).WriteString(QStringLiteral("Init"), QStringLiteral("LANGUAGE"), language);
  } catch (const std::runtime_error&) {
  }
  NewConfig = cfgDir + u'/' + ConfigName;
  addedToExisting_.clear();
  // Tells the two ways of undoing apart: a file merged in its place loses only the added entries,
  // while a file at a new path belongs to the installation.
  mergedIntoExisting_ = ExistingConfig != kNoConfig && QFileInfo(ExistingConfig).absoluteFilePath() == QFileInfo(NewConfig).absoluteFilePath();
  if (!MergeEngineConfig(configFile, ExistingConfig, NewConfig, &addedToExisting_)) {
    // A failed merge left the existing file as it was, so there are no entries to take back from
    // it.
    mergedIntoExisting_ = false;
    if (OnMergeFailed) OnMergeFailed(this);
    const QString kept = cfgDir + u'/' + kUnmergedConfigName;
    // QFile::rename does not replace a file, so one kept by an earlier failed merge has to go
    // first.
    QFile::remove(kept);
    QFile::rename(configFile, kept);
    NewConfig = kept;
  } else {
    const QString systemNetDir = ReadRegString(kOwnMachineRoot, kSystemNetDirKey, QStringLiteral("NET DIR"), {});
    // The system's NET DIR is copied to the Paradox driver only if both have a value; a driver
    // without one is left without.
    if (!systemNetDir.isEmpty() && !ReadRegString(kOwnMachineRoot, kParadoxInitKey, QStringLiteral("NET DIR"), {}).isEmpty())
      WriteRegString(kOwnMachineRoot, kParadoxInitKey, QStringLiteral("NET DIR"), systemNetDir);
    // This is a key named NET DIR, not the value of that name read above.
    if (TbrkwRegistry(kOwnMachineRoot).KeyExists(kSystemNetDirKey + QStringLiteral("\\NET DIR")))
      DeleteRegKeyTree(kOwnMachineRoot, kSystemNetDirKey + QStringLiteral("\\NET DIR"));
    // The shipped copy has served its purpose after the merge, unless the configuration in use has
    // the same path: then it is the merged result itself and must stay.
    if (QFileInfo(configFile).absoluteFilePath() != QFileInfo(NewConfig).absoluteFilePath()) QFile::remove(configFile);
  }
  WriteRegString(kOwnMachineRoot, kEngineKey, QStringLiteral("CONFIGFILE01"), NewConfig);
  WriteRegString(kOwnMachineRoot, kEngineKey, QStringLiteral("SAVECONFIG"),
                 SaveFor16Bit ? QStringLiteral("WIN31") : QStringLiteral("WIN32"));
  WriteSQLLinkEntries();
}

void TInstallBDE::WriteSQLLinkEntries() {
  // Both are kept from line to line, so a header applies to the entries after it until the next
  // header.
  QString driver, section;
  for (const QString& line : SQLLinkEntries) {
    for (const QString& marker : {QStringLiteral("[DB OPEN-"), QStringLiteral("[INIT-")}) {
      const qsizetype at = line.indexOf(marker);
      if (at < 0) continue;
      // "[DB OPEN-ABC]" gives the driver "ABC", without the closing bracket, and the section "DB
      // OPEN"; a following "X=1" is then written as value X under Drivers\ABC\DB OPEN.
      driver = line.mid(at + marker.size()).chopped(1);
      section = marker.mid(1, marker.size() - 2);
    }
    // Skips the headers themselves, lines without '=' and whatever comes before the first header.
    if (section.isEmpty() || !line.contains(u'=') || line.contains(u'[')) continue;
    WriteRegString(kOwnMachineRoot, kDriversKey + u'\\' + driver + u'\\' + section, line.section(u'=', 0, 0),
                   line.section(u'=', 1, 1));
  }
}

void TInstallBDE::WriteUninstallInfo(const QString& key) {
  const QString sub = key + QStringLiteral("\\BDE");
  // A reinstall finds the configuration of the first installation: what that one found holds.
  if (mergedIntoExisting_ && !TbrkwRegistry(kOwnMachineRoot).KeyExists(sub)) {
    const QString record = sub + kExistingConfigKey;
    WriteRegString(kOwnMachineRoot, record, QStringLiteral("File"), NewConfig);
    for (size_t i = 0; i < addedToExisting_.size(); ++i) {
      // Numbered from 1 to match the loop in RemoveAddedEntries.
      WriteRegString(kOwnMachineRoot, record, QStringLiteral("Section%1").arg(i + 1), addedToExisting_[i].first);
      WriteRegString(kOwnMachineRoot, record, QStringLiteral("Entry%1").arg(i + 1), addedToExisting_[i].second);
    }
    // Written after the pairs: if the run is cut short before this, the count reads as 0 and no
    // half-recorded list is acted on.
    WriteRegString(kOwnMachineRoot, record, QStringLiteral("Entries"), QString::number(addedToExisting_.size()));
  }
  // A configuration the run made is the installation's to remove, as long as it stays as made.
  if (!mergedIntoExisting_ && !NewConfig.isEmpty() && !TbrkwRegistry(kOwnMachineRoot).KeyExists(sub)) {
    WriteRegString(kOwnMachineRoot, sub + kWrittenConfigKey, QStringLiteral("File"), NewConfig);
    // Taken after the merge, so it describes the file as the installation left it; aliases added
    // later do not change it.
    WriteRegString(kOwnMachineRoot, sub + kWrittenConfigKey, QStringLiteral("Digest"), EngineSettingsDigest(NewConfig));
  }
  // Counts runs, unlike the "Entries" of the existing configuration's record, which counts pairs.
  // It also creates the key that marks this product as a user of the engine, so both tests for
  // that key must come before it.
  WriteRegString(kOwnMachineRoot, sub, QStringLiteral("Entries"), QString::number(ReadCount(sub, QStringLiteral("Entries")) + 1));
}

void ReleaseEngine(const QString& key, TUninstallResult& result) {
  const QString record = key + QStringLiteral("\\BDE");
  // Without a record this product was never counted as a user, so lowering the count would take
  // away another product's share.
  if (!TbrkwRegistry(kOwnMachineRoot).KeyExists(record)) return;
  // A count of 2 leaves one user and the engine stays. A missing count gives -1 and is treated
  // like 0, so a second run whose engine key is already gone still gets through to removing the
  // record.
  const int users = ReadCount(kEngineKey, kUseCount) - 1;
  if (users > 0) {
    // The record goes first: a cut between the two leaves one user too many, never one too few.
    DeleteRegKeyTree(kOwnMachineRoot, record);
    WriteRegString(kOwnMachineRoot, kEngineKey, kUseCount, QString::number(users));
    return;
  }
  // Another program's engine files still in the engine folder keep the engine registered.
  const QString folder = RegisteredFolder();
  if (!folder.isEmpty() && QFileInfo::exists(folder + u'/' + QString::fromLatin1(db::kEngineLibrary))) {
    // Only this product's record goes; the registration and the configuration stay for the files
    // still there.
    DeleteRegKeyTree(kOwnMachineRoot, record);
    return;
  }
  // Read now, because the engine key holding it is deleted at the end.
  const QString config = ReadRegString(kOwnMachineRoot, kEngineKey, QStringLiteral("CONFIGFILE01"), {});
  const QString existing = record + kExistingConfigKey;
  const QString written = record + kWrittenConfigKey;
  // Entries are taken back only if the engine still uses the file they were added to. If the
  // registration has since moved to another file, the recorded one is left alone.
  if (!config.isEmpty() && ReadRegString(kOwnMachineRoot, existing, QStringLiteral("File"), {}) == config) {
    // The configuration was there before the installation: it gets back what it had.
    if (QFileInfo::exists(config) && RemoveAddedEntries(existing, config))
      result.Removed << QStringLiteral("entries added to ") + config;
  } else if (!config.isEmpty() && QFileInfo::exists(config)) {
    const bool holdsAliases = !inifiles::TIniFile(config).ReadSection(QStringLiteral("Aliases")).isEmpty();
    const QString digest = ReadRegString(kOwnMachineRoot, written, QStringLiteral("Digest"), {});
    // All three must hold before the file may be deleted: it is the one this product wrote, a
    // digest was recorded, and the engine settings still give that digest.
    const bool asWritten = ReadRegString(kOwnMachineRoot, written, QStringLiteral("File"), {}) == config &&
                           !digest.isEmpty() && EngineSettingsDigest(config) == digest;
    // Moved only where no file stands yet, so a configuration already at that place is not lost.
    if (holdsAliases && !QFileInfo::exists(UnregisteredConfigFile())) {
      // Aliases of others are never lost with the engine: they go back where the engine looks first,
      // and the user is told where they went (or that they stay, when they cannot go there).
      const QString target = UnregisteredConfigFile();
      if (QDir().mkpath(QFileInfo(target).absolutePath()) && QFile::rename(config, target))
        result.UserData << target;
      else
        result.Failed << QStringLiteral("%1 (its aliases could not be moved to %2)").arg(config, target);
    } else if (holdsAliases || !asWritten) {
      // Either its aliases have nowhere to go because the other place is taken, or its settings
      // were changed since; the file stays and is reported as the user's.
      result.UserData << config;
    } else {
      (QFile::remove(config) ? result.Removed : result.Failed) << config;
    }
  }
  // The registration goes before the record: a second run after a cut finds the record and ends it.
  DeleteRegKeyTree(kOwnMachineRoot, kEngineKey);
  DeleteRegKeyTree(kOwnMachineRoot, kBlwKey);
  DeleteRegKeyTree(kOwnMachineRoot, record);
  result.Removed << QStringLiteral("database engine registration");
}

}  // namespace kw::installer
