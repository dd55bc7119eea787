#pragma once
// Shell folders and the path meta variables of the installer. On Linux the shell folders are the
// freedesktop ones: the desktop from the XDG user folders ($XDG_CONFIG_HOME/user-dirs.dirs), the
// start menu and its programs as the applications menu folder ($XDG_DATA_HOME/applications; for
// root, whose installation is every user's, that of the first folder of $XDG_DATA_DIRS), the
// startup folder as the autostart folder ($XDG_CONFIG_HOME/autostart), program files as
// $KW_PROGRAM_FILES when set, else /opt for root and ~/.local/opt for a user. The home and XDG
// folders are taken from the environment only while they are the user's own (OwnFolders.h). Every folder is answered without a trailing "/".

#include "installer/exceptions_Brackwell.h"

#include <QString>

namespace kw::installer {

class EAICannotExpandContainerDirMV : public EAI {
 public:
  using EAI::EAI;
};

class EAICannotExpandInstallDirMV : public EAI {
 public:
  using EAI::EAI;
};

// What the meta variables %a, %c and %i need of an install object.
class TInstallFolderSource {
 public:
  virtual ~TInstallFolderSource() = default;
  virtual QString GetFullDestDir() const = 0;
  virtual const TInstallFolderSource* Container() const = 0;
};

// The root install component (%i); the root sets itself when it is created and clears it at its end.
void SetRootInstallComponent(const TInstallFolderSource* root);
const TInstallFolderSource* RootInstallComponent();

QString GetStartMenuFolder();
QString GetProgramsFolder();
QString GetDesktopFolder();
QString GetStartupFolder();
QString GetProgramFilesFolder();
QString GetCommonFilesFolder();
// True when this user may make files in `folder`, or make it (its nearest existing parent is
// writable): a folder named in the machine's registry may be the system's.
bool CanWriteInto(QString folder);

// Replaces %a %b %c %d %f %i %m %p %s %w (either case) by their folders and %% by "%"; any other
// character after "%" is dropped with it, as is a "%" at the end. Throws the translated
// EAICannotExpandContainerDirMV / EAICannotExpandInstallDirMV when a needed object is missing.
void ExpandMetaVariables(const QString& text, const TInstallFolderSource* component, QString& result);

}  // namespace kw::installer
