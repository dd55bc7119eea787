#include "installer/ui/SuiteScript.h"

#include "installer/cmp_TInstallAlias.h"
#include "installer/cmp_TInstallBDE.h"
#include "installer/cmp_TInstallShellLink.h"
#include "installer/cmp_TUninstallEXE.h"
#include "installer/routines_Strings.h"
#include "installer/ui/InstallPages.h"
#include "platform/db/EngineLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

// Resources of a static library are registered by hand.
static void InitSuiteTheme() { Q_INIT_RESOURCE(SuiteTheme); }

namespace kw::installer {
namespace {

TInstallDirectory* Directory(QObject* owner, const char* name, const char* description, TFileContainer* parent) {
  auto* directory = new TInstallDirectory(owner);
  directory->SetName(QString::fromLatin1(name));
  directory->Description = QString::fromLatin1(description);
  directory->SetContainer(parent);
  return directory;
}

TInstallGroup* Group(QObject* owner, const char* name, const char* description, TFileContainer* parent,
                     const QString& destDir) {
  auto* group = new TInstallGroup(owner);
  group->SetName(QString::fromLatin1(name));
  group->Description = QString::fromLatin1(description);
  group->SetContainer(parent);
  group->SetDestDir(destDir);
  group->DialogOptions.AllowExcludeInclude = false;
  return group;
}

TCustomInstallFile* File(QObject* owner, TFileContainer* directory, const QString& folder, const QString& name) {
  auto* file = new TInstallFile(owner);
  file->SetName(QStringLiteral("File_") + QString(name).replace(u'.', u'_').replace(u'-', u'_'));
  file->SetIncludeFromDir(RemoveBackslash(folder));
  file->SetFileName(name);
  file->SetContainer(directory);
  return file;
}

// The pages of data/help, as the build copies them into the program folder's Help.
const char* const kHelpPages[] = {"index.html",    "words.html",    "contacts.html", "calendar.html",
                                  "email.html",    "webmarks.html", "reference.html", "utilities.html",
                                  "settings.html", "archiver.html", "preview.html",  "spelling.html",
                                  "findreplace.html"};

const char kLicence[] =
    "Ve Ruvevu 1.5 licence agreement\n\n"
    "This software is provided as it is, without warranty of any kind. You may install it on the computers "
    "you use and make copies for your own backups. You may not sell it or pass it on as part of another "
    "product without the written permission of Holtfern.\n\n"
    "Holtfern is not liable for any loss of data or other damage that comes from using this software.";

// An installation by root is every user's: its Data is the pattern each user's start copies for
// him (root too), so no one writes it, and the suite tells it by the missing write permission.
void ShipReadOnly(const QString& database) {
  const auto readOnly = QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
  QFile::setPermissions(database, readOnly);
  QFile::setPermissions(QFileInfo(database).path(),
                        readOnly | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
}

}  // namespace

TSuiteScript MakeSuiteScript(QObject* owner, const QString& programFolder, const QString& libraryFolder) {
  // The archive names its files by these paths: the build and the installation must spell them alike.
  const QString appDir = QDir::cleanPath(programFolder);
  TSuiteScript s;
  s.Install1 = new TInstall(owner);
  TInstall* root = s.Install1;
  root->SetName(QStringLiteral("Install1"));
  root->SetDestDir(QStringLiteral("/") + QString::fromLatin1(kSuiteProduct));
  root->Information = {QStringLiteral("Holtfern"), QString::fromLatin1(kSuiteProduct), QStringLiteral("1.5")};
  root->BuildInfo.AddUninstallOnCreate = false;
  root->BuildInfo.BuildDirectory = QStringLiteral("c:\\kwbuild");
  // The suite's own picture beside the wizard's pages, kept with the script.
  InitSuiteTheme();
  QFile theme(QStringLiteral(":/installer/SuiteTheme.png"));
  if (theme.open(QIODevice::ReadOnly)) root->DialogThemeBitmap = theme.readAll();

  // The database engine from the build's library folder, installed before everything else.
  s.Engine = new TInstallBDE(owner, libraryFolder);
  s.Engine->SetName(QStringLiteral("InstallBDE"));
  s.Engine->SetContainer(root);
  s.Engine->LanguageDLL = QStringLiteral("0009");
  // The files its Paradox and SQL switches stand for, as stored: the installing side has no engine
  // to take them from.
  TCustomInstallFile* engine = File(owner, s.Engine, libraryFolder, QString::fromLatin1(db::kEngineLibrary));
  engine->SetDestDirType(FindStandardSpecifier<TpsContainerDestDir>());
  engine->SetFileType(iftJustADLL);
  engine->OverwriteMode = owVersionDate;
  engine->UpdateDLLCounter = true;
  TCustomInstallFile* config = File(owner, s.Engine, libraryFolder, s.Engine->FileSet().ConfigFileName());
  config->SetDestDirType(FindStandardSpecifier<TpsContainerDestDir>());
  config->SetDestName(config->FileName());

  s.Group = Group(owner, "Group", kSuiteProduct, root, {});
  TInstallDirectory* directory = Directory(owner, "Directory", "Ve Ruvevu_1", s.Group);
  s.Program = File(owner, directory, appDir, QStringLiteral("kwoffice"));
  s.Program->Executable = true;
  // The program body the start above loads once it has loaded the engine, and the modules the body
  // loads on first use.
  for (const char* body : {"kwoffice-main.so", "kwoffice-net.so", "kwoffice-print.so"})
    File(owner, directory, appDir, QString::fromLatin1(body));
  // The user's proxy and Mixmaster lists are kept when the suite is installed again.
  for (const char* list : {"proxies.txt", "mixfiles.txt"})
    File(owner, directory, appDir, QString::fromLatin1(list))->OverwriteMode = owNever;

  s.Group1 = Group(owner, "Group1", "Data", s.Group, QStringLiteral("/Data"));
  s.Group1->DialogOptions.DisplayDirectory = false;
  // The user's tables are never overwritten by a later installation.
  TCustomInstallFile* database = File(owner, Directory(owner, "Directory1", "Data_1", s.Group1),
                                      appDir + QStringLiteral("/Data"), QStringLiteral("kwoffice.db"));
  database->OverwriteMode = owNever;
  database->OnAfterInstall = [](TCustomInstallFile* file) {
    if (::geteuid() == 0) ShipReadOnly(file->FullDestPath());
  };

  s.Alias = new TInstallAlias(owner);
  s.Alias->SetName(QStringLiteral("InstallAlias"));
  s.Alias->SetContainer(s.Group1);
  s.Alias->AliasName = QStringLiteral("ZaZizo");
  s.Alias->Driver = QStringLiteral("Paradox");
  s.Alias->ReplaceExisting = true;
  s.Alias->Params().clear();
  s.Alias->AddParam(QStringLiteral("PATH"), {}, s.Group1->PathSpecifier());

  s.Group2 = Group(owner, "Group2", "Dict", s.Group, QStringLiteral("/Dict"));
  s.Group2->DialogOptions.DisplayDirectory = false;
  File(owner, Directory(owner, "Directory2", "Dict_1", s.Group2), appDir + QStringLiteral("/Dict"),
       QStringLiteral("english.dct"));

  s.Group3 = Group(owner, "Group3", "Help", s.Group, QStringLiteral("/Help"));
  s.Group3->DialogOptions.DisplayDirectory = false;
  TInstallDirectory* help = Directory(owner, "Directory4", "Help_1", s.Group3);
  for (const char* page : kHelpPages) File(owner, help, appDir + QStringLiteral("/Help"), QString::fromLatin1(page));

  TInstallDirectory* uninstall = Directory(owner, "Directory3", "uninstall", s.Group);
  uninstall->SetDestDir(QStringLiteral("/uninstall"));
  s.Uninstaller = new TUninstallEXE(owner);
  s.Uninstaller->SetName(QStringLiteral("UninstallEXE1"));
  s.Uninstaller->SetIncludeFromDir(RemoveBackslash(libraryFolder));
  s.Uninstaller->SetFileName(QStringLiteral("kwuninstall"));
  s.Uninstaller->SetContainer(uninstall);
  s.Uninstaller->SetNet(false);
  s.Uninstaller->Executable = true;

  // The icon of the desktop entries, in the icon theme every desktop falls back to, beside the
  // folder of the menu entries.
  auto* icons = Directory(owner, "Directory5", "Icons", s.Group);
  icons->SetDestDirType(FindStandardSpecifier<TpsProgramMenu>());
  icons->SetDestDir(QStringLiteral("/../icons/hicolor/scalable/apps"));
  File(owner, icons, appDir, QStringLiteral("kwoffice.svg"));

  // On this desktop the start menu is the programs menu: one entry in the program group there, with
  // the uninstaller beside it, and one on the desktop.
  const QString group = QStringLiteral("/") + QString::fromLatin1(kSuiteProduct);
  const struct {
    const char* name;
    TCustomPathSpecifier* place;
    QString folder;
    TInstallContainer* target;
    QString title;
    const char* categories;
  } links[] = {{"InstallShellLink", FindStandardSpecifier<TpsDesktopMenu>(), {}, s.Program, QString::fromLatin1(kSuiteProduct), "Office;"},
               {"InstallShellLink1", FindStandardSpecifier<TpsProgramMenu>(), group, s.Program, QString::fromLatin1(kSuiteProduct), "Office;"},
               {"InstallShellLink3", FindStandardSpecifier<TpsProgramMenu>(), group, s.Uninstaller,
                QStringLiteral("Uninstall ") + QString::fromLatin1(kSuiteProduct), "Utility;"}};
  for (const auto& l : links) {
    auto* link = new TInstallShellLink(owner);
    link->SetName(QString::fromLatin1(l.name));
    link->SetObjectLink(l.target);
    link->SetContainer(root);
    link->SetDestDirType(l.place);
    link->SetDestDir(l.folder);
    link->SetLinkName(l.title + QStringLiteral(".LNK"));
    link->Icon = QStringLiteral("kwoffice");
    link->Categories = QString::fromLatin1(l.categories);
  }

  for (const TManagerType type : {dmBeforeInstall, dmAfterGoodInstall, dmAfterBadInstall, dmDuringCopyFiles, dmChangeDisk, dmReboot}) {
    auto* manager = new TDialogManager(owner);
    manager->ManagerType = type;
    manager->SetContainer(root);
  }
  auto* licence = new TLicenseDlg(owner);
  licence->LicenseAgreement = QString::fromLatin1(kLicence).split(u'\n');
  for (TCustomBaseInstallDlg* dialog : std::initializer_list<TCustomBaseInstallDlg*>{
           new TSelectLanguageDlg(owner), new TWelcomeDlg(owner), licence, new TSelectDestinationDlg(owner),
           new TCopyFileDlg(owner), new TGoodInstallationDlg(owner), new TBadInstallationDlg(owner),
           new TInstallStatusDlg(owner)})
    dialog->SetContainer(root);
  return s;
}

}  // namespace kw::installer
