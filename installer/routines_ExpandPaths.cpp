/*
 * Replaces %-letters in install paths with real folders. ExpandMetaVariables scans the text and
 * hands each letter to MetaVariable, which asks either a folder getter or an install component for
 * its destination. The getters choose between system-wide and per-user places by the effective
 * user, with some environment variables and user-dirs.dirs taking part. The %i letter depends on
 * shared state: the root component has to be set before such a text is expanded.
 */
#include "installer/routines_ExpandPaths.h"

#include "installer/cmp_TTranslator.h"
#include "installer/routines_API.h"
#include "installer/routines_Strings.h"
#include "platform/files/OwnFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <unistd.h>

namespace kw::installer {
namespace {

// Borrowed, not owned: the component must outlive its registration here, or be replaced by null
// first.
const TInstallFolderSource* gRootInstall = nullptr;

// The user's own folders alone (OwnFolders.h): a root shell may keep another user's environment.
QString ConfigHome() { return files::OwnConfigHome(); }
QString DataHome() { return files::OwnDataHome(); }

// The value of `key` in user-dirs.dirs: lines KEY="$HOME/folder" or KEY="/absolute/folder".
QString UserDir(const QString& key) {
  QFile file(ConfigHome() + QStringLiteral("/user-dirs.dirs"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    // The "=" is part of the match, so a longer key that begins with the same text is not taken
    // for this one.
    if (line.startsWith(u'#') || !line.startsWith(key + u'=')) continue;
    QString value = line.mid(key.size() + 1);
    // The length test refuses a lone quote, which both starts and ends with one. The first line
    // with the key decides: a malformed value ends the search with an empty answer.
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"')) return {};
    value = value.mid(1, value.size() - 2);
    // With home /home/u, "$HOME/Desk" loses its five-character prefix and becomes /home/u/Desk.
    if (value.startsWith(QLatin1String("$HOME"))) value = files::OwnHomeFolder() + value.mid(5);
    // A folder another user may change is never one to write into.
    if (!QDir::isAbsolutePath(value) || !files::ControlledByThisUser(value)) return {};
    return QDir::cleanPath(value);
  }
  return {};
}

QString DestDirOf(const TInstallFolderSource& source) { return RemoveBackslash(source.GetFullDestDir()); }

QString MetaVariable(QChar letter, const TInstallFolderSource* component) {
  switch (letter.toLower().unicode()) {
    case 'a':
      if (!component)
        throw EAICannotExpandContainerDirMV(
            TranslateEnglishText(QStringLiteral("Cannot expand the %a meta variable because the component is Nil")));
      return DestDirOf(*component);
    case 'b': return GetProgramsFolder();
    case 'c':
      if (!component)
        throw EAICannotExpandContainerDirMV(
            TranslateEnglishText(QStringLiteral("Cannot expand the %c meta variable because the component is Nil")));
      if (!component->Container())
        throw EAICannotExpandContainerDirMV(TranslateEnglishText(
            QStringLiteral("Cannot expand the %c meta variable because the Container property is Nil")));
      return DestDirOf(*component->Container());
    case 'd': return GetDesktopFolder();
    case 'f': return GetCommonFilesFolder();
    case 'i':
      if (!gRootInstall)
        throw EAICannotExpandInstallDirMV(TranslateEnglishText(
            QStringLiteral("Cannot expand the %i meta variable because there is no TInstall component")));
      return DestDirOf(*gRootInstall);
    case 'm': return GetStartMenuFolder();
    case 'p': return GetProgramFilesFolder();
    case 's': return GetSystemFolder();
    case 'w': return GetWindowsFolder();
    // An unknown letter expands to nothing, so %x simply disappears from the text.
    default: return {};
  }
}

}  // namespace

// Null is allowed and makes %i throw again.
void SetRootInstallComponent(const TInstallFolderSource* root) { gRootInstall = root; }

const TInstallFolderSource* RootInstallComponent() { return gRootInstall; }

// Where every user's desktop looks for menu entries: the first folder of $XDG_DATA_DIRS that is
// the installing user's (a kept environment may list a user's own folders first).
QString SystemDataFolder() {
  for (const QString& folder : qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(folder) && files::ControlledByThisUser(folder)) return RemoveBackslash(QDir::cleanPath(folder));
  return QStringLiteral("/usr/local/share");
}

// An installation by root is every user's; any other is the user's own.
QString GetStartMenuFolder() { return (geteuid() == 0 ? SystemDataFolder() : DataHome()) + QStringLiteral("/applications"); }

// Freedesktop menus keep the programs in the applications folder itself.
QString GetProgramsFolder() { return GetStartMenuFolder(); }

QString GetDesktopFolder() {
  const QString desktop = UserDir(QStringLiteral("XDG_DESKTOP_DIR"));
  // A missing file, a missing key and a refused value all come back empty and end in this default.
  return desktop.isEmpty() ? files::OwnHomeFolder() + QStringLiteral("/Desktop") : desktop;
}

QString GetStartupFolder() { return ConfigHome() + QStringLiteral("/autostart"); }

QString GetProgramFilesFolder() {
  const QString prefix = qEnvironmentVariable("KW_PROGRAM_FILES");
  // A relative override is ignored, not resolved against the current folder. An accepted one also
  // moves the common files folder, which is built on this result.
  if (!prefix.isEmpty() && QDir::isAbsolutePath(prefix)) return RemoveBackslash(QDir::cleanPath(prefix));
  return geteuid() == 0 ? QStringLiteral("/opt") : files::OwnHomeFolder() + QStringLiteral("/.local/opt");
}

QString GetCommonFilesFolder() { return GetProgramFilesFolder() + QStringLiteral("/Common Files"); }

// `pending` means the previous character was an unpaired %. As root without KW_PROGRAM_FILES,
// "100%% %p/kw" becomes "100% /opt/kw". Inserted folders are not scanned again, so a % inside them
// stays as it is.
void ExpandMetaVariables(const QString& text, const TInstallFolderSource* component, QString& result) {
  QString out;
  bool pending = false;
  for (const QChar c : text) {
    if (!pending) {
      if (c == u'%')
        pending = true;
      else
        out.append(c);
      continue;
    }
    pending = false;
    if (c == u'%')
      out.append(u'%');
    else
      out.append(MetaVariable(c, component));
  }
  // Assigned only at the end: `result` keeps its old value when a letter throws, and may be the
  // same string as `text`.
  result = out;
}

// Climbs to the nearest existing ancestor, because a target folder may still have to be created:
// for /opt/kw/bin with only /opt present, /opt is tested.
bool CanWriteInto(QString folder) {
  while (!folder.isEmpty() && !QFileInfo::exists(folder)) {
    const QString parent = QFileInfo(folder).path();
    // The root is its own parent; without this stop the climb could go on forever.
    if (parent == folder) break;
    folder = parent;
  }
  // Making an entry in a folder takes both write and search permission.
  return !folder.isEmpty() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

}  // namespace kw::installer
