/*
 * Paints twelve months in a grid and turns mouse positions into dates. The layout comes from the
 * digit width FW, the line height FH and the gaps, so painting, DrawMarker and HitTest must keep
 * to the same arithmetic. An accepted property change goes through Changed, which measures and
 * repaints. A mouse press stores the date under it in FSelectedDate, a left press also shows the
 * marker until the release, and the callbacks receive that stored date.
 */
#include "pim/YearCal.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr std::array<int, 12> kDaysPerMonth{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Sunday first, as the rows are laid out.
int QtDayOfWeek(int weekday) { return weekday == 1 ? 7 : weekday - 1; }

}  // namespace

TGvYearCal::TGvYearCal(QWidget* owner) : QWidget(owner), FColor(palette().color(QPalette::Window)) {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, Qt::black);  // the font colour of the day numbers
  setPalette(colours);
  resize(100, 100);
  Measure();
}

// Makes a setter that does nothing when the value is unchanged, which saves a measurement and a
// repaint.
#define KW_SETTER(Name, Type, Field)          \
  void TGvYearCal::Set##Name(Type value) {    \
    if (Field == value) return;               \
    Field = value;                            \
    Changed();                                \
  }
KW_SETTER(DisplayYear, bool, FDisplayYear)
KW_SETTER(Ctl3D, bool, FCtl3D)
KW_SETTER(Color, const QColor&, FColor)
KW_SETTER(MonthColor, const QColor&, FMonthColor)
KW_SETTER(SaturdayColor, const QColor&, FSaturdayColor)
KW_SETTER(SundayColor, const QColor&, FSundayColor)
KW_SETTER(WeekColor, const QColor&, FWeekColor)
KW_SETTER(CurDayColor, const QColor&, FCurDayColor)
KW_SETTER(LineColor, const QColor&, FLineColor)
KW_SETTER(Lines, bool, FLines)
KW_SETTER(Border, TGvBorder, FBorder)
#undef KW_SETTER

void TGvYearCal::SetNumColumns(int value) {
  // Measure and DrawLines take 12 / FNumColumns as the number of rows, so a count that does not
  // divide 12, such as 5, would lose months at the bottom.
  if (value != 1 && value != 2 && value != 3 && value != 4 && value != 6) return;
  FNumColumns = value;
  Changed();
}

void TGvYearCal::SetYear(int value) {
  // 97 becomes 1997. Negative values are shifted as well.
  FYear = value < 100 ? value + 1900 : value;
  Changed();
}

void TGvYearCal::SetVertDayGap(int value) {
  if (value < 0 || value > 50) return;
  FVertDayGap = value;
  Changed();
}

void TGvYearCal::SetHorzDayGap(int value) {
  if (value < 1 || value > 255) return;
  FHorzDayGap = value;
  Changed();
}

void TGvYearCal::SetVertMonthGap(int value) {
  if (value < 2 || value > 255) return;
  FVertMonthGap = value;
  Changed();
}

void TGvYearCal::SetHorzMonthGap(int value) {
  if (value < 2 || value > 255) return;
  FHorzMonthGap = value;
  Changed();
}

void TGvYearCal::Changed() {
  Measure();
  update();
}

void TGvYearCal::changeEvent(QEvent* event) {
  // Another font changes FW and FH, and with them the size of the control.
  if (event->type() == QEvent::FontChange) Changed();
  QWidget::changeEvent(event);
}

int TGvYearCal::DaysInMonth(int month) const {
  // 2000 is a leap year by the last test, 1900 is not.
  const bool leap = (FYear % 4 == 0 && FYear % 100 != 0) || FYear % 400 == 0;
  return month == 2 && leap ? 29 : kDaysPerMonth[month - 1];
}

// Qt counts Monday as 1 and Sunday as 7; the remainder makes Sunday 1, Monday 2 and Saturday 7.
int TGvYearCal::FirstWeekday(int month) const { return QDate(FYear, month, 1).dayOfWeek() % 7 + 1; }

void TGvYearCal::Measure() {
  const QFontMetrics metrics(font());
  FH = metrics.height();
  FW = metrics.horizontalAdvance(u'0');
  const int rows = 12 / FNumColumns;
  // With FW 6, FH 13 and the default gaps a month cell is 150 by 112, so four columns and three
  // rows give 596 by 336. The right edge falls where DrawLines would put the line after the last
  // column.
  const int height = rows * MonthH() - FVertMonthGap + 2 * (FVertMonthGap / 2) - FVertDayGap;
  const int width = FNumColumns * MonthW() + FHorzMonthGap / 2 - (FHorzMonthGap + FHorzDayGap) / 2;
  // Painting calls Measure too, so the size is set just when it differs; otherwise each paint
  // would ask for a new layout.
  if (size() != QSize(width, height)) setFixedSize(width, height);
}

