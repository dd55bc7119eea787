/*
 * Paints a widget with a gradient between two colours and keeps track of which such widget is the
 * main one. The setters repaint only on a real change; painting then turns the direction into a
 * colour order, an axis and a mirror flag for one shared fill routine. The main backdrop is a
 * single pointer for the whole program, kept in step with the tags by SetTag and the destructor.
 */
#include "installer/ui/cmp_TBackDrop.h"

#include <QPainter>
#include <cmath>

namespace kw::installer {
namespace {

TBackdrop* gMainBackdrop = nullptr;

// a * b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c) { return int(std::lround(double(a) * b / c)); }

}  // namespace

TBackdrop* MainBackdrop() { return gMainBackdrop; }

// Qt does not clear the background first with this attribute, so the strips must cover every
// pixel.
TBackdrop::TBackdrop(QWidget* owner) : QWidget(owner) { setAttribute(Qt::WA_OpaquePaintEvent); }

TBackdrop::~TBackdrop() {
  if (gMainBackdrop == this) gMainBackdrop = nullptr;
}

void TBackdrop::SetDirection(TDirection value) {
  if (value == direction_) return;
  direction_ = value;
  update();
}

void TBackdrop::SetStartColor(const QColor& value) {
  if (value == start_) return;
  start_ = value;
  update();
}

void TBackdrop::SetEndColor(const QColor& value) {
  if (value == end_) return;
  end_ = value;
  update();
}

void TBackdrop::SetTag(int value) {
  if (value == tag_) return;
  tag_ = value;
  if (value == -1) {
    if (gMainBackdrop && gMainBackdrop != this) gMainBackdrop->tag_ = 0;
    gMainBackdrop = this;
  } else if (gMainBackdrop == this) {
    gMainBackdrop = nullptr;
  }
}

// The tag is left out, so copying a look never makes a second main backdrop.
void TBackdrop::Assign(const TBackdrop& source) {
  direction_ = source.direction_;
  start_ = source.start_;
  end_ = source.end_;
  update();
}

void TBackdrop::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The first colour passed lands at the top or left, or on both edges when mirrored, with the
  // second in the middle.
  switch (direction_) {
    case bdUp: return FillGradient(painter, start_, end_, false, false);
    case bdDown: return FillGradient(painter, end_, start_, false, false);
    case bdLeft: return FillGradient(painter, start_, end_, false, true);
    case bdRight: return FillGradient(painter, end_, start_, false, true);
    case bdHorzIn: return FillGradient(painter, end_, start_, true, false);
    case bdHorzOut: return FillGradient(painter, start_, end_, true, false);
    case bdVertIn: return FillGradient(painter, start_, end_, true, true);
    case bdVertOut: return FillGradient(painter, end_, start_, true, true);
  }
}

// Strips of 256 colours (128 when mirrored, painted from both edges to the middle).
void TBackdrop::FillGradient(QPainter& painter, QColor from, QColor to, bool mirrored, bool acrossWidth) {
  const int size = acrossWidth ? width() : height();
  const int steps = mirrored ? 127 : 255;
  const int dr = to.red() - from.red(), dg = to.green() - from.green(), db = to.blue() - from.blue();
  const int across = acrossWidth ? height() : width();
  const double span = mirrored ? size / 2.0 : size;
  for (int step = 0; step <= steps; ++step) {
    const QColor colour(from.red() + MulDiv(step, dr, steps), from.green() + MulDiv(step, dg, steps),
                        from.blue() + MulDiv(step, db, steps));
    // Each strip starts where the one before ended, so rounding leaves no gaps. At a size of 100,
    // step 0 runs from 0 to 0 and is skipped, and step 1 fills pixel 0.
    const int a = int(std::lround(span * step / (steps + 1)));
    const int b = int(std::lround(span * (step + 1) / (steps + 1)));
    if (b <= a) continue;
    const auto strip = [&](int p, int q) {
      painter.fillRect(acrossWidth ? QRect(p, 0, q - p, across) : QRect(0, p, across, q - p), colour);
    };
    strip(a, b);
    if (mirrored) strip(size - b, size - a);
  }
}

}  // namespace kw::installer
