#pragma once
// One placement for every top-level window: over its owner or where it was put (a stored spot, a
// fixed offset), then moved wholly, frame included, onto the usable area of the screen it is on.

class QMargins;
class QWidget;

namespace kw::ui {

// Moves the top-level window as little as needed for its frame to lie wholly on the usable area
// of the screen that holds its middle (else the nearest screen); a window larger than that area
// keeps its top left corner on it. Before the window system has framed the window, the frame of a
// shown window stands in for its own.
void KeepOnScreen(QWidget& window);

// Makes the top-level window, frame included, no larger than the usable area of its screen, as far
// as its minimum size allows: every button of a dialog stays within reach.
void FitOnScreen(QWidget& window);

// The frame the window system gives (or will give) the window.
QMargins WindowFrame(QWidget& window);

// Centres the window's frame over the owner's frame, then keeps it on the screen.
void PlaceOver(QWidget& window, const QWidget& owner);

}  // namespace kw::ui
