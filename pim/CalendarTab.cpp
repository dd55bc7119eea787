/*
 * Runs the calendar page: the selected day of ClCalendar is the state that the month and year
 * lists, the row tint and the appointment rows follow. Navigation goes through ShowMonth, which
 * moves the day; the calendar's signal then updates the lists and reads the appointments anew. The
 * data source of the appointment grid is switched between the table and the search query, and that
 * switch decides how adding and deleting behave. The data module is asked for through data_ at
 * each use and not in the constructor, so nothing there may trigger a handler that needs it.
 */
#include "pim/CalendarTab.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/ExtPage.h"
#include "controls/SpeedButton.h"
#include "pim/BrowseGuard.h"
#include "pim/CalPrtForm.h"
#include "pim/YearCalFrm.h"
#include "pim/ClApptsForm.h"
#include "pim/ClTasksForm.h"
#include "pim/PimGrids.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Named.h"

using kw::db::TDataSet;
using kw::dbctrls::TDBGrid;
using kw::ui::Named;

namespace {

// The tint of the appointments on the calendar's day (red 221, green 215, blue 176).
const QColor kDayTint(221, 215, 176);

// ClDBGridApptsDrawColumnCell: every cell of a row dated on the calendar's day gets the tint.
class TApptsDayTint : public QStyledItemDelegate {
 public:
  // Takes a function instead of a date, so each painted cell is compared with the day selected at
  // that moment.
  TApptsDayTint(std::function<QDate()> day, QObject* parent) : QStyledItemDelegate(parent), day_(std::move(day)) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Column 0 must stay CalDate in the column list of ClDBGridAppts: cells of the other columns
    // find the date of their row there.
    const QDate date = index.sibling(index.row(), 0).data(kw::dbctrls::kFieldValueRole).toDate();
    // The validity test matters because two invalid QDates compare equal.
    if (date.isValid() && date == day_()) option->backgroundBrush = kDayTint;
  }

 private:
  std::function<QDate()> day_;
};

// Removes the filter of a table for as long as it lives.
class TUnfiltered {
 public:
  // Initializers run before the body, so filtered_ holds the earlier state by the time the filter
  // is switched off; the destructor puts that state back, also when an exception ends the scope.
  explicit TUnfiltered(kw::db::TTable& table) : table_(table), filtered_(table.Filtered()) { table_.SetFiltered(false); }
  ~TUnfiltered() { table_.SetFiltered(filtered_); }
  TUnfiltered(const TUnfiltered&) = delete;
  TUnfiltered& operator=(const TUnfiltered&) = delete;

 private:
  kw::db::TTable& table_;
  bool filtered_;
};

// Appointment times show as "02:30 pm", dates in the locale's short form.
void ShowApptFields(TDataSet& appointments) {
  ShowDateInLocale(appointments, QStringLiteral("CalDate"));
  // A data set without a CalTime field is passed over.
  if (kw::db::TField* time = appointments.FindField(QStringLiteral("CalTime"))) {
    time->SetDisplayFormat(QStringLiteral("hh:mm ap"));
    time->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
}

// Bounds both the year list and the date range of the calendar, which must agree so that
// FollowCalendar finds each selectable year in the list. In 2030 the last year would be 2050.
int LastCalendarYear() { return QDate::currentDate().year() + 20; }

// Only Yes counts as consent; any other result of the dialog means no.
bool Confirmed(const QString& question) {
  return kw::ui::MessageDlg(question, kw::ui::TMsgDlgType::mtConfirmation, kw::ui::mbYes | kw::ui::mbCancel) ==
         kw::ui::mrYes;
}

void Inform(const QString& text) { kw::ui::MessageDlg(text, kw::ui::TMsgDlgType::mtInformation, kw::ui::mbOK); }

}  // namespace

