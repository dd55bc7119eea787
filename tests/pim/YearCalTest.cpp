/*
 * Checks the year calendar widget through its public face: which values its setters accept, how
 * large it makes itself, which day a point hits, what its mouse callbacks report and which month
 * names it paints. Expected pixels are recomputed from the widget's own font metrics and default
 * gaps, so the geometry checks hold for whichever font is in use. Two suites are tables of cases
 * run against a new calendar each; the others are single tests. For the painted text, the widget
 * is rendered onto a recording paint device instead of a screen.
 */
#include "pim/YearCal.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each setter either takes the value (as stored) or keeps the old one.
struct SetterCase {
  const char* name;
  std::function<void(TGvYearCal&, int)> set;
  std::function<int(const TGvYearCal&)> get;
  // A refused value leaves the default of a new calendar, so 5 columns read back as 4. The year
  // has a third outcome: 99 is accepted but stored as 1999.
  int value, stored;
};
// GoogleTest finds this by argument type, so it has to stay in the type's namespace; otherwise a
// failing case is printed as raw bytes.
void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }

class YearCalSetters : public testing::TestWithParam<SetterCase> {};

const auto kColumns = [](TGvYearCal& c, int v) { c.SetNumColumns(v); };
const auto kColumnsGet = [](const TGvYearCal& c) { return c.NumColumns(); };
const auto kYear = [](TGvYearCal& c, int v) { c.SetYear(v); };
const auto kYearGet = [](const TGvYearCal& c) { return c.Year(); };

