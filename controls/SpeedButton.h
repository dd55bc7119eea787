#pragma once
// The flat buttons of the main window's panels: named, with a hint, never taking the focus.

#include <QStyle>

class QString;
class QToolButton;
class QWidget;

// A flat button in `parent` named `name`, showing the style's standard icon `icon` and the hint `hint`.
QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& hint, QStyle::StandardPixmap icon);
// The same with the icon of the freedesktop standard name `iconName` (kw::ui::ThemeIcon).
QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& hint, const char* iconName);