TCalendarTab::TCalendarTab(TTabSheet* sheet, std::function<TCalendarData()> data, QObject* owner)
    : TFeatureTab(sheet, owner), data_(std::move(data)) {
  auto* page = new QVBoxLayout(sheet);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* bar = Named<QWidget>("ClPanel1", sheet);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(1);
  const auto button = [&](QWidget* parent, QBoxLayout* into, const char* name, const char* hint,
                          const char* icon) {
    QToolButton* b = SpeedButton(parent, name, QString::fromLatin1(hint), icon);
    into->addWidget(b);
    return b;
  };
  ClLabelTasks = Named<QLabel>("ClLabelTasks", QStringLiteral("Tasks:"), bar);
  row->addWidget(ClLabelTasks);
  ClBtnTaskAdd = button(bar, row, "ClBtnTaskAdd", "Add a Task", "list-add");
  ClBtnTaskDelete = button(bar, row, "ClBtnTaskDelete", "Delete a Task", "list-remove");
  BtnYearCal = button(bar, row, "BtnYearCal", "View Yearly Calendar", "x-office-calendar");
  ClBtnPrint = button(bar, row, "ClBtnPrint", "Print tasks and appointments", "document-print");
  row->addSpacing(24);
  ClLabelAppts = Named<QLabel>("ClLabelAppts", QStringLiteral("Appointments:"), bar);
  row->addWidget(ClLabelAppts);
  ClBtnApptAdd = button(bar, row, "ClBtnApptAdd", "Add an Appointment", "appointment-new");
  ClBtnApptDelete = button(bar, row, "ClBtnApptDelete", "Delete this Appointment", "edit-delete");
  row->addSpacing(24);
  ClCheckBoxSearch = Named<QCheckBox>("ClCheckBoxSearch", QStringLiteral("Search for:"), bar);
  row->addWidget(ClCheckBoxSearch);
  ClEditSearch = Named<QLineEdit>("ClEditSearch", bar);
  // The search controls start disabled, matching the unticked check box; ClCheckBoxSearchClick
  // switches them together with the navigation.
  ClEditSearch->setEnabled(false);
  ClEditSearch->setMinimumWidth(160);
  row->addWidget(ClEditSearch);
  ClBtnSearch = button(bar, row, "ClBtnSearch", "Begin search", "edit-find");
  ClBtnSearch->setEnabled(false);
  row->addStretch(1);
  page->addWidget(bar);

  auto* body = new QHBoxLayout;
  body->setSpacing(2);
  auto* left = Named<QWidget>("ClPanelLeft", sheet);
  left->setFixedWidth(281);
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* nav = new QHBoxLayout;
  nav->setSpacing(1);
  ClBtnYearDown = button(left, nav, "ClBtnYearDown", "", "go-first");
  ClBtnMonthDown = button(left, nav, "ClBtnMonthDown", "", "go-previous");
  ClComboBoxMonth = Named<QComboBox>("ClComboBoxMonth", left);
  for (int month = 1; month <= 12; ++month)
    ClComboBoxMonth->addItem(QLocale(QLocale::English).standaloneMonthName(month));
  ClComboBoxMonth->setMaxVisibleItems(12);
  nav->addWidget(ClComboBoxMonth, 1);
  ClComboBoxYear = Named<QComboBox>("ClComboBoxYear", left);
  for (int year = kFirstCalendarYear; year <= LastCalendarYear(); ++year) ClComboBoxYear->addItem(QString::number(year));
  nav->addWidget(ClComboBoxYear);
  ClBtnMonthUp = button(left, nav, "ClBtnMonthUp", "", "go-next");
  ClBtnYearUp = button(left, nav, "ClBtnYearUp", "", "go-last");
  column->addLayout(nav);

  ClCalendar = Named<QCalendarWidget>("ClCalendar", left);
  ClCalendar->setFirstDayOfWeek(Qt::Sunday);
  ClCalendar->setNavigationBarVisible(false);
  ClCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  ClCalendar->setGridVisible(false);
  ClCalendar->setDateRange(QDate(kFirstCalendarYear, 1, 1), QDate(LastCalendarYear(), 12, 31));
  QFont bold = ClCalendar->font();
  bold.setBold(true);
  ClCalendar->setFont(bold);
  QPalette info = ClCalendar->palette();
  info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
  info.setColor(QPalette::AlternateBase, info.color(QPalette::ToolTipBase));
  ClCalendar->setPalette(info);
  // Done before selectionChanged is connected, because ClCalendarChange calls data_, which has
  // nothing to answer with until the tab is first shown.
  ClCalendar->setSelectedDate(QDate::currentDate());
  ClCalendar->setMinimumHeight(180);
  column->addWidget(ClCalendar);

  ClDBGridTasks = ReadOnlyGrid("ClDBGridTasks", left, {{QStringLiteral("Task"), QStringLiteral("Task"), 0}});
  ClDBGridTasks->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  column->addWidget(ClDBGridTasks, 1);
  body->addWidget(left);

  ClDBGridAppts = ReadOnlyGrid("ClDBGridAppts", sheet,
                               {{QStringLiteral("CalDate"), QStringLiteral("Date"), 80},
                                {QStringLiteral("CalTime"), QStringLiteral("Time"), 70},
                                {QStringLiteral("Appt"), QStringLiteral("  Appointment"), 0}});
  // setItemDelegate does not take ownership, so the grid is also made the parent that deletes the
  // delegate.
  ClDBGridAppts->setItemDelegate(new TApptsDayTint([this] { return CalendarDate(); }, ClDBGridAppts));
  body->addWidget(ClDBGridAppts, 1);
  page->addLayout(body, 1);

  // ClDBGridTasksKeyDown, ClDBGridApptsKeyDown
  OnDeleteKey(ClDBGridTasks, [this] { ClBtnTaskDeleteClick(); });
  // The Delete key and the double click below stay usable in the search view, where the delete
  // button is disabled, so ClBtnApptDeleteClick has to handle both views.
  OnDeleteKey(ClDBGridAppts, [this] { ClBtnApptDeleteClick(); });
  // activated fires for a choice by the user and not for setCurrentIndex. FollowCalendar can
  // therefore set both lists without starting another ShowMonth.
  connect(ClComboBoxMonth, &QComboBox::activated, this, &TCalendarTab::ClComboBoxMonthChange);
  connect(ClComboBoxYear, &QComboBox::activated, this, &TCalendarTab::ClComboBoxYearChange);
  connect(ClBtnMonthDown, &QToolButton::clicked, this, &TCalendarTab::ClBtnMonthDownClick);
  connect(ClBtnMonthUp, &QToolButton::clicked, this, &TCalendarTab::ClBtnMonthUpClick);
  connect(ClBtnYearDown, &QToolButton::clicked, this, &TCalendarTab::ClBtnYearDownClick);
  connect(ClBtnYearUp, &QToolButton::clicked, this, &TCalendarTab::ClBtnYearUpClick);
  connect(ClBtnPrint, &QToolButton::clicked, this, &TCalendarTab::ClBtnPrintClick);
  connect(BtnYearCal, &QToolButton::clicked, this, &TCalendarTab::BtnYearCalClick);
  connect(ClCalendar, &QCalendarWidget::selectionChanged, this, &TCalendarTab::ClCalendarChange);
  connect(ClBtnTaskAdd, &QToolButton::clicked, this, &TCalendarTab::ClBtnTaskAddClick);
  connect(ClBtnTaskDelete, &QToolButton::clicked, this, &TCalendarTab::ClBtnTaskDeleteClick);
  connect(ClBtnApptAdd, &QToolButton::clicked, this, &TCalendarTab::ClBtnApptAddClick);
  connect(ClBtnApptDelete, &QToolButton::clicked, this, &TCalendarTab::ClBtnApptDeleteClick);
  connect(ClCheckBoxSearch, &QCheckBox::clicked, this, &TCalendarTab::ClCheckBoxSearchClick);
  connect(ClBtnSearch, &QToolButton::clicked, this, &TCalendarTab::ClBtnSearchClick);
  // ClEditSearchKeyPress: Enter runs the search.
  connect(ClEditSearch, &QLineEdit::returnPressed, this, &TCalendarTab::ClBtnSearchClick);
  connect(ClDBGridTasks, &QAbstractItemView::doubleClicked, this, &TCalendarTab::ClBtnTaskDeleteClick);
  connect(ClDBGridAppts, &QAbstractItemView::doubleClicked, this, &TCalendarTab::ClBtnApptDeleteClick);
}

