#include "platform/ui/GradientForm.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>

namespace kw::ui {

int CaptionWidth(const QWidget& window, const QString& caption) {
  // Window managers draw captions in a bold face about the size of the desktop's font; the frame
  // adds an icon and three buttons, each about a title bar high.
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const int bar = std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window),
                           QFontMetrics(font).height() + 6);
  return QFontMetrics(font).horizontalAdvance(caption.trimmed()) + 5 * bar;
}

void TGradientForm::FitCaption() {
  const int needed = std::min(CaptionWidth(*this, windowTitle()), maximumWidth());
  if (minimumWidth() < needed) setMinimumWidth(needed);
  if (width() < needed) resize(needed, height());
}

bool TGradientForm::event(QEvent* event) {
  if (event->type() == QEvent::Show && !event->spontaneous()) FitCaption();
  return QDialog::event(event);
}

}  // namespace kw::ui
