/*
 * Drives the calendar tab through its handlers, buttons and keystrokes, then checks the outcome in
 * the widgets and with SQL on the tables behind them. Rows a test needs are inserted before
 * Start(), then ShowDay picks the day and the action under test follows. Dialogs and message boxes
 * are modal, so their callbacks and answers are queued on script_ before the action that opens
 * them; queued afterwards they would come too late. Two parameterised suites run tables of cases,
 * one for month and year steps and one for times typed by hand. Tests that add or delete mostly
 * end by checking that no table was left in the middle of an edit.
 */
#include "pim/CalendarTab.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "controls/ExtPage.h"
#include "pim/ClApptsForm.h"
#include "pim/ClTasksForm.h"
#include "pim/SelectContactForm.h"
#include "pim/YearCal.h"
#include "pim/YearCalFrm.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBControls.h"
#include "platform/dbctrls/DBGrid.h"
#include "tests/pim/PimFixture.h"

using kw::db::TDataSetState;
using kw::ui::mrCancel;
using kw::ui::mrOk;
using kw::ui::mrYes;

namespace {

// The accessors look up the form and the data module at each call and keep no pointer, so they may
// be used only once MnForm and DataMod exist.
class CalendarTest : public PimTest {
 protected:
  TCalendarTab& Tab() { return *MnForm->Calendar; }
  kw::db::TTable& Appts() { return DataMod->ClApptsTbl; }
  // Changes the selection on the calendar widget itself, so the tests also cover the path from a
  // changed selection to a refilled appointments grid.
  void ShowDay(const QDate& day) { Tab().ClCalendar->setSelectedDate(day); }
  QDate Day() { return Tab().CalendarDate(); }
  // The appointments grid's rows, one column.
  QStringList Column(int column) {
    // Reads the model's display text, so a comparison covers the row order and the date and time
    // formatting as well as which rows are listed.
    QStringList values;
    auto* model = Tab().ClDBGridAppts->Model();
    for (int row = 0; row < model->rowCount(); ++row) values.append(model->index(row, column).data().toString());
    return values;
  }
  // An insert or edit that was neither posted nor cancelled leaves its table outside dsBrowse and
  // fails here. The casts give the braced list one element type, which the loop needs to deduce
  // it.
  void ExpectBrowsing() {
    for (kw::db::TDataSet* table : {static_cast<kw::db::TDataSet*>(&DataMod->ClApptsTbl),
                                    static_cast<kw::db::TDataSet*>(&DataMod->ClTasksTbl),
                                    static_cast<kw::db::TDataSet*>(&DataMod->CbNotesTbl)})
      EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
  }
  // The rows are chosen for the tests around 10 March 2026: one the day before, two on the day
  // entered out of time order, one the day after and one years earlier. "ACCIDENT" contains "dent"
  // in capitals, which the search test relies on. Changing a row or their number breaks expected
  // lists and counts in several tests.
  void SeedAppointments() {
    Sql("INSERT INTO calappts (CalDate, CalTime, Appt) VALUES ('2026-03-09', '09:00:00', 'Before'),"
        " ('2026-03-10', '14:30:00', 'Dentist'), ('2026-03-10', '08:15:00', 'Breakfast'),"
        " ('2026-03-11', '10:00:00', 'ACCIDENT report'), ('2001-05-05', '10:00:00', 'Old dentist');");
  }
};

// ---- month and year

struct NavigationCase {
  // Also becomes the last part of the test's name, so it must be unique in the table and hold
  // nothing but letters, digits and underscores.
  const char* name;
  QDate from;
  // A pointer to member, so one test body can call whichever button handler the row names.
  void (TCalendarTab::*handler)();
  QDate to;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure;
// without it the struct would be shown as raw bytes.
void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.name; }

class CalendarNavigation : public CalendarTest, public testing::WithParamInterface<NavigationCase> {};

// Taken from the clock, so the row that tests the upper end keeps pointing at the last year
// offered as time passes.
const int kLastYear = QDate::currentDate().year() + 20;

// Steps do not carry over into the next unit: January down and December up leave the date alone,
// as do the first and last year. A day the target month lacks is cut to its last day: 31 January
// 2026 gives 28 February, and 29 February 2024 a year on gives 28 February 2025.
INSTANTIATE_TEST_SUITE_P(
    Rows, CalendarNavigation,
    testing::Values(
        NavigationCase{"MonthDownInJanuaryStays", {2026, 1, 15}, &TCalendarTab::ClBtnMonthDownClick, {2026, 1, 15}},
        NavigationCase{"MonthUpInDecemberStays", {2026, 12, 15}, &TCalendarTab::ClBtnMonthUpClick, {2026, 12, 15}},
        NavigationCase{"MonthUpCutsTheDay", {2026, 1, 31}, &TCalendarTab::ClBtnMonthUpClick, {2026, 2, 28}},
        NavigationCase{"MonthDownKeepsTheDay", {2026, 3, 20}, &TCalendarTab::ClBtnMonthDownClick, {2026, 2, 20}},
        NavigationCase{"YearUpFromALeapDay", {2024, 2, 29}, &TCalendarTab::ClBtnYearUpClick, {2025, 2, 28}},
        NavigationCase{"YearDownAt1998Stays", {1998, 6, 1}, &TCalendarTab::ClBtnYearDownClick, {1998, 6, 1}},
        NavigationCase{"YearUpAtTheLastYearStays", {kLastYear, 6, 1}, &TCalendarTab::ClBtnYearUpClick,
                       {kLastYear, 6, 1}}),
    [](const testing::TestParamInfo<NavigationCase>& info) { return std::string(info.param.name); });

TEST_P(CalendarNavigation, Rows) {
  Start();
  ShowDay(GetParam().from);
  (Tab().*GetParam().handler)();
  EXPECT_EQ(Day(), GetParam().to);
  // The list counts from 0, so February is index 1. Checking both lists shows that they follow the
  // calendar, also where the step was refused.
  EXPECT_EQ(Tab().ClComboBoxMonth->currentIndex(), GetParam().to.month() - 1);
  EXPECT_EQ(Tab().ClComboBoxYear->currentText(), QString::number(GetParam().to.year()));
}

TEST_F(CalendarTest, TheListsStartOnTodayAndTheYearsRunTwentyYearsAhead) {
  Start();
  const QDate today = QDate::currentDate();
  EXPECT_EQ(Day(), today);
  EXPECT_EQ(Tab().ClComboBoxMonth->currentIndex(), today.month() - 1);
  // The list starts at 1998, so a year's index is its distance from that: 2026 would stand at 28.
  EXPECT_EQ(Tab().ClComboBoxYear->currentIndex(), today.year() - 1998);
  EXPECT_EQ(Tab().ClComboBoxYear->itemText(0), "1998");
  EXPECT_EQ(Tab().ClComboBoxYear->itemText(Tab().ClComboBoxYear->count() - 1), QString::number(today.year() + 20));
  EXPECT_EQ(Tab().ClCalendar->firstDayOfWeek(), Qt::Sunday);
  // The two lists move the calendar; a 31st becomes the month's last day.
  ShowDay({2026, 3, 31});
  // Index 3 is April, which has 30 days, so 31 March must become 30 April. The later change to
  // 2004 keeps that 30th.
  Tab().ClComboBoxMonth->setCurrentIndex(3);
  Tab().ClComboBoxMonthChange();
  EXPECT_EQ(Day(), QDate(2026, 4, 30));
  Tab().ClComboBoxYear->setCurrentIndex(Tab().ClComboBoxYear->findText("2004"));
  Tab().ClComboBoxYearChange();
  EXPECT_EQ(Day(), QDate(2004, 4, 30));
}

// The year calendar opens on this year, where today is marked, and follows the year chosen.
TEST_F(CalendarTest, TheYearCalendarOpensOnThisYear) {
  Start();
  const int thisYear = QDate::currentDate().year();
  QList<int> shown;
  QString caption;
  // The callback runs while the dialog is open, inside the click below, and writes to locals
  // captured by reference; these outlive it because the click returns after the dialog has closed.
  script_->OnModal([&](QDialog& dialog) {
    auto& form = dynamic_cast<TYearCalForm&>(dialog);
    shown << form.YearCal->Year() << form.CmBxYears->currentText().toInt();
    // Read before the year is changed, so the caption expected below names this year and not 2004.
    caption = form.windowTitle();
    form.CmBxYears->setCurrentIndex(form.CmBxYears->findText("2004"));
    shown << form.YearCal->Year();
    return int(mrOk);
  });
  Tab().BtnYearCal->click();
  EXPECT_EQ(shown, (QList<int>{thisYear, thisYear, 2004}));
  EXPECT_EQ(caption, "Yearly Calendar for " + QString::number(thisYear));
}

// ---- appointments

TEST_F(CalendarTest, TheGridListsTheDayAndLaterAndTintsTheDay) {
  SeedAppointments();
  Start();
  ShowDay({2026, 3, 10});
  // Sorted by date and then time: Breakfast at 08:15 precedes Dentist at 14:30 although it was
  // inserted after it. The rows of 9 March and of 2001 lie before the day and are left out.
  EXPECT_EQ(Column(2), (QStringList{"Breakfast", "Dentist", "ACCIDENT report"}));
  EXPECT_EQ(Column(1), (QStringList{"08:15 am", "02:30 pm", "10:00 am"}));
  ShowDay({2026, 3, 9});
  EXPECT_EQ(Column(2), (QStringList{"Before", "Breakfast", "Dentist", "ACCIDENT report"}));

  // The rows of the calendar's day are tinted, the others not (the current row is the last one).
  ShowDay({2026, 3, 10});
  // The tab has to be the active page, and the window large enough, for the grid's cells to appear
  // in the grabbed picture.
  MnForm->MnPageControl->SetActivePage(MnForm->ClTabSheet);
  MnForm->resize(1000, 700);
  // Moves the current row to the one of 11 March, so that its highlight cannot cover the tint of
  // the two rows being checked.
  Appts().Last();
  QCoreApplication::processEvents();
  auto* grid = Tab().ClDBGridAppts;
  const QImage image = grid->viewport()->grab().toImage();
  const auto colourAt = [&](int row) {
    const QRect cell = grid->visualRect(grid->Model()->index(row, 2));
    // Samples close to the cell's right edge because the background is wanted, not a pixel of the
    // text.
    return QColor(image.pixel(cell.right() - 3, cell.center().y()));
  };
  EXPECT_EQ(colourAt(0), QColor(221, 215, 176));
  EXPECT_EQ(colourAt(1), QColor(221, 215, 176));
  EXPECT_NE(colourAt(2), QColor(221, 215, 176));
}

TEST_F(CalendarTest, DatesShowInTheLocaleOfTheUser) {
  // Set before Start(), so the form is already built under the German locale, and held until the
  // test ends.
  TDefaultLocale german("de_DE");
  SeedAppointments();
  Start();
  ShowDay({2026, 3, 10});
  EXPECT_EQ(Column(0), (QStringList{"10.03.26", "10.03.26", "11.03.26"}));
  ASSERT_TRUE(Appts().Locate("Appt", "Dentist"));
  // Cancelling keeps the row, and the dialog below is cancelled too, so the count at the end is
  // still the five seeded rows.
  script_->AnswerMessage(mrCancel);
  Tab().ClBtnApptDeleteClick();
  EXPECT_EQ(script_->Messages(),
            QStringList{"Are you sure you want to delete this Appointment\r\nfor 02:30 pm, 10.03.26 ?"});
  // The dialog's date edit writes the year whole, so a typed year needs no century guessed.
  script_->OnModal([](QDialog& dialog) {
    auto& f = dynamic_cast<TClApptsForm&>(dialog);
    EXPECT_EQ(f.ClApptsEditDate->text(), "10.03.2026");
    f.ClApptsBtnCancel->click();
    return f.result();
  });
  Tab().ClBtnApptAddClick();
  EXPECT_EQ(Sql("SELECT count(*) FROM calappts"), "5\n");
}

TEST_F(CalendarTest, AnAppointmentGoesIntoTheContactsHistory) {
  Sql("INSERT INTO contacts (RecordNumber, FirstName, LastName, CompanyName) VALUES (7, 'Anna', 'Miller', 'Zeta'),"
      " (3, 'Tom', 'Baker', 'Acme');");
  Start();
  ShowDay({2026, 3, 10});
  // Answers the complaint raised by the first OK, which is pressed with no text entered. The
  // dialog stays open after it, so the same callback can go on to fill in the fields.
  script_->AnswerMessage(mrOk);
  script_->OnModal([this](QDialog& dialog) {
    auto& f = dynamic_cast<TClApptsForm&>(dialog);
    EXPECT_EQ(f.windowTitle(), "  Add Appointment");
    EXPECT_EQ(f.ClApptsEditDate->date(), QDate(2026, 3, 10));
    EXPECT_EQ(f.ClApptsEditTime->text(), "8:00 AM");
    f.ClApptsBtnOk->click();
    EXPECT_EQ(script_->Messages(), QStringList{"No Appointment was entered!"});
    // A day before the calendar's: the posted appointment leaves the list, its history line does not.
    f.ClApptsEditDate->setDate(QDate(2026, 3, 2));
    // Typing into the sections keeps the edit's hidden millisecond.
    f.ClApptsEditTime->setTime(QTime(14, 30, 0, 1));
    Type(f.ClApptsEditAppt, "Dentist");
    f.CkBxContHist->setChecked(true);
    f.ClApptsBtnOk->click();
    return f.result();
  });
  // Second in the queue: ticking the history box makes the contact picker follow the appointment
  // dialog, so the two callbacks must be registered in this order.
  script_->OnModal([this](QDialog& dialog) {
    auto& picker = dynamic_cast<TSelectContactForm&>(dialog);
    EXPECT_EQ(picker.CmBxSortBy->currentText(), "Last Name");
    // The company order shows in the Contacts tab too while the picker is open.
    picker.CmBxSortBy->setCurrentIndex(1);
    picker.CmBxSortByChange();
    EXPECT_EQ(DataMod->CbContTbl.IndexName(), "compname.idx");
    // Baker of Acme sorts first by last name and by company alike, so Miller has to be sought out.
    // The 7 in the note below then proves that the chosen contact was used and not merely the
    // first.
    EXPECT_TRUE(DataMod->CbContTbl.Locate("LastName", "Miller"));
    picker.BtnOK->click();
    return picker.result();
  });
  Tab().ClBtnApptAddClick();
  // The picker's company order was temporary: the shared contacts table must be back in last name
  // order once it closes.
  EXPECT_EQ(DataMod->CbContTbl.IndexName(), "lastname.idx");
  EXPECT_EQ(Sql("SELECT CalDate, CalTime, Appt FROM calappts"), "2026-03-02|14:30:00|Dentist\n");
  // The note bears the appointment's own date, 2 March, and not the 10th that the calendar shows.
  EXPECT_EQ(Sql("SELECT RecordNumber, NoteDate, Notes FROM cbnotes"), "7|2026-03-02|02:30 pm Appt - Dentist\n");

  // Cancelling the picker keeps the appointment and adds no note.
  script_->OnModal([](QDialog& dialog) {
    auto& f = dynamic_cast<TClApptsForm&>(dialog);
    Type(f.ClApptsEditAppt, "Haircut");
    f.CkBxContHist->setChecked(true);
    f.ClApptsBtnOk->click();
    return f.result();
  });
  script_->OnModal([](QDialog& dialog) {
    dynamic_cast<TSelectContactForm&>(dialog).BtnCancel->click();
    return dialog.result();
  });
  Tab().ClBtnApptAddClick();
  // Haircut was saved with the dialog's defaults, the calendar's day and 8:00, since the callback
  // filled in nothing but the text.
  EXPECT_EQ(Sql("SELECT CalDate, CalTime, Appt FROM calappts ORDER BY 1"),
            "2026-03-02|14:30:00|Dentist\n2026-03-10|08:00:00|Haircut\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM cbnotes"), "1\n");
  ExpectBrowsing();
  // Fails if a queued answer or callback was never used, which means that an expected message or
  // dialog did not appear.
  EXPECT_TRUE(script_->AllAnswered());
}

