#pragma once
// The root install component: the top of the script's tree. Its Process runs the installation: the
// tree walk, then the bands of aliases and shortcuts, then the good- or bad-installation notice.

#include "installer/InstallRunLock.h"
#include "installer/cmp_TFileContainer.h"
#include "installer/cmp_TInstallInformation.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <exception>
#include <functional>

namespace kw::installer {

class IEInstall : public IException {
 public:
  using IException::IException;
};
class IEInstallNetLocNil : public IEInstall {
 public:
  using IEInstall::IEInstall;
};

// The 56 bytes at the end of a self-extracting setup program.
struct TSelfExtractTrailer {
  qint32 Setup1Start = 0, Setup1End = 0, Files1Start = 0, Files1End = 0;
};
// Throws IEInstall when the trailer cannot be read.
TSelfExtractTrailer ReadSelfExtractTrailer(const QString& fileName);

// Deletes a run's bookkeeping key (and the archives it downloaded), then the keys above it that
// hold nothing more.
void DeleteInstallRecord(const QString& key);
// Deletes the bookkeeping of cut-off runs whose installer program is gone and that left nothing to
// complete: no later run can find it again.
void RemoveAbandonedInstallRecords();
// The loader program of the build (in the library folder).
inline constexpr char kLoaderProgram[] = "kwsetup";
inline constexpr char kSetupProgram[] = "setup";
inline constexpr char kDigestFile[] = "netdigests.txt";
inline constexpr char kRemoteFileList[] = "filelist.lst";
inline constexpr char kRebootFailed[] = "Could not reboot windows. Please manually reboot windows.";

// Build settings kept with the script; the run reads none of them.
struct TBuildInfo {
  bool AddUninstallOnCreate = true;
  QString AppName;
  QString AppURL;
  QString BuildDirectory = QStringLiteral("c:\\build");
  QString CredentialsFile;
  QString OCXName = QStringLiteral("bwsetup");
  QString PrivateKeyFile;
  bool SignCode = false;
  QStringList URLPath;
};

class TCustomInstall : public TFileContainer {
 public:
  // Throws IEInstall when a root exists already, or when `owner` is neither a form (a widget) nor a
  // TDataModule.
  explicit TCustomInstall(QObject* owner);
  ~TCustomInstall() override;

  bool InstallRunning = false;
  bool InstallAborted = false;
  // The existing folders this run has given their modes (a run by root writing over an earlier
  // installation), each looked at once per run.
  QSet<QString> SettledFolders;
  bool Reboot = false;
  // The folder the installation runs from, without a trailing "/".
  QString SourceFolder;
  // Started by the self-extracting program (switch e), whose file name it gave.
  bool SelfExtracting = false;
  QString SelfExtractName;
  TInstallInformation Information;
  TBuildInfo BuildInfo;
  // The picture at the side of the wizard's pages, as the data of an image file; empty: the
  // installer's own picture.
  QByteArray DialogThemeBitmap;
  int UnfinishedCount = 0;
  // The SHA-256 digest (hex) of each network archive, by file name; the build records them.
  QHash<QString, QString> ArchiveDigests;
  std::function<void(TCustomInstall& install, bool& quitOut)> OnUserAbort;
  // The run's hooks: around reading the archive information, after it, and around the good- and
  // bad-installation notices.
  std::function<void(TCustomInstall& install)> OnBeforeReadArchiveInfo, OnAfterReadArchiveInfo, OnAfterInitialized,
      OnBeforeNotifyGoodInstall, OnAfterNotifyGoodInstall, OnBeforeNotifyBadInstall, OnAfterNotifyBadInstall;
  // Shows (true) or takes back (false) the busy cursor on the window the run happens in; calls
  // nest. That window sets it; TBusyCursor calls it.
  std::function<void(bool busy)> ShowBusy;
  // Before an installed file marked RunAfterInstall is started; clearing `defaultAction` keeps it
  // from being started.
  std::function<void(TCustomInstall& install, TCustomInstallFile& file, bool& defaultAction)> OnBeforeRunFile;
  // Starts, without waiting, every installed file marked RunAfterInstall that OnBeforeRunFile lets
  // go: a program as itself, any other file with the desktop's program for it.
  void RunFilesAfterInstall();

  // ---- the window the run happens in, and the end of the program ----