void TCalendarTab::FormCreate() { FollowCalendar(); }

// The refresh runs the appointment filter with the day now selected, and First then puts the
// cursor on the earliest row listed.
void TCalendarTab::FormShow() {
  const TCalendarData data = data_();
  ShowApptFields(*data.ClApptsTbl);
  ShowApptFields(*data.ClQuery);
  ClDBGridTasks->SetDataSource(data.ClTasksSrc);
  ClDBGridAppts->SetDataSource(data.ClApptsSrc);
  data.ClApptsTbl->Refresh();
  data.ClApptsTbl->First();
}

QDate TCalendarTab::CalendarDate() const { return ClCalendar->selectedDate(); }

// ---- month and year

void TCalendarTab::ShowMonth(int year, int month) {
  // The first of the month serves to check the year and month and to get the month's length.
  const QDate first(year, month, 1);
  if (!first.isValid()) return;
  // Keeps the day of the month where it can: from 31 March to April, min(31, 30) gives 30 April.
  // Going on to May then gives 30 May, since the earlier 31 is not remembered.
  const QDate day(year, month, std::min(CalendarDate().day(), first.daysInMonth()));
  // A changed date emits selectionChanged, so ClCalendarChange has already refreshed the
  // appointments when this call returns.
  ClCalendar->setSelectedDate(day);
  // The date is read back from the calendar, which may have held it within its own range.
  ClCalendar->setCurrentPage(ClCalendar->selectedDate().year(), ClCalendar->selectedDate().month());
  FollowCalendar();
}