// Several rows sit on either side of a limit: a vertical day gap of 50 is taken and 51 refused, a
// horizontal month gap of 2 taken and 1 refused. The names become test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, YearCalSetters,
    testing::Values(
        SetterCase{"SixColumns", kColumns, kColumnsGet, 6, 6}, SetterCase{"FiveColumnsRefused", kColumns, kColumnsGet, 5, 4},
        SetterCase{"NoColumnsRefused", kColumns, kColumnsGet, 0, 4},
        SetterCase{"TwoDigitYear", kYear, kYearGet, 99, 1999}, SetterCase{"FullYear", kYear, kYearGet, 2026, 2026},
        SetterCase{"VertDayGap50", [](TGvYearCal& c, int v) { c.SetVertDayGap(v); },
                   [](const TGvYearCal& c) { return c.VertDayGap(); }, 50, 50},
        SetterCase{"VertDayGap51Refused", [](TGvYearCal& c, int v) { c.SetVertDayGap(v); },
                   [](const TGvYearCal& c) { return c.VertDayGap(); }, 51, 0},
        SetterCase{"HorzDayGap0Refused", [](TGvYearCal& c, int v) { c.SetHorzDayGap(v); },
                   [](const TGvYearCal& c) { return c.HorzDayGap(); }, 0, 8},
        SetterCase{"HorzDayGap1", [](TGvYearCal& c, int v) { c.SetHorzDayGap(v); },
                   [](const TGvYearCal& c) { return c.HorzDayGap(); }, 1, 1},
        SetterCase{"VertMonthGap1Refused", [](TGvYearCal& c, int v) { c.SetVertMonthGap(v); },
                   [](const TGvYearCal& c) { return c.VertMonthGap(); }, 1, 8},
        SetterCase{"HorzMonthGap2", [](TGvYearCal& c, int v) { c.SetHorzMonthGap(v); },
                   [](const TGvYearCal& c) { return c.HorzMonthGap(); }, 2, 2},
        SetterCase{"HorzMonthGap1Refused", [](TGvYearCal& c, int v) { c.SetHorzMonthGap(v); },
                   [](const TGvYearCal& c) { return c.HorzMonthGap(); }, 1, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(YearCalSetters, Cases) {
  TGvYearCal cal;
  GetParam().set(cal, GetParam().value);
  EXPECT_EQ(GetParam().get(cal), GetParam().stored);
}

TEST(YearCal, DefaultsLeapYearsAndSize) {
  TGvYearCal cal;
  EXPECT_EQ(cal.Year(), 1997);
  EXPECT_EQ(cal.Border(), boLowered);
  EXPECT_EQ(cal.MonthColor(), QColor(0, 0, 0x80));
  EXPECT_EQ(cal.WeekColor(), QColor(0x80, 0, 0));
  // Century years are leap years only when divisible by 400, hence 29 days for 2000 but 28 for
  // 1900 and 2100.
  for (const auto& [year, february] : {std::pair{2000, 29}, {1900, 28}, {2100, 28}, {2024, 29}, {2026, 28}}) {
    cal.SetYear(year);
    EXPECT_EQ(cal.DaysInMonth(2), february) << year;
  }
  const QFontMetrics metrics(cal.font());
  const int w = metrics.horizontalAdvance(u'0'), h = metrics.height();
  // Seven day columns, each two digits wide plus the day gap of 8, then the month gap of 10. With
  // a digit 7 pixels wide that is 7 * 22 + 10 = 164.
  EXPECT_EQ(cal.MonthW(), 7 * (2 * w + 8) + 10);
  // Eight text rows: the title, the weekdays and six weeks, which a 31-day month starting on a
  // Saturday needs.
  EXPECT_EQ(cal.MonthH(), 8 * h + 8);
  EXPECT_EQ(cal.size(), QSize(4 * cal.MonthW() + 5 - 9, 3 * cal.MonthH() - 8 + 8));
  cal.SetNumColumns(6);  // 2 rows of 6
  EXPECT_EQ(cal.size(), QSize(6 * cal.MonthW() + 5 - 9, 2 * cal.MonthH() - 8 + 8));
}

// A point and the day the hit test must find there, in 2026 (1 January a Thursday, 1 February a
// Sunday), four columns.
struct HitCase {
  const char* name;
  int month;       // the month cell
  // The cases use halves, which aim at the middle of a cell, away from rounding at its edges.
  double column;   // day column, 0 = Sunday (fractions inside the cell); negative: left of the grid
  double row;      // week row from 0; -1 the weekday row, -2 the title row
  QDate expected;
};
void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class YearCalHits : public testing::TestWithParam<HitCase> {};

// In a week row the day is row * 7 + column + 1, less the weekday column of the 1st, then held
// within the month. 16 June: 2 * 7 + 2 + 1 - 1 = 16, as June starts on a Monday. The blank in
// February gives 4 * 7 + 5 + 1 = 34, so the 28th is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, YearCalHits,
    testing::Values(HitCase{"FirstOfJanuary", 1, 4.5, 0.5, QDate(2026, 1, 1)},
                    HitCase{"LeftOfDayOneIsDayOne", 1, 1.5, 0.5, QDate(2026, 1, 1)},
                    HitCase{"SundayOfWeekTwo", 1, 0.5, 1.5, QDate(2026, 1, 4)},
                    HitCase{"SaturdayOfFebruary", 2, 6.5, 0.5, QDate(2026, 2, 7)},
                    HitCase{"BlankAfterTheLastDay", 2, 5.5, 4.5, QDate(2026, 2, 28)},
                    HitCase{"TitleRowIsTheFirstWeek", 7, 3.5, -1.5, QDate(2026, 7, 1)},
                    HitCase{"WeekdayRowIsTheFirstWeek", 5, 6.5, -0.5, QDate(2026, 5, 2)},
                    HitCase{"LastRowOfDecember", 12, 4.5, 4.5, QDate(2026, 12, 31)},
                    HitCase{"SecondRowOfMonths", 6, 2.5, 2.5, QDate(2026, 6, 16)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(YearCalHits, Cases) {
  TGvYearCal cal;
  cal.SetYear(2026);
  const QFontMetrics metrics(cal.font());
  const int w = metrics.horizontalAdvance(u'0'), h = metrics.height();
  const HitCase& c = GetParam();
  // Half a month gap comes before the first day column. The remainder picks the month's column and
  // the division below its row: June gives 5 % 4 = 1 and 5 / 4 = 1, the second of each.
  const int x = 10 / 2 + int(c.column * (2 * w + 8)) + (c.month - 1) % 4 * cal.MonthW();
  const int y = 8 / 2 + int((c.row + 2) * h) + (c.month - 1) / 4 * cal.MonthH();
  EXPECT_EQ(cal.HitTest(QPoint(x, y)), c.expected);
  // The hit test also changes state: the day it returns becomes the selected date.
  EXPECT_EQ(cal.SelectedDate(), c.expected);
}

TEST(YearCal, MouseEventsCarryTheDateUnderThePointer) {
  TGvYearCal cal;
  cal.SetYear(2026);
  cal.show();
  QStringList seen;
  cal.OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int, const QDate& d) {
    seen << "down " + d.toString(Qt::ISODate);
  };
  cal.OnMouseUp = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int, const QDate& d) {
    seen << "up " + d.toString(Qt::ISODate);
  };
  cal.OnClick = [&](QObject*, const QDate& d) { seen << "click " + d.toString(Qt::ISODate); };
  const QFontMetrics metrics(cal.font());
  const int w = metrics.horizontalAdvance(u'0'), h = metrics.height();
  // Aims at 1 January: column 4 is Thursday, and 2.5 rows down passes the title and weekday rows.
  // The 5 and 4 are half the month gaps.
  QTest::mouseClick(&cal, Qt::LeftButton, {}, QPoint(5 + int(4.5 * (2 * w + 8)), 4 + int(2.5 * h)));
  // The order matters too: the click is reported after the release.
  EXPECT_EQ(seen, (QStringList{"down 2026-01-01", "up 2026-01-01", "click 2026-01-01"}));
}

// A paint device that keeps the texts drawn on it, as the user reads them.
class TTextRecorder : public QPaintDevice, private QPaintEngine {
 public:
  TTextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
  QStringList texts;

  // The object is both device and engine; Qt asks for a mutable engine from a const method, hence
  // the cast.
  QPaintEngine* paintEngine() const override { return const_cast<TTextRecorder*>(this); }

 private:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return 1200;
      case PdmHeight: return 800;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      // Qt reads this metric as a fixed-point number, so the ratio of 1 has to be multiplied by
      // Qt's scale.
      case PdmDevicePixelRatioScaled: return 1 * QPaintDevice::devicePixelRatioFScale();
      default: return 1000;
    }
  }
  // Returning false would keep the painter from becoming active, and no text would be recorded.
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  // Shapes are not looked at; every other figure comes down to these two.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPath(const QPainterPath&) override {}
  void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
  Type type() const override { return QPaintEngine::User; }
};

