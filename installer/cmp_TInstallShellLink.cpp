/*
 * Turns shortcut components into files on disk and tells the uninstaller about them. The setters
 * keep name, target and location consistent while a script is edited, and store values as given
 * while it loads. Install picks the kind of shortcut from the name's extension, builds the whole
 * text, asks MayWrite about the path and hands the bytes to WriteLinkFile. The flag written_
 * carries the outcome from Install to WriteUninstallInfo, so Install has to run first on the same
 * object. TpsObjectLink closes the circle: it reads the path of a shortcut's target back from that
 * shortcut.
 */
#include "installer/cmp_TInstallShellLink.h"

#include "installer/cmp_TFileContainer.h"
#include "installer/cmp_TInstall.h"
#include "installer/cmp_TInstallFile.h"
#include "installer/cmp_TUninstallEXE.h"
#include "installer/routines_ExpandPaths.h"
#include "installer/routines_Strings.h"
#include "platform/files/AtomicReplace.h"
#include "platform/files/OwnFolders.h"
#include "platform/files/TempFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>
#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kw::installer {
namespace {

// "site.url" gives ".URL" and a name without a dot gives an empty string, so callers can compare
// extensions without regard to case.
QString UpperSuffix(const QString& name) {
  const QString suffix = QFileInfo(name).suffix();
  return name.contains(u'.') ? u'.' + suffix.toUpper() : QString();
}

// Cuts at the last dot alone: "Guide 2.0.lnk" becomes "Guide 2.0", while ".LNK" becomes an empty
// title.
QString WithoutExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? name : name.left(dot);
}

// A value of a desktop entry: the escapes of its string type.
QString EscapeValue(QString value) {
  // The backslash goes first; done later, it would double the backslashes that the other
  // replacements put in.
  value.replace(u'\\', QStringLiteral("\\\\"));
  value.replace(u'\n', QStringLiteral("\\n"));
  value.replace(u'\r', QStringLiteral("\\r"));
  value.replace(u'\t', QStringLiteral("\\t"));
  return value;
}

// One argument of Exec: quoted when it holds a reserved character, "%" doubled.
QString ExecArgument(QString argument) {
  return QuoteExecArgument(argument.replace(u'%', QStringLiteral("%%")));
}

// Written beside its path and renamed over it, never through a link put at the path, with its mode
// set on what was written. Only into a folder no other user can change: whatever he put there
// would be reached by this user's shortcut.
void WriteLinkFile(const QString& path, const QByteArray& data, bool executable) {
  try {
    const QString folder = QFileInfo(path).absolutePath();
    if (!files::ControlledByThisUser(folder)) throw files::EFileWriteError(path, QStringLiteral("the folder is another user's"));
    // The temporary file is made in the destination folder so that the rename stays within one
    // file system.
    const files::TNewTempFile work = files::OpenTempFile(QStringLiteral(".kw~"), QStringLiteral(".part"), folder);
    // Until it is dismissed after the replacement, this removes the half-made file on every way
    // out, exceptions included.
    auto removeWork = qScopeGuard([&] { QFile::remove(work.path); });
    {
      // The inner block closes the descriptor before the rename, and also when the write or the
      // mode change throws.
      const auto closeWork = qScopeGuard([&] { ::close(work.fd); });
      files::WriteAll(work.fd, data, path);
      if (::fchmod(work.fd, files::NewFileMode(executable)) != 0)
        throw files::EFileWriteError(path, files::WriteFailureReason(errno));
    }
    files::ReplaceFile(work.path, path);
    removeWork.dismiss();
  } catch (const std::runtime_error& e) {
    throw IException(QString::fromUtf8(e.what()));
  }
}

}  // namespace

