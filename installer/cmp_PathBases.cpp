/*
 * Works out the base folders that installation paths are built on and keeps the register of the
 * objects that answer them. A specifier enters the shared lists in its constructor and leaves them
 * in its destructor, so lookups see just the living ones. For a standard specifier, GetPath runs
 * Validate and then Folder, and the Folder bodies lean on that order: several dereference the root
 * install or the object's container without testing it again. The container specifier also turns
 * the object's parent into a text for display, and ExpandPathMacro puts a finished path into a
 * text.
 */
#include "installer/cmp_PathBases.h"

#include "installer/cmp_TFileContainer.h"
#include "installer/cmp_TInstall.h"
#include "installer/routines_API.h"
#include "installer/routines_ExpandPaths.h"
#include "installer/routines_Registry.h"
#include "installer/routines_Strings.h"

#include <algorithm>

namespace kw::installer {
namespace {

// The list is a local static, so it exists as soon as the first specifier is constructed, whatever
// the initialisation order of other files. It holds plain pointers and owns nothing.
std::vector<TCustomPathSpecifier*>& All() {
  static std::vector<TCustomPathSpecifier*> list;
  return list;
}

std::vector<TStandardPathSpecifier*>& Standard() {
  static std::vector<TStandardPathSpecifier*> list;
  return list;
}

// Being noreturn, it lets RequireInstallObject go on after the call with a pointer known to be
// non-null. A null obj also ends up here and is reported with an empty name.
[[noreturn]] void WrongClass(const TComponent* obj, const char* required, const QString& specifier) {
  throw IEPathSpecifier(QStringLiteral("%1 must be a %2 to use the %3 path specifier"),
                        {NameOf(obj), QString::fromLatin1(required), specifier});
}

// obj serves the message alone; the test is whether a root install exists at all.
void RequireRoot(const TComponent* obj) {
  if (!RootInstall())
    throw IEPathSpecifier(QStringLiteral("There is no TInstall component so the path specifier could not be expanded for %1"),
                          {NameOf(obj)});
}

TInstallObject* RequireInstallObject(TComponent* obj, const QString& specifier) {
  auto* object = dynamic_cast<TInstallObject*>(obj);
  if (!object) WrongClass(obj, "TInstallObject", specifier);
  return object;
}

// An object of a class derived from T counts as present too, so a specialised specifier made
// earlier keeps the plain one from being added. The new object is not stored here because its
// constructor has already put it in the lists.
template <typename T>
void CreateIfMissing(QObject* owner) {
  const bool present = std::any_of(All().begin(), All().end(),
                                   [](TCustomPathSpecifier* s) { return dynamic_cast<T*>(s) != nullptr; });
  if (present) return;
  auto* specifier = new T(owner);
  specifier->SetName(specifier->DefaultName);
}

}  // namespace

// Both functions return the live vectors, not copies. Creating or destroying a specifier while
// looping over one of them invalidates the loop's iterators.
const std::vector<TCustomPathSpecifier*>& AllSpecifiers() { return All(); }
const std::vector<TStandardPathSpecifier*>& StandardSpecifiers() { return Standard(); }

QString NameOf(const TComponent* obj) { return obj ? obj->Name() : QString(); }

// ---- TCustomPathSpecifier ----

TCustomPathSpecifier::TCustomPathSpecifier(QObject* owner) : TComponent(owner) { All().push_back(this); }

// The entry goes before NotifyDestroying, so whoever reacts to the notice no longer finds this
// object in the list. For a standard specifier the derived destructor has run by then and has
// cleared the second list as well.
TCustomPathSpecifier::~TCustomPathSpecifier() {
  All().erase(std::remove(All().begin(), All().end(), this), All().end());
  NotifyDestroying();
}

QString TCustomPathSpecifier::GetDescriptionFor(TComponent*) const { return GetDescription(); }

// Without a handler the result is an empty path, not an exception. The handler's text is returned
// as it stands: neither Validate nor the removal of a trailing "/" happens on this route.
QString TCustomPathSpecifier::GetPath(TComponent* obj) const {
  QString path;
  if (OnGetPath) OnGetPath(obj, path);
  return path;
}

TStandardPathSpecifier::TStandardPathSpecifier(QObject* owner, const QString& defaultName)
    : TCustomPathSpecifier(owner) {
  DefaultName = defaultName;
  // The base constructor has already entered the object in All(), so a standard specifier stands
  // in both lists and must leave both.
  Standard().push_back(this);
}

TStandardPathSpecifier::~TStandardPathSpecifier() {
  Standard().erase(std::remove(Standard().begin(), Standard().end(), this), Standard().end());
}

// Validate has to come first, since it throws for the objects whose Folder call would otherwise
// dereference a null pointer.
QString TStandardPathSpecifier::GetPath(TComponent* obj) const {
  Validate(obj);
  return RemoveBackslash(Folder(obj));
}

// ---- the standard specifiers ----

QString TpsBDEDLL::GetDescription() const { return QStringLiteral("Borland Database Engine DLL Path"); }
QString TpsBDEDLL::GetShortName() const { return QStringLiteral("BDE DLL"); }
void TpsBDEDLL::Validate(TComponent*) const {}
QString TpsBDEDLL::Folder(TComponent*) const {
  // The registered value may list several folders separated by semicolons and the first one
  // counts: "/a/bde;/b/bde" gives "/a/bde". A missing value gives an empty text and leads to the
  // default below.
  const QString registered = ReadRegString(kOwnMachineRoot, QStringLiteral("\\Software\\Borland\\Database Engine"),
                                           QStringLiteral("DLLPath"), QString()).section(u';', 0, 0);
  // A user installing for himself beside the system's engine gets an engine of his own.
  if (!registered.isEmpty() && CanWriteInto(registered)) return registered;
  return GetProgramFilesFolder() + QStringLiteral("/Borland/Common Files/BDE");
}

QString TpsCommonFiles::GetDescription() const {
  return QStringLiteral("Path of the common files directory under the program files directory");
}
QString TpsCommonFiles::GetShortName() const { return QStringLiteral("Common files"); }
void TpsCommonFiles::Validate(TComponent*) const {}
QString TpsCommonFiles::Folder(TComponent*) const { return GetCommonFilesFolder(); }

QString TpsContainerArchiveFile::GetDescription() const { return QStringLiteral("Path to the archive file of the container"); }
QString TpsContainerArchiveFile::GetShortName() const { return QStringLiteral("Container archive file"); }
// Folder repeats both casts unchecked, so the two conditions tested here, a container being set
// and its being a TFileRelated, must stay in step with it.
void TpsContainerArchiveFile::Validate(TComponent* obj) const {
  const TInstallObject* object = RequireInstallObject(obj, DefaultName);
  if (!object->Container())
    throw IEPathSpecifier(QStringLiteral("Cannot use ddContainerArchiveFile for %1 unless you assign a Container"), {NameOf(obj)});
  if (!dynamic_cast<TFileRelated*>(object->Container()))
    throw IEPathSpecifier(QStringLiteral("Cannot use the ddContainerArchiveFile path specifier for %1 because the Container is not a TFileRelated descendant"),
                          {NameOf(obj)});
}
// The answer is the path of a file, not of a folder.
QString TpsContainerArchiveFile::Folder(TComponent* obj) const {
  return dynamic_cast<TFileRelated*>(dynamic_cast<TInstallObject*>(obj)->Container())->GetFullArchiveFile();
}

QString TpsDesktopMenu::GetDescription() const { return QStringLiteral("Path of the Desktop"); }
QString TpsDesktopMenu::GetShortName() const { return QStringLiteral("Desktop"); }
void TpsDesktopMenu::Validate(TComponent*) const {}
QString TpsDesktopMenu::Folder(TComponent*) const { return GetDesktopFolder(); }

QString TpsInstallSource::GetDescription() const { return QStringLiteral("Path from which the user ran the install"); }
QString TpsInstallSource::GetShortName() const { return QStringLiteral("Install source"); }
void TpsInstallSource::Validate(TComponent* obj) const { RequireRoot(obj); }
QString TpsInstallSource::Folder(TComponent*) const { return RootInstall()->SourceFolder; }

QString TpsMainInstall::GetDescription() const { return QStringLiteral("Main installation directory"); }
QString TpsMainInstall::GetShortName() const { return QStringLiteral("Main install dir"); }
void TpsMainInstall::Validate(TComponent* obj) const {
  RequireRoot(obj);
  // The root cannot use this specifier because Folder answers with the root's own full
  // destination, which would then be defined by itself.
  if (obj == RootInstall())
    throw IEPathSpecifier(QStringLiteral("Cannot use the ddMainInstallDir path specifier for a TInstall component"));
}
QString TpsMainInstall::Folder(TComponent*) const { return RootInstall()->GetFullDestDir(); }

QString TpsProgramFiles::GetDescription() const { return QStringLiteral("Path of the program files directory"); }
QString TpsProgramFiles::GetShortName() const { return QStringLiteral("Program files"); }
void TpsProgramFiles::Validate(TComponent*) const {}
QString TpsProgramFiles::Folder(TComponent*) const { return GetProgramFilesFolder(); }

QString TpsProgramMenu::GetDescription() const { return QStringLiteral("Path of the Programs folder under the Start Menu"); }
QString TpsProgramMenu::GetShortName() const { return QStringLiteral("Program menu"); }
void TpsProgramMenu::Validate(TComponent*) const {}
QString TpsProgramMenu::Folder(TComponent*) const { return GetProgramsFolder(); }

QString TpsStartMenu::GetDescription() const { return QStringLiteral("Path of Start Menu"); }
QString TpsStartMenu::GetShortName() const { return QStringLiteral("Start menu"); }
void TpsStartMenu::Validate(TComponent*) const {}
QString TpsStartMenu::Folder(TComponent*) const { return GetStartMenuFolder(); }

QString TpsStartupMenu::GetDescription() const {
  return QStringLiteral("Path of the Startup folder in the Programs folder under the Start Menu");
}
QString TpsStartupMenu::GetShortName() const { return QStringLiteral("Startup menu"); }
void TpsStartupMenu::Validate(TComponent*) const {}
QString TpsStartupMenu::Folder(TComponent*) const { return GetStartupFolder(); }

QString TpsSystem::GetDescription() const { return QStringLiteral("Path of system directory"); }
QString TpsSystem::GetShortName() const { return QStringLiteral("System dir"); }
void TpsSystem::Validate(TComponent*) const {}
QString TpsSystem::Folder(TComponent*) const { return GetSystemFolder(); }

QString TpsWindow::GetDescription() const { return QStringLiteral("Path of the Windows directory"); }
QString TpsWindow::GetShortName() const { return QStringLiteral("Windows dir"); }
void TpsWindow::Validate(TComponent*) const {}
QString TpsWindow::Folder(TComponent*) const { return GetWindowsFolder(); }

// ---- psContainerDestDir ----

void TpsContainerDestDir::Validate(TComponent* obj) const {
  if (!RequireInstallObject(obj, DefaultName)->Container())
    throw IEPathSpecifier(QStringLiteral("Cannot use ddContainerDestDir for %1 unless you assign a Container"), {NameOf(obj)});
}

QString TpsContainerDestDir::Folder(TComponent* obj) const {
  return dynamic_cast<TInstallObject*>(obj)->Container()->GetFullDestDir();
}

// Meant for display, so an object that fails Validate, such as one without a container, gets the
// general description instead of an exception. Otherwise the kind of parent picks the wording: a
// group described as "Samples" gives "Path of the <Samples> group", and a parent of no listed kind
// is shown by its component name.
QString TpsContainerDestDir::GetDescriptionFor(TComponent* obj) const {
  try {
    Validate(obj);
  } catch (const IEPathSpecifier&) {
    return GetDescription();
  }
  const TInstallContainer* parent = dynamic_cast<TInstallObject*>(obj)->Container();
  if (dynamic_cast<const TCustomInstall*>(parent)) return QStringLiteral("Main installation directory");
  if (const auto* group = dynamic_cast<const TCustomInstallGroup*>(parent))
    return QStringLiteral("Path of the <%1> group").arg(group->Description);
  if (const auto* container = dynamic_cast<const TFileContainer*>(parent))
    return QStringLiteral("Path of the <%1> directory").arg(container->Description);
  return QStringLiteral("Path of the <%1> group").arg(parent->Name());
}

// Takes the same fallback as GetDescriptionFor but has no case for groups: a parent that is
// neither the install nor a TFileContainer appears under its component name.
QString TpsContainerDestDir::GetShortNameFor(TComponent* obj) const {
  try {
    Validate(obj);
  } catch (const IEPathSpecifier&) {
    return GetDescription();
  }
  const TInstallContainer* parent = dynamic_cast<TInstallObject*>(obj)->Container();
  if (dynamic_cast<const TCustomInstall*>(parent)) return QStringLiteral("Main installation directory");
  if (const auto* container = dynamic_cast<const TFileContainer*>(parent))
    return QStringLiteral("<%1>").arg(container->Description);
  return QStringLiteral("<%1>").arg(parent->Name());
}

// ---- psMainArchiveFile ----

void TpsMainArchiveFile::Validate(TComponent* obj) const { RequireRoot(obj); }

QString TpsMainArchiveFile::Folder(TComponent*) const {
  const TCustomInstall* root = RootInstall();
  // A self-extracting setup carries the archive in its own executable, so CurrentFolder plays no
  // part in this branch. The missing name is noticed here and not in Validate, which passes in
  // that case.
  if (root->SelfExtracting) {
    if (root->SelfExtractName.trimmed().isEmpty())
      throw IEInstall(QStringLiteral("You forgot to pass in the name of the self-extracting executable. Usage example: \"-eSetup.exe\""));
    return AddBackslash(root->SourceFolder) + root->SelfExtractName;
  }
  // The disk folder wins once it is set; blank text counts as unset. With CurrentFolder empty and
  // SourceFolder "/media/kw" the archive is "/media/kw/files.1".
  const QString folder = CurrentFolder.trimmed().isEmpty() ? root->SourceFolder : CurrentFolder;
  return AddBackslash(folder) + QStringLiteral("files.1");
}

// ---- module routines ----

void EnsureStandardSpecifiers(QObject* owner) {
  // Calling this again is harmless, as each line creates its specifier only if none of that class
  // is alive. A new standard class needs its own line here, or FindStandardSpecifier throws for it
  // unless something else creates one.
  CreateIfMissing<TpsBDEDLL>(owner);
  CreateIfMissing<TpsCommonFiles>(owner);
  CreateIfMissing<TpsContainerArchiveFile>(owner);
  CreateIfMissing<TpsContainerDestDir>(owner);
  CreateIfMissing<TpsDesktopMenu>(owner);
  CreateIfMissing<TpsInstallSource>(owner);
  CreateIfMissing<TpsMainInstall>(owner);
  CreateIfMissing<TpsProgramFiles>(owner);
  CreateIfMissing<TpsProgramMenu>(owner);
  CreateIfMissing<TpsStartMenu>(owner);
  CreateIfMissing<TpsStartupMenu>(owner);
  CreateIfMissing<TpsSystem>(owner);
  CreateIfMissing<TpsMainArchiveFile>(owner);
  CreateIfMissing<TpsWindow>(owner);
}

// One pass from left to right: with path "/opt/kw", "%P/bin 100%%" becomes "/opt/kw/bin 100%". The
// inserted path is not scanned again, so a "%" inside it survives unchanged.
QString ExpandPathMacro(const QString& text, const QString& path) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') {
      out.append(text[i]);
      continue;
    }
    // Steps on to the character after the "%", which the loop's own increment then passes; this
    // keeps the second "%" of "%%" from starting a new macro.
    if (++i >= text.size()) break;
    if (text[i] == u'P' || text[i] == u'p')
      out.append(path);
    else
      out.append(text[i]);
  }
  return out;
}

}  // namespace kw::installer
