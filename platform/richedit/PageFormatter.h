#pragma once
// Lays out part of a rich document for a page, independently of the device: lines are broken for
// a width in twips, so screen previews, pictures and printers get the same lines.

#include <QPainter>

class QTextDocument;

namespace kw::richedit {

// A rectangle in twips (1/1440 inch) with the edges as the platform's RECT has them.
struct TRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool IsEmpty() const { return right <= left || bottom <= top; }
};

// Lays the characters [start, stop) (document positions) out into the rectangle and returns the
// position of the first one that did not fit (stop when all fit, start when not one line fits).
// With a painter, draws the lines that fit, the rectangle measured on the painter's device.
int FormatPage(const QTextDocument& document, int start, int stop, const TRect& rc, QPainter* painter);

}  // namespace kw::richedit