// Month titles take the name a calendar heads its page with, not the form used inside a date:
// "styczeń", not "stycznia" ("1 stycznia").
TEST(YearCal, MonthTitlesAreTheStandaloneNames) {
  const struct {
    const char* locale;
    const char* january;
    const char* inADate;
  } cases[] = {{"ru_RU", "январь", "января"}, {"pl_PL", "styczeń", "stycznia"},
               {"el_GR", "Ιανουάριος", "Ιανουαρίου"}, {"cs_CZ", "leden", "ledna"}};
  // Holds the default locale, which is process-wide, so that later tests get it back. The checks
  // in the loop don't return on failure, so the restoring line is still reached.
  const QLocale saved;
  for (const auto& c : cases) {
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    TGvYearCal cal;
    cal.SetYear(2026);
    TTextRecorder recorder;
    cal.render(&recorder);
    // The list is searched for a whole entry, not a part of one, so the month name must be drawn
    // as a text item of its own. Case is ignored, so a capitalised title also matches.
    EXPECT_TRUE(recorder.texts.contains(QString::fromUtf8(c.january), Qt::CaseInsensitive)) << c.locale;
    EXPECT_FALSE(recorder.texts.contains(QString::fromUtf8(c.inADate), Qt::CaseInsensitive)) << c.locale;
  }
  QLocale::setDefault(saved);
}

}  // namespace
