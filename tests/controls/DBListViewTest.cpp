// The data-aware list view over a copy of the shipped Data folder whose email table holds 20,000
// rows; sqlite3 reads the same file as the oracle of what each window of the list must show.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "controls/adblist.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Table.h"
#include "tests/controls/DataFolder.h"
#include "tests/support/TestSupport.h"

namespace kw::controls {
namespace {

using db::TTable;
using test::DataFolder;

// The modulo-4 split gives InBox the even numbers, 10,000 rows, and Sent and Trash 5,000 apiece.
// Cases that go to a far record, such as 7000 in the scroll bar case, rely on InBox staying longer
// than that.
constexpr int kRows = 20000;

// The email table filled once for the whole program; the cases that change rows leave them
// changed, and every check reads the file afresh.
class MailData {
 public:
  // Dates repeat after 3000 rows, but 37 shares no factor with 86400, so no two filled rows have
  // the same time and the date-time order has no ties. Rows 2 and 3002 both fall on 2000-01-03, at
  // 00:01:14 and 06:51:14, so newest first puts 3002 ahead of 2.
  static DataFolder& Get() {
    // The flag outlives each call, so the insert runs on the first call and later fixtures find
    // the rows, with whatever earlier cases did to them.
    static bool filled = false;
    DataFolder& data = DataFolder::Get();
    if (filled) return data;
    filled = true;
    // Unique dates and times, three folders; every fourth row is in Sent, every fourth in Trash.
    data.Sql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO email (RecordNum, MailCategory, SenderName, SenderAddress, MailDate, MailTime, Subject) "
        "SELECT i, CASE i % 4 WHEN 1 THEN 'Sent' WHEN 3 THEN 'Trash' ELSE 'InBox' END, 'Sender', "
        "'user' || (i % 997) || '@mail.test', date('2000-01-01', '+' || (i % 3000) || ' days'), "
        "time(i * 37 % 86400, 'unixepoch'), 'Subject ' || i FROM n")
                 .arg(kRows));
    return data;
  }
};

// The mail list as the Email tab sets it up.
void SetUpMailColumns(TDBListView& list) {
  // Report style makes the view a QTableView, which the cases rely on when they cast View() to
  // reach the header and the column positions.
  list.SetViewStyle(vsReport);
  list.SetReadOnly(true);
  list.SetRowSelect(true);
  list.SetHideSelection(false);
  list.SetSortedBmpOnRight(true);
  // The widths add up to 450, so the four columns fit the fixture's 520-pixel window and overflow
  // the 360-pixel one of the sideways scrolling case.
  const struct {
    const char* field;
    const char* title;
    int width;
    TAlignment alignment;
  } columns[] = {{"SenderAddress", "Address", 150, taLeftJustify},
                 {"Subject", "Subject", 180, taLeftJustify},
                 {"MailDate", "Date", 60, taCenter},
                 {"MailTime", "Time", 60, taCenter}};
  for (const auto& spec : columns) {
    TDBListColumn& column = list.DBColumns().Add();
    column.SetDataField(QString::fromLatin1(spec.field));
    column.SetCaption(QString::fromLatin1(spec.title));
    column.SetWidth(spec.width);
    column.SetAlignment(spec.alignment);
  }
  // This sets the mark in the header; the row order itself comes from the index the fixture gives
  // the table. The two are set apart and have to agree.
  list.DBColumns()[2].SetSorted(lcsDown);
}

// Joins the table, its data source and a shown list, and compares what the list displays with what
// sqlite3 reads from the same file. A case acts on the table or the list, then calls ExpectInStep,
// which works out from the current record and the focused item which rows should be visible.
struct MailListFixture {
  TTable email;
  db::TDataSource source{&email};
  QWidget window;
  // The window is the parent and deletes the list; this pointer owns nothing.
  TDBListView* list = new TDBListView(&window);
  // The ORDER BY that must match the table's current index, or SqliteWindow returns other rows
  // than the list. On the untouched fill InBox opens with rows 8998, 17998 and 5998: they share
  // 2008-03-17, and the later time comes first. A case that changes the index has to change this
  // too.
  QString order = QStringLiteral("MailDate DESC, MailTime DESC, rowid");

  // Index and filter are set before Open, and the columns before the data source, so the list
  // meets its data with its layout complete. How many rows it holds depends on its height, hence
  // the wait until the window is on screen before a case counts items.
  explicit MailListFixture(const QString& folder = QStringLiteral("InBox")) {
    MailData::Get();
    email.SetDatabaseName(QStringLiteral("Zazizo"));
    email.SetTableName(QStringLiteral("email"));
    email.SetIndexName(QStringLiteral("mltime.idx"));
    email.SetFilter(QStringLiteral("MailCategory = '%1'").arg(folder));
    email.SetFiltered(true);
    email.Open();
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    SetUpMailColumns(*list);
    list->SetDataSource(&source);
    window.resize(520, 300);
    window.show();
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Detaches the list while the source and the table are still alive; the members are destroyed
  // after this body, the window and its list before the source.
  ~MailListFixture() { list->SetDataSource(nullptr); }

  // Takes the text between the first pair of quotes: MailCategory = 'Trash' gives Trash. Reading
  // the live filter lets the checks follow a case that changes folder, as long as the filter keeps
  // this one-value form.
  QString Folder() const { return email.Filter().section(QLatin1Char('\''), 1, 1); }

  // The rows sqlite3 reads for the list's window: the four columns as the list shows them.
  QStringList SqliteWindow(int offset, int count) const {
    // The two-argument arg fills %1 and %2 in one pass, then count and offset go to %3 and %4. The
    // offset is zero-based, unlike RecNo.
    const QString out = MailData::Get().Sql(
        QStringLiteral("SELECT SenderAddress, Subject, MailDate, MailTime FROM email WHERE MailCategory = '%1' "
                       "ORDER BY %2 LIMIT %3 OFFSET %4")
            .arg(Folder(), order)
            .arg(count)
            .arg(offset));
    QStringList rows;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      // sqlite3 separates columns with a bar, so the values read here must not contain one. Date
      // and time come as stored text and are put through the table's own formatting, since the
      // list shows them that way.
      const QStringList f = line.split(QLatin1Char('|'));
      rows << QStringList{f[0], f[1], db::DateText(QDate::fromString(f[2], Qt::ISODate)),
                          db::TimeText(QTime::fromString(f[3], QStringLiteral("HH:mm:ss")))}
                  .join(QLatin1Char('|'));
    }
    return rows;
  }
  // Joined with the same separator as SqliteWindow, so the two lists compare row by row and a
  // mismatch prints readable lines.
  QStringList ShownWindow() const {
    QStringList rows;
    for (int item = 0; item < list->ItemCount(); ++item)
      rows << QStringList{list->ItemText(item, 0), list->ItemText(item, 1), list->ItemText(item, 2), list->ItemText(item, 3)}
                  .join(QLatin1Char('|'));
    return rows;
  }