// In each row exactly one of stored and message is non-empty: a time is either saved or refused
// with that text.
struct TimeTypingCase {
  const char* name;
  QKeySequence before;  // pressed in the time field before typing; empty: nothing
  const char* typed;
  const char* stored;   // the CalTime stored, or empty when refused
  const char* message;  // what the refusal says
};
void PrintTo(const TimeTypingCase& c, std::ostream* os) { *os << c.name; }

class AppointmentTimeTyping : public CalendarTest, public testing::WithParamInterface<TimeTypingCase> {};

// The user tabs back from the appointment text into the time field, types, tabs on into the text.
TEST_P(AppointmentTimeTyping, Rows) {
  // Typed text is not judged on leaving the field: Tab moves on even from an invalid time, and the
  // refusal comes with OK.
  const TimeTypingCase& c = GetParam();
  Start();
  ShowDay({2026, 3, 10});
  // Queued for refusals alone, because an answer left over in an accepted case would fail the
  // AllAnswered check at the end.
  if (*c.message) script_->AnswerMessage(mrOk);
  script_->OnModal([&](QDialog& dialog) {
    auto& f = dynamic_cast<TClApptsForm&>(dialog);
    // Qt reports no focus widget while the application has no active window, and the keystrokes
    // below are sent to that widget.
    QApplication::setActiveWindow(&f);
    f.ClApptsEditAppt->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), f.ClApptsEditTime);
    // With no key pressed first, the typing must replace the whole old time, as tabbing into the
    // field selects it. Home drops that selection, so the new text lands in front of the old.
    if (!c.before.isEmpty()) QTest::keySequence(f.ClApptsEditTime, c.before);
    QTest::keyClicks(f.ClApptsEditTime, c.typed);
    QTest::keyClick(f.ClApptsEditTime, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.ClApptsEditAppt);
    QTest::keyClicks(f.ClApptsEditAppt, "Dentist");
    QTest::mouseClick(f.ClApptsBtnOk, Qt::LeftButton);
    if (*c.message) {
      EXPECT_EQ(script_->Messages(), QStringList{c.message});
      // A refusal keeps the dialog open with the focus back on the time, so it must be cancelled
      // here for the callback to end with a closed dialog.
      EXPECT_EQ(QApplication::focusWidget(), f.ClApptsEditTime);
      QTest::mouseClick(f.ClApptsBtnCancel, Qt::LeftButton);
    }
    return f.result();
  });
  Tab().ClBtnApptAddClick();
  // An accepted case gives one line such as "14:30:00|Dentist"; a refused one must leave the table
  // empty.
  EXPECT_EQ(Sql("SELECT CalTime, Appt FROM calappts"), *c.stored ? c.stored + QByteArray("|Dentist\n") : "");
  ExpectBrowsing();
  EXPECT_TRUE(script_->AllAnswered());
}