// The order matters: the background covers everything, the months go over the lines, and the
// marker comes last because it inverts what is already drawn.
void TGvYearCal::paintEvent(QPaintEvent*) {
  Measure();
  QPainter canvas(this);
  canvas.setFont(font());
  canvas.fillRect(rect(), FColor);
  DrawBorder(canvas);
  if (FLines) DrawLines(canvas);
  int x = FHorzMonthGap / 2, y = FVertMonthGap / 2;
  for (int month = 1; month <= 12; ++month) {
    DrawMonth(canvas, month, x, y);
    x += MonthW();
    if (month % FNumColumns == 0) {
      x = FHorzMonthGap / 2;
      y += MonthH();
    }
  }
  if (FMarker) DrawMarker(canvas);
}

namespace {

// A one-pixel frame: `topLeft` colour on the top and left edges, `bottomRight` on the others.
void Frame3D(QPainter& canvas, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  canvas.setPen(topLeft);
  canvas.drawLine(r.left(), r.bottom(), r.left(), r.top());
  canvas.drawLine(r.left(), r.top(), r.right(), r.top());
  canvas.setPen(bottomRight);
  canvas.drawLine(r.right(), r.top(), r.right(), r.bottom());
  canvas.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
}

}  // namespace

void TGvYearCal::DrawBorder(QPainter& canvas) {
  const QColor light = palette().color(QPalette::Light), shadow = palette().color(QPalette::Dark);
  switch (FBorder) {
    case boSingle:
      Frame3D(canvas, rect(), palette().color(QPalette::WindowText), palette().color(QPalette::WindowText));
      break;
    case boRaised:
      Frame3D(canvas, rect(), light, shadow);
      break;
    case boLowered:
      Frame3D(canvas, rect(), shadow, light);
      break;
    case boNone:
      break;
  }
}

void TGvYearCal::DrawLines(QPainter& canvas) {
  // The origin is shifted so that lines run midway between the months. With FW 6 and the default
  // gaps ox is 5 - 9 = -4, so the first line is at 146, between day numbers ending at 137 and the
  // next month starting at 155.
  const int ox = FHorzMonthGap / 2 - (FHorzMonthGap + FHorzDayGap) / 2;
  const int oy = FVertMonthGap / 2 - (FVertMonthGap + FVertDayGap) / 2;
  const int rows = 12 / FNumColumns;
  if (FCtl3D && FBorder != boSingle) {
    const QColor light = palette().color(QPalette::Light), shadow = palette().color(QPalette::Dark);
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= FNumColumns; ++c) {
        const QRect cell(QPoint(ox + (c - 1) * MonthW(), oy + (r - 1) * MonthH()),
                         QPoint(ox + c * MonthW(), oy + r * MonthH()));
        // Neighbouring cells share their edge pixels, so the cell drawn later sets the colour of a
        // common edge.
        if (FBorder == boRaised) Frame3D(canvas, cell, light, shadow);
        else Frame3D(canvas, cell, shadow, light);
      }
    }
    // Without a border the outermost pixels take the background colour, which hides cell edges
    // that fall on them.
    if (FBorder == boNone) Frame3D(canvas, rect(), FColor, FColor);
    return;
  }
  canvas.setPen(FLineColor);
  for (int k = 1; k < FNumColumns; ++k) canvas.drawLine(ox + k * MonthW(), 1, ox + k * MonthW(), height() - 1);
  for (int k = 1; k < rows; ++k) canvas.drawLine(1, oy + k * MonthH() - 1, width() - 1, oy + k * MonthH() - 1);
}

