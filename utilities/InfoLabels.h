#pragma once
// What the computer information windows share: their value labels and number formats.

#include <QString>

class QDialog;
class QGridLayout;
class QLabel;
class QWidget;

namespace kw::utilities {

// A value label: centred text of fixed width on the highlighted-text colour.
QLabel* ValueLabel(QWidget* parent, const char* name, int width);
// A new last row of `grid`: the caption, right-aligned, and a value label; returns the value label.
QLabel* ValueRow(QGridLayout* grid, QWidget* parent, const char* caption, const char* name, int width);

// Shows `form` modally in the middle of its screen.
void ShowCentred(QDialog& form);

// `value` with `decimals` places and thousands separators, in the locale's form ("1,234.50", "1.234,50").
QString FormatN(double value, int decimals);
// Bytes as megabytes with two places: "1,234.50 Mb".
QString Megabytes(quint64 bytes);

}  // namespace kw::utilities
