/*
 * Places key, mouse, close and resize events in Qt's window system queue, where they stay until an
 * event loop or DeliverQueuedInput takes them. The queue addresses native windows, so the senders
 * first turn their widget into its top-level window's handle through WindowOf.
 */
#include "tests/support/QueuedInput.h"

#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace kw::test {
namespace {

using Queued = QWindowSystemInterface::AsynchronousDelivery;

QWindow* WindowOf(QWidget* widget) {
  QWidget* top = widget->window();
  top->winId();  // a window handle also for a window not yet shown
  return top->windowHandle();
}

}  // namespace

void QueueKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QWindow* target = WindowOf(window);
  QWindowSystemInterface::handleKeyEvent<Queued>(target, QEvent::KeyPress, key, modifiers, text);
  QWindowSystemInterface::handleKeyEvent<Queued>(target, QEvent::KeyRelease, key, modifiers, text);
}

void QueueClick(QWidget* widget, QPoint at, Qt::MouseButton button) {
  // The default argument doubles as the mark for "no position given", so the point (-1, -1) itself
  // cannot be clicked.
  if (at == QPoint(-1, -1)) at = widget->rect().center();
  QWindow* target = WindowOf(widget);
  const QPointF local = widget->mapTo(widget->window(), at);
  const QPointF global = widget->mapToGlobal(at);
  // The state argument tells which buttons are down after the event: the clicked one on the press,
  // none on the release.
  QWindowSystemInterface::handleMouseEvent<Queued>(target, local, global, button, button, QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent<Queued>(target, local, global, Qt::NoButton, button,
                                                   QEvent::MouseButtonRelease);
}

void QueueClose(QWidget* window) { QWindowSystemInterface::handleCloseEvent<Queued>(WindowOf(window)); }

void QueueResize(QWidget* window, QSize size) {
  QWindow* target = WindowOf(window);
  QWindowSystemInterface::handleGeometryChange<Queued>(target, QRect(target->position(), size));
  // Geometry is given in screen coordinates and the exposed region in the window's own, hence the
  // origin at (0, 0) here.
  QWindowSystemInterface::handleExposeEvent<Queued>(target, QRegion(QRect(QPoint(), size)));
}

void DeliverQueuedInput() { QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents); }

}  // namespace kw::test