void TCalendarTab::FollowCalendar() {
  const QDate day = CalendarDate();
  // The list starts with January at index 0, so May (5) is index 4.
  ClComboBoxMonth->setCurrentIndex(day.month() - 1);
  ClComboBoxYear->setCurrentIndex(ClComboBoxYear->findText(QString::number(day.year())));
}

// Turns the list index back into a month number: index 4 gives 5.
void TCalendarTab::ClComboBoxMonthChange() { ShowMonth(CalendarDate().year(), ClComboBoxMonth->currentIndex() + 1); }

void TCalendarTab::ClComboBoxYearChange() {
  bool ok = false;
  // The year comes from the text of the item, so it does not depend on where the list starts.
  const int year = ClComboBoxYear->currentText().toInt(&ok);
  if (ok) ShowMonth(year, CalendarDate().month());
}

void TCalendarTab::ClBtnMonthDownClick() {
  // No wrap into the previous year.
  const QDate day = CalendarDate();
  if (day.month() > 1) ShowMonth(day.year(), day.month() - 1);
}

// Stops at December, as the other button stops at January; the year is changed only by its own
// controls.
void TCalendarTab::ClBtnMonthUpClick() {
  const QDate day = CalendarDate();
  if (day.month() < 12) ShowMonth(day.year(), day.month() + 1);
}

// Stops at the first year of the list. Setting the index from code does not emit activated, so the
// change handler is called directly.
void TCalendarTab::ClBtnYearDownClick() {
  const int index = std::max(0, ClComboBoxYear->currentIndex() - 1);
  ClComboBoxYear->setCurrentIndex(index);
  ClComboBoxYearChange();
}