  // The list shows the window around the current record, focused, selected and in view, as sqlite3
  // reads it; the scroll bar stands at the record.
  void ExpectInStep() const {
    // The count comes from sqlite3 and not from the table, so a row wrongly kept or dropped by the
    // filter shows up before the contents are compared.
    const int count = MailData::Get().Sql(QStringLiteral("SELECT count(*) FROM email WHERE MailCategory = '%1'").arg(Folder())).toInt();
    ASSERT_EQ(email.RecordCount(), count);
    const int focused = list->ItemFocused();
    // An empty folder has no focused item and stops here, so this check suits folders with at
    // least one row. A fatal assertion leaves just this function; a caller that must not go on
    // wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_GE(focused, 0);
    EXPECT_EQ(list->SelectedItems(), QList<int>{focused});
    // Zero-based position in the folder of the list's item 0. With RecNo 1235 and the focus on
    // item 9, the window starts at 1235 - 1 - 9 = 1225, which is the OFFSET handed to sqlite3.
    const int first = email.RecNo() - 1 - focused;
    ASSERT_GE(first, 0);
    EXPECT_EQ(ShownWindow(), SqliteWindow(first, list->ItemCount()));
    EXPECT_EQ(list->ItemText(focused, 1), email.FieldByName(QStringLiteral("Subject")).AsString());
    const QRect item = list->ItemRect(focused);
    EXPECT_FALSE(item.isEmpty());
    // ItemRect is in the list's coordinates, while the viewport's geometry is relative to the
    // view, so it is shifted by the view's position before the two are compared. The whole row has
    // to be inside; a partly cut one fails.
    EXPECT_TRUE(list->View()->viewport()->geometry().translated(list->View()->pos()).contains(item)) << "scrolled into view";
    EXPECT_EQ(list->RecordScrollBar()->value(), email.RecNo());
    EXPECT_EQ(list->RecordScrollBar()->maximum(), count);
  }
};

// One action on a fresh fixture; the name becomes the end of the test's name, so it must be unique
// and hold no spaces or punctuation.
struct StepCase {
  const char* name;
  std::function<void(MailListFixture&)> act;
};

class DBListViewSteps : public ::testing::TestWithParam<StepCase> {};

// Checks the list before the action as well as after, so a failure after it can be laid to the
// action. More than five items are needed because some steps address rows by number, such as the
// fourth.
TEST_P(DBListViewSteps, ListFollowsTheDataSet) {
  MailListFixture fixture;
  ASSERT_GT(fixture.list->ItemCount(), 5);
  ASSERT_NO_FATAL_FAILURE(fixture.ExpectInStep());
  GetParam().act(fixture);
  fixture.ExpectInStep();
}

// Sends the key to the inner view, the widget that handles keys, rather than to the list around
// it.
void Key(MailListFixture& f, Qt::Key key) { QTest::keyClick(f.list->View(), key); }

