#pragma once
// A grid of the characters 32 to 255 of a font character set (ANSI unless set), 25 columns by 9
// rows; the cell in column c and row r holds code 32 + c + 25 r (the last cell, 256, is the NUL
// character). One cell is selected; pressing or dragging the mouse selects the cell under it.

#include <QRect>
#include <QWidget>
#include <functional>

namespace kw::words {

class TCharMap : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kColumns = 25;
  static constexpr int kRows = 9;

  explicit TCharMap(QWidget* parent = nullptr);

  // The selected code: 32 + column + 25 row (256 is the NUL cell).
  int SelectedChar() const { return 32 + FColumn + kColumns * FRow; }
  // Selects the cell of `code`; codes outside 32..255 are ignored.
  void SetSelectedChar(int code);
  // The selected character as text; empty for the NUL cell.
  QString SelectedText() const;
  // The character set the grid shows and inserts, by the number fonts carry (RUSSIAN_CHARSET 204, ...).
  int FontCharset() const { return FCharset; }
  void SetFontCharset(int charset);

  std::function<void()> OnCharChange;
  std::function<void()> OnDblClick;

  // Cell (column, row) in widget pixels, right and bottom edges excluded.
  QRect CellRect(int column, int row) const;
  // The cell under `point`, or (-1, -1).
  QPoint CellAt(const QPoint& point) const;
  // Selects cell (column, row); ignored outside the grid.
  void SelectCell(int column, int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void DrawCell(QPainter& painter, int column, int row, bool selected) const;

  int FColumn = 0;
  int FRow = 0;
  int FCharset = 1;  // DEFAULT_CHARSET
  bool FDragging = false;
};

}  // namespace kw::words