// An empty argument becomes a pair of quotes, since otherwise it would vanish from the line.
// Inside quotes, four characters also get a backslash: $x becomes "\$x", while a b merely becomes
// "a b".
QString QuoteExecArgument(const QString& argument) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
  const bool quote = argument.isEmpty() || std::any_of(argument.begin(), argument.end(),
                                                       [](QChar c) { return reserved.contains(c); });
  if (!quote) return argument;
  QString quoted;
  for (const QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted.append(u'\\');
    quoted.append(c);
  }
  return u'"' + quoted + u'"';
}

QString DesktopEntryText(const TDesktopEntry& entry) {
  const bool link = !entry.Url.isEmpty();
  QString text = link ? QStringLiteral("[Desktop Entry]\nType=Link\nVersion=1.0\n")
                      : QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
  // Escaping keeps each value on its own line; a raw line break in a title would start a new key.
  text += QStringLiteral("Name=") + EscapeValue(entry.Name) + u'\n';
  if (link) {
    text += QStringLiteral("URL=") + EscapeValue(entry.Url) + u'\n';
    if (!entry.Icon.isEmpty()) text += QStringLiteral("Icon=") + EscapeValue(entry.Icon) + u'\n';
    return text;
  }
  QStringList exec{ExecArgument(entry.Program)};
  for (const QString& argument : entry.Arguments) exec << ExecArgument(argument);
  // This is the second layer of escapes, over the quoting of each argument: $x is first "\$x" and
  // stands in the file as "\\$x". A reader undoes the layers in reverse, so their order must stay.
  text += QStringLiteral("Exec=") + EscapeValue(exec.join(u' ')) + u'\n';
  if (!entry.WorkingFolder.isEmpty()) text += QStringLiteral("Path=") + EscapeValue(entry.WorkingFolder) + u'\n';
  if (!entry.Icon.isEmpty()) text += QStringLiteral("Icon=") + EscapeValue(entry.Icon) + u'\n';
  if (!entry.Categories.isEmpty()) text += QStringLiteral("Categories=") + EscapeValue(entry.Categories) + u'\n';
  text += entry.Terminal ? QStringLiteral("Terminal=true\n") : QStringLiteral("Terminal=false\n");
  return text;
}

// ---- TCustomShellLinkGroup ----

void TCustomShellLinkGroup::Install() {
  SendComponentCall(this, ccShellLinkGroup, nullptr);
  // The folder is made before the children are installed, because they may place their shortcuts
  // in it.
  ForceDirectoriesRecorded(GetFullDestDir());
  InstallChildren();
}

void TCustomShellLinkGroup::ReceiveComponentCall(TInstallContainer*, int code, TObject*) {
  if (code == ccProcessShellLinkGroup) Process();
}

void TCustomShellLinkGroup::ContainerFreed(TInstallContainer* container) {
  // Compared before the base call, so that the answer does not depend on what that call does to
  // the container. The deletion comes last, as no member may be touched after it.
  const bool parentGoes = container == Container();
  TInstallObject::ContainerFreed(container);
  if (parentGoes) delete this;
}

// ---- TCustomInstallShellLink ----

TCustomInstallShellLink::TCustomInstallShellLink(QObject* owner) : TInstallObject(owner) {
  if (!owner) return;
  // The specifier is shared: one is created only if the list holds none yet, and SetObjectLink
  // looks it up later.
  const bool present = std::any_of(AllSpecifiers().begin(), AllSpecifiers().end(),
                                   [](TCustomPathSpecifier* s) { return dynamic_cast<TpsObjectLink*>(s) != nullptr; });
  if (!present) (new TpsObjectLink(owner))->SetName(QStringLiteral("psObjectLink"));
}

TCustomInstallShellLink::~TCustomInstallShellLink() { Release(); }

void TCustomInstallShellLink::Notification(TComponent* component) {
  TInstallObject::Notification(component);
  // Drops the pointer so that GetFullObjectLocation cannot call into a component that is going
  // away.
  if (component == objectLocationType_) objectLocationType_ = nullptr;
}