// The fixture starts on record 1, so a step's expected RecNo is 1 plus its moves. The steps share
// one file and several alter it, so they check positions and counts instead of naming particular
// filled rows.
const StepCase kSteps[] = {
    {"FolderFilterChange", [](MailListFixture& f) { f.email.SetFilter(QStringLiteral("MailCategory = 'Trash'")); }},
    {"Last", [](MailListFixture& f) { f.email.Last(); }},
    {"LastThenFirst", [](MailListFixture& f) { f.email.Last(); f.email.First(); }},
    {"MoveByForward", [](MailListFixture& f) { f.email.MoveBy(1234); }},
    {"MoveByBackFromLast", [](MailListFixture& f) { f.email.Last(); f.email.MoveBy(-3); }},
    {"MoveByInsideTheWindow", [](MailListFixture& f) { f.email.MoveBy(2); }},
    {"Delete", [](MailListFixture& f) { f.email.MoveBy(40); f.email.Delete(); }},
    {"PostKeepingTheFolder", [](MailListFixture& f) {
       // Goes to record 8. The subject plays no part in the date and time order, so after Post the
       // row should stay at its place with the new text.
       f.email.MoveBy(7);
       f.email.Edit();
       f.email.FieldByName(QStringLiteral("Subject")).SetAsString(QStringLiteral("Changed subject"));
       f.email.Post();
     }},
    {"PostMovingTheRowToTheTop", [](MailListFixture& f) {
       // The filled dates end in March 2008, so 2030 lifts record 301 to the top of the
       // newest-first order, or to just below a row dated 2031 if that case has already run. The
       // checks afterwards start from the RecNo the table reports then.
       f.email.MoveBy(300);
       f.email.Edit();
       f.email.FieldByName(QStringLiteral("MailDate")).SetAsString(QStringLiteral("2030-01-01"));
       f.email.Post();
     }},
    {"PostLeavingTheFolder", [](MailListFixture& f) {
       // The new category no longer matches the filter, so the row leaves the folder on Post. The
       // count must drop on both sides, and the list must focus the record that becomes current in
       // its place.
       f.email.MoveBy(3);
       f.email.Edit();
       f.email.FieldByName(QStringLiteral("MailCategory")).SetAsString(QStringLiteral("Trash"));
       f.email.Post();
     }},
    {"RefreshAfterAnotherProgramAdded", [](MailListFixture& f) {
       // The row goes in through sqlite3, behind the open table's back. Refresh comes before First
       // so that First moves over data that includes it; its 2031 date puts it at the top.
       MailData::Get().Sql(QStringLiteral("INSERT INTO email (RecordNum, MailCategory, SenderAddress, MailDate, MailTime, Subject) "
                                          "VALUES (99999, 'InBox', 'new@mail.test', '2031-05-05', '08:00:00', 'Newest')"));
       f.email.Refresh();
       f.email.First();
     }},
    {"SortByColumnClick", [](MailListFixture& f) {
       // The handler does both halves of a sort, changing the table's index and moving the mark,
       // because a click by itself changes no mark.
       f.list->OnColumnClick = [&f](QObject*, TDBListColumn& column) {
         f.email.SetIndexFieldNames(column.DataField());
         column.SetSorted(lcsUp);
       };
       // Leaves the first window before sorting, so the list has to find the current record's
       // place in the new order and not merely start again from the top.
       f.email.MoveBy(500);
       auto* header = static_cast<QTableView*>(f.list->View())->horizontalHeader();
       // Twenty pixels into the Subject section keeps the click off the section border, where a
       // press would resize the column.
       QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 20, 5));
       // Tells sqlite3 the new order: first without regard to case, then by exact text, then by
       // row. It is a text order, so Subject 10 comes before Subject 2.
       f.order = QStringLiteral("Subject COLLATE NOCASE, Subject, rowid");
       EXPECT_EQ(f.list->DBColumns()[1].Sorted(), lcsUp);
       // Marking one column clears the mark on the one sorted before; SortedColumn reports the
       // single marked column.
       EXPECT_EQ(f.list->DBColumns()[2].Sorted(), lcsNone);
       EXPECT_EQ(f.list->DBColumns().SortedColumn(), &f.list->DBColumns()[1]);
     }},
    {"KeyDownOnTheLastRowScrolls", [](MailListFixture& f) {
       // With N items, N + 2 presses lead from record 1 to N + 3. For N = 10 that is record 13 on
       // the last item, with the window showing records 4 to 13.
       for (int i = 0; i < f.list->ItemCount() + 2; ++i) Key(f, Qt::Key_Down);
       EXPECT_EQ(f.list->ItemFocused(), f.list->ItemCount() - 1);
       EXPECT_EQ(f.email.RecNo(), f.list->ItemCount() + 3);
     }},
    {"PageDownMovesByTheRowsShown", [](MailListFixture& f) {
       const int rows = f.list->ItemCount();
       // The row count is read before the key, so the step is measured against the window the key
       // acted on.
       Key(f, Qt::Key_PageDown);
       EXPECT_EQ(f.email.RecNo(), 1 + rows);
     }},
    {"EndKeyThenUp", [](MailListFixture& f) {
       // End has to reach the last record of the folder, not the last row in the window; Up then
       // stands one before it, which shows that the keys go on from the record reached.
       Key(f, Qt::Key_End);
       Key(f, Qt::Key_Up);
       EXPECT_EQ(f.email.RecNo(), f.email.RecordCount() - 1);
     }},
    {"ClickOnTheFourthRow", [](MailListFixture& f) {
       // Item 3 is the fourth row, hence RecNo 4. The item's centre is in the list's coordinates
       // and is mapped to the viewport's, which the mouse event uses.
       QTest::mouseClick(f.list->View()->viewport(), Qt::LeftButton, {},
                         f.list->View()->viewport()->mapFrom(f.list, f.list->ItemRect(3).center()));
       EXPECT_EQ(f.email.RecNo(), 4);
     }},
    {"ScrollBarPageDownAndThumb", [](MailListFixture& f) {
       // A page from record 1 lands on 1 + N with the focus on the last of N items, so the window
       // now begins at record 2. That is why the first single step up goes to record 2, and the
       // next one scrolls to record 1.
       f.list->RecordScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
       EXPECT_EQ(f.email.RecNo(), 1 + f.list->ItemCount());
       EXPECT_EQ(f.list->ItemFocused(), f.list->ItemCount() - 1);
       f.list->RecordScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);  // to the first row first
       EXPECT_EQ(f.email.RecNo(), 2);
       f.list->RecordScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
       EXPECT_EQ(f.email.RecNo(), 1);
       // No mouse holds the thumb here, so the position is set and the release signal emitted by
       // hand, as letting go of a dragged thumb would do.
       f.list->RecordScrollBar()->setSliderPosition(7000);
       emit f.list->RecordScrollBar()->sliderReleased();
       EXPECT_EQ(f.email.RecNo(), 7000);
     }},
    {"GrowingTheListReadsMoreRows", [](MailListFixture& f) {
       const int before = f.list->ItemCount();
       f.window.resize(520, 600);
       // Lets work queued by the resize run before the items are counted again.
       QCoreApplication::processEvents();
       EXPECT_GT(f.list->ItemCount(), before + 10);
     }},
};

INSTANTIATE_TEST_SUITE_P(MailList, DBListViewSteps, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// At a width that cannot hold the four columns, the report view scrolls sideways as a native one
// does: its own bar, Left and Right, a sideways wheel turn; the records stay where they are.
TEST(DBListView, ReportViewScrollsSidewaysToColumnsOutOfSight) {
  MailListFixture fixture;
  fixture.window.resize(360, 300);
  QAbstractItemView* view = fixture.list->View();
  QScrollBar* sideways = view->horizontalScrollBar();
  // The bar appears after the resize has been laid out, so the test waits for it instead of asking
  // at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->isVisible(); })) << "a bar for the columns out of sight";
  ASSERT_GT(sideways->maximum(), 0);
  ASSERT_NO_FATAL_FAILURE(fixture.ExpectInStep());
  const int recNo = fixture.email.RecNo();
  Key(fixture, Qt::Key_Right);
  EXPECT_GT(sideways->value(), 0) << "Right";
  // One Left must undo one Right exactly, back to 0, and the record number must not change on the
  // way.
  Key(fixture, Qt::Key_Left);
  EXPECT_EQ(sideways->value(), 0) << "Left";
  EXPECT_EQ(fixture.email.RecNo(), recNo) << "inside the window Left and Right move no record";
  const QPointF at = view->viewport()->rect().center();
  // A negative horizontal angle of 120, one wheel notch, scrolls to the right. The vertical part
  // is zero, so the turn gives no cause to move through the records.
  QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &wheel);
  EXPECT_GT(sideways->value(), 0) << "sideways wheel";
  EXPECT_EQ(fixture.email.RecNo(), recNo);
  // The bar itself brings the Time column into view.
  sideways->setValue(sideways->maximum());
  auto* table = static_cast<QTableView*>(view);
  // The column position already takes the scroll offset into account, so its right edge compares
  // directly with the viewport's width.
  const int timeRight = table->columnViewportPosition(3) + table->columnWidth(3);
  EXPECT_LE(timeRight, view->viewport()->width()) << "the Time column whole";
  fixture.ExpectInStep();
}

