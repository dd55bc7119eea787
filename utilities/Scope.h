#pragma once
// The pie gauge: a percentage drawn as a three-dimensional pie, a disc seen from above with its
// front wall below. The used share runs clockwise from the left edge (25 up, 50 right, 75 down) in
// the used colour; the wall under it takes that colour halved, the rest of the wall the base
// colour halved.

#include <QColor>
#include <QImage>
#include <QWidget>

namespace kw::utilities {

class TSimplePie : public QWidget {
  Q_OBJECT
 public:
  explicit TSimplePie(QWidget* parent = nullptr);

  int Position() const { return position_; }
  // Clamps to 0..100 and redraws.
  void SetPosition(int position);
  QColor Basecolor() const { return base_; }
  void SetBasecolor(const QColor& colour);
  QColor Usedcolor() const { return used_; }
  void SetUsedcolor(const QColor& colour);
  // The colours of the wall: each component of the face colour halved.
  QColor BaseWallColor() const { return Halved(base_); }
  QColor UsedWallColor() const { return Halved(used_); }

  // The picture as painted, of the control's size.
  const QImage& Bitmap() const;

  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static QColor Halved(const QColor& colour);
  // Draws the pie into the bitmap, made anew at the control's size.
  void Redraw() const;
  // A point inside the front wall at column `x`.
  QPoint WallPoint(int x) const;

  int position_ = 64;
  QColor base_{0xFF, 0x00, 0xFF};
  QColor used_{0x00, 0x00, 0xFF};
  mutable QImage bitmap_;
};

}  // namespace kw::utilities