// Hands over the years of the tab's own list, so both places offer the same range.
void TCalendarTab::BtnYearCalClick() {
  QStringList years;
  for (int i = 0; i < ClComboBoxYear->count(); ++i) years << ClComboBoxYear->itemText(i);
  ShowYearCalForm(Sheet()->window(), years);
}

void TCalendarTab::ClBtnPrintClick() { ShowCalPrtForm(Sheet()->window(), ClCalendar->selectedDate()); }

// The last index is the upper stop: with 40 years listed, index 39 stays 39.
void TCalendarTab::ClBtnYearUpClick() {
  const int index = std::min(ClComboBoxYear->count() - 1, ClComboBoxYear->currentIndex() + 1);
  ClComboBoxYear->setCurrentIndex(index);
  ClComboBoxYearChange();
}

// The lists are updated before the check on the table, so they follow the calendar even while
// there is no open table to refresh.
void TCalendarTab::ClCalendarChange() {
  FollowCalendar();
  const TCalendarData data = data_();
  if (!data.ClApptsTbl || !data.ClApptsTbl->Active()) return;
  // The filter reads the calendar's day: reading the rows anew applies it.
  data.ClApptsTbl->Refresh();
  data.ClApptsTbl->First();
  // The tint depends on the selected day as well as on the rows, so the grid is repainted to move
  // it.
  ClDBGridAppts->viewport()->update();
}

// ---- tasks

void TCalendarTab::ClBtnTaskAddClick() {
  const TCalendarData data = data_();
  {
    // The guard is declared before the form and so is destroyed after it: the dialog is gone when
    // an unposted task is cancelled. The inner block ends both before the refresh.
    TBrowseGuard guard(*data.ClTasksTbl);
    // The table must be in insert state before the form is built, since the form works on the
    // current record of ClTasksSrc.
    data.ClTasksTbl->Append();
    TClTasksForm form(data.ClTasksSrc, Sheet()->window());
    kw::ui::ShowModal(form);
  }
  data.ClTasksTbl->Refresh();
}

void TCalendarTab::ClBtnTaskDeleteClick() {
  kw::db::TTable& tasks = *data_().ClTasksTbl;
  // The emptiness test comes first so that no field is read without a record. An empty table and a
  // task without text get the same notice.
  const QString task = tasks.IsEmpty() ? QString() : tasks.FieldByName(QStringLiteral("Task")).AsString();
  if (task.isEmpty()) {
    Inform(QStringLiteral("Must select a Task to delete!"));
    return;
  }
  if (!Confirmed(QStringLiteral("Are you sure you want to delete the Task\r\n\r\n\"") + task + QStringLiteral("\" ?")))
    return;
  // Deletes the table's current record, the same one whose text the question quoted.
  tasks.Delete();
  tasks.Refresh();
}

// ---- appointments

bool TCalendarTab::Searching() const {
  // Judged by the data set actually shown, not by the check box, so the answer always fits the
  // rows in the grid.
  const TCalendarData data = data_();
  return data.ClApptsSrc->DataSet() == data.ClQuery;
}

TDataSet& TCalendarTab::ShownAppointments() const { return *data_().ClApptsSrc->DataSet(); }

void TCalendarTab::ClBtnApptAddClick() {
  // The search view shows the query, where nothing can be added.
  if (Searching()) return;
  const TCalendarData data = data_();
  {
    // Same order as for tasks: the form goes first, then the guard drops an appointment nobody
    // posted, and only then is the table refreshed.
    TBrowseGuard guard(*data.ClApptsTbl);
    data.ClApptsTbl->Append();
    TClApptsForm form(data.ClApptsSrc, CalendarDate(), data.CbContSrc, data.CbNotesTbl, Sheet()->window());
    kw::ui::ShowModal(form);
  }
  data.ClApptsTbl->Refresh();
}

