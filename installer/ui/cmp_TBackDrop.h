#pragma once
// The installer's background: a panel painted with a two-colour gradient over its whole surface.

#include <QColor>
#include <QWidget>

namespace kw::installer {

enum TDirection { bdUp, bdDown, bdLeft, bdRight, bdHorzIn, bdHorzOut, bdVertIn, bdVertOut };

class TBackdrop : public QWidget {
 public:
  explicit TBackdrop(QWidget* owner);
  ~TBackdrop() override;

  TDirection Direction() const { return direction_; }
  void SetDirection(TDirection value);
  QColor StartColor() const { return start_; }
  void SetStartColor(const QColor& value);
  QColor EndColor() const { return end_; }
  void SetEndColor(const QColor& value);
  int Tag() const { return tag_; }
  // -1 makes this the main backdrop (the previous one gets 0).
  void SetTag(int value);
  void Assign(const TBackdrop& source);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void FillGradient(QPainter& painter, QColor from, QColor to, bool mirrored, bool acrossWidth);

  TDirection direction_ = bdUp;
  QColor start_ = QColor(0, 0, 255);
  QColor end_ = QColor(0, 0, 0);
  int tag_ = 0;
};

// The backdrop whose Tag is -1, or null.
TBackdrop* MainBackdrop();

}  // namespace kw::installer
