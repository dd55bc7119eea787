#pragma once
// Dragging between the program's own controls, as the class library does it: a control calls
// BeginDrag from its mouse-down handler; once the mouse has moved far enough (or at once when
// immediate) the control under the mouse is asked through its drop target whether it accepts the
// source, and a release over an accepting control drops the source there. The source is the
// control object itself, so a target recognises it by its class. Esc or a release elsewhere cancels.

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace kw::controls {

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// What a widget does when something is dragged over it or dropped on it; positions are in the
// widget's coordinates. OnDragOver answers whether a drop would be accepted.
struct TDropTarget {
  std::function<bool(QObject* source, QPoint pos, TDragState state)> OnDragOver;
  std::function<void(QObject* source, QPoint pos)> OnDragDrop;
};

// Makes `widget` (and the widgets inside it) a drop target; replaces an earlier one.
void SetDropTarget(QWidget* widget, TDropTarget target);

// A picture that follows the mouse while dragging, with the point of it that stays under the mouse.
struct TDragImage {
  QPixmap image;
  QPoint hotSpot;
};

// What the dragging control is told: the start, and the end with the target that took the drop
// (none when it was cancelled) at a position in that target's coordinates. DragImage, asked once
// the drag has started, gives the picture to drag along; without one (or a null picture) only the
// cursor shows the drag.
struct TDragSource {
  std::function<void()> OnStartDrag;
  std::function<void(QWidget* target, QPoint pos)> OnEndDrag;
  std::function<TDragImage()> DragImage;
};

// Starts dragging `source`, which holds the mouse since its button press at `pressGlobal`. Without
// `immediate` the drag begins after the platform's drag distance; a release before that is an
// ordinary click.
void BeginDrag(QWidget* source, bool immediate, QPoint pressGlobal, TDragSource events);
// True while a drag started by BeginDrag runs (after its start distance).
bool Dragging();
// The window that shows the drag image while a drag runs with one; none otherwise.
QWidget* DragImageWindow();
// Ends a drag at once as cancelled.
void CancelDrag();

}  // namespace kw::controls
