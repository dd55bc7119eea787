#pragma once
// The Calendar tab of the main window: a month calendar (weeks start on Sunday) with month and year
// navigation, the appointments from the chosen day on (those of the day tinted), a search view over
// every appointment, and the list of tasks.

#include <QDate>
#include <functional>

#include "controls/FeatureTab.h"

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
namespace kw::db {
class TDataSet;
class TDataSource;
class TQuery;
class TTable;
}  // namespace kw::db
namespace kw::dbctrls {
class TDBGrid;
}

// What the tab uses of the data module.
struct TCalendarData {
  kw::db::TTable* ClApptsTbl;
  kw::db::TDataSource* ClApptsSrc;
  kw::db::TTable* ClTasksTbl;
  kw::db::TDataSource* ClTasksSrc;
  kw::db::TQuery* ClQuery;
  kw::db::TDataSource* CbContSrc;  // the contact picker of the contact history
  kw::db::TTable* CbNotesTbl;
};

// The year list runs from this year to the current year + 20.
inline constexpr int kFirstCalendarYear = 1998;

class TCalendarTab : public TFeatureTab {
  Q_OBJECT
 public:
  // Builds the tab's controls on `sheet`; `data` answers the data module's share, which exists from
  // the first showing on.
  TCalendarTab(TTabSheet* sheet, std::function<TCalendarData()> data, QObject* owner);

  // The month and year lists show today's month and year.
  void FormCreate() override;
  // Binds the grids and lists the appointments from today on.
  void FormShow() override;

  // The day the calendar shows; the appointment filter lists the appointments from it on.
  QDate CalendarDate() const;

  void ClComboBoxMonthChange();
  void ClComboBoxYearChange();
  void ClBtnMonthDownClick();
  void ClBtnMonthUpClick();
  void ClBtnYearDownClick();
  void ClBtnYearUpClick();
  void ClBtnPrintClick();
  void BtnYearCalClick();
  void ClCalendarChange();
  void ClBtnTaskAddClick();
  void ClBtnTaskDeleteClick();
  void ClBtnApptAddClick();
  void ClBtnApptDeleteClick();
  void ClCheckBoxSearchClick();
  void ClBtnSearchClick();

  QToolButton *ClBtnTaskAdd, *ClBtnTaskDelete, *BtnYearCal, *ClBtnPrint, *ClBtnApptAdd, *ClBtnApptDelete,
      *ClBtnSearch, *ClBtnYearDown, *ClBtnMonthDown, *ClBtnMonthUp, *ClBtnYearUp;
  QLabel *ClLabelTasks, *ClLabelAppts;
  QCheckBox* ClCheckBoxSearch;
  QLineEdit* ClEditSearch;
  QComboBox *ClComboBoxMonth, *ClComboBoxYear;
  QCalendarWidget* ClCalendar;
  kw::dbctrls::TDBGrid *ClDBGridTasks, *ClDBGridAppts;

 private:
  bool Searching() const;
  // Shows `year`/`month` with the calendar's day, cut to the month's length.
  void ShowMonth(int year, int month);
  // Puts the two lists on the calendar's month and year.
  void FollowCalendar();
  // The appointment whose row the grid shows (the table, or the query in the search view).
  kw::db::TDataSet& ShownAppointments() const;
  // Shows the task dialog on the task being added; the table is browsing again afterwards.
  void RunTaskForm();

  std::function<TCalendarData()> data_;
};