TEST(DBListView, AFolderWithFewerRowsThanFitShowsThemAllAndTakesANewOne) {
  // Inserted before the fixture opens the table, so the first read already finds both rows.
  MailData::Get().Sql(QStringLiteral("INSERT INTO email (RecordNum, MailCategory, Subject, MailDate, MailTime) VALUES "
                                     "(900001, 'Small', 'one', '2001-01-01', '10:00:00'), (900002, 'Small', 'two', '2001-01-02', '10:00:00')"));
  MailListFixture fixture(QStringLiteral("Small"));
  EXPECT_EQ(fixture.list->ItemCount(), 2);
  EXPECT_FALSE(fixture.list->RecordScrollBar()->isVisible());
  // Values go by field position, and the empty ones stand for the sender's name and address. The
  // new row has to appear and take the focus without a Refresh.
  fixture.email.AppendRecord({900003, QStringLiteral("Small"), {}, {}, QDate(2001, 1, 3), QTime(10, 0), QStringLiteral("three")});
  EXPECT_EQ(fixture.list->ItemCount(), 3);
  EXPECT_EQ(fixture.list->ItemText(fixture.list->ItemFocused(), 1), QStringLiteral("three"));
  // No row has this category; an empty list reports -1 for the focused item and not 0.
  fixture.email.SetFilter(QStringLiteral("MailCategory = 'Empty'"));
  EXPECT_EQ(fixture.list->ItemCount(), 0);
  EXPECT_EQ(fixture.list->ItemFocused(), -1);
}

// Under MultiSelect the bookmarks are exactly the records selected, whatever selected them, and
// they bring the selection back when the window returns to those records.
TEST(DBListView, BookmarksAreTheSelectedRecords) {
  MailListFixture fixture;
  TDBListView& list = *fixture.list;
  // Changing this style makes the view anew, so the view and its viewport are fetched afterwards;
  // a pointer taken earlier would belong to the old one.
  list.SetMultiSelect(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.View()->isVisible(); })) << "the view made again";
  ASSERT_GT(list.ItemCount(), 8);
  QWidget* viewport = list.View()->viewport();
  // Clicks the item and returns the bookmark of the record that the click made current, which ties
  // an item number to a record for the later comparisons.
  auto click = [&](int item, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(viewport, Qt::LeftButton, modifiers, viewport->mapFrom(&list, list.ItemRect(item).center()));
    return fixture.email.Bookmark();
  };
  // Copies the bookmarks and sorts them, so the comparison concerns which records are held and not
  // the order they were added in.
  auto bookmarks = [&] {
    std::vector<db::TBookmark> held;
    for (int i = 0; i < list.SelectedBookmarks().Count(); ++i) held.push_back(list.SelectedBookmarks().Items(i));
    std::sort(held.begin(), held.end());
    return held;
  };
  auto sorted = [](std::vector<db::TBookmark> marks) {
    std::sort(marks.begin(), marks.end());
    return marks;
  };
  // Moves the table off the picked rows and back to the first record. Moving the data set must not
  // touch the bookmarks, so item 0 becomes current without joining the selection.
  auto awayAndBack = [&] {
    fixture.email.MoveBy(30);
    fixture.email.First();
  };

  // A braced list evaluates from left to right, so the plain click comes first and starts the
  // selection, and the two Ctrl+clicks add to it.
  std::vector<db::TBookmark> picked = {click(3, {}), click(5, Qt::ControlModifier), click(7, Qt::ControlModifier)};
  EXPECT_EQ(list.SelectedItems(), (QList<int>{3, 5, 7}));
  EXPECT_EQ(bookmarks(), sorted(picked)) << "clicks";
  awayAndBack();
  EXPECT_EQ(list.SelectedItems(), (QList<int>{3, 5, 7}));
  EXPECT_EQ(bookmarks(), sorted(picked));

  picked = {click(2, {})};
  EXPECT_EQ(list.SelectedItems(), QList<int>{2});
  EXPECT_EQ(bookmarks(), picked) << "a plain click";

  QTest::keyClick(list.View(), Qt::Key_Down);
  EXPECT_EQ(list.SelectedItems(), QList<int>{3}) << "a plain key selects the new item alone";
  EXPECT_EQ(bookmarks(), std::vector<db::TBookmark>{fixture.email.Bookmark()});

  // The anchor is still item 2, the last one plainly clicked: Down moved the selection to item 3
  // but not the anchor. The range is therefore 2 to 6, five records.
  picked.push_back(click(6, Qt::ShiftModifier));
  EXPECT_EQ(list.SelectedItems(), (QList<int>{2, 3, 4, 5, 6})) << "Shift+click from the anchor";
  EXPECT_EQ(bookmarks().size(), 5u);
  awayAndBack();
  EXPECT_EQ(list.SelectedItems(), (QList<int>{2, 3, 4, 5, 6}));

  list.View()->setFocus();
  // Ctrl+A takes the rows in the window, so the number of bookmarks equals the item count and not
  // the folder's record count.
  QTest::keyClick(list.View(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(bookmarks().size(), size_t(list.ItemCount())) << "select all";

  // A plain key that scrolls the data window records the record it reaches, alone.
  for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_End}) {
    QTest::keyClick(list.View(), key);
    const db::TBookmark reached = fixture.email.Bookmark();
    EXPECT_EQ(bookmarks(), std::vector<db::TBookmark>{reached}) << key;
    // Leaves the record and returns to it by bookmark, which shows that the selection is restored
    // from the bookmarks wherever in the window the record lands.
    fixture.email.MoveBy(-40);
    fixture.email.GotoBookmark(reached);
    EXPECT_EQ(list.SelectedItems(), QList<int>{list.ItemFocused()}) << key;
  }
}

