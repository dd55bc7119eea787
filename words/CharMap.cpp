/*
 * Draws a grid of characters and keeps one cell selected, stored as FColumn and FRow. CellRect is
 * the single source of geometry: painting and hit testing both use it, so they agree at any widget
 * size. Mouse events go through CellAt to SelectCell, which reports changes through OnCharChange.
 */
#include "words/CharMap.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/text/Charsets.h"

namespace kw::words {

namespace {

// Edges of cell `index` along one side: `size` pixels in `count` cells whose spare pixels go one
// each to the first cells; neighbours share one border line.
std::pair<int, int> Span(int index, int count, int size) {
  // Example: 350 pixels in 25 cells give cell 13 and extra 24. Cell 0 is {0, 15} and cell 1 starts
  // at 14, so they share pixel 14; cell 24 is {336, 350} and ends exactly at the edge. The second
  // value is exclusive.
  const int cell = (size - 1) / count;
  const int extra = size - count * cell - 1;
  const int from = index < extra ? index * (cell + 1) : index * cell + extra;
  return {from, from + cell + (index < extra ? 2 : 1)};
}

}  // namespace

TCharMap::TCharMap(QWidget* parent) : QWidget(parent) {
  resize(350, 200);
  setMinimumSize(kColumns * 12 + 1, kRows * 14 + 1);
  setFocusPolicy(Qt::StrongFocus);
}

QRect TCharMap::CellRect(int column, int row) const {
  const auto [left, right] = Span(column, kColumns, width());
  const auto [top, bottom] = Span(row, kRows, height());
  // QRect takes its bottom right corner as inclusive, hence the -1.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// A point on a shared vertical line belongs to the left cell, because the column loop stops at its
// first hit.
QPoint TCharMap::CellAt(const QPoint& point) const {
  QPoint found(-1, -1);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (CellRect(column, row).contains(point)) {
        found = QPoint(column, row);  // a later row wins over an earlier one
        break;
      }
    }
  }
  return found;
}

QString TCharMap::SelectedText() const {
  const int code = SelectedChar();
  // The cast below would turn 256 into 0.
  if (code > 255) return QString();
  return kw::text::FontCharsetChar(static_cast<unsigned char>(code), FCharset);
}

// Codes past 241 are taken by a click on their cell only.
void TCharMap::SetSelectedChar(int code) {
  if (code < 32 || code > 241) return;
  // Code 65 gives 33, which is row 1, column 8. Unlike SelectCell, this does not call
  // OnCharChange.
  FRow = (code - 32) / kColumns;
  FColumn = (code - 32) % kColumns;
  update();
}

void TCharMap::SetFontCharset(int charset) {
  FCharset = charset;
  update();
}

void TCharMap::SelectCell(int column, int row) {
  // CellAt's (-1, -1) ends here, so dragging outside the grid keeps the last selection.
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return;
  const bool changed = column != FColumn || row != FRow;
  FColumn = column;
  FRow = row;
  update();
  // Called after the fields are set, so the handler already sees the new character.
  if (changed && OnCharChange) OnCharChange();
}

void TCharMap::DrawCell(QPainter& painter, int column, int row, bool selected) const {
  const QRect cell = CellRect(column, row);
  painter.setBrush(selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
  painter.setPen(palette().color(QPalette::Mid));
  // With a one-pixel pen drawRect covers one pixel more than the rectangle each way.
  painter.drawRect(cell.adjusted(0, 0, -1, -1).translated(0, 0));
  const int code = 32 + column + kColumns * row;
  if (code > 255) return;
  painter.setPen(selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
  painter.drawText(cell, Qt::AlignCenter, kw::text::FontCharsetChar(static_cast<unsigned char>(code), FCharset));
}

void TCharMap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) DrawCell(painter, column, row, false);
  // Painted last, so that neighbours do not cover the borders it shares with them.
  DrawCell(painter, FColumn, FRow, true);
}

void TCharMap::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  const QPoint cell = CellAt(event->position().toPoint());
  SelectCell(cell.x(), cell.y());
  FDragging = true;
}

void TCharMap::mouseMoveEvent(QMouseEvent* event) {
  if (!FDragging) return;
  const QPoint cell = CellAt(event->position().toPoint());
  SelectCell(cell.x(), cell.y());
}

void TCharMap::mouseReleaseEvent(QMouseEvent*) { FDragging = false; }

// Qt delivers the second press of a double-click here and not to mousePressEvent, so the cell is
// selected before the callback runs.
void TCharMap::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint cell = CellAt(event->position().toPoint());
  SelectCell(cell.x(), cell.y());
  if (OnDblClick) OnDblClick();
}

}  // namespace kw::words