void TCustomInstallShellLink::ContainerFreed(TInstallContainer* container) {
  // Decided before objectLink_ is cleared, or the loss of the target would no longer be
  // recognised. The shortcut deletes itself when either its target or its container goes.
  const bool linkGoes = container == objectLink_ || container == Container();
  if (container == objectLink_) objectLink_ = nullptr;
  TInstallObject::ContainerFreed(container);
  if (linkGoes) delete this;
}

void TCustomInstallShellLink::SetLinkName(const QString& value) {
  const QString previous = linkName_;
  linkName_ = value;
  if (Loading() || value.trimmed().isEmpty()) return;
  const QString extension = UpperSuffix(value);
  if (extension != u".URL" && extension != u".LNK") {
    // A new name without a shortcut extension keeps the kind it had: after "Site.URL", "Home"
    // becomes "Home.URL"; with no earlier name it becomes "Home.LNK".
    const QString previousExtension = UpperSuffix(previous);
    linkName_ = WithoutExtension(value) + (previousExtension.isEmpty() ? QStringLiteral(".LNK") : previousExtension);
  }
  // An internet shortcut takes its address from the location text, so it has no target component.
  if (UpperSuffix(linkName_) == u".URL") objectLink_ = nullptr;
}

void TCustomInstallShellLink::SetObjectLink(TInstallContainer* value) {
  if (Loading()) {
    objectLink_ = value;
    return;
  }
  if (!value) {
    objectLink_ = nullptr;
    objectLocationType_ = nullptr;
    return;
  }
  // The specifier supplies the target's complete path, so any location text left over would be
  // appended to it.
  objectLocationType_ = FindStandardSpecifier<TpsObjectLink>();
  objectLocation_.clear();
  QString base;
  if (auto* file = dynamic_cast<TCustomInstallFile*>(value))
    base = file->DestName();
  else if (auto* directory = dynamic_cast<TInstallDirectory*>(value))
    base = directory->Description;
  else
    base = value->Name();
  objectLink_ = value;
  // Only a file's name loses its extension: "editor.exe" gives "editor.lnk", but a folder
  // described as "Docs 2.0" gives "Docs 2.0.lnk".
  linkName_ = (dynamic_cast<TCustomInstallFile*>(value) ? WithoutExtension(base) : base) + QStringLiteral(".lnk");
  if (!Container()) SetContainer(value);
}

void TCustomInstallShellLink::SetObjectLocation(const QString& value) {
  objectLocation_ = value;
  if (Loading()) return;
  if (dynamic_cast<TpsObjectLink*>(objectLocationType_)) objectLocation_.clear();
  // A name is derived only while there is no title, which is a blank name or the bare extension; a
  // chosen name survives a change of location.
  if (!linkName_.trimmed().isEmpty() && linkName_ != u".LNK") return;
  const QString upper = value.toUpper();
  // The address after the scheme names the file: its path's slashes are no folders.
  const auto addressName = [&](qsizetype from) {
    QString address = value.mid(from);
    while (address.endsWith(u'/')) address.chop(1);
    return MakeValidFileName(address) + QStringLiteral(".URL");
  };
  if (const qsizetype at = upper.indexOf(QLatin1String("HTTP://")); at >= 0)
    linkName_ = addressName(at + 7);
  else if (const qsizetype ftp = upper.indexOf(QLatin1String("FTP://")); ftp >= 0)
    linkName_ = addressName(ftp + 6);
  else
    SetLinkName(QFileInfo(value).completeBaseName());
}

void TCustomInstallShellLink::SetObjectLocationType(TCustomPathSpecifier* value) {
  // Validation precedes the assignment, so a refused specifier throws and leaves the previous one
  // in place.
  if (!Loading() && value) value->Validate(this);
  if (!Loading() && dynamic_cast<TpsObjectLink*>(value)) objectLocation_.clear();
  objectLocationType_ = value;
}

QString TCustomInstallShellLink::GetFullObjectLocation() {
  // No separator is added between the parts: "/opt/app" with "/bin/x" gives "/opt/app/bin/x", but
  // with "bin/x" it would give "/opt/appbin/x".
  return RemoveBackslash(objectLocationType_ ? RemoveBackslash(objectLocationType_->GetPath(this)) + objectLocation_ : objectLocation_);
}