  // Run the installation at the main window's first activation and end the program afterwards.
  bool RunAutomatic = true;
  // Maximise the main window at its first activation, or move it out of sight; set outside the
  // script's loading, each clears the other.
  bool AutoMaximizeWindow() const { return autoMaximizeWindow_; }
  void SetAutoMaximizeWindow(bool value);
  bool HideMainForm() const { return hideMainForm_; }
  void SetHideMainForm(bool value);
  // Before the program ends itself; clearing `quitOut` keeps it running.
  std::function<void(TCustomInstall& install, bool& quitOut)> OnBeforeShutdown;
  // Ends the program unless OnBeforeShutdown refuses; true when it was refused.
  bool Shutdown();
  // Shows an error that ended the run; the program sets it (a message box).
  std::function<void(const QString& message)> ShowError;

  // ---- the clean-up of an installer that runs from a temporary copy (switch c) ----

  // Before the clean-up script is written; clearing `continueCleanup` leaves the copy in place.
  std::function<void(TCustomInstall& install, bool& continueCleanup)> OnBeforeCleanup;
  // With the loader, switch c and not switch d: deletes the presetup files beside the program and
  // writes the script that removes the program and its then empty folder once the program is gone.
  void WriteCleanupBatch();
  // The clean-up script, started when this component is destroyed; empty when none.
  QString CleanupBatch;
  bool RunCleanupBatch = false;

  TDistributeType DistributeType() const { return distributeType_; }
  // Set while the script is loaded only (IEInstall otherwise); throws IEInstallNetLocNil for a
  // network type without a location.
  void SetDistributeType(TDistributeType value);
  void SetNetLocation(TCustomNetInstallLocation* value) override;
  bool HasPathSpecifier() const override { return false; }
  void Compress(TCompressOptions options) override;
  void ReadArchiveInfo() override;
  // The run: bookkeeping, archive information, the tree walk and the bands.
  void Process() override;
  // Processes every container of registered type `band` in creation order.
  void ProcessBand(int band, const QString& statusText);
  // Records an entry of unfinished business (kind 0: component name; kind 1: file to delete).
  void AddUnfinished(const QString& text, int kind);
  void ClearUnfinished();
  QStringList ReadUnfinished() const;
  // Opens (or with `create` makes) the run's bookkeeping key; empty when none.
  QString FindInstallRecord(bool create);
  void RemoveInstallRecord();
  // Calls OnUserAbort; True when the installation is to end.
  bool DoUserAbort();
  // Holds the product's setup lock from here to the end of the run (already held: nothing). Throws
  // IException when another setup or uninstall of the product holds it.
  void AcquireRunLock();
  // The program file whose size and date identify this installer's bookkeeping key.
  QString ProgramFile;

  // ---- unfinished business and the restart ----

  // Writes the command that runs this installation once more at the next start of the session: a
  // value of the registry's RunOnce key and an XDG autostart entry of the same name. Throws
  // IEInstall when the value cannot be written.
  void RegisterRunAfterReboot();
  // The resumed run (switch r): removes the run-once entries of this installation, completes the
  // unfinished entries (kind 1: the file is deleted; kind 0: the container of that name completes
  // its installation) and ends as a good installation. Throws IEInstall for an unreadable entry.
  void CompleteAfterReboot() override;
  // The command RegisterRunAfterReboot registers, as its arguments (program first).
  QStringList RunAfterRebootCommand() const;
  void SaveLanguage();
  // Asks whether to restart the computer now; only a Yes restarts it. Without a question the
  // answer is No: a restart is never forced.
  std::function<bool()> RestartQuestion;
  // Asks the system for a restart; false when it refused. Replaceable for tests.
  std::function<bool()> RestartComputer;
  std::function<void(TCustomInstall& install, bool& reboot)> OnBeforeReboot;
  // Told when the system refused the restart; the program shows kRebootFailed.
  std::function<void(TCustomInstall& install)> OnFailedReboot;

  // The switches of the command line (b f d e r s c), each with the text after its letter. Throws
  // IException for a parameter that names no switch.
  void ParseCommandLine(const QStringList& parameters);
  bool HasSwitch(QChar letter) const { return switches_.contains(letter.toLower()); }
  QString SwitchArgument(QChar letter) const { return switches_.value(letter.toLower()); }

  // ---- the distribution build ----