void TCalendarTab::ClBtnApptDeleteClick() {
  const TCalendarData data = data_();
  const bool searching = Searching();
  TDataSet& shown = ShownAppointments();
  // A record without a time counts as no selection, because the question below has to name one.
  if (shown.IsEmpty() || shown.FieldByName(QStringLiteral("CalTime")).IsNull()) {
    // In the search view nothing found means nothing to act on.
    if (!searching) Inform(QStringLiteral("Must select an Appointment to delete!"));
    return;
  }
  const QString question = QStringLiteral("Are you sure you want to delete this Appointment\r\nfor ") +
                           shown.FieldByName(QStringLiteral("CalTime")).AsTime().toString(QStringLiteral("hh:mm ap")) +
                           QStringLiteral(", ") + shown.FieldByName(QStringLiteral("CalDate")).DisplayText() +
                           QStringLiteral(" ?");
  if (!Confirmed(question)) return;
  kw::db::TTable& table = *data.ClApptsTbl;
  // In the normal view the grid shows the table itself, so its current record is the one asked
  // about. In the search view the table's cursor stands elsewhere, and the record must be found by
  // number.
  if (!searching) {
    table.Delete();
    table.Refresh();
    return;
  }
  // The found row may lie before the calendar's day, outside the table's filter.
  const QVariant number = shown.FieldByName(QStringLiteral("RecordNumber")).Value();
  {
    // The block restores the filter before the refresh below, so the table lists only its usual
    // rows again.
    TUnfiltered all(table);
    // If the record is no longer there, Locate fails and nothing is deleted; without this test the
    // delete would hit whatever row is current.
    if (table.Locate(QStringLiteral("RecordNumber"), number)) table.Delete();
  }
  // Both are read anew: the table for the normal view and the query for the results still on
  // screen.
  table.Refresh();
  data.ClQuery->Refresh();
}

void TCalendarTab::ClCheckBoxSearchClick() {
  const TCalendarData data = data_();
  const bool searching = ClCheckBoxSearch->isChecked();
  // Everything that moves the calendar's day is locked along with the add and delete buttons, so
  // the day is unchanged when the search ends.
  for (QWidget* w : {static_cast<QWidget*>(ClBtnApptAdd), static_cast<QWidget*>(ClBtnApptDelete),
                     static_cast<QWidget*>(ClBtnYearDown), static_cast<QWidget*>(ClBtnMonthDown),
                     static_cast<QWidget*>(ClBtnMonthUp), static_cast<QWidget*>(ClBtnYearUp),
                     static_cast<QWidget*>(ClComboBoxMonth), static_cast<QWidget*>(ClComboBoxYear),
                     static_cast<QWidget*>(ClCalendar)})
    w->setEnabled(!searching);
  // Enabling must come before the setFocus below, as a disabled widget does not take the focus.
  ClEditSearch->setEnabled(searching);
  ClBtnSearch->setEnabled(searching);
  if (searching) {
    // The grid stays bound to ClApptsSrc, so swapping the data set behind it is enough to change
    // the view.
    data.ClApptsSrc->SetDataSet(data.ClQuery);
    ClEditSearch->setFocus();
  } else {
    ClEditSearch->clear();
    data.ClApptsSrc->SetDataSet(data.ClApptsTbl);
  }
}

void TCalendarTab::ClBtnSearchClick() {
  if (ClEditSearch->text().isEmpty()) {
    Inform(QStringLiteral("Must enter something to search for!"));
    ClEditSearch->setFocus();
    return;
  }
  kw::db::TQuery& query = *data_().ClQuery;
  // The query is closed before its parameter changes and opened again to run with the new value.
  // The text is put in capitals first, so "dentist" is searched as "DENTIST".
  query.Close();
  query.ParamByName(QStringLiteral("searchstring"))
      .SetValue(kw::db::LikeContains(ClEditSearch->text().toUpper()));
  query.Open();
  // The display formats belong to the fields, so they are applied again after the query has
  // opened.
  ShowApptFields(query);
}
