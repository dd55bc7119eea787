#pragma once
// Icons by their freedesktop standard names ("document-print", "edit-find-replace", ...), taken
// from the desktop's icon theme. Names the desktop's theme lacks, and every name on a desktop without
// a theme, come from the fallback theme that the set-up installs.

#include <QIcon>
#include <QStyle>

namespace kw::ui {

// The fallback theme (Debian's adwaita-icon-theme).
inline constexpr const char* kFallbackIconTheme = "Adwaita";

// Points the icon loader at the system's themes and the fallback once; the application does it at
// its creation, before any icon (the style's too) is looked up, since the loader parses a theme again
// after every change of its set-up.
void SetUpIconThemes();

// The icon named `name`; a null icon only when neither theme has it.
QIcon ThemeIcon(const QString& name);

// The application style's standard icon `which`, looked up when it is first drawn: a lookup that falls
// through the desktop's themes can take milliseconds, which a window not yet shown should not cost.
// It counts as present until then.
QIcon StandardIcon(QStyle::StandardPixmap which);

}  // namespace kw::ui
