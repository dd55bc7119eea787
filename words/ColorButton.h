#pragma once
// A colour button: shows its colour and drops down a palette of 20 colours (4 x 5), 16 custom
// colours (8 x 2) and "&Other" for the colour dialog.

#include <QColor>
#include <QToolButton>
#include <array>

namespace kw::words {

class TColorButton : public QToolButton {
  Q_OBJECT

 public:
  explicit TColorButton(QWidget* parent = nullptr);

  QColor Color() const { return FColor; }
  void SetColor(const QColor& color);
  // Colours the user picked through "Other", first in the custom cells.
  const std::array<QColor, 16>& CustomColors() const { return FCustom; }

 signals:
  void ColorChange();

 private:
  void DropDown();
  void Pick(const QColor& color);

  QColor FColor = Qt::black;
  std::array<QColor, 16> FCustom;
};

}  // namespace kw::words
