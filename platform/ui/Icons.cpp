#include "platform/ui/Icons.h"

#include <QDir>
#include <QStandardPaths>

namespace kw::ui {
namespace {

// Runs before the first theme lookup, since the loader keeps what it did not find.
void SetUpIconThemes() {
  // Some platforms (offscreen, a bare X server) search no system folder at all.
  QStringList paths = QIcon::themeSearchPaths();
  QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                  QStandardPaths::LocateDirectory);
  folders << QStringLiteral("/usr/local/share/icons") << QStringLiteral("/usr/share/icons");
  for (const QString& folder : folders)
    if (!paths.contains(folder) && QDir(folder).exists()) paths << folder;
  QIcon::setThemeSearchPaths(paths);
  QIcon::setFallbackThemeName(QString::fromLatin1(kFallbackIconTheme));
  // A desktop without a theme: the fallback is the theme.
  if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QString::fromLatin1(kFallbackIconTheme));
}

}  // namespace

QIcon ThemeIcon(const QString& name) {
  static const bool setUp = (SetUpIconThemes(), true);
  (void)setUp;
  return QIcon::fromTheme(name);
}

}  // namespace kw::ui