bool TCustomInstallShellLink::IsInternetShortcut() const { return UpperSuffix(linkName_) == u".URL"; }

QString TCustomInstallShellLink::FullLinkPath() const {
  // "Editor.lnk" is written as "Editor.desktop". Writing, MayWrite and the uninstall record all
  // take the path from here, so they agree as long as the name and folder do not change in
  // between.
  const QString name = IsInternetShortcut() ? linkName_ : WithoutExtension(linkName_) + QStringLiteral(".desktop");
  // The name is one file in the shortcut folder, whatever its title holds.
  return GetFullDestDir() + u'/' + MakeValidFileName(name);
}

void TCustomInstallShellLink::ReceiveComponentCall(TInstallContainer*, int code, TObject*) {
  if (code == ccProcessShellLink) Process();
}

void TCustomInstallShellLink::Install() {
  // Reset first, so that an early return or an exception does not leave the result of an earlier
  // run for WriteUninstallInfo.
  written_ = false;
  if (linkName_.trimmed().isEmpty())
    throw IEInstallShellLink(QStringLiteral("The LinkName is blank for %1 and therefore could not be installed"), {Name()});
  if (objectLink_) {
    // A target that was not processed ends the install quietly, and the shortcut's children are
    // skipped too.
    if (!objectLink_->Processed) return;
    if (dynamic_cast<TUninstallEXE*>(objectLink_)) {
      if (!RootInstall())
        throw IEInstallShellLink(QStringLiteral("%1 cannot perform operation because there is no TInstall component"), {Name()});
      Parameters = RootInstall()->Information.ProductName;
    } else if (dynamic_cast<TCustomShellLinkGroup*>(objectLink_)) {
      ForceDirectoriesRecorded(objectLink_->GetFullDestDir());
    }
  }
  // The extension outranks Method: a ".URL" name makes an internet shortcut even with
  // mtProgramManager. The two remaining methods both write a desktop entry.
  if (IsInternetShortcut())
    CreateInternetShortcut();
  else if (Method == mtProgramManager)
    CreateProgramManagerItem();
  else
    CreateShellLinkFile();
  InstallChildren();
}

void TCustomInstallShellLink::WriteDesktopEntry() {
  ForceDirectoriesRecorded(GetFullDestDir());
  const bool uninstaller = dynamic_cast<TUninstallEXE*>(objectLink_) != nullptr;
  // The uninstaller takes the product's name as one argument, whatever blanks, quotes or "%" it
  // holds; other parameters are a command line with the install's variables.
  QStringList arguments{Parameters.trimmed()};
  // Variables are expanded before the split, so a value with blanks becomes several arguments
  // unless Parameters puts quotes around the variable.
  if (!uninstaller) {
    QString expanded;
    ExpandMetaVariables(Parameters, this, expanded);
    arguments = QProcess::splitCommand(expanded);
  }
  const QString target = GetFullObjectLocation();
  // Only a program is started; a document or a folder is opened by the desktop.
  const QFileInfo info(target);
  // The isFile test matters because folders usually carry the execute permission as well. A
  // missing target also gets a URL, and DesktopEntryText then leaves out program, arguments and
  // categories.
  const QString url = info.isFile() && info.isExecutable() ? QString() : QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded);
  // The values are matched by position, so their order must follow the fields of TDesktopEntry;
  // the last one gives the uninstaller a terminal.
  const QString text = DesktopEntryText(
      {WithoutExtension(linkName_), url, target, arguments, RemoveBackslash(info.path()), Icon, Categories, uninstaller});
  if (!MayWrite(text.toUtf8())) return;
  // Desktops start entries on the desktop only when they are marked executable.
  WriteLinkFile(FullLinkPath(), text.toUtf8(), true);
  written_ = true;
}

