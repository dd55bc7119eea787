// The vertical data grid over the contacts of a copy of the shipped Data folder.

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "controls/DBVGrids.h"
#include "platform/db/Table.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/controls/DataFolder.h"

namespace kw::controls {
namespace {

// A grid over the contacts table of the copy, filled with `rows` (number, last name, address,
// phone, notes) and in last-name order.
struct ContactsFixture {
  db::TTable contacts;
  db::TDataSource source{&contacts};
  TVDBGrid grid;

  explicit ContactsFixture(const QString& rows) {
    test::DataFolder::Get().Sql(
        "DELETE FROM contacts; INSERT INTO contacts (RecordNumber, LastName, Address1, PhoneNumber, Notes) VALUES " + rows);
    contacts.SetDatabaseName(QStringLiteral("Zazizo"));
    contacts.SetTableName(QStringLiteral("contacts"));
    contacts.SetIndexName(QStringLiteral("lastname.idx"));
    contacts.Open();
  }
  ~ContactsFixture() { grid.SetDataSource(nullptr); }
};

struct ContactsGrid : ContactsFixture {
  ContactsGrid()
      : ContactsFixture(QStringLiteral("(1, 'Adams', '1 Main St', '555-1', 'first'), (2, 'Baker', '2 High St', '555-2', "
                                       "'second'), (3, 'Clark', '3 Low St', '555-3', 'third')")) {
    grid.resize(400, 300);
  }
  QString Cell(int row, int column) const { return grid.model()->index(row, column).data().toString(); }
  QString Title(int row) const { return grid.model()->headerData(row, Qt::Vertical).toString(); }
};

// The Contacts tab's details: nine field rows, one value column beside the titles, the current contact.
TEST(VDBGrid, OnlyOneVerticalShowsTheCurrentRecordsFieldsAsRows) {
  ContactsGrid f;
  f.grid.SetOptions(dgEditing | dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit);
  f.grid.SetReadOnly(true);
  f.grid.SetVertical(true);
  f.grid.SetOnlyOne(true);
  f.grid.SetDefaultColWidth(280);
  f.grid.SetTitlesWidth(80);
  f.grid.SetColumns({{"Address1", "Address 1"}, {"Address2", "Address 2"}, {"Address3", "Address 3"},
                     {"PhoneNumber", "Phone Number"}, {"FaxNumber", "Fax Number"}, {"EMailAddress", "Email Address"},
                     {"PGPIdentity", "PGP Identity"}, {"Category", {}}, {"Notes", {}}});
  EXPECT_EQ(f.grid.model()->rowCount(), 9);
  EXPECT_EQ(f.grid.model()->columnCount(), 1) << "one record column even without a data source";
  f.grid.SetDataSource(&f.source);
  ASSERT_EQ(f.grid.model()->rowCount(), 9);
  ASSERT_EQ(f.grid.model()->columnCount(), 1);
  EXPECT_EQ(f.Title(0), QStringLiteral("Address 1"));
  EXPECT_EQ(f.Title(3), QStringLiteral("Phone Number"));
  EXPECT_EQ(f.Title(8), QStringLiteral("Notes"));
  EXPECT_EQ(f.grid.verticalHeader()->width(), 80);
  EXPECT_EQ(f.grid.columnWidth(0), 280);
  EXPECT_FALSE(f.grid.horizontalHeader()->isVisible());
  EXPECT_EQ(f.Cell(0, 0), QStringLiteral("1 Main St"));
  f.contacts.Last();
  EXPECT_EQ(f.Cell(0, 0), QStringLiteral("3 Low St"));
  EXPECT_EQ(f.Cell(8, 0), QStringLiteral("third"));
  EXPECT_EQ(f.grid.model()->flags(f.grid.model()->index(0, 0)) & Qt::ItemIsEditable, 0);
}

TEST(VDBGrid, VerticalKeysMoveByRecordSideways) {
  ContactsGrid f;
  ui::TScriptedDialogs dialogs;
  f.grid.SetColumns({{"LastName", {}}, {"Address1", {}}, {"PhoneNumber", {}}});
  f.grid.SetDataSource(&f.source);
  f.grid.SetVertical(true);
  ASSERT_EQ(f.grid.model()->rowCount(), 3);
  ASSERT_EQ(f.grid.model()->columnCount(), 3);
  EXPECT_EQ(f.Cell(0, 1), QStringLiteral("Baker"));
  EXPECT_TRUE(f.grid.model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid()) << "indicator on the current record";
  EXPECT_FALSE(f.grid.model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isValid());
  QTest::keyClick(&f.grid, Qt::Key_Right);
  EXPECT_EQ(f.contacts.FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("Baker"));
  QTest::keyClick(&f.grid, Qt::Key_Down);
  EXPECT_EQ(f.grid.currentIndex().row(), 1) << "a field row down";
  QTest::keyClick(&f.grid, Qt::Key_Right);
  QTest::keyClick(&f.grid, Qt::Key_Right);  // past the last record: a new one
  EXPECT_EQ(f.contacts.State(), db::TDataSetState::dsInsert);
  QTest::keyClick(&f.grid, Qt::Key_Escape);
  EXPECT_EQ(f.contacts.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(f.contacts.RecordCount(), 3);
  QTest::keyClick(&f.grid, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(f.contacts.RecNo(), 1);
  dialogs.AnswerMessage(ui::mrOk);
  QTest::keyClick(&f.grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(dialogs.Messages(), QStringList{QStringLiteral("Delete record?")});
  EXPECT_EQ(test::DataFolder::Get().Sql(QStringLiteral("SELECT LastName FROM contacts ORDER BY LastName")),
            QStringLiteral("Baker\nClark"));
  f.grid.SetVertical(false);
  EXPECT_EQ(f.grid.model()->rowCount(), 2);
  EXPECT_EQ(f.grid.model()->columnCount(), 3);
  EXPECT_EQ(f.grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Address1"));
}

TEST(VDBGrid, EditingACellPostsWhenTheGridMovesOn) {
  ContactsGrid f;
  f.grid.SetColumns({{"LastName", {}}, {"PhoneNumber", {}}});
  f.grid.SetDataSource(&f.source);
  f.grid.SetVertical(true);
  f.grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.grid));
  f.grid.setCurrentIndex(f.grid.model()->index(1, 0));
  QTest::keyClick(&f.grid, Qt::Key_F2);
  auto* editor = f.grid.findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("555-9"));
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  QTest::keyClick(&f.grid, Qt::Key_Right);
  EXPECT_EQ(test::DataFolder::Get().Sql(QStringLiteral("SELECT PhoneNumber FROM contacts WHERE LastName = 'Adams'")),
            QStringLiteral("555-9"));
}

// Forty contacts Name01 to Name40 in a vertical grid that fits four record columns beside its titles.
QString FortyContacts() {
  QStringList rows;
  for (int i = 1; i <= 40; ++i)
    rows << QStringLiteral("(%1, 'Name%2', '%1 Main St', '555-%1', '')").arg(i).arg(i, 2, 10, QLatin1Char('0'));
  return rows.join(QStringLiteral(", "));
}

struct ManyContactsGrid : ContactsFixture {
  ManyContactsGrid() : ContactsFixture(FortyContacts()) {
    grid.SetColumns({{"LastName", {}}, {"Address1", {}}, {"PhoneNumber", {}}});
    grid.SetVertical(true);
    grid.SetDefaultColWidth(100);
    grid.SetTitlesWidth(100);
    grid.SetDataSource(&source);
    grid.resize(2 * grid.frameWidth() + 100 + 4 * 100 + 30, 200);
    grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
  }
  QString Name() const { return contacts.FieldByName(QStringLiteral("LastName")).AsString(); }
  // The last names in the record columns, left to right.
  QString Shown() const {
    QStringList names;
    for (int column = 0; column < grid.model()->columnCount(); ++column)
      names << grid.model()->index(0, column).data().toString();
    return names.join(' ');
  }
  void Bar(QAbstractSlider::SliderAction action) { grid.RecordScrollBar()->triggerAction(action); }
};

struct WindowCase {
  const char* name;
  std::function<void(ManyContactsGrid&)> act;
  int recNo;       // the current record afterwards
  int firstShown;  // the record in the first column
  int column;      // the current cell's record column
};

class VDBGridWindow : public testing::TestWithParam<WindowCase> {};

// Keys, the record scroll bar and moves of the data set itself: the current cell stays on the
// current record, the columns show the window sqlite3 reads there, the thumb is on the record.
TEST_P(VDBGridWindow, ShowsTheWindowAroundTheCurrentRecord) {
  ManyContactsGrid f;
  ASSERT_EQ(f.grid.VisibleRecordCount(), 4);
  ASSERT_EQ(f.Shown(), QStringLiteral("Name01 Name02 Name03 Name04"));
  GetParam().act(f);
  EXPECT_EQ(f.contacts.RecNo(), GetParam().recNo);
  EXPECT_EQ(f.Name(), QStringLiteral("Name%1").arg(GetParam().recNo, 2, 10, QLatin1Char('0')));
  const QString window = test::DataFolder::Get().Sql(
      QStringLiteral("SELECT LastName FROM contacts ORDER BY LastName LIMIT 4 OFFSET %1").arg(GetParam().firstShown - 1));
  EXPECT_EQ(f.Shown(), QString(window).replace('\n', ' '));
  EXPECT_EQ(f.grid.currentIndex().column(), GetParam().column);
  QScrollBar* bar = f.grid.RecordScrollBar();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->orientation(), Qt::Horizontal);
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), 40);
  EXPECT_EQ(bar->pageStep(), 4);
  EXPECT_EQ(bar->value(), GetParam().recNo);
}

