/*
 * Shows the current colour as the button's icon and, on a click, opens a menu with a grid of fixed
 * and custom colours. Choices go through Pick, which emits ColorChange only if the colour differs,
 * while SetColor changes it silently. Colours from the dialog are remembered in FCustom, newest
 * first.
 */
#include "words/ColorButton.h"

#include <QGridLayout>
#include <algorithm>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QWidgetAction>

#include "platform/ui/Dialogs.h"

namespace kw::words {

namespace {

// The palette of the platform's 20 system colours.
const QColor kPalette[20] = {
    Qt::white,          QColor(128, 0, 0),   QColor(0, 128, 0),     QColor(128, 128, 0),   QColor(0, 0, 128),
    QColor(128, 0, 128), QColor(0, 128, 128), QColor(192, 192, 192), QColor(192, 220, 192), QColor(166, 202, 240),
    QColor(255, 251, 240), QColor(160, 160, 164), QColor(128, 128, 128), Qt::red,          Qt::green,
    Qt::yellow,         Qt::blue,            Qt::magenta,           Qt::cyan,              Qt::black};

QIcon Swatch(const QColor& color, QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(color);
  QPainter painter(&pixmap);
  painter.setPen(Qt::gray);
  // The outline drawn by drawRect extends one pixel past the given size, hence the -1 to keep it
  // inside the pixmap.
  painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
  return QIcon(pixmap);
}

}  // namespace

TColorButton::TColorButton(QWidget* parent) : QToolButton(parent) {
  FCustom.fill(Qt::white);
  // Has to come before SetColor, which draws the swatch at iconSize().
  setIconSize(QSize(40, 14));
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  SetColor(Qt::black);
  connect(this, &QToolButton::clicked, this, &TColorButton::DropDown);
}

void TColorButton::SetColor(const QColor& color) {
  FColor = color;
  setIcon(Swatch(color, iconSize()));
}

void TColorButton::Pick(const QColor& color) {
  if (color == FColor) return;
  SetColor(color);
  emit ColorChange();
}

// The menu is a local object and exec blocks until it closes, so the handlers may capture it by
// reference.
void TColorButton::DropDown() {
  QMenu menu(this);
  auto* panel = new QWidget(&menu);
  auto* grid = new QGridLayout(panel);
  grid->setSpacing(2);
  grid->setContentsMargins(4, 4, 4, 4);
  const auto cell = [&](const QColor& color, int row, int column) {
    auto* button = new QToolButton(panel);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setIcon(Swatch(color, QSize(16, 16)));
    grid->addWidget(button, row, column);
    // The colour is captured by value because the handler runs after this call has ended.
    connect(button, &QToolButton::clicked, &menu, [this, color, &menu] {
      menu.close();
      Pick(color);
    });
  };
  // Rows 0 to 3 hold five colours each: index 13, red, lands in row 2, column 3. The custom
  // colours follow in rows 4 and 5, eight to a row.
  for (int i = 0; i < 20; ++i) cell(kPalette[i], i / 5, i % 5);
  for (int i = 0; i < 16; ++i) cell(FCustom[i], 4 + i / 8, i % 8);
  auto* other = new QPushButton(QStringLiteral("&Other"), panel);
  grid->addWidget(other, 6, 0, 1, 8);
  connect(other, &QPushButton::clicked, &menu, [this, &menu] {
    menu.close();
    QColor chosen = FColor;
    // A cancelled dialog leaves both the colour and the custom list unchanged.
    if (!kw::ui::Dialogs().ChooseColor(chosen)) return;
    // Moves every entry one place back and the last to the front, where the new colour overwrites
    // it: A, B, C becomes C, A, B and then new, A, B.
    std::rotate(FCustom.rbegin(), FCustom.rbegin() + 1, FCustom.rend());
    FCustom[0] = chosen;
    Pick(chosen);
  });
  auto* action = new QWidgetAction(&menu);
  action->setDefaultWidget(panel);
  menu.addAction(action);
  menu.exec(mapToGlobal(QPoint(0, height())));
}

}  // namespace kw::words
