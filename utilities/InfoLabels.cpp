/*
 * Provides the sunken value labels, the number formats and the centred modal display that the
 * drives and memory windows are built from.
 */
#include "utilities/InfoLabels.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QScreen>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

namespace kw::utilities {

QLabel* ValueLabel(QWidget* parent, const char* name, int width) {
  auto* label = ui::Named<QLabel>(name, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setFixedWidth(width);
  // The background colour set below is the palette's Window role, which a label paints only when
  // it fills its own background.
  label->setAutoFillBackground(true);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  QPalette palette = label->palette();
  const QColor background = palette.color(QPalette::HighlightedText);
  palette.setColor(QPalette::Window, background);
  // Dark on a light background, light on a dark one, whatever the desktop's scheme.
  palette.setColor(QPalette::WindowText, background.lightness() >= 128 ? Qt::black : Qt::white);
  label->setPalette(palette);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setFixedHeight(label->fontMetrics().height() + 6);
  return label;
}

QLabel* ValueRow(QGridLayout* grid, QWidget* parent, const char* caption, const char* name, int width) {
  // Qt counts one row even in an empty grid, so the first pair lands in row 1 and row 0 stays
  // empty, taking no height of its own.
  const int row = grid->rowCount();
  grid->addWidget(new QLabel(QString::fromLatin1(caption), parent), row, 0, Qt::AlignRight);
  QLabel* value = ValueLabel(parent, name, width);
  grid->addWidget(value, row, 1);
  return value;
}

void ShowCentred(QDialog& form) {
  // The size must be final before the position is worked out from it: a 400 by 300 form on a 1920
  // by 1040 area at the origin moves to (959 - 199, 519 - 149), which is (760, 370).
  form.adjustSize();
  // A window placed by the program keeps its place when it is shown.
  if (const QScreen* screen = form.screen()) form.move(screen->availableGeometry().center() - form.rect().center());
  ui::ShowModal(form);
}

QString FormatN(double value, int decimals) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);  // with thousands separators
  return locale.toString(value, 'f', decimals);
}

// 1294467072 bytes divided by 1048576 are 1234.5.
QString Megabytes(quint64 bytes) { return FormatN(double(bytes) / (1 << 20), 2) + QStringLiteral(" Mb"); }

}  // namespace kw::utilities