void TGvYearCal::DrawMonth(QPainter& canvas, int month, int X, int Y) {
  const QFontMetrics metrics(font());
  const QLocale locale;
  // Seven two-digit columns with six gaps between them, the width in which the title is centred or
  // the year set to the right.
  const int mw = 14 * FW + 6 * FHorzDayGap;
  const int step = 2 * FW + FHorzDayGap;
  // drawText expects the baseline; adding the ascent lets the callers pass the top of the line.
  const auto text = [&](int x, int y, const QString& s) { canvas.drawText(x, y + metrics.ascent(), s); };
  canvas.setPen(FMonthColor);
  // A title: the standalone form ("styczeń", not "stycznia").
  const QString name = locale.standaloneMonthName(month);
  if (FDisplayYear) {
    const QString year = QString::number(FYear);
    text(X + mw - metrics.horizontalAdvance(year), Y, year);
    text(X, Y, name);
  } else {
    text(X + (mw - metrics.horizontalAdvance(name)) / 2, Y, name);
  }
  const int y1 = Y + FH + FVertDayGap;
  canvas.setPen(FWeekColor);
  for (int k = 0; k < 7; ++k) text(X + FW + k * step, y1, locale.standaloneDayName(QtDayOfWeek(k + 1), QLocale::ShortFormat).left(1));

  const QDate today = QDate::currentDate();
  int weekday = FirstWeekday(month);
  // Days 1 to 9 start one digit further right, so that their digit stands under the units of the
  // two-digit days.
  int x = X + (weekday - 1) * step + FW;
  int y = y1 + FH + FVertDayGap;
  const QColor plain = palette().color(QPalette::WindowText);
  QColor colour = weekday == 1 ? FSundayColor : weekday == 7 ? FSaturdayColor : plain;
  for (int n = 1; n <= DaysInMonth(month); ++n) {
    // Today's colour wins over the weekend colours; both branches below set the colour anew for
    // the next day.
    if (today == QDate(FYear, month, n)) colour = FCurDayColor;
    canvas.setPen(colour);
    text(x, y, QString::number(n));
    if (++weekday > 7) {
      weekday = 1;
      colour = FSundayColor;
      y += FH + FVertDayGap;
      // The position is for day n + 1, so from n = 9 on the row starts with a two-digit number,
      // without the indent.
      x = n >= 9 ? X : X + FW;
    } else {
      colour = weekday == 7 ? FSaturdayColor : plain;
      // Day 10 starts a digit further left in its column than day 9 did, so the step is one FW
      // shorter: 14 instead of 20 with FW 6 and a gap of 8.
      x += n == 9 ? FHorzDayGap + FW : step;
    }
  }
}

// Adding half a day gap divides the space between two days among both. With FW 6, FH 13, the
// default gaps and 1997, the point (171, 50) gives mc 1, dc 1 and wr 1, so month 2 and day 1 + 7 +
// 2 - 7 = 3: Monday, 3 February.
QDate TGvYearCal::HitTest(const QPoint& point) {
  Measure();
  const int step = 2 * FW + FHorzDayGap;
  const int xs = point.x() + FHorzDayGap / 2;
  const int mc = xs / MonthW();
  const int dc = std::clamp((xs % MonthW() - FHorzMonthGap / 2) / step, 0, 6);
  const int ys = point.y() + FVertDayGap / 2;
  const int mr = ys / MonthH();
  // The 2 takes off the title and weekday rows; a point on them counts as the first week.
  const int wr = std::clamp((ys % MonthH() - FVertMonthGap / 2) / (FVertDayGap + FH) - 2, 0, 5);
  const int month = std::clamp(FNumColumns * mr + mc + 1, 1, 12);
  // Blank cells before the first day give day 1, those after the last day give the last.
  const int day = std::clamp(dc + 7 * wr + 2 - FirstWeekday(month), 1, DaysInMonth(month));
  FSelectedDate = QDate(FYear, month, day);
  return FSelectedDate;
}

void TGvYearCal::DrawMarker(QPainter& canvas) {
  // A date picked before the year was changed gets no marker.
  if (!FSelectedDate.isValid() || FSelectedDate.year() != FYear) return;
  const int month = FSelectedDate.month();
  // Counts cells from the Sunday of the first week, from 0. For 3 February 1997 it is 2 + 6 = 8,
  // so column 1 of the second week.
  const int j = FSelectedDate.day() - 1 + FirstWeekday(month) - 1;
  const int x = FHorzMonthGap / 2 + (j % 7) * (2 * FW + FHorzDayGap) + ((month - 1) % FNumColumns) * MonthW();
  const int y = FVertMonthGap / 2 + (j / 7 + 2) * (FH + FVertDayGap) + ((month - 1) / FNumColumns) * MonthH();
  // Exclusive-or with white inverts the colours below, so the day number stays readable inside the
  // box.
  canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(Qt::white);
  canvas.drawPolygon(QPolygon({QPoint(x - 1, y), QPoint(x + 2 * FW + 1, y), QPoint(x + 2 * FW + 1, y + FH),
                               QPoint(x - 1, y + FH)}));
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TGvYearCal::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // OnMouseUp alone does not make the control look up dates; it then gets whatever FSelectedDate
  // holds.
  if (WantsHits()) {
    HitTest(at);
    if (event->button() == Qt::LeftButton) {
      FMarker = true;
      update();
    }
  }
  if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), at.x(), at.y(), FSelectedDate);
}

void TGvYearCal::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton && FMarker) {
    FMarker = false;
    update();
  }
  if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), at.x(), at.y(), FSelectedDate);
  // A click needs the release inside the control, but reports the date of the press, even when the
  // mouse has moved to another day.
  if (event->button() == Qt::LeftButton && rect().contains(at) && OnClick) OnClick(this, FSelectedDate);
}

void TGvYearCal::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends this event in place of the second press, so the press is handled here to set the date
  // and the marker first.
  mousePressEvent(event);
  if (OnDblClick) OnDblClick(this, FSelectedDate);
}
