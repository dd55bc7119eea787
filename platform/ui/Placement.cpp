#include "platform/ui/Placement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <limits>

namespace kw::ui {
namespace {

QMargins KnownFrame(const QWidget& window) {
  return window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
}

// The frame the window system gives the window: its own once known (made with the window), else
// that of a shown window, as a desktop frames its windows alike.
QMargins FrameOf(QWidget& window) {
  window.winId();
  if (const QMargins own = KnownFrame(window); !own.isNull()) return own;
  for (const QWidget* other : QApplication::topLevelWidgets())
    if (other != &window && other->isVisible())
      if (const QMargins frame = KnownFrame(*other); !frame.isNull()) return frame;
  return {};
}

// The window's frame as it will show: pos() is the frame's corner, as move() takes it.
QRect FramedRect(QWidget& window) { return QRect(window.pos(), window.size().grownBy(FrameOf(window))); }

const QScreen* ScreenFor(const QRect& framed, const QWidget& window) {
  if (const QScreen* holding = QGuiApplication::screenAt(framed.center())) return holding;
  const QScreen* nearest = nullptr;
  qint64 best = std::numeric_limits<qint64>::max();
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect area = screen->availableGeometry();
    const qint64 dx = std::max({0, area.left() - framed.center().x(), framed.center().x() - area.right()});
    const qint64 dy = std::max({0, area.top() - framed.center().y(), framed.center().y() - area.bottom()});
    if (dx * dx + dy * dy < best) {
      best = dx * dx + dy * dy;
      nearest = screen;
    }
  }
  return nearest ? nearest : window.screen();
}

// The top left corner that puts `framed` wholly inside `area`, its top left corner first.
QPoint Inside(const QRect& framed, const QRect& area) {
  return {std::max(area.left(), std::min(framed.left(), area.right() + 1 - framed.width())),
          std::max(area.top(), std::min(framed.top(), area.bottom() + 1 - framed.height()))};
}

}  // namespace

QMargins WindowFrame(QWidget& window) { return FrameOf(window); }

void FitOnScreen(QWidget& window) {
  const QRect framed = FramedRect(window);
  const QScreen* screen = ScreenFor(framed, window);
  if (!screen) return;
  const QSize room = screen->availableGeometry().size().shrunkBy(FrameOf(window));
  const QSize size = window.size().boundedTo(room).expandedTo(window.minimumSize());
  if (size != window.size()) window.resize(size);
}

void KeepOnScreen(QWidget& window) {
  const QRect framed = FramedRect(window);
  const QScreen* screen = ScreenFor(framed, window);
  if (!screen) return;
  const QPoint at = Inside(framed, screen->availableGeometry());
  if (at != framed.topLeft()) window.move(at);
}

void PlaceOver(QWidget& window, const QWidget& owner) {
  QRect framed(QPoint(), window.size().grownBy(FrameOf(window)));
  framed.moveCenter(owner.frameGeometry().center());
  window.move(framed.topLeft());
  KeepOnScreen(window);
}

}  // namespace kw::ui