// Shift and a key extend the selection from the clicked record, or shrink it when the key steps
// back onto it, as a list of files does; across a scroll of the window the records stay selected.
TEST(DBListView, ShiftAndKeysExtendAndShrinkTheSelection) {
  MailListFixture fixture;
  TDBListView& list = *fixture.list;
  list.SetMultiSelect(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.View()->isVisible(); })) << "the view made again";
  const int rows = list.ItemCount();
  ASSERT_GT(rows, 8);
  QWidget* viewport = list.View()->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->mapFrom(&list, list.ItemRect(3).center()));
  // Item 3 is the anchor. Two steps down extend to 5, two steps up shrink back to 3 alone, one
  // more crosses the anchor and takes in 2, and the last step drops it again.
  const struct {
    Qt::Key key;
    QList<int> selected;
  } steps[] = {{Qt::Key_Down, {3, 4}}, {Qt::Key_Down, {3, 4, 5}}, {Qt::Key_Up, {3, 4}},
               {Qt::Key_Up, {3}},      {Qt::Key_Up, {2, 3}},       {Qt::Key_Down, {3}}};
  for (const auto& step : steps) {
    QTest::keyClick(list.View(), step.key, Qt::ShiftModifier);
    EXPECT_EQ(list.SelectedItems(), step.selected) << "after " << QKeySequence(step.key).toString().toStdString();
    EXPECT_EQ(list.SelectedBookmarks().Count(), step.selected.size());
  }
  // Down past the last row scrolls the window; the records selected keep their selection.
  const int recNo = fixture.email.RecNo();
  // The steps above end on item 3, record 4. With 10 rows, ten more presses reach record 14, so
  // records 4 to 14 are selected, 11 in all, and the window shows 5 to 14, each one selected. Back
  // at the top it shows records 1 to 10, where items 3 to 9 are selected.
  for (int i = 0; i < rows; ++i) QTest::keyClick(list.View(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(fixture.email.RecNo(), recNo + rows);
  EXPECT_EQ(list.SelectedBookmarks().Count(), rows + 1);
  EXPECT_EQ(list.SelectedItems().size(), rows) << "every row of the window";
  fixture.email.First();
  QList<int> fromTheClicked;
  for (int item = 3; item < rows; ++item) fromTheClicked.append(item);
  EXPECT_EQ(list.SelectedItems(), fromTheClicked) << "back in the first window";
}

// Under HotTrack the item the mouse rests on becomes the selected, current record.
TEST(DBListView, HotTrackSelectsTheItemTheMouseRestsOn) {
  MailListFixture fixture;
  TDBListView& list = *fixture.list;
  list.SetHotTrack(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.View()->isVisible(); })) << "the view made again";
  QWidget* viewport = list.View()->viewport();
  // Read before the mouse moves, so the record that becomes current is compared with what this row
  // showed beforehand.
  const QString fifth = list.ItemText(4, 1);
  QTest::mouseMove(viewport, viewport->mapFrom(&list, list.ItemRect(4).center()));
  // The selection follows after the mouse has rested for a while, so the test polls with a
  // generous limit instead of checking straight after the move.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.SelectedItems() == QList<int>{4}; }, 60000));
  EXPECT_EQ(fixture.email.FieldByName(QStringLiteral("Subject")).AsString(), fifth);
  EXPECT_EQ(list.ItemFocused(), 4);
}

// With LoadAllRecords the report view's Home and End go to the first and last record.
TEST(DBListView, HomeAndEndGoToTheFirstAndLastItem) {
  MailData::Get().Sql(QStringLiteral("INSERT INTO email (RecordNum, MailCategory, Subject, MailDate, MailTime) VALUES "
                                     "(910001, 'Few', 'a', '2002-01-01', '10:00:00'), (910002, 'Few', 'b', '2002-01-02', '10:00:00'), "
                                     "(910003, 'Few', 'c', '2002-01-03', '10:00:00'), (910004, 'Few', 'd', '2002-01-04', '10:00:00')"));
  MailListFixture fixture(QStringLiteral("Few"));
  fixture.list->SetLoadAllRecords(true);
  ASSERT_EQ(fixture.list->ItemCount(), 4);
  // Starts from the second record, so End and Home both have some way to go.
  fixture.email.MoveBy(1);
  QTest::keyClick(fixture.list->View(), Qt::Key_End);
  EXPECT_EQ(fixture.email.RecNo(), 4);
  EXPECT_EQ(fixture.list->ItemFocused(), 3);
  EXPECT_EQ(fixture.list->SelectedItems(), QList<int>{3});
  QTest::keyClick(fixture.list->View(), Qt::Key_Home);
  EXPECT_EQ(fixture.email.RecNo(), 1);
  EXPECT_EQ(fixture.list->ItemFocused(), 0);
}

