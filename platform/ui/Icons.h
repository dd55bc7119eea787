#pragma once
// Icons by their freedesktop standard names ("document-print", "edit-find-replace", ...), taken
// from the desktop's icon theme. Names the desktop's theme lacks, and every name on a desktop without
// a theme, come from the fallback theme that the set-up installs.

#include <QIcon>

namespace kw::ui {

// The fallback theme (Debian's adwaita-icon-theme).
inline constexpr const char* kFallbackIconTheme = "Adwaita";

// The icon named `name`; a null icon only when neither theme has it.
QIcon ThemeIcon(const QString& name);

}  // namespace kw::ui