  // The archives are started by the loader program in front of them.
  bool UseLoadingProgram = true;
  // Files the installer needs beside itself; the loader unpacks them next to it.
  QStringList PresetupFiles;
  // Adds `fileName` unless `checkDuplicates` is set and a line names a file of the same name (without
  // case) already.
  void AddPresetupFile(const QString& fileName, bool checkDuplicates);
  // The install type a run starts with: itDefault when InstallTypes holds it, else itCompact when it
  // holds that, else itFull.
  TInstallType StartingInstallType() const;
  // Builds the distribution into `buildFolder`: setup.1 with the installer `exeName` and the
  // presetup files, files.1 with the tree, and with `selfExtracting` the program "setup": the loader
  // followed by both archives and the trailer. Throws IEInstall.
  void Build(const QString& exeName, const QString& buildFolder, bool selfExtracting);
  // The floppy transfer (switch f): copies the self-extracting setup program onto disks of
  // DiskCapacity bytes in the folder `drive`: the loader as the program "setup" and setup.1 onto the
  // first, then files.1, files.2 ... each further disk asked for through PromptForDisk. Throws
  // IEInstall without switch e, when a disk is too small for its part, or "Aborted by user" when
  // a disk is refused; the disks written so far stay.
  void TransferToFloppies(const QString& drive);
  qint64 DiskCapacity = 1457664;  // a 3.5" high-density disk
  // Asks for disk `number`; false refuses it.
  std::function<bool(int number)> PromptForDisk;
  // Sets the shared compressor's offset to files.1 inside the setup program (switch e).
  void SetExtractOffset();
  // The digests of the network archives, written beside the installer by the build.
  void ReadArchiveDigests(const QString& folder);
  // Writes ArchiveDigests into `folder` one line each (none: no file); a name holding a line break,
  // which would end its line early, is refused, and a failed write is an error.
  void WriteArchiveDigests(const QString& folder) const;
  // Net distributions: the list of the files this build compressed (name, size, date, version),
  // written into the network location's folder below `buildFolder`, its digest recorded with the
  // archives'. Throws IEInstall when it cannot be written.
  void WriteRemoteFileList(const QString& buildFolder);
  // Downloads the list from the network location, checks its digest and gives each install file it
  // names (by Name, with case) its size, date and version. Throws IEInstall for a short list,
  // the ENIL family for the download.
  void ReadRemoteFileList();

 private:
  void CopyLoaderProgram(const QString& buildFolder, const QString& exeName);
  void BuildSetupArchive(const QString& buildFolder, const QString& exeName);
  void AppendArchives(const QString& setupExe, const QString& setup1, const QString& files1);
  // Ends a run whose installation needs a restart: the restart question, no good-install notice.
  void FinishWithReboot();
  void NotifyGoodInstall();
  void NotifyBadInstall();
  // The end of a good run or resumed run: the notice, the clean-up, the bookkeeping, the program's
  // end and the files to run.
  void FinishGoodInstall();
  // The run ended by `error`: the bad-installation notice and, for any error but the user's abort,
  // the error shown; the program ends as RunAutomatic says (always after an error).
  void HandleException(std::exception_ptr error);
  // After the user's abort, while no run has completed the installation: what this run and the
  // unfinished runs before it recorded goes again, so no part of an installation stays that nothing
  // removes. Over a complete installation the run's records join that one's and go with it.
  void RemoveAbortedInstallation();
  // The product's installation is unfinished until a run completes it; a run over a complete one
  // leaves it complete.
  void MarkInstallationUnfinished();
  void MarkInstallationComplete();
  bool InstallationUnfinished() const;

  QHash<QChar, QString> switches_;
  bool commandLineParsed_ = false;
  TDistributeType distributeType_ = dtTraditional;
  bool archiveInfoRead_ = false;
  bool autoMaximizeWindow_ = true;
  bool hideMainForm_ = false;
  QDateTime runStart_;
  std::unique_ptr<TInstallRunLock> runLock_;
};

class TInstall : public TCustomInstall {
 public:
  explicit TInstall(QObject* owner) : TCustomInstall(owner) {}
};

// The root install component, or null.
TCustomInstall* RootInstall();
// A Cancel the user gave while no copy or download ran (between files, during a band) waits for the
// next step of the run: throws EAIUserAbort when one is pending, since the next copy starts afresh.
void EndRunIfCancelled();

// The busy cursor on the run's window (the root's ShowBusy) while it lives; nothing without a root.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  QPointer<TCustomInstall> root_;
};

}  // namespace kw::installer
