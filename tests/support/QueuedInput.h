#pragma once
// Input as the window system hands it to the program: queued, and taken when the event loop comes
// to it. A wait that holds the user's input back (QEventLoop::ExcludeUserInputEvents) keeps these
// queued as it keeps real keys, clicks and the window manager's close; QTest's helpers deliver at
// once and would pass such a wait unseen.

#include <QPoint>
#include <QSize>
#include <QString>
#include <Qt>

class QWidget;

namespace kw::test {

// A press and release of `key` in `window` (to its focus widget), as typed; `text` is what it types.
void QueueKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = {});

// A click of `button` on `widget` at `at` (its centre when not given).
void QueueClick(QWidget* widget, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton);

// The window manager's request to close `window` (its title bar's close, Alt+F4).
void QueueClose(QWidget* window);

// The window manager giving `window` the size `size` (a drag of its border, a maximise): the new
// geometry, then the window exposed whole.
void QueueResize(QWidget* window, QSize size);

// Hands all queued input to the program now, each in turn, with what it starts run to its end.
void DeliverQueuedInput();

}  // namespace kw::test