// The time field starts at 8:00 AM. "2:30p" is enough for 14:30, a time without a meridiem is read
// on the 24-hour clock, and 12:00 pm is noon and not midnight. After Home, "2:30 PM" and the old
// "8:00 AM" run together into a single text, which is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppointmentTimeTyping,
    testing::Values(
        TimeTypingCase{"OverTheWholeField", {}, "2:30 PM", "14:30:00", ""},
        TimeTypingCase{"AfterSelectAll", QKeySequence(QKeySequence::SelectAll), "2:30 PM", "14:30:00", ""},
        TimeTypingCase{"ShortAfternoon", {}, "2:30p", "14:30:00", ""},
        TimeTypingCase{"TwentyFourHours", {}, "14:05", "14:05:00", ""},
        TimeTypingCase{"Noon", {}, "12:00 pm", "12:00:00", ""},
        TimeTypingCase{"InFrontOfTheOldTime", QKeySequence(Qt::Key_Home), "2:30 PM", "",
                       "'2:30 PM8:00 AM' is not a valid time"},
        TimeTypingCase{"NoHour", {}, "25:00", "", "'25:00' is not a valid time"},
        TimeTypingCase{"NoMeridiem", {}, "2:30 XM", "", "'2:30 XM' is not a valid time"}),
    [](const testing::TestParamInfo<TimeTypingCase>& info) { return std::string(info.param.name); });