void TCustomInstallShellLink::CreateShellLinkFile() {
  try {
    WriteDesktopEntry();
  } catch (const kw::Exception& e) {
    throw IEInstallShellLink(
        QStringLiteral("The TCustomInstallShellLink %1 name could not be installed. The following error was reported %2"),
        {Name(), e.Message()});
  }
}

// A program group is a folder of the applications menu; an item of the same title is replaced.
void TCustomInstallShellLink::CreateProgramManagerItem() {
  // Outside the program menu nothing is made and no error is raised; written_ stays false.
  if (!dynamic_cast<TpsProgramMenu*>(DestDirType())) return;
  if (QFileInfo(GetFullDestDir()).fileName().trimmed().isEmpty())
    throw IEInstallShellLink(QStringLiteral("The LinkName is blank for %1 and therefore could not be installed"), {Name()});
  CreateShellLinkFile();
}

void TCustomInstallShellLink::CreateInternetShortcut() {
  ForceDirectoriesRecorded(GetFullDestDir());
  // The address is the location text alone; the location type plays no part here.
  const QByteArray content = QStringLiteral("[InternetShortcut]\r\nURL=%1\r\n").arg(objectLocation_).toUtf8();
  if (!MayWrite(content)) return;
  try {
    WriteLinkFile(FullLinkPath(), content, false);
    written_ = true;
  } catch (const kw::Exception& e) {
    throw IEInstallShellLink(
        QStringLiteral("The TCustomInstallShellLink %1 name could not be installed. The following error was reported %2"),
        {Name(), e.Message()});
  }
}

// A file at the link's path is replaced only when it is this product's earlier link, unchanged, or
// already holds `content`; anything else is the user's, stays as it is and is named in the trace.
bool TCustomInstallShellLink::MayWrite(const QByteArray& content) const {
  const QString path = FullLinkPath();
  const QFileInfo info(path);
  // exists() follows links and is false for a dangling one, so isSymLink is needed to see that the
  // path is taken.
  if (!info.exists() && !info.isSymLink()) return true;
  if (info.isFile() && !info.isSymLink()) {
    // Identical content counts as writable, so a repeated install still sets written_. A file that
    // cannot be read goes on to the check of the record.
    if (QFile file(path); file.open(QIODevice::ReadOnly) && file.readAll() == content) return true;
    if (const TCustomInstall* root = RootInstall();
        root && RecordedAsWritten(UninstallKey(root->Information.ProductName), path))
      return true;
  }
  AppendInstallOrder(QStringLiteral("CompName: %1, Kept: %2").arg(Name(), path));
  return false;
}

void TCustomInstallShellLink::WriteUninstallInfo(const QString& key) {
  // A link not made (its target excluded, a program group outside the menu) has nothing to remove.
  RecordUninstallFile(key, FullLinkPath(), written_);
}

// ---- psObjectLink ----

void TpsObjectLink::Validate(TComponent* obj) const {
  // These two checks establish what Folder relies on: the object is a shortcut and it has a
  // target.
  auto* link = dynamic_cast<TCustomInstallShellLink*>(obj);
  if (!link)
    throw IEPathSpecifier(QStringLiteral("%1 must be a %2 to use the %3 path specifier"),
                          {NameOf(obj), QStringLiteral("TCustomInstallShellLink"), DefaultName});
  if (!link->ObjectLink())
    throw IEPathSpecifier(QStringLiteral("Cannot use ddObjectLink for %1 unless you assign a value to ObjectLink"), {NameOf(obj)});
}

QString TpsObjectLink::Folder(TComponent* obj) const {
  TInstallContainer* target = dynamic_cast<TCustomInstallShellLink*>(obj)->ObjectLink();
  // For a file the result includes the file name, not just its folder, which is why the location
  // text stays empty with this specifier.
  if (auto* file = dynamic_cast<TCustomInstallFile*>(target)) return file->FullDestPath();
  return target->GetFullDestDir();
}

}  // namespace kw::installer
