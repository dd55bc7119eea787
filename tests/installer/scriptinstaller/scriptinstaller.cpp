// An installer of one file, payload.txt from $KW_TEST_SOURCE, into <program files>/Product. It does
// what Kwinstall does without its windows: -b builds the setup into $KW_TEST_BUILD, -f copies the
// setup onto disks in the folder it names (of $KW_TEST_DISK_CAPACITY bytes when set), -r completes
// an installation after a restart, anything else installs; with $KW_TEST_REBOOT set the
// installation asks for a restart, which is refused. With $KW_TEST_KILL_AFTER_COPY set the program
// is killed once the file is in place; with $KW_TEST_CANCEL set the user cancels the run before
// the copy. Errors go to stderr and the exit code is 1.

#include "installer/cmp_TFileContainer.h"
#include "installer/cmp_TInstall.h"
#include "installer/cmp_TInstallFile.h"
#include "platform/core/Exception.h"

#include "installer/exceptions_Brackwell.h"

#include <QCoreApplication>
#include <csignal>
#include <iostream>

namespace {

using namespace kw::installer;

void Report(const QString& message) { std::cerr << "scriptinstaller: " << message.toStdString() << std::endl; }

int Run(TInstall& root) {
  root.ParseCommandLine(QCoreApplication::arguments().mid(1));
  if (root.HasSwitch(u'b')) {
    root.Build(QCoreApplication::applicationFilePath(), qEnvironmentVariable("KW_TEST_BUILD"), true);
    return 0;
  }
  if (root.HasSwitch(u'f')) {
    if (const qint64 capacity = qEnvironmentVariableIntValue("KW_TEST_DISK_CAPACITY"); capacity > 0)
      root.DiskCapacity = capacity;
    root.PromptForDisk = [](int) { return true; };
    root.TransferToFloppies(root.SwitchArgument(u'f'));
    return 0;
  }
  if (root.HasSwitch(u'r')) {
    root.CompleteAfterReboot();
    return 0;
  }
  if (root.SelfExtracting) root.SetExtractOffset();
  root.Process();
  return root.InstallAborted ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TDataModule script;
  auto* root = new TInstall(&script);
  root->Information.ProductName = QStringLiteral("Product");
  root->SetDestDir(QStringLiteral("/Product"));
  root->Reboot = !qEnvironmentVariableIsEmpty("KW_TEST_REBOOT");
  root->RestartQuestion = [] { return false; };
  root->ShowError = Report;
  auto* group = new TInstallGroup(&script);
  group->SetContainer(root);
  auto* file = new TInstallFile(&script);
  file->SetName(QStringLiteral("FilePayload"));
  file->SetIncludeFromDir(qEnvironmentVariable("KW_TEST_SOURCE"));
  file->SetFileName(QStringLiteral("payload.txt"));
  file->SetContainer(group);
  if (!qEnvironmentVariableIsEmpty("KW_TEST_KILL_AFTER_COPY")) file->OnAfterInstall = [](TCustomInstallFile*) { ::raise(SIGKILL); };
  if (!qEnvironmentVariableIsEmpty("KW_TEST_CANCEL")) root->OnAfterInitialized = [](TCustomInstall&) { throw EAIUserAbort(); };
  try {
    return Run(*root);
  } catch (const kw::Exception& e) {
    if (!root->InstallAborted) Report(e.Message());
    return 1;
  }
}