TEST_F(CalendarTest, AppointmentDatesRunFrom1900To9999AndCancelDropsTheAppointment) {
  Start();
  for (const QDate& date : {QDate(1900, 1, 1), QDate(9999, 12, 31)}) {
    script_->OnModal([date](QDialog& dialog) {
      auto& f = dynamic_cast<TClApptsForm&>(dialog);
      f.ClApptsEditDate->setDate(date);
      // Reading the date back shows that the edit accepted it and did not hold it to a narrower
      // range.
      EXPECT_EQ(f.ClApptsEditDate->date(), date);
      Type(f.ClApptsEditAppt, "Edge");
      f.ClApptsBtnOk->click();
      return f.result();
    });
    Tab().ClBtnApptAddClick();
  }
  script_->OnModal([](QDialog& dialog) {
    auto& f = dynamic_cast<TClApptsForm&>(dialog);
    Type(f.ClApptsEditAppt, "Dropped");
    f.ClApptsBtnCancel->click();
    return f.result();
  });
  Tab().ClBtnApptAddClick();
  script_->OnModal([](QDialog& dialog) {
    Type(dynamic_cast<TClApptsForm&>(dialog).ClApptsEditAppt, "Closed");
    // Leaves by reject() where the dialog before used its Cancel button; either way out must drop
    // the appointment that was begun.
    dialog.reject();
    return dialog.result();
  });
  Tab().ClBtnApptAddClick();
  EXPECT_EQ(Sql("SELECT CalDate, Appt FROM calappts ORDER BY 1"), "1900-01-01|Edge\n9999-12-31|Edge\n");
  ExpectBrowsing();
}

