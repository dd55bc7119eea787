/*
 * Runs an installation from start to finish through the one root component, which other code
 * reaches with RootInstall. Process takes the product's lock, finds or makes the run's bookkeeping
 * key in the registry, reads the archive information, installs the tree and then the bands, and
 * ends in a good finish, a restart or HandleException. A cancel is only a flag until
 * EndRunIfCancelled turns it into EAIUserAbort between steps; that exception type decides whether
 * the installation and its bookkeeping are taken back. FindInstallRecord has to supply
 * InstallRecordKey before the unfinished-business methods are used, since they throw on an empty
 * key. Separately, a mark under the product's uninstall key tells an interrupted installation from
 * a complete one.
 */
#include "installer/cmp_TInstall.h"

#include "installer/FileDates.h"
#include "installer/SystemInstallModes.h"
#include "installer/Uninstall.h"
#include "installer/cmp_TInstallFile.h"
#include "installer/cmp_TNetInstallLocation.h"
#include "installer/exceptions_Brackwell.h"
#include "installer/routines_Registry.h"
#include "installer/routines_Strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>

namespace kw::installer {
namespace {

// Set at the end of the constructor's checks and cleared by the destructor, so a root refused by
// those checks is never visible here and a new one can be made once the old one is destroyed.
TCustomInstall* gRoot = nullptr;

// Parent of the bookkeeping keys; each run's record is a subkey named Install0, Install1 and so
// on.
const QString kInstallKey = QStringLiteral("\\SOFTWARE\\Brackwell\\Install");
// Under the product's uninstall key while no run has completed its installation.
const QString kSetupUnfinished = QStringLiteral("SetupUnfinished");

// Leaves the message loop once control returns to it; nothing happens when no loop runs.
void EndApplication() { QCoreApplication::quit(); }

// A path as one word of a shell script.
QString ShellWord(QString text) { return u'\'' + text.replace(u'\'', QStringLiteral("'\\''")) + u'\''; }

}  // namespace

TCustomInstall* RootInstall() { return gRoot; }

TBusyCursor::TBusyCursor() : root_(gRoot) {
  if (root_ && root_->ShowBusy) root_->ShowBusy(true);
}

// The QPointer turns null if the root is destroyed while the cursor object lives, in which case
// nothing is called.
TBusyCursor::~TBusyCursor() {
  if (root_ && root_->ShowBusy) root_->ShowBusy(false);
}

TCustomInstall::TCustomInstall(QObject* owner) : TFileContainer(owner) {
  if (gRoot)
    throw IEInstall(QStringLiteral("The TInstall component does not currently support the use of 2 TInstall components in the same project"));
  // The run needs a window to run in, or a script module a program shows its windows for.
  if (!owner || (!owner->isWidgetType() && !dynamic_cast<TDataModule*>(owner)))
    throw IEInstall(QStringLiteral("The TInstall component must be placed on a form or a data module"));
  // The base constructor has already made a path specifier; the root answers false to
  // HasPathSpecifier, so it is taken away before the destination is set.
  DropPathSpecifier();
  SetInstallTypes({itFull});
  gRoot = this;
  SetRootInstallComponent(this);
  SetDestDirType(FindStandardSpecifier<TpsProgramFiles>());
  SetDestDir(QStringLiteral("/MyApplication"));
  SetArchiveFileType(FindStandardSpecifier<TpsMainArchiveFile>());
  Description = QStringLiteral("TInstall component");
  // The root tells OnAfterInstallObjects once, after the bands, not at the end of its tree walk.
  FireAfterInstallObjects = false;
  ProgramFile = QCoreApplication::applicationFilePath();
  SourceFolder = RemoveBackslash(QCoreApplication::applicationDirPath());
}

TCustomInstall::~TCustomInstall() {
  if (gRoot == this) {
    gRoot = nullptr;
    SetRootInstallComponent(nullptr);
  }
  // The script is passed to the shell as an argument, so it needs no execute permission, and it
  // runs detached so that it outlives this process.
  if (RunCleanupBatch) QProcess::startDetached(QStringLiteral("/bin/sh"), {CleanupBatch});
}

void TCustomInstall::SetAutoMaximizeWindow(bool value) {
  autoMaximizeWindow_ = value;
  if (value && !Loading()) hideMainForm_ = false;
}

void TCustomInstall::SetHideMainForm(bool value) {
  hideMainForm_ = value;
  if (value && !Loading()) autoMaximizeWindow_ = false;
}

// Keeps the rule that a network type goes with a location: the location must be set before the
// type while the script loads, and SetNetLocation falls back to dtTraditional when the location is
// taken away.
void TCustomInstall::SetDistributeType(TDistributeType value) {
  if (!Loading()) throw IEInstall(QStringLiteral("DistributeType can only be set at design-time"));
  if (value != dtTraditional && !NetLocation())
    throw IEInstallNetLocNil(
        QStringLiteral("Must assign a net location via the NetLocation property before you can set the distribute type"));
  distributeType_ = value;
}

void TCustomInstall::AddPresetupFile(const QString& fileName, bool checkDuplicates) {
  const QString name = QFileInfo(fileName.trimmed()).fileName();
  // Folders are left out of the comparison because the presetup files lie side by side next to the
  // installer: /a/x.so and /b/x.so would land on the same name. The line itself is stored as
  // given, with its folder.
  if (checkDuplicates && std::ranges::any_of(PresetupFiles, [&](const QString& line) {
        return QFileInfo(line.trimmed()).fileName() == name;
      }))
    return;
  PresetupFiles << fileName;
}

TInstallType TCustomInstall::StartingInstallType() const {
  if (InstallTypes().Contains(itDefault)) return itDefault;
  if (InstallTypes().Contains(itCompact)) return itCompact;
  return itFull;
}

void TCustomInstall::SetNetLocation(TCustomNetInstallLocation* value) {
  TFileContainer::SetNetLocation(value);
  if (!value) distributeType_ = dtTraditional;
}

void TCustomInstall::Compress(TCompressOptions options) {
  // Clears what an earlier build left in the install files, so the base class starts with none of
  // them marked as compressed or net-archived.
  for (TCustomInstallFile* file : InstallFiles()) {
    file->Compressed = 0;
    file->NetArchived = false;
  }
  TFileContainer::Compress(options);
}

// Does its work once per component: a later call returns without hooks or notices. The flag is set
// only after the reading has succeeded, so a call that threw can be repeated.
void TCustomInstall::ReadArchiveInfo() {
  if (archiveInfoRead_) return;
  if (OnBeforeReadArchiveInfo) OnBeforeReadArchiveInfo(*this);
  SendComponentCall(this, -984, nullptr);
  {
    const TBusyCursor busy;
    PushStatusText(QStringLiteral("Reading file information..."));
    try {
      TFileContainer::ReadArchiveInfo();
      // The remote list comes after the archives' own information because it gives the files it
      // names their size, date and version, which have to be the values that remain.
      if (distributeType_ != dtTraditional) ReadRemoteFileList();
    } catch (...) {
      PopStatusText();
      throw;
    }
    PopStatusText();
  }
  archiveInfoRead_ = true;
  if (OnAfterReadArchiveInfo) OnAfterReadArchiveInfo(*this);
  SendComponentCall(this, -983, nullptr);
}

void TCustomInstall::Process() {
  const TSystemInstallModes modes;
  try {
    // Taken before any run state or bookkeeping is touched. A failure here bypasses
    // HandleException, which would send notices and could remove records belonging to the setup
    // that holds the lock.
    AcquireRunLock();
  } catch (const kw::Exception& e) {
    // Another setup's run is not this one's: no bad-installation notice, nothing taken back.
    if (ShowError) ShowError(e.Message());
    Shutdown();
    throw;
  }
  // Releases the lock on each way out, exceptions included. HandleException runs inside this
  // scope, so taking back an aborted installation still happens under the lock.
  const auto releaseLock = qScopeGuard([this] { runLock_.reset(); });
  // A cancel left over from an earlier run would otherwise end this one at its first
  // EndRunIfCancelled.
  SharedCompressor().Abort = NetDownloadAborted = false;
  InstallAborted = false;
  SettledFolders.clear();
  // Must be set before FindInstallRecord, which writes it as LastRunDate.
  runStart_ = QDateTime::currentDateTime();
  RaiseRegistrationErrorsAtOnce = false;
  DeferredRegistrations().clear();
  UnfinishedCount = 0;
  RunCleanupBatch = false;
  InstallRunning = true;
  SelectInstallType(StartingInstallType());
  try {
    // The loader names the folder it unpacked into; a script run from code names SourceFolder itself.
    if (UseLoadingProgram && commandLineParsed_ && !HasSwitch(u's'))
      throw IEInstall(QStringLiteral("The path of the loading program was not passed correctly. If you are running your install project in the IDE, then you need to add two command line parameters. In Run | Parameters | \"Run Parameters\", type in: -d \"-sBUILDPATH\" where BUILDPATH is the path into which you built the distributables. Example: -d \"-sC:\\My Build\"."));
    // An empty key is not checked here: ClearUnfinished on the next line throws for it, so no run
    // goes on without bookkeeping.
    InstallRecordKey() = FindInstallRecord(true);
    ClearUnfinished();
    ReadArchiveInfo();
    if (OnAfterInitialized) OnAfterInitialized(*this);
    for (const int phase : {-986, -976, -975, -982, -981, -977, -980}) SendComponentCall(this, phase, nullptr);
    // Marked only now, just before the first files are installed: a run that fails while reading
    // its archives leaves the product's state as it was.
    MarkInstallationUnfinished();
    try {
      TFileContainer::Process();
      // Walks a copy, so a registration that changes the shared list cannot invalidate the loop.
      // These registrations wait until the tree walk has finished.
      for (TCustomInstallFile* file : std::vector<TCustomInstallFile*>(DeferredRegistrations())) file->RegisterSelf();
      ProcessBand(rtODBCDrivers, QStringLiteral("Installing ODBC drivers..."));
      ProcessBand(rtODBCSources, QStringLiteral("Installing ODBC sources..."));
      ProcessBand(rtAlias, QStringLiteral("Installing Borland Database Engine aliases..."));
      ProcessBand(rtShellLinkGroup, QStringLiteral("Installing shell links..."));
      ProcessBand(rtShellLink, QStringLiteral("Installing shell links..."));
      ProcessBand(rtIniFiles, QStringLiteral("Installing INI files..."));
      ProcessBand(rtRegistry, QStringLiteral("Installing registry keys..."));
      ProcessBand(rtLast, QString());
      // Catches a cancel given during the last band, still inside the inner try, so that
      // OnAfterInstallObjects is told on this path too.
      EndRunIfCancelled();
    } catch (...) {
      // The hook is told of a failed installation as well; its flag is true only when the shared
      // compressor was aborted, so other errors arrive with false. The call on the success path
      // lies outside this try, so a hook that throws there is not called a second time.
      if (OnAfterInstallObjects) OnAfterInstallObjects(*this, SharedCompressor().Abort);
      throw;
    }
    if (OnAfterInstallObjects) OnAfterInstallObjects(*this, SharedCompressor().Abort);
    // Asked again because the hook may have let the user cancel. From here on the installation
    // counts as done.
    EndRunIfCancelled();
    // Comes before the completion mark: if the command for the next start cannot be registered,
    // the run ends as an error and the installation stays unfinished.
    if (UnfinishedCount > 0 || Reboot) RegisterRunAfterReboot();
    MarkInstallationComplete();
  } catch (...) {
    HandleException(std::current_exception());
    throw;
  }
  if (Reboot) {
    // Whatever the restart handler decided, the program ends without the good-installation notice.
    FinishWithReboot();
    EndApplication();
    return;
  }
  FinishGoodInstall();
}

void TCustomInstall::FinishGoodInstall() {
  NotifyGoodInstall();
  WriteCleanupBatch();
  RemoveInstallRecord();
  // Shutdown only asks the message loop to end and then returns, so the files marked to run are
  // still started after it.
  if (RunAutomatic) Shutdown();
  RunFilesAfterInstall();
  InstallRunning = false;
}

// Sorts the error by type. A user's abort is silent and takes the installation back; other errors
// keep the bookkeeping, are shown and then lead to Shutdown whatever RunAutomatic says. An
// exception of unknown type is shown with an empty message.
void TCustomInstall::HandleException(std::exception_ptr error) {
  InstallRunning = false;
  InstallAborted = true;
  bool userAbort = false;
  QString message;
  try {
    std::rethrow_exception(error);
  } catch (const EAIUserAbort&) {
    userAbort = true;
  } catch (const kw::Exception& e) {
    message = e.Message();
  } catch (const std::exception& e) {
    message = QString::fromLocal8Bit(e.what());
  } catch (...) {
  }
  try {
    // Goes ahead of the notice, so handlers of the bad-installation notice find the files already
    // removed as far as that was possible.
    if (userAbort) RemoveAbortedInstallation();
    NotifyBadInstall();
    if (userAbort) {
      // A user's abort removes the bookkeeping; an error keeps it for the next run.
      WriteCleanupBatch();
      RemoveInstallRecord();
      if (RunAutomatic) Shutdown();
    } else {
      if (ShowError) ShowError(message);
      Shutdown();
    }
  } catch (...) {
    // A notice or clean-up step that throws must not leave an automatic run open, so the program's
    // end is requested directly, without asking OnBeforeShutdown.
    if (RunAutomatic) EndApplication();
    throw;
  }
}

void TCustomInstall::AcquireRunLock() {
  if (!runLock_) runLock_ = TInstallRunLock::Acquire(Information.ProductName);
}

void TCustomInstall::MarkInstallationUnfinished() {
  const QString key = UninstallKey(Information.ProductName);
  // An uninstall key without the mark means a complete installation, and a run over it must not
  // downgrade it, or a later abort would uninstall the product. With no key, or with the mark
  // already there, the mark is written.
  if (TbrkwRegistry(kOwnMachineRoot).KeyExists(key) && !InstallationUnfinished()) return;
  WriteRegString(kOwnMachineRoot, key, kSetupUnfinished, QStringLiteral("1"));
}

// A missing key or mark is no error. A mark that cannot be deleted is one, because the
// installation would go on counting as unfinished.
void TCustomInstall::MarkInstallationComplete() {
  TbrkwRegistry reg(kOwnMachineRoot);
  if (reg.OpenKey(UninstallKey(Information.ProductName), false) && reg.ValueExists(kSetupUnfinished) &&
      !reg.DeleteValue(kSetupUnfinished))
    throw EIRCannotWriteValue(UninstallKey(Information.ProductName));
}

bool TCustomInstall::InstallationUnfinished() const {
  TbrkwRegistry reg(kOwnMachineRoot);
  return reg.OpenKeyReadOnly(UninstallKey(Information.ProductName)) && reg.ValueExists(kSetupUnfinished);
}

void TCustomInstall::RemoveAbortedInstallation() {
  // Decided now: the setup lock keeps every other run of the product out until this one ends.
  if (!InstallationUnfinished()) return;
  // Errors are swallowed so that HandleException goes on to send the bad-installation notice and
  // clean up.
  try {
    UninstallProduct(Information.ProductName);
  } catch (const std::exception&) {
    // What could not go stays recorded under the product's key.
  }
}

bool TCustomInstall::Shutdown() {
  bool quitOut = true;
  if (OnBeforeShutdown) OnBeforeShutdown(*this, quitOut);
  if (quitOut) EndApplication();
  return !quitOut;
}

void TCustomInstall::WriteCleanupBatch() {
  if (!UseLoadingProgram || !HasSwitch(u'c') || HasSwitch(u'd')) return;
  bool proceed = true;
  if (OnBeforeCleanup) OnBeforeCleanup(*this, proceed);
  if (!proceed) return;
  const QString folder = QFileInfo(ProgramFile).absolutePath();
  for (const QString& line : PresetupFiles) {
    // Only the name part is used, so a line holding another path, such as the file's place on the
    // build machine, deletes nothing outside the program's folder.
    const QString name = QFileInfo(line.trimmed()).fileName();
    if (!name.isEmpty()) QFile::remove(folder + u'/' + name);
  }
  QTemporaryFile batch(QDir::tempPath() + QStringLiteral("/batXXXXXX.sh"));
  // The file has to survive this object, since the script is started later, by the destructor of
  // the root.
  batch.setAutoRemove(false);
  if (!batch.open()) return;
  // The folder goes only once it is empty: whatever else lies there is not ours to delete.
  const QString script = QStringLiteral("#!/bin/sh\nrm -f -- %1\nrmdir -- %2 2>/dev/null\nrm -f -- \"$0\"\n")
                             .arg(ShellWord(QFileInfo(ProgramFile).absoluteFilePath()), ShellWord(folder));
  batch.write(script.toUtf8());
  CleanupBatch = batch.fileName();
  // Set last: when a condition, the hook or the opening of the file stops this method, the
  // destructor starts no script.
  RunCleanupBatch = true;
}

void TCustomInstall::NotifyGoodInstall() {
  if (OnBeforeNotifyGoodInstall) OnBeforeNotifyGoodInstall(*this);
  SendComponentCall(this, ccGoodInstall, nullptr);
  SendComponentCall(this, -979, nullptr);
  if (OnAfterNotifyGoodInstall) OnAfterNotifyGoodInstall(*this);
}

void TCustomInstall::NotifyBadInstall() {
  if (OnBeforeNotifyBadInstall) OnBeforeNotifyBadInstall(*this);
  SendComponentCall(this, ccBadInstall, nullptr);
  SendComponentCall(this, -978, nullptr);
  if (OnAfterNotifyBadInstall) OnAfterNotifyBadInstall(*this);
}

void TCustomInstall::RunFilesAfterInstall() {
  // Walks a copy, as the hook may change the tree. The path is asked for again after the hook,
  // which may have changed the file's destination.
  for (TCustomInstallFile* file : std::vector<TCustomInstallFile*>(InstallFiles())) {
    if (!file->RunAfterInstall || !QFileInfo::exists(file->FullDestPath())) continue;
    bool defaultAction = true;
    if (OnBeforeRunFile) OnBeforeRunFile(*this, *file, defaultAction);
    if (!defaultAction) continue;
    const QString path = file->FullDestPath();
    if (QFileInfo(path).isExecutable())
      QProcess::startDetached(path, {}, file->GetFullDestDir());
    else
      QProcess::startDetached(QStringLiteral("xdg-open"), {path}, file->GetFullDestDir());
  }
}

// The status text is pushed at the first matching container, so an empty band shows nothing, and
// it is popped exactly once, also when a container throws. A pending cancel is checked before each
// container, and the list is copied because processing may add or remove some.
void TCustomInstall::ProcessBand(int band, const QString& statusText) {
  bool pushed = false;
  try {
    for (TInstallContainer* container : std::vector<TInstallContainer*>(InstallContainers())) {
      if (container->RegisteredType() != band) continue;
      EndRunIfCancelled();
      if (!pushed && !statusText.trimmed().isEmpty()) {
        PushStatusText(statusText);
        pushed = true;
      }
      container->Process();
    }
  } catch (...) {
    if (pushed) PopStatusText();
    throw;
  }
  if (pushed) PopStatusText();
}

void EndRunIfCancelled() {
  if (SharedCompressor().Abort || NetDownloadAborted) throw EAIUserAbort();
}

bool TCustomInstall::DoUserAbort() {
  bool quitOut = true;
  if (OnUserAbort) OnUserAbort(*this, quitOut);
  return quitOut;
}

void TCustomInstall::ParseCommandLine(const QStringList& parameters) {
  switches_.clear();
  for (const QString& parameter : parameters) {
    const auto invalid = [&] {
      return IException(QStringLiteral("Invalid parameter <%1>. Valid command line parameters are: -b (Build), -d (Debug), -f (Transfer to floppies), -e (Called by self-extractor), -r (After reboot)"),
                        {parameter});
    };
    if (parameter.size() < 2 || (parameter[0] != u'-' && parameter[0] != u'*')) throw invalid();
    const QChar letter = parameter[1].toLower();
    // The rest of the parameter is the argument: "-sC:\My Build" stores "C:\My Build" under s. A
    // switch given twice keeps the last argument.
    if (QStringLiteral("bcdefrs").contains(letter)) {
      switches_.insert(letter, parameter.mid(2));
      continue;
    }
    // An unknown letter is an error after "-" but is passed over after "*".
    if (parameter[0] == u'-') throw invalid();
  }
  // From now on Process insists on switch s when the loader is in use; a run started from code
  // without a command line is exempt.
  commandLineParsed_ = true;
  if (HasSwitch(u'd') && SwitchArgument(u's').trimmed().isEmpty())
    throw IEInstall(QStringLiteral("You forgot to pass in the build directory. In Run | Parameters, follow this format: -d \"-sC:\\My Build\""));
  if (HasSwitch(u's')) SourceFolder = RemoveBackslash(SwitchArgument(u's'));
  if (HasSwitch(u'e')) {
    SelfExtracting = true;
    SelfExtractName = SwitchArgument(u'e');
  }
}

// ---- bookkeeping ----

QString TCustomInstall::FindInstallRecord(bool create) {
  const QFileInfo program(ProgramFile);
  const auto date = FileDateOf(ProgramFile);
  if (!date) return {};
  const qint64 size = program.size();
  TbrkwRegistry reg(kOwnMachineRoot);
  if (!reg.OpenKey(kInstallKey, true)) return {};
  const QStringList subkeys = reg.GetKeyNames();
  for (const QString& name : subkeys) {
    const QString key = kInstallKey + u'\\' + name;
    TbrkwRegistry run(kOwnMachineRoot);
    if (!run.OpenKey(key, false) || !run.ValueExists(QStringLiteral("CreationDate")) ||
        !run.ValueExists(QStringLiteral("Size")) || !run.ValueExists(QStringLiteral("Path")))
      continue;
    const double created = run.ReadString(QStringLiteral("CreationDate")).toDouble();
    int storedSize = 0;
    try {
      storedSize = run.ReadInteger(QStringLiteral("Size"));
    } catch (const std::runtime_error&) {
      continue;
    }
    // Size and date identify the installer, not its path, so a program that was moved or renamed
    // finds its old record, whose Path is then brought up to date. The date is stored as text,
    // hence the tolerance.
    if (std::fabs(created - *date) >= 1e-7 || storedSize != size) continue;
    try {
      run.WriteString(QStringLiteral("LastRunDate"), QString::number(DateTimeToNumber(runStart_), 'g', 17));
      run.WriteString(QStringLiteral("Path"), ProgramFile);
    } catch (const std::runtime_error&) {
      return {};
    }
    return key;
  }
  if (!create) return {};
  QString name;
  // Takes the lowest free number: with Install0 and Install2 present the new key is Install1.
  for (int n = 0;; ++n) {
    name = QStringLiteral("Install%1").arg(n);
    if (!subkeys.contains(name, Qt::CaseInsensitive)) break;
  }
  const QString key = kInstallKey + u'\\' + name;
  TbrkwRegistry run(kOwnMachineRoot);
  try {
    if (!run.OpenKey(key, true)) return {};
    run.WriteString(QStringLiteral("Path"), ProgramFile);
    run.WriteString(QStringLiteral("LastRunDate"), QString::number(DateTimeToNumber(runStart_), 'g', 17));
    // Seventeen significant digits are enough to read back the same double, which the comparison
    // in a later run relies on.
    run.WriteString(QStringLiteral("CreationDate"), QString::number(*date, 'g', 17));
    run.WriteInteger(QStringLiteral("Size"), int(size));
    if (SelfExtracting) run.WriteString(QStringLiteral("SelfExtract"), AddBackslash(SourceFolder) + SelfExtractName);
  } catch (const std::runtime_error&) {
    return {};
  }
  return key;
}

void TCustomInstall::RemoveInstallRecord() {
  QString& key = InstallRecordKey();
  if (key.isEmpty()) return;
  DeleteInstallRecord(key);
  key.clear();
}

void DeleteInstallRecord(const QString& key) {
  TbrkwRegistry reg(kOwnMachineRoot);
  if (reg.OpenKey(key, false)) {
    // The downloaded archives go first, because their paths are known only from the subkeys
    // deleted below.
    for (const QString& name : reg.GetKeyNames()) {
      const QString local = ReadRegString(kOwnMachineRoot, key + u'\\' + name, QStringLiteral("LocalFile"), {});
      if (!local.trimmed().isEmpty()) QFile::remove(local);
    }
  }
  DeleteRegKeyTree(kOwnMachineRoot, key);
  TbrkwRegistry install(kOwnMachineRoot);
  // Works upwards: the shared parent goes only when no other run's record is left in it, and the
  // key above that is looked at only after the parent has gone.
  if (install.OpenKey(kInstallKey, false) && install.GetKeyNames().isEmpty()) {
    install.CloseKey();
    DeleteRegKeyTree(kOwnMachineRoot, kInstallKey);
    TbrkwRegistry brackwell(kOwnMachineRoot);
    if (brackwell.OpenKey(QStringLiteral("\\Software\\Brackwell"), false) && brackwell.GetKeyNames().isEmpty()) {
      brackwell.CloseKey();
      DeleteRegKeyTree(kOwnMachineRoot, QStringLiteral("\\Software\\Brackwell"));
    }
  }
}

void RemoveAbandonedInstallRecords() {
  TbrkwRegistry install(kOwnMachineRoot);
  if (!install.OpenKeyReadOnly(kInstallKey)) return;
  for (const QString& name : install.GetKeyNames()) {
    const QString key = kInstallKey + u'\\' + name;
    const QString program = ReadRegString(kOwnMachineRoot, key, QStringLiteral("Path"), {});
    // A run that may still go on, or that has something to complete after a restart, is kept.
    TbrkwRegistry unfinished(kOwnMachineRoot);
    // A record without a Path is kept as well, since nothing shows that its program is gone.
    if (program.isEmpty() || QFileInfo::exists(program) ||
        (unfinished.OpenKeyReadOnly(key + QStringLiteral("\\Unfinished")) && !unfinished.GetValueNames().isEmpty()))
      continue;
    DeleteInstallRecord(key);
  }
}

void TCustomInstall::ClearUnfinished() {
  if (InstallRecordKey().isEmpty())
    throw IEInstall(QStringLiteral("The TInstall could not either write or read unfinished business from the registry"));
  DeleteRegKeyTree(kOwnMachineRoot, InstallRecordKey() + QStringLiteral("\\Unfinished"));
}

void TCustomInstall::AddUnfinished(const QString& text, int kind) {
  if (InstallRecordKey().isEmpty())
    throw IEInstall(QStringLiteral("The TInstall could not either write or read unfinished business from the registry"));
  ++UnfinishedCount;
  // The text is the value's name and the kind its data, so recording the same text twice leaves
  // one entry although UnfinishedCount rises by two.
  WriteRegString(kOwnMachineRoot, InstallRecordKey() + QStringLiteral("\\Unfinished"), text, QString::number(kind));
}

QStringList TCustomInstall::ReadUnfinished() const {
  if (InstallRecordKey().isEmpty())
    throw IEInstall(QStringLiteral("The TInstall could not either write or read unfinished business from the registry"));
  QStringList list;
  TbrkwRegistry reg(kOwnMachineRoot);
  if (!reg.OpenKeyReadOnly(InstallRecordKey() + QStringLiteral("\\Unfinished"))) return list;
  // Gives lines such as "/opt/app/old.so;1". A file name may hold a semicolon itself, so the kind
  // is what follows the last one.
  for (const QString& name : reg.GetValueNames()) list << name + u';' + reg.ReadString(name);
  return list;
}

}  // namespace kw::installer
