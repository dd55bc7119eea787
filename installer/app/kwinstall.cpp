// Kwinstall: installs the office suite through its wizard, or, with -b, builds the suite's
// distribution into the folder that BUILD.INF (beside the program) names.

#include "installer/cmp_TInstall.h"
#include "installer/exceptions_Brackwell.h"
#include "installer/ui/InstallMainWindow.h"
#include "installer/ui/InstallPrompts.h"
#include "installer/ui/InstallerTexts.h"
#include "installer/ui/KwInstForm.h"
#include "installer/ui/SuiteScript.h"
#include "installer/ui/WidgetComponentAccess.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QFile>

#include <algorithm>
#include <iostream>

namespace kw::installer {
namespace {

// The first line of BUILD.INF beside the program.
QString BuildFolder() {
  QFile inf(QCoreApplication::applicationDirPath() + QStringLiteral("/BUILD.INF"));
  if (!inf.open(QIODevice::ReadOnly))
    throw IEInstall(QStringLiteral("Need to have a BUILD.INF file in this directory with the first line specifying the build directory"));
  const QString first = QString::fromUtf8(inf.readLine()).trimmed();
  if (first.isEmpty())
    throw IEInstall(QStringLiteral("Must be 1 line in BUILD.INF. This line should specify the build directory"));
  return first;
}

int RunInstaller(TKwInstForm& form, TSuiteScript& script) {
  TInstall& root = *script.Install1;
  root.ReadArchiveDigests(root.SourceFolder);
  root.ReadArchiveDigests(QCoreApplication::applicationDirPath());
  if (root.SelfExtracting) root.SetExtractOffset();
  root.ShowError = [](const QString& message) {
    kw::ui::MessageDlg(message, kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
  };
  const TInstallMainWindow window(root);
  form.show();
  form.activateWindow();
  const int code = QCoreApplication::exec();
  return root.InstallAborted ? 1 : code;
}

// The floppy transfer into the folder the f switch names, else the one the user chooses.
int TransferToDisks(TInstall& root) {
  QString drive = root.SwitchArgument(u'f').trimmed();
  if (drive.isEmpty() && root.SelfExtracting && !kw::ui::Dialogs().SelectDirectory(drive)) return 1;
  root.PromptForDisk = [](int number) { return ConfirmDisk(QStringLiteral("Please insert disk %d"), number); };
  ShowBusyOverTheProgram(root);
  root.TransferToFloppies(drive);
  return 0;
}

bool IsBuildRun(int argc, char** argv) {
  return std::any_of(argv + 1, argv + argc, [](const char* arg) {
    return (arg[0] == '-' || arg[0] == '*') && (arg[1] == 'b' || arg[1] == 'B');
  });
}

// A build (-b) is a batch job: where no screen is, it runs on Qt's off-screen platform.
void UseOffscreenWithoutDisplay() {
  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!display && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace
}  // namespace kw::installer

int main(int argc, char** argv) {
  using namespace kw::installer;
  const bool buildRun = IsBuildRun(argc, argv);
  if (buildRun) UseOffscreenWithoutDisplay();
  kw::ui::TApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Ve Ruvevu Install"));
  TTranslator translator;
  UseWidgetAccess(translator);
  LoadInstallerTexts(translator);
  UseInstallPrompts();
  TKwInstForm form;
  try {
    TSuiteScript script =
        MakeSuiteScript(&form, QStringLiteral(KW_APPDIR_PATH), QStringLiteral(KW_LIBRARY_PATH));
    script.Install1->ParseCommandLine(app.arguments().mid(1));
    if (script.Install1->HasSwitch(u'b')) {
      script.Install1->Build(QCoreApplication::applicationFilePath(), BuildFolder(), true);
      return 0;
    }
    TInstall& root = *script.Install1;
    if (root.HasSwitch(u'f')) return TransferToDisks(root);
    root.RestartQuestion = [] {
      return kw::ui::MessageDlg(TranslateEnglishText(QStringLiteral("The installation is complete once the computer restarts. Restart the computer now?")),
                                kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYes | kw::ui::mbNo) == kw::ui::mrYes;
    };
    root.OnFailedReboot = [](TCustomInstall&) {
      kw::ui::MessageDlg(TranslateEnglishText(QString::fromLatin1(kRebootFailed)), kw::ui::TMsgDlgType::mtWarning, kw::ui::mbOK);
    };
    // A second setup of the product is refused before it shows anything.
    root.AcquireRunLock();
    if (root.HasSwitch(u'r')) {
      root.CompleteAfterReboot();
      return 0;
    }
    return RunInstaller(form, script);
  } catch (const kw::Exception& e) {
    // Nobody may be there to close a box when a build fails.
    if (buildRun) {
      std::cerr << "kwinstall: " << e.Message().toStdString() << std::endl;
      return 1;
    }
    kw::ui::MessageDlg(e.Message(), kw::ui::TMsgDlgType::mtError, kw::ui::mbOK);
    return 1;
  }
}