// Press, click, key and a drag to a drop target, logged with the record current at each event.
TEST(DBListView, MouseKeyAndDragEventsComeInOrderWithTheRecordCurrent) {
  MailListFixture fixture;
  QStringList log;
  auto current = [&] { return fixture.email.FieldByName(QStringLiteral("Subject")).AsString(); };
  TDBListView& list = *fixture.list;
  // The press handler arms a drag without starting one: a plain click goes on to log Click, and
  // StartDrag comes once the mouse has moved far enough with the button down.
  list.OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    log << "MouseDown " + current();
    list.BeginDrag(false);
  };
  list.OnClick = [&](QObject*) { log << "Click " + current(); };
  list.OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) { log << QStringLiteral("KeyDown %1 ").arg(key) + current(); };
  list.OnStartDrag = [&](QObject*) { log << "StartDrag " + current(); };
  list.OnEndDrag = [&](QObject*, QObject* target, int, int) { log << "EndDrag " + (target ? target->objectName() : QStringLiteral("none")); };
  auto* folder = new QLabel(QStringLiteral("Trash"), &fixture.window);
  folder->setObjectName(QStringLiteral("TrashFolder"));
  folder->setMinimumHeight(40);
  fixture.window.layout()->addWidget(folder);
  QCoreApplication::processEvents();
  // The first function answers whether the drag may drop here, the second receives the drop. Both
  // recognise the list by casting the source object.
  SetDropTarget(folder, {[&](QObject* source, QPoint, TDragState state) {
                           log << QStringLiteral("DragOver %1 ").arg(state) + current();
                           return dynamic_cast<TDBListView*>(source) != nullptr;
                         },
                         [&](QObject* source, QPoint) {
                           log << "DragDrop " + QString::fromLatin1(dynamic_cast<TDBListView*>(source) ? "list " : "other ") + current();
                         }});
  QWidget* viewport = list.View()->viewport();
  auto at = [&](int item) { return viewport->mapFrom(&list, list.ItemRect(item).center()); };
  const QString third = list.ItemText(2, 1), fifth = list.ItemText(4, 1), sixth = list.ItemText(5, 1);

  // The log shows when the record moves: a press selects before MouseDown is logged, while KeyDown
  // comes before the key takes effect. The two Down keys therefore log the third and the fourth
  // record.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, at(2));
  QTest::keyClick(list.View(), Qt::Key_Down);
  QTest::keyClick(list.View(), Qt::Key_Down);
  QTest::mousePress(viewport, Qt::LeftButton, {}, at(5));
  // Just past the start distance, so the drag begins while the mouse is not yet over the folder
  // label.
  QTest::mouseMove(viewport, at(5) + QPoint(0, QApplication::startDragDistance() + 2));
  // The widget pressed keeps receiving the mouse until the release, so the events go on to the
  // viewport, with the label's centre expressed in its coordinates.
  const QPoint onFolder = viewport->mapFrom(&fixture.window, folder->geometry().center());
  QTest::mouseMove(viewport, onFolder);
  // A second move over the same target is needed to log dsDragMove after dsDragEnter. The release
  // then logs the drop before the end of the drag, and no Click, since the press became a drag.
  QTest::mouseMove(viewport, onFolder + QPoint(3, 0));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, onFolder + QPoint(3, 0));

  const QStringList expected = {
      "MouseDown " + third, "Click " + third,
      QStringLiteral("KeyDown %1 ").arg(Qt::Key_Down) + third, QStringLiteral("KeyDown %1 ").arg(Qt::Key_Down) + list.ItemText(3, 1),
      "MouseDown " + sixth, "StartDrag " + sixth,
      QStringLiteral("DragOver %1 ").arg(dsDragEnter) + sixth, QStringLiteral("DragOver %1 ").arg(dsDragMove) + sixth,
      "DragDrop list " + sixth, "EndDrag TrashFolder"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(current(), sixth);
  (void)fifth;
}

// The dragged item's picture follows the mouse with the pressed point under it; a drag of several
// selected items shows only the cursor.
TEST(DBListView, DraggingOneItemCarriesItsPicture) {
  MailListFixture fixture;
  TDBListView& list = *fixture.list;
  list.OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { list.BeginDrag(false); };
  list.window()->move(0, 0);  // the picture stays inside the screen, where nothing moves it
  QWidget* viewport = list.View()->viewport();
  // The row can be wider than the viewport, so it is cut to the visible part, which is the size
  // expected of the picture.
  const QRect item = viewport->rect() & QRect(viewport->mapFrom(&list, list.ItemRect(1).topLeft()), list.ItemRect(1).size());
  const QPoint press = item.topLeft() + QPoint(30, item.height() / 2);
  // The picture must not exist yet when the start handler runs.
  list.OnStartDrag = [&](QObject*) { EXPECT_EQ(DragImageWindow(), nullptr) << "made after the start"; };
  QTest::mousePress(viewport, Qt::LeftButton, {}, press);
  const QPoint moved = press + QPoint(5, QApplication::startDragDistance() + 4);
  QTest::mouseMove(viewport, moved);
  QWidget* image = DragImageWindow();
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->isVisible());
  EXPECT_EQ(image->size(), item.size());
  // The pressed point is 30 pixels into the row and half its height down, so the picture's corner
  // stays that far left of and above the mouse wherever it goes.
  EXPECT_EQ(image->pos(), viewport->mapToGlobal(moved) - (press - item.topLeft()));
  QTest::mouseMove(viewport, moved + QPoint(7, 9));
  EXPECT_EQ(image->pos(), viewport->mapToGlobal(moved + QPoint(7, 9)) - (press - item.topLeft())) << "it follows the mouse";
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, moved + QPoint(7, 9));
  EXPECT_EQ(DragImageWindow(), nullptr);

  list.SetMultiSelect(true);
  viewport = list.View()->viewport();  // a new window for the new style
  QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->mapFrom(&list, list.ItemRect(3).center()));
  // Item 3 was clicked and this press with Shift falls on item 1, so the selection runs from 1 to
  // 3. With several items dragged, the drag is on but no picture is made.
  QTest::mousePress(viewport, Qt::LeftButton, Qt::ShiftModifier, press);
  ASSERT_GE(list.SelectedItems().size(), 2);
  list.BeginDrag(false);
  QTest::mouseMove(viewport, moved);
  EXPECT_TRUE(Dragging());
  EXPECT_EQ(DragImageWindow(), nullptr);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, moved);
}

