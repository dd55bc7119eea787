// Unfinished business of the root install component: the run registered for the next start of the
// session (a RunOnce value and an XDG autostart entry of one name), the resumed run that completes
// it, and the restart question at the end of a run that needs one.

#include "installer/cmp_TInstall.h"
#include "installer/SystemInstallModes.h"
#include "installer/cmp_TInstallShellLink.h"
#include "installer/cmp_TTranslator.h"
#include "installer/routines_Registry.h"
#include "installer/routines_Strings.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <stdexcept>

namespace kw::installer {
namespace {

const QString kRunOnceName = QStringLiteral("BrackwellUnfinished");
// Under the run's bookkeeping key: the name the run-once entry was given.
const QString kRunOnceEntry = QStringLiteral("RunOnceName");

// The command as one line that the autostart entry's Exec takes back argument by argument.
QString CommandLine(const QStringList& command) {
  QStringList parts;
  for (const QString& argument : command) parts << QuoteExecArgument(argument);
  return parts.join(u' ');
}

bool DefaultRestart() {
  // The system decides whether this user may restart it; nothing is forced.
  return QProcess::execute(QStringLiteral("systemctl"), {QStringLiteral("reboot")}) == 0;
}

}  // namespace

QStringList TCustomInstall::RunAfterRebootCommand() const {
  // The installer of a self-extracting setup lives in the loader's temporary folder, which is gone
  // by then: the setup program runs again and hands -r to the installer it unpacks.
  if (SelfExtracting) return {AddBackslash(SourceFolder) + SelfExtractName, QStringLiteral("-r")};
  // So too on a floppy set: its first disk's loader, which says where it is, unpacks setup.1 again.
  if (const QString loader = qEnvironmentVariable("KW_SETUP_LOADER"); !loader.isEmpty() && QFileInfo(loader).isExecutable())
    return {loader, QStringLiteral("-r")};
  QStringList command{ProgramFile, QStringLiteral("-r"), QStringLiteral("-s") + SourceFolder};
  if (HasSwitch(u'c')) command << QStringLiteral("-c");
  return command;
}

void TCustomInstall::RegisterRunAfterReboot() {
  const QString command = CommandLine(RunAfterRebootCommand());
  // A run of the same installation again takes the place of its own entry.
  const QString own = InstallRecordKey().isEmpty() ? QString() : ReadRegString(kOwnMachineRoot, InstallRecordKey(), kRunOnceEntry, {});
  const bool ownEntry = !own.isEmpty() && !ReadRegString(kOwnMachineRoot, QString::fromLatin1(kRunOnceKey), own, {}).isEmpty();
  QString name;
  const bool added = AddRunOnce(ownEntry ? own : kRunOnceName, command, !ownEntry, &name);
  if (!added) throw IEInstall(QStringLiteral("Cannot register the install to be run on reboot in the RunOnce key in the registry"));
  if (!InstallRecordKey().isEmpty()) WriteRegString(kOwnMachineRoot, InstallRecordKey(), kRunOnceEntry, name);
}

void TCustomInstall::SaveLanguage() {
  if (TTranslator* translator = GlobalTranslator(); translator && !InstallRecordKey().isEmpty()) {
    TbrkwRegistry reg(kOwnMachineRoot);
    if (reg.OpenKey(InstallRecordKey(), true)) reg.WriteInteger(QStringLiteral("Language"), int(translator->TranslateIntoLanguage));
  }
}

void TCustomInstall::FinishWithReboot() {
  SendComponentCall(this, -987, nullptr);
  if (OnBeforeReboot) OnBeforeReboot(*this, Reboot);
  InstallRunning = false;
  if (!Reboot) return;
  SaveLanguage();
  if (!RestartQuestion || !RestartQuestion()) return;
  if (!(RestartComputer ? RestartComputer : DefaultRestart)() && OnFailedReboot) OnFailedReboot(*this);
}

void TCustomInstall::CompleteAfterReboot() {
  const TSystemInstallModes modes;
  AcquireRunLock();
  const auto releaseLock = qScopeGuard([this] { runLock_.reset(); });
  SettledFolders.clear();
  InstallRunning = true;
  InstallRecordKey() = FindInstallRecord(false);
  const QString key = InstallRecordKey();
  if (!key.isEmpty()) {
    // Run once: the entries go before the work, as the session started them already.
    const QString name = ReadRegString(kOwnMachineRoot, key, kRunOnceEntry, {});
    if (!name.isEmpty()) ClearRunOnce(name);
    TbrkwRegistry run(kOwnMachineRoot);
    if (TTranslator* translator = GlobalTranslator();
        translator && run.OpenKeyReadOnly(key) && run.ValueExists(QStringLiteral("Language"))) {
      try {
        translator->TranslateIntoLanguage = TBrkwLanguage(run.ReadInteger(QStringLiteral("Language")));
      } catch (const std::runtime_error&) {
      }
    }
  }
  const QStringList entries = ReadUnfinished();
  ClearUnfinished();
  for (const QString& line : entries) {
    const QString target = line.section(u';', 0, 0);
    const std::optional<int> kind = TryStrToInt(line.section(u';', 1, 1));
    if (!kind) throw IEInstall(QStringLiteral("There is an invalid entry for the unfinished install list %1"), {line});
    if (*kind == 1) QFile::remove(target);
    if (*kind != 0) continue;
    for (TInstallContainer* container : std::vector<TInstallContainer*>(InstallContainers()))
      if (container->Name().compare(target, Qt::CaseInsensitive) == 0) container->CompleteAfterReboot();
  }
  FinishGoodInstall();
}

}  // namespace kw::installer