TEST_F(CalendarTest, DeletingAnAppointmentAsksNamingItsTimeAndDate) {
  SeedAppointments();
  Start();
  ShowDay({2026, 3, 10});
  // Makes Dentist the current row, which both ways of deleting act on.
  ASSERT_TRUE(Appts().Locate("Appt", "Dentist"));
  script_->AnswerMessage(mrCancel);
  // The key and the button must ask the same question. The first is cancelled, so the row is still
  // there for the second to delete.
  QTest::keyClick(Tab().ClDBGridAppts, Qt::Key_Delete);
  script_->AnswerMessage(mrYes);
  Tab().ClBtnApptDeleteClick();
  // Built with the current locale's short format, so the expected text fits whatever locale the
  // test runs under.
  const QString question = "Are you sure you want to delete this Appointment\r\nfor 02:30 pm, " +
                           QLocale().toString(QDate(2026, 3, 10), QLocale::ShortFormat) + " ?";
  EXPECT_EQ(script_->Messages(), (QStringList{question, question}));
  EXPECT_EQ(Sql("SELECT Appt FROM calappts WHERE CalDate = '2026-03-10'"), "Breakfast\n");
  // Later than all the seeded rows, so the grid is empty and there is nothing to delete.
  ShowDay({2027, 1, 1});
  script_->AnswerMessage(mrOk);
  Tab().ClBtnApptDeleteClick();
  EXPECT_EQ(script_->Messages().last(), "Must select an Appointment to delete!");
  EXPECT_TRUE(script_->AllAnswered());
}