TEST(DBListView, DropTargetNamesTheRecordUnderTheDragOnlyWhileOverARow) {
  MailListFixture fixture;
  TDBListView& list = *fixture.list;
  db::TBookmark during;
  QString dropped;
  list.OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { list.BeginDrag(false); };
  // The answer goes back through the reference; the list itself is the drop target here, so a row
  // is dragged onto another row of the same list.
  list.OnDragOver = [&](QObject*, QObject*, int, int, TDragState, bool& accept) { accept = true; };
  list.OnDragDrop = [&](QObject*, QObject* source, int, int) {
    // DropTarget is read inside the drop handler because it is cleared once the drag is over, as
    // the last check confirms.
    during = list.DropTarget();
    fixture.email.GotoBookmark(during);
    dropped = fixture.email.FieldByName(QStringLiteral("Subject")).AsString();
  };
  QWidget* viewport = list.View()->viewport();
  auto at = [&](int item) { return viewport->mapFrom(&list, list.ItemRect(item).center()); };
  const QString third = list.ItemText(2, 1);
  QTest::mousePress(viewport, Qt::LeftButton, {}, at(0));
  QTest::mouseMove(viewport, at(1));
  QTest::mouseMove(viewport, at(2));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, at(2));
  EXPECT_EQ(dropped, third);
  EXPECT_TRUE(list.DropTarget().isEmpty());
}

// The sort mark the header shows at the right end of a section: the count of the mark's dark grey
// pixels in each row that has some, top to bottom; empty for none.
QString MarkOnTheRight(QHeaderView* header, int section) {
  const QImage shown = header->grab().toImage();
  // The section's last pixel; the loop below looks at the 25 pixels ending there, where the mark
  // is drawn.
  const int right = header->sectionViewportPosition(section) + header->sectionSize(section) - 1;
  QStringList rows;
  for (int y = 0; y < shown.height(); ++y) {
    int grey = 0;
    for (int x = right - 24; x <= right; ++x) grey += shown.pixel(x, y) == qRgb(128, 128, 128);
    // Rows without grey are left out, so the result describes the shape alone: 8 1 1 1 1 1 is a
    // dark edge of eight pixels above five rows with one dark pixel each, at whatever height the
    // mark stands.
    if (grey > 0) rows << QString::number(grey);
  }
  return rows.join(' ');
}

TEST(DBListView, SortMarkMovesAndTheFirstColumnStaysLeftAligned) {
  MailListFixture fixture;
  TDBListColumns& columns = fixture.list->DBColumns();
  // The first column refuses any alignment but left, so the call leaves it as it was.
  columns[0].SetAlignment(taCenter);
  EXPECT_EQ(columns[0].Alignment(), taLeftJustify);
  QHeaderView* header = static_cast<QTableView*>(fixture.list->View())->horizontalHeader();
  EXPECT_FALSE(header->isSortIndicatorShown()) << "the list's own marks, not the style's arrow";
  // Lit from the upper left: pointing down, a dark top edge and left side; pointing up, a dark left side.
  EXPECT_EQ(MarkOnTheRight(header, 2), "8 1 1 1 1 1") << "down on the date column";
  EXPECT_TRUE(MarkOnTheRight(header, 1).isEmpty());
  columns[1].SetSorted(lcsUp);
  EXPECT_EQ(columns[2].Sorted(), lcsNone);
  EXPECT_TRUE(MarkOnTheRight(header, 2).isEmpty());
  const QString up = MarkOnTheRight(header, 1);
  EXPECT_EQ(up, "1 1 1 1 1") << "up on the subject column";
  // No click handler is installed in this case, so neither the order nor the marks may change.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(3) + 10, 5));
  EXPECT_EQ(MarkOnTheRight(header, 1), up) << "a click changes no mark by itself";
  EXPECT_TRUE(MarkOnTheRight(header, 3).isEmpty());
  EXPECT_EQ(columns[3].Sorted(), lcsNone);
  EXPECT_EQ(columns[1].Width(), 180);
  EXPECT_EQ(static_cast<QTableView*>(fixture.list->View())->horizontalHeader()->model()->headerData(1, Qt::Horizontal).toString(),
            QStringLiteral("Subject"));
}

// Without columns of its own the report view shows every visible field titled with its label.
TEST(DBListView, WithoutUserColumnsEveryVisibleFieldIsAColumn) {
  MailData::Get();
  TTable mailcats;
  mailcats.SetDatabaseName(QStringLiteral("Zazizo"));
  mailcats.SetTableName(QStringLiteral("email"));
  mailcats.Open();
  // The hidden field gets no column; the seven others do, in field order, which puts SenderAddress
  // at index 3.
  mailcats.FieldByName(QStringLiteral("Body")).SetVisible(false);
  db::TDataSource source(&mailcats);
  TDBListView list;
  list.SetViewStyle(vsReport);
  list.SetDataSource(&source);
  ASSERT_EQ(list.DBColumns().Count(), 7);
  EXPECT_EQ(list.DBColumns()[3].Caption(), QStringLiteral("SenderAddress"));
  EXPECT_EQ(list.DBColumns()[3].Width(), 50);
  EXPECT_FALSE(list.DBColumns()[3].IsCustom());
  list.SetDataSource(nullptr);
  // The columns were made from the fields, not added by the program, so they go when the data
  // source does.
  EXPECT_EQ(list.DBColumns().Count(), 0);
}

