/*
 * Both functions only choose the icon, from the style or from the icon theme, and leave everything
 * else about the button to one shared helper.
 */
#include "controls/SpeedButton.h"

#include <QToolButton>

#include "platform/ui/Icons.h"
#include "platform/ui/Named.h"

namespace {

QToolButton* FlatButton(QWidget* parent, const char* name, const QString& hint, const QIcon& icon) {
  auto* button = kw::ui::Named<QToolButton>(name, parent);
  button->setAutoRaise(true);
  button->setToolTip(hint);
  button->setIcon(icon);
  // Without this, a click or Tab could move the focus out of the control being used.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& hint, QStyle::StandardPixmap icon) {
  return FlatButton(parent, name, hint, kw::ui::StandardIcon(icon));
}

QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& hint, const char* iconName) {
  return FlatButton(parent, name, hint, kw::ui::ThemeIcon(QString::fromLatin1(iconName)));
}