void Keys(ManyContactsGrid& f, Qt::Key key, int times, Qt::KeyboardModifiers modifiers = {}) {
  for (int i = 0; i < times; ++i) QTest::keyClick(&f.grid, key, modifiers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VDBGridWindow,
    testing::Values(
        WindowCase{"RightOnce", [](ManyContactsGrid& f) { Keys(f, Qt::Key_Right, 1); }, 2, 1, 1},
        WindowCase{"RightPastTheView", [](ManyContactsGrid& f) { Keys(f, Qt::Key_Right, 5); }, 6, 3, 3},
        WindowCase{"LeftBackIntoView", [](ManyContactsGrid& f) { Keys(f, Qt::Key_Right, 5), Keys(f, Qt::Key_Left, 4); }, 2, 2, 0},
        WindowCase{"TabPastTheLastFieldRow", [](ManyContactsGrid& f) { Keys(f, Qt::Key_Tab, 3); }, 2, 1, 1},
        WindowCase{"PageDown", [](ManyContactsGrid& f) { Keys(f, Qt::Key_PageDown, 2); }, 9, 6, 3},
        WindowCase{"CtrlEnd", [](ManyContactsGrid& f) { Keys(f, Qt::Key_End, 1, Qt::ControlModifier); }, 40, 37, 3},
        WindowCase{"CtrlLeftFirstInView",
                   [](ManyContactsGrid& f) { Keys(f, Qt::Key_End, 1, Qt::ControlModifier), Keys(f, Qt::Key_Left, 1, Qt::ControlModifier); },
                   37, 37, 0},
        WindowCase{"CtrlPgDnLastInView", [](ManyContactsGrid& f) { Keys(f, Qt::Key_PageDown, 1, Qt::ControlModifier); }, 4, 1, 3},
        WindowCase{"BarLineForward", [](ManyContactsGrid& f) { f.Bar(QAbstractSlider::SliderSingleStepAdd); }, 5, 2, 3},
        WindowCase{"BarLineBack",
                   [](ManyContactsGrid& f) { f.contacts.Last(), f.Bar(QAbstractSlider::SliderSingleStepSub); }, 36, 36, 0},
        WindowCase{"BarPageForward", [](ManyContactsGrid& f) { f.Bar(QAbstractSlider::SliderPageStepAdd); }, 5, 2, 3},
        WindowCase{"BarThumb", [](ManyContactsGrid& f) { f.grid.RecordScrollBar()->setSliderPosition(20); }, 20, 17, 3},
        WindowCase{"BarBottomThenTop",
                   [](ManyContactsGrid& f) { f.Bar(QAbstractSlider::SliderToMaximum), f.Bar(QAbstractSlider::SliderToMinimum); },
                   1, 1, 0},
        WindowCase{"DataSetMovesByItself", [](ManyContactsGrid& f) { f.contacts.SetRecNo(30); }, 30, 27, 3},
        WindowCase{"ClickInAnotherRecordColumn",
                   [](ManyContactsGrid& f) {
                     const QRect cell = f.grid.visualRect(f.grid.model()->index(1, 2));
                     QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, cell.center());
                   },
                   3, 1, 2},
        WindowCase{"DeleteThenAppendAgain",
                   [](ManyContactsGrid& f) {
                     f.contacts.SetRecNo(3);
                     f.contacts.Delete();
                     f.contacts.Append();
                     f.contacts.FieldByName(QStringLiteral("LastName")).SetAsString(QStringLiteral("Name03"));
                     f.contacts.Post();
                   },
                   3, 3, 0}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// Shift extends the selection from its anchor and shrinks it going back; the indicator marks the
// selected records; Ctrl+Del deletes them all after one question; Esc and a plain key clear it.
TEST(VDBGrid, MultiSelectionByShiftAndCtrlClick) {
  ManyContactsGrid f;
  ui::TScriptedDialogs dialogs;
  f.grid.SetOptions(kDefaultGridOptions | dgMultiSelect);
  Keys(f, Qt::Key_Right, 3, Qt::ShiftModifier);
  EXPECT_EQ(f.grid.SelectedRows().Count(), 4);
  Keys(f, Qt::Key_Left, 1, Qt::ShiftModifier);
  EXPECT_EQ(f.grid.SelectedRows().Count(), 3) << "going back towards the anchor drops the record left";
  EXPECT_EQ(f.contacts.RecNo(), 3);
  const auto decoration = [&](int record) {
    return f.grid.model()->headerData(record, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>().toImage();
  };
  EXPECT_FALSE(decoration(0).isNull()) << "a selected record shows the dot";
  EXPECT_TRUE(decoration(3).isNull());
  EXPECT_NE(decoration(2), decoration(1)) << "the current selected record: arrow and dot";
  Keys(f, Qt::Key_Right, 1);
  EXPECT_EQ(f.grid.SelectedRows().Count(), 0) << "a move without Shift clears the selection";

  const auto click = [&](int record, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, modifiers, f.grid.visualRect(f.grid.model()->index(0, record)).center());
  };
  click(0, {});
  click(2, Qt::ControlModifier);
  click(3, Qt::ControlModifier);
  click(3, Qt::ControlModifier);
  EXPECT_EQ(f.grid.SelectedRows().Count(), 2) << "Ctrl+click toggles";
  dialogs.AnswerMessage(ui::mrCancel);
  Keys(f, Qt::Key_Delete, 1, Qt::ControlModifier);
  EXPECT_EQ(f.contacts.RecordCount(), 40);
  dialogs.AnswerMessage(ui::mrOk);
  Keys(f, Qt::Key_Delete, 1, Qt::ControlModifier);
  EXPECT_EQ(dialogs.Messages(), QStringList(2, QStringLiteral("Delete all selected records?")));
  EXPECT_EQ(test::DataFolder::Get().Sql(QStringLiteral("SELECT LastName FROM contacts ORDER BY LastName LIMIT 3")),
            QStringLiteral("Name02\nName04\nName05"));
  EXPECT_EQ(f.grid.SelectedRows().Count(), 0);

  click(1, {});
  EXPECT_EQ(f.grid.SelectedRows().Count(), 1);
  Keys(f, Qt::Key_Escape, 1);
  EXPECT_EQ(f.grid.SelectedRows().Count(), 0);
}

// A right click on a field row, in the titles column or a record column, shows that field's menu;
// one on the indicator row shows none. Left clicks report the title's or the cell's field row.
TEST(VDBGrid, ClicksOnFieldRowsShowMenusAndReportTheirColumn) {
  ManyContactsGrid f;
  f.grid.SetOptions(kDefaultGridOptions);
  QMenu address;
  address.addAction(QStringLiteral("Copy address"));
  f.grid.SetColumns({{"LastName", {}}, {"Address1", {}, 0, &address}, {"PhoneNumber", {}}});
  const auto shownAfter = [&](QWidget* where, const QPoint& at) {
    QTest::mouseClick(where, Qt::RightButton, {}, at);
    const bool shown = address.isVisible();
    address.hide();
    return shown;
  };
  const int addressRow = f.grid.rowViewportPosition(1) + 3;
  const int nameRow = f.grid.rowViewportPosition(0) + 3;
  EXPECT_TRUE(shownAfter(f.grid.viewport(), QPoint(150, addressRow)));
  EXPECT_TRUE(shownAfter(f.grid.verticalHeader()->viewport(), QPoint(10, addressRow)));
  EXPECT_FALSE(shownAfter(f.grid.viewport(), QPoint(150, nameRow)));
  EXPECT_FALSE(shownAfter(f.grid.horizontalHeader()->viewport(), QPoint(50, 5)));
  EXPECT_EQ(f.contacts.RecNo(), 1) << "the right button moves no record";

  std::vector<int> titles, cells;
  f.grid.OnTitleClick = [&](int column) { titles.push_back(column); };
  f.grid.OnCellClick = [&](int column) { cells.push_back(column); };
  QTest::mouseClick(f.grid.verticalHeader()->viewport(), Qt::LeftButton, {}, QPoint(10, addressRow));
  QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, QPoint(250, f.grid.rowViewportPosition(2) + 3));
  EXPECT_EQ(titles, std::vector<int>{1});
  EXPECT_EQ(cells, std::vector<int>{2});
  EXPECT_EQ(f.contacts.RecNo(), 3) << "the click made its record current";
}

// Dragging a field row's title moves the column in the data order and reports the data indexes.
TEST(VDBGrid, MovingAFieldRowMovesItsColumn) {
  ManyContactsGrid f;
  std::vector<std::pair<int, int>> moves;
  f.grid.OnColumnMoved = [&](int from, int to) { moves.emplace_back(from, to); };
  ASSERT_TRUE(f.grid.verticalHeader()->sectionsMovable());
  EXPECT_FALSE(f.grid.horizontalHeader()->sectionsMovable());
  f.grid.verticalHeader()->moveSection(0, 2);
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(f.grid.Columns()[2].fieldName, QStringLiteral("LastName"));
  EXPECT_EQ(f.grid.model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("Address1"));
  EXPECT_EQ(f.grid.verticalHeader()->visualIndex(0), 0) << "titles in data order again";
  EXPECT_EQ(f.grid.model()->index(2, 0).data().toString(), QStringLiteral("Name01"));
  f.grid.SetVertical(false);
  EXPECT_TRUE(f.grid.horizontalHeader()->sectionsMovable());
  EXPECT_FALSE(f.grid.verticalHeader()->sectionsMovable());
  EXPECT_EQ(f.grid.RecordScrollBar()->orientation(), Qt::Vertical);
}

}  // namespace
}  // namespace kw::controls
