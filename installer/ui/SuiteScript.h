#pragma once
// The installation of the office suite as a script: the program with its proxy and Mixmaster lists,
// its Data folder as shipped, the English dictionary, the help pages, the uninstaller, the database
// engine (its library and configuration, into the shared engine folder), the "ZaZizo"
// alias on the Data folder, three shortcuts to the program, and the wizard's dialogs. The same script
// builds the distribution (its files come from the build's program folder) and installs it; the
// order of creation fixes every file's id in the archive, so both sides must build it alike.

#include "installer/cmp_TInstall.h"
#include "installer/cmp_TInstallFile.h"

namespace kw::installer {

class TInstallAlias;
class TInstallBDE;
class TUninstallEXE;

struct TSuiteScript {
  TInstall* Install1 = nullptr;
  TInstallBDE* Engine = nullptr;   // the database engine
  TInstallGroup* Group = nullptr;   // program files
  TInstallGroup* Group1 = nullptr;  // Data
  TInstallGroup* Group2 = nullptr;  // Dict
  TInstallGroup* Group3 = nullptr;  // Help
  TCustomInstallFile* Program = nullptr;
  TUninstallEXE* Uninstaller = nullptr;
  TInstallAlias* Alias = nullptr;
};

inline constexpr char kSuiteProduct[] = "Ve Ruvevu";

// Creates the script on `owner`. `appDir` is the build's program folder (the files' source) and
// `libraryFolder` holds the uninstaller program.
TSuiteScript MakeSuiteScript(QObject* owner, const QString& appDir, const QString& libraryFolder);

}  // namespace kw::installer
