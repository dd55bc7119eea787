#include "utilities/Scope.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kw::utilities {

namespace {

// Paints the region of `seed` up to pixels of `border` colour (4-connected) with `fill`.
void FloodFill(QImage& image, QPoint seed, QRgb border, QRgb fill) {
  const QRect bounds = image.rect();
  if (!bounds.contains(seed) || image.pixel(seed) == border) return;
  std::vector<bool> seen(size_t(image.width()) * size_t(image.height()));
  const auto index = [&](QPoint p) { return size_t(p.y()) * size_t(image.width()) + size_t(p.x()); };
  std::vector<QPoint> pending{seed};
  seen[index(seed)] = true;
  while (!pending.empty()) {
    const QPoint p = pending.back();
    pending.pop_back();
    image.setPixel(p, fill);
    for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
      const QPoint next = p + step;
      if (!bounds.contains(next) || seen[index(next)] || image.pixel(next) == border) continue;
      seen[index(next)] = true;
      pending.push_back(next);
    }
  }
}

}  // namespace

TSimplePie::TSimplePie(QWidget* parent) : QWidget(parent) {
  resize(128, 64);
  Redraw();
}

void TSimplePie::SetPosition(int position) {
  position_ = std::clamp(position, 0, 100);
  Redraw();
  update();
}

void TSimplePie::SetBasecolor(const QColor& colour) {
  base_ = colour;
  Redraw();
  update();
}

void TSimplePie::SetUsedcolor(const QColor& colour) {
  used_ = colour;
  Redraw();
  update();
}

QColor TSimplePie::Halved(const QColor& colour) {
  return QColor(colour.red() / 2, colour.green() / 2, colour.blue() / 2);
}

void TSimplePie::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Redraw();
}

const QImage& TSimplePie::Bitmap() const {
  // A hidden control learns of a new size only when it is shown.
  if (bitmap_.size() != size()) Redraw();
  return bitmap_;
}

void TSimplePie::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, Bitmap());
}

QPoint TSimplePie::WallPoint(int x) const {
  // The wall is the band of 11 pixels below the top face's lower outline; its middle at `x`.
  const double cx = width() / 2.0;
  const double rx = (width() - 2) / 2.0;
  const double cy = (height() - 11) / 2.0;
  const double ry = (height() - 13) / 2.0;
  const double across = std::clamp((x - cx) / rx, -1.0, 1.0);
  return QPoint(x, int(std::lround(cy + ry * std::sqrt(1 - across * across))) + 6);
}

void TSimplePie::Redraw() const {
  const int w = width();
  const int h = height();
  bitmap_ = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
  bitmap_.fill(palette().color(QPalette::Button));
  const int hh = (h - 12) / 2;
  const int wh = (w - 1) / 2;
  const int xc = wh + 1;
  const int yc = hh + 1;
  const double a = position_ * 2 * std::numbers::pi / 100;
  const QPoint end(int(std::lround(xc - std::cos(a) * wh)), int(std::lround(yc - std::sin(a) * hh)));
  {
    QPainter painter(&bitmap_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(base_);
    // The outlines cover the pixels from the first corner up to one short of the second.
    painter.drawEllipse(QRect(1, 1, w - 2, h - 13));
    painter.drawArc(QRect(1, 12, w - 2, h - 13), 180 * 16, 180 * 16);
    painter.drawLine(1, hh + 12, 1, hh + 1);
    painter.drawLine(w - 1, hh + 12, w - 1, hh + 1);
    painter.drawLine(1, hh + 1, xc, yc);
    painter.drawLine(xc, yc, end.x(), end.y());
    if (position_ > 51) painter.drawLine(end.x(), end.y(), end.x(), end.y() + 11);
  }
  const QRgb black = qRgb(0, 0, 0);
  if (position_ > 0) FloodFill(bitmap_, QPoint(2, hh), black, used_.rgb());
  // Each part of the wall is filled from its middle, which lies inside it whatever the height of
  // the pie; a part too thin to hold a pixel stays as drawn.
  const int split = position_ > 51 ? end.x() : w - 1;
  if (position_ > 51) FloodFill(bitmap_, WallPoint((split + w - 1) / 2), black, UsedWallColor().rgb());
  if (position_ < 98) FloodFill(bitmap_, WallPoint((1 + split) / 2), black, BaseWallColor().rgb());
}

}  // namespace kw::utilities
