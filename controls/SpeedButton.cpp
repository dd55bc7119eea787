#include "controls/SpeedButton.h"

#include <QToolButton>

#include "platform/ui/Named.h"

QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& hint, QStyle::StandardPixmap icon) {
  auto* button = kw::ui::Named<QToolButton>(name, parent);
  button->setAutoRaise(true);
  button->setToolTip(hint);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}
