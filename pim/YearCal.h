#pragma once
// A whole year as twelve small month calendars in a grid, with its own colours for month names,
// weekday letters, Sundays, Saturdays and today, lines or 3D cells between the months, and a hit
// test that turns a point into a date. It sizes itself from its font and gaps.

#include <QColor>
#include <QDate>
#include <QWidget>
#include <array>
#include <functional>

enum TGvBorder { boNone, boSingle, boRaised, boLowered };

using TMyMouseEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                       const QDate& selectedDate)>;
using TMyNotifyEvent = std::function<void(QObject* sender, const QDate& selectedDate)>;

class TGvYearCal : public QWidget {
  Q_OBJECT
 public:
  explicit TGvYearCal(QWidget* owner = nullptr);

  bool DisplayYear() const { return FDisplayYear; }
  void SetDisplayYear(bool value);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool value);
  QColor Color() const { return FColor; }
  void SetColor(const QColor& value);
  QColor MonthColor() const { return FMonthColor; }
  void SetMonthColor(const QColor& value);
  QColor SaturdayColor() const { return FSaturdayColor; }
  void SetSaturdayColor(const QColor& value);
  QColor SundayColor() const { return FSundayColor; }
  void SetSundayColor(const QColor& value);
  QColor WeekColor() const { return FWeekColor; }
  void SetWeekColor(const QColor& value);
  QColor CurDayColor() const { return FCurDayColor; }
  void SetCurDayColor(const QColor& value);
  QColor LineColor() const { return FLineColor; }
  void SetLineColor(const QColor& value);
  int NumColumns() const { return FNumColumns; }
  void SetNumColumns(int value);  // 1, 2, 3, 4 or 6; others are ignored
  int Year() const { return FYear; }
  void SetYear(int value);  // below 100: plus 1900
  int VertDayGap() const { return FVertDayGap; }
  void SetVertDayGap(int value);  // 0 to 50
  int HorzDayGap() const { return FHorzDayGap; }
  void SetHorzDayGap(int value);  // from 1
  int VertMonthGap() const { return FVertMonthGap; }
  void SetVertMonthGap(int value);  // from 2
  int HorzMonthGap() const { return FHorzMonthGap; }
  void SetHorzMonthGap(int value);  // from 2
  bool Lines() const { return FLines; }
  void SetLines(bool value);
  TGvBorder Border() const { return FBorder; }
  void SetBorder(TGvBorder value);

  TMyMouseEvent OnMouseDown, OnMouseUp;
  TMyNotifyEvent OnClick, OnDblClick;

  // The date under a point of the control, also kept as SelectedDate.
  QDate HitTest(const QPoint& point);
  QDate SelectedDate() const { return FSelectedDate; }
  // Month cell size in pixels, from the font and the gaps.
  int MonthW() const { return 7 * (2 * FW + FHorzDayGap) + FHorzMonthGap; }
  int MonthH() const { return 8 * (FH + FVertDayGap) + FVertMonthGap; }
  // Days of `month` (1 to 12) in the shown year.
  int DaysInMonth(int month) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Measures "0" in the font and sizes the control.
  void Measure();
  void Changed();
  void DrawBorder(QPainter& canvas);
  void DrawLines(QPainter& canvas);
  void DrawMonth(QPainter& canvas, int month, int x, int y);
  void DrawMarker(QPainter& canvas);
  int FirstWeekday(int month) const;  // 1 = Sunday
  bool WantsHits() const { return OnMouseDown || OnClick || OnDblClick; }

  bool FDisplayYear = false, FCtl3D = true, FLines = true;
  QColor FColor, FMonthColor{0x00, 0x00, 0x80}, FSaturdayColor{Qt::black}, FSundayColor{Qt::red},
      FWeekColor{0x80, 0x00, 0x00}, FCurDayColor{Qt::blue}, FLineColor{Qt::black};
  int FNumColumns = 4, FYear = 1997, FVertDayGap = 0, FHorzDayGap = 8, FVertMonthGap = 8, FHorzMonthGap = 10;
  TGvBorder FBorder = boLowered;
  int FW = 0, FH = 0;
  QDate FSelectedDate;
  bool FMarker = false;
};
