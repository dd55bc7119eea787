#pragma once
// The pictures of the language page: each language's flags and name on a transparent ground,
// 126 by 45 pixels, by the bitmap resource name a language carries ("BM_LANG_GERMAN", ...).

#include <QPixmap>
#include <QString>

namespace kw::installer {

inline constexpr int kLanguageBitmapWidth = 126;
inline constexpr int kLanguageBitmapHeight = 45;

// The picture of `resource` captioned `name`; a resource without flags (BM_LANG_NONE, or a name
// not known) gives the placeholder that says no flag is defined.
QPixmap LanguageBitmap(const QString& resource, const QString& name);

}  // namespace kw::installer