// A check box bound to a field writes the checked text and posts; the in-place editor of report
// view reads and writes the first column's field even when the caption field is another one.
TEST(DBListView, CheckBoxesAndInPlaceEditingWriteTheRecord) {
  MailData::Get().Sql(QStringLiteral("INSERT INTO email (RecordNum, MailCategory, SenderName, Subject, MailDate, MailTime) VALUES "
                                     "(900011, 'Checks', 'Yes', 'alpha', '2001-01-01', '10:00:00'), (900012, 'Checks', 'No', 'beta', '2001-01-02', '10:00:00')"));
  MailListFixture fixture(QStringLiteral("Checks"));
  TDBListView& list = *fixture.list;
  list.SetReadOnly(false);
  list.SetCheckField(QStringLiteral("SenderName"));
  list.SetValueChecked(QStringLiteral("Yes"));
  list.SetValueUnChecked(QStringLiteral("No"));
  list.SetDataField(QStringLiteral("Subject"));
  QAbstractItemModel* model = list.View()->model();
  EXPECT_EQ(model->data(model->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);  // beta, newest first
  // Setting the check writes the field and posts in one go: the table is back in browse state and
  // sqlite3 already reads the new value from the file.
  EXPECT_TRUE(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(fixture.email.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(MailData::Get().Sql(QStringLiteral("SELECT SenderName FROM email WHERE MailCategory = 'Checks' AND Subject = 'beta'")),
            QStringLiteral("Yes"));

  bool allow = false;
  // The handler reads the local flag by reference, so changing it below turns the refusal into
  // permission without a new handler.
  list.OnEditing = [&](QObject*, bool& allowEdit) { allowEdit = allow; };
  list.OnEdited = [](QObject*, QString& s) { s = s.toUpper(); };
  // Row 1 is alpha, the older of the two. Column 0 shows SenderAddress, so that is the field the
  // editor has to change, although DataField names Subject.
  list.View()->edit(model->index(1, 0));
  EXPECT_EQ(list.View()->findChild<QLineEdit*>(), nullptr) << "OnEditing refused the editor";
  allow = true;
  list.View()->edit(model->index(1, 0));
  auto* editor = list.View()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), list.ItemText(1, 0));
  // Selects the old text so that the typed word replaces it instead of being added to it. OnEdited
  // then turns it into capitals before it is stored.
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("renamed"));
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the delegate commits on a queued call
  // Editing leaves the record open for changes, so it takes a Post before sqlite3 can see the new
  // address. The last check makes sure the subject was not overwritten.
  fixture.email.Post();
  EXPECT_EQ(MailData::Get().Sql(QStringLiteral("SELECT SenderAddress FROM email WHERE MailCategory = 'Checks' AND Subject = 'alpha'")),
            QStringLiteral("RENAMED"));
  EXPECT_EQ(list.ItemText(1, 0), QStringLiteral("RENAMED"));
  EXPECT_EQ(MailData::Get().Sql(QStringLiteral("SELECT count(*) FROM email WHERE MailCategory = 'Checks' AND Subject = 'alpha'")),
            QStringLiteral("1"));
}

// The in-place editor opens with the field's text as it is stored, whole, whatever the display
// format or the field's display width: confirmed unchanged, the record keeps its value.
TEST(DBListView, InPlaceEditorOpensWithTheWholeStoredText) {
  DataFolder& data = DataFolder::Get();
  data.Sql(QStringLiteral("CREATE TABLE readings (Reading FLOAT, Taken DATE); "
                          "INSERT INTO readings VALUES (3.14159265358979, '2024-02-29')"));
  TTable readings;
  readings.SetDatabaseName(QStringLiteral("Zazizo"));
  readings.SetTableName(QStringLiteral("readings"));
  readings.Open();
  // A long format makes the displayed date differ clearly from the text the editor should open
  // with.
  readings.FieldByName(QStringLiteral("Taken")).SetDisplayFormat(QStringLiteral("dddd d MMMM yyyy"));
  db::TDataSource source(&readings);
  for (const char* name : {"Reading", "Taken"}) {
    const QString field = QString::fromLatin1(name);
    // Taken from the file before the editor opens and compared with the file afterwards, so any
    // loss of digits or change of date in the round trip is caught.
    const QString stored = data.Sql(QStringLiteral("SELECT %1 FROM readings").arg(field));
    QWidget window;
    auto* list = new TDBListView(&window);
    (new QVBoxLayout(&window))->addWidget(list);
    list->SetViewStyle(vsReport);
    list->DBColumns().Add().SetDataField(field);
    list->SetDataSource(&source);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Opened as a user does: F2, or a click on the selected item.
    if (field == QLatin1String("Reading")) {
      QTest::keyClick(list->View(), Qt::Key_F2);
    } else {
      QTest::mouseClick(list->View()->viewport(), Qt::LeftButton, {},
                        list->View()->visualRect(list->View()->model()->index(0, 0)).center());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->View()->findChild<QLineEdit*>() != nullptr; }, 60000)) << name;
    auto* editor = list->View()->findChild<QLineEdit*>();
    EXPECT_EQ(editor->text(), readings.FieldByName(field).AsString()) << name;
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits on a queued call
    // Confirming an unchanged text need not put the record into edit state, and Post is called
    // only if it did.
    if (readings.State() != db::TDataSetState::dsBrowse) readings.Post();
    EXPECT_EQ(data.Sql(QStringLiteral("SELECT %1 FROM readings").arg(field)), stored) << name;
    list->SetDataSource(nullptr);
  }
}

TEST(DBListView, CustomDrawColoursTheRecordsItChooses) {
  MailListFixture fixture;
  TDBListView& list = *fixture.list;
  const QStringList chosen = {list.ItemText(2, 1), list.ItemText(4, 1)};
  // Called while a record is being drawn, with the table standing on that record, so the handler
  // can choose by field value and change the font and colours through the references.
  list.OnCustomDraw = [&](QObject*, QFont& font, QColor& color, QColor& bkColor) {
    if (chosen.contains(fixture.email.FieldByName(QStringLiteral("Subject")).AsString())) {
      color = Qt::red;
      bkColor = Qt::yellow;
      font.setBold(true);
    }
  };
  list.View()->viewport()->repaint();
  const QImage shot = list.View()->viewport()->grab().toImage();
  int yellowRows = 0, expected = 0;
  for (int item = 0; item < list.ItemCount(); ++item) {
    if (list.SelectedItems().contains(item)) continue;  // drawn in the selection colour
    if (chosen.contains(list.ItemText(item, 1))) ++expected;
    // Turns the row's rectangle from the list's coordinates into the viewport's, which are those
    // of the grabbed picture.
    const QRect rect = list.ItemRect(item).translated(-list.View()->viewport()->mapTo(&list, QPoint(0, 0)));
    // The column is 180 wide, so 175 is five pixels short of its right edge, where the picture
    // shows background and not letters.
    const int x = static_cast<QTableView*>(list.View())->columnViewportPosition(1) + 175;  // past the subject's text
    if (shot.pixelColor(x, rect.center().y()) == QColor(Qt::yellow)) ++yellowRows;
  }
  // Proves that both chosen rows were looked at, neither being skipped as selected; otherwise the
  // comparison below could pass with nothing drawn in yellow.
  EXPECT_EQ(expected, 2);
  EXPECT_EQ(yellowRows, expected);
}

}  // namespace
}  // namespace kw::controls