TEST_F(CalendarTest, SearchFindsEveryDateAndActsOnTheFoundRow) {
  SeedAppointments();
  Start();
  ShowDay({2026, 3, 10});
  // Leaves the table on Breakfast, so that a delete which took the table's row instead of the
  // found one would show up.
  ASSERT_TRUE(Appts().Locate("Appt", "Breakfast"));
  Tab().ClCheckBoxSearch->click();
  for (QWidget* w : {static_cast<QWidget*>(Tab().ClBtnApptAdd), static_cast<QWidget*>(Tab().ClCalendar),
                     static_cast<QWidget*>(Tab().ClComboBoxYear), static_cast<QWidget*>(Tab().ClBtnMonthUp)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(Tab().ClEditSearch->isEnabled());
  script_->AnswerMessage(mrOk);
  Tab().ClBtnSearchClick();
  EXPECT_EQ(script_->Messages(), QStringList{"Must enter something to search for!"});

  Type(Tab().ClEditSearch, "dent");
  QTest::keyClick(Tab().ClEditSearch, Qt::Key_Return);
  // The match ignores case and may lie inside a word: "dent" is found in "ACCIDENT". The search is
  // not bound to the calendar's day, so the row of 2001 appears as well.
  EXPECT_EQ(Column(2), (QStringList{"Dentist", "ACCIDENT report", "Old dentist"}));
  // The found row is deleted, though it lies before the calendar's day and the table stands elsewhere.
  ASSERT_TRUE(DataMod->ClQuery.Locate("Appt", "Old dentist"));
  script_->AnswerMessage(mrYes);
  // Row 2 is the third row found, "Old dentist", the same one the query was just placed on.
  emit Tab().ClDBGridAppts->doubleClicked(Tab().ClDBGridAppts->Model()->index(2, 2));
  EXPECT_EQ(script_->Messages().last(), "Are you sure you want to delete this Appointment\r\nfor 10:00 am, " +
                                            QLocale().toString(QDate(2001, 5, 5), QLocale::ShortFormat) + " ?");
  EXPECT_EQ(Sql("SELECT count(*) FROM calappts WHERE Appt = 'Old dentist'"), "0\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM calappts"), "4\n");
  // The results are refreshed after the delete while the search stays on.
  EXPECT_EQ(Column(2), (QStringList{"Dentist", "ACCIDENT report"}));

  // Nothing found: Delete and double-click do nothing, and adding is off.
  Type(Tab().ClEditSearch, "zebra");
  Tab().ClBtnSearchClick();
  EXPECT_TRUE(Column(2).isEmpty());
  // The log's length is compared before and after, so a message or dialog opened by either action
  // would be noticed.
  const int asked = script_->Log().size();
  QTest::keyClick(Tab().ClDBGridAppts, Qt::Key_Delete);
  Tab().ClBtnApptAddClick();
  EXPECT_EQ(script_->Log().size(), asked);

  Tab().ClCheckBoxSearch->click();
  EXPECT_TRUE(Tab().ClEditSearch->text().isEmpty());
  EXPECT_TRUE(Tab().ClCalendar->isEnabled());
  // Switching the search off brings back the list from 10 March onwards, the day selected before
  // the search.
  EXPECT_EQ(Column(2), (QStringList{"Breakfast", "Dentist", "ACCIDENT report"}));
  EXPECT_EQ(Sql("SELECT count(*) FROM calappts"), "4\n");
  ExpectBrowsing();
  EXPECT_TRUE(script_->AllAnswered());
}

// ---- tasks

TEST_F(CalendarTest, TasksAreAddedAndDeletedWithTheirQuestions) {
  Start();
  // For the complaint about deleting while no task exists; the next answer serves the OK pressed
  // with an empty task.
  script_->AnswerMessage(mrOk);
  Tab().ClBtnTaskDeleteClick();
  script_->AnswerMessage(mrOk);
  script_->OnModal([this](QDialog& dialog) {
    auto& f = dynamic_cast<TClTasksForm&>(dialog);
    EXPECT_EQ(f.windowTitle(), "  Add new Task");
    f.ClTasksBtnOk->click();
    EXPECT_EQ(script_->Messages().last(), "No Task was entered!");
    Type(f.DBEditTask, "Buy stamps");
    f.ClTasksBtnOk->click();
    return f.result();
  });
  Tab().ClBtnTaskAddClick();
  script_->OnModal([](QDialog& dialog) {
    auto& f = dynamic_cast<TClTasksForm&>(dialog);
    Type(f.DBEditTask, "Dropped");
    f.ClTasksBtnCancel->click();
    return f.result();
  });
  Tab().ClBtnTaskAddClick();
  EXPECT_EQ(Sql("SELECT Task FROM caltasks"), "Buy stamps\n");

  // The double-click's question is cancelled, so the task survives for the Delete key, whose
  // question is answered with yes.
  script_->AnswerMessage(mrCancel);
  emit Tab().ClDBGridTasks->doubleClicked(Tab().ClDBGridTasks->Model()->index(0, 0));
  script_->AnswerMessage(mrYes);
  QTest::keyClick(Tab().ClDBGridTasks, Qt::Key_Delete);
  // The whole message history in order, which also shows that saving "Buy stamps" and cancelling
  // "Dropped" raised no message.
  EXPECT_EQ(script_->Messages(),
            (QStringList{"Must select a Task to delete!", "No Task was entered!",
                         "Are you sure you want to delete the Task\r\n\r\n\"Buy stamps\" ?",
                         "Are you sure you want to delete the Task\r\n\r\n\"Buy stamps\" ?"}));
  EXPECT_EQ(Sql("SELECT count(*) FROM caltasks"), "0\n");
  ExpectBrowsing();
  EXPECT_TRUE(script_->AllAnswered());
}

}  // namespace
