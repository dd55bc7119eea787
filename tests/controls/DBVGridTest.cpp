// The vertical data grid over the contacts of a copy of the shipped Data folder.

#include <QHeaderView>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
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
  // Declaration order matters here: source is built on the address of contacts, so contacts has to
  // come first. Destruction runs the other way, the grid first, then the source, then the table.
  db::TTable contacts;
  db::TDataSource source{&contacts};
  TVDBGrid grid;

  // Fills the table before opening it, so that Open already sees exactly the given rows. The rows
  // text is one or more parenthesised tuples in the order number, last name, address, phone,
  // notes; an empty text would leave VALUES with nothing after it, which is not valid SQL.
  explicit ContactsFixture(const QString& rows) {
    test::DataFolder::Get().Sql(
        "DELETE FROM contacts; INSERT INTO contacts (RecordNumber, LastName, Address1, PhoneNumber, Notes) VALUES " + rows);
    contacts.SetDatabaseName(QStringLiteral("Zazizo"));
    contacts.SetTableName(QStringLiteral("contacts"));
    // The index puts the records in last-name order, so a record number in the tests is a position
    // in that order and not the RecordNumber column. The fixtures number their contacts in the
    // same order to make the two agree.
    contacts.SetIndexName(QStringLiteral("lastname.idx"));
    contacts.Open();
  }
  // The body runs while all three members still exist, so the grid lets go of the data source
  // before any of them is destroyed.
  ~ContactsFixture() { grid.SetDataSource(nullptr); }
};

struct ContactsGrid : ContactsFixture {
  ContactsGrid()
      : ContactsFixture(QStringLiteral("(1, 'Adams', '1 Main St', '555-1', 'first'), (2, 'Baker', '2 High St', '555-2', "
                                       "'second'), (3, 'Clark', '3 Low St', '555-3', 'third')")) {
    grid.resize(400, 300);
  }
  // Reads the display text through the model, so it gives what the grid would show and not what
  // the table holds. In vertical mode the row is a field and the column a record; otherwise it is
  // the other way round.
  QString Cell(int row, int column) const { return grid.model()->index(row, column).data().toString(); }
  QString Title(int row) const { return grid.model()->headerData(row, Qt::Vertical).toString(); }
};

// The grid on a shown window beside a line edit that can take the focus from it.
struct GridBesideAnEdit : ContactsGrid {
  GridBesideAnEdit() {
    grid.setParent(&window);
    // The grid is 300 pixels high, so at 310 the edit lies clear below it and a click on the edit
    // cannot land on the grid.
    other->move(0, 310);
    grid.SetColumns({{"LastName", {}}, {"PhoneNumber", {}}});
    grid.SetDataSource(&source);
  }
  ~GridBesideAnEdit() { grid.setParent(nullptr); }  // the window ends before the grid, a member it must not delete
  QWidget window;
  // Owned by the window through its parent and deleted with it, so nothing else may delete this
  // pointer. It is initialised after window because window is declared above it.
  QLineEdit* other = new QLineEdit(&window);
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
  // Moves the data set directly and not through the grid. The single record column has to follow
  // the current record: its first cell goes from Adams' address to Clark's without a call to the
  // grid.
  f.contacts.Last();
  EXPECT_EQ(f.Cell(0, 0), QStringLiteral("3 Low St"));
  EXPECT_EQ(f.Cell(8, 0), QStringLiteral("third"));
  // The grid as a whole is read-only here, though dgEditing is among its options, so the read-only
  // setting has to win when the cell flags are worked out.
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
  // In vertical mode model column 1 is the second record and row 0 the first field, so this is
  // Baker's last name.
  EXPECT_EQ(f.Cell(0, 1), QStringLiteral("Baker"));
  EXPECT_TRUE(f.grid.model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid()) << "indicator on the current record";
  EXPECT_FALSE(f.grid.model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isValid());
  // Right goes from Adams to Baker. The Down that follows changes only the field row, from 0 to 1,
  // and leaves the record. Two more Rights go to Clark and then past the end, which starts an
  // insert; Escape gives that up, and the count is still three.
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
  // The answer has to be queued before the key is pressed, because the question is asked and
  // answered while the key press is being handled.
  dialogs.AnswerMessage(ui::mrOk);
  QTest::keyClick(&f.grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(dialogs.Messages(), QStringList{QStringLiteral("Delete record?")});
  // Read from the database itself, so this shows that the delete reached the table and not just
  // the grid.
  EXPECT_EQ(test::DataFolder::Get().Sql(QStringLiteral("SELECT LastName FROM contacts ORDER BY LastName")),
            QStringLiteral("Baker\nClark"));
  // Switching back swaps the axes on the same data: the two records left become rows and the three
  // fields columns. Address1 was given no title, so its header falls back to the field name.
  f.grid.SetVertical(false);
  EXPECT_EQ(f.grid.model()->rowCount(), 2);
  EXPECT_EQ(f.grid.model()->columnCount(), 3);
  EXPECT_EQ(f.grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Address1"));
}

// In vertical mode a title font taller than the cells' raises every field row to the titles' height;
// a smaller one leaves the cells' own height.
TEST(VDBGrid, ATallTitleFontRaisesEveryFieldRow) {
  ContactsGrid f;
  f.grid.SetColumns({{"LastName", {}}, {"PhoneNumber", {}}});
  f.grid.SetDataSource(&f.source);
  f.grid.SetVertical(true);
  // The expected height of a row without title influence is the cell font's height plus four
  // pixels, the same four that are added to the title font's height below. The row takes the
  // greater of the two sums.
  const int cells = f.grid.fontMetrics().height() + 3 + 1;
  QFont tall = f.grid.font();
  // pointSize() is -1 for a font sized in pixels, and three times that would be no valid size. The
  // floor of 8 makes the title font at least 24 points.
  tall.setPointSize(3 * std::max(f.grid.font().pointSize(), 8));
  f.grid.SetTitleFont(tall);
  EXPECT_EQ(f.grid.rowHeight(0), QFontMetrics(tall).height() + 4);
  EXPECT_EQ(f.grid.rowHeight(1), QFontMetrics(tall).height() + 4);
  QFont small = f.grid.font();
  // A title font of 4 points is lower than the cells' font, so the height has to come back down to
  // the cells' own and not stay at the greatest value seen.
  small.setPointSize(4);
  f.grid.SetTitleFont(small);
  EXPECT_EQ(f.grid.rowHeight(1), cells);
}

// A column sized by dragging its title keeps its width as the records move and are read again.
TEST(VDBGrid, AColumnKeepsTheWidthItWasGiven) {
  ContactsGrid f;
  f.grid.SetColumns({{"LastName", {}}, {"PhoneNumber", {}}});
  f.grid.SetDataSource(&f.source);
  const int other = f.grid.columnWidth(1);
  // Resizing the section through the header takes the path a mouse drag ends in. The steps after
  // it each give the grid a reason to lay itself out again: a move of the data set, a fresh read
  // of the records and a key move by the grid.
  f.grid.horizontalHeader()->resizeSection(0, 203);
  f.contacts.Next();
  f.contacts.Refresh();
  QTest::keyClick(&f.grid, Qt::Key_Down);
  EXPECT_EQ(f.grid.columnWidth(0), 203);
  EXPECT_EQ(f.grid.columnWidth(1), other);
  // The model's columns are records in vertical mode, so a width given to a field's column must
  // not be applied to them. It has to be remembered apart, since going back brings the 203 pixels
  // back to LastName alone.
  f.grid.SetVertical(true);
  EXPECT_EQ(f.grid.columnWidth(0), f.grid.DefaultColWidth()) << "record columns in vertical mode";
  f.grid.SetVertical(false);
  EXPECT_EQ(f.grid.columnWidth(0), 203);
  EXPECT_EQ(f.grid.columnWidth(1), other);
}

TEST(VDBGrid, EditingACellPostsWhenTheGridMovesOn) {
  ContactsGrid f;
  f.grid.SetColumns({{"LastName", {}}, {"PhoneNumber", {}}});
  f.grid.SetDataSource(&f.source);
  f.grid.SetVertical(true);
  f.grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.grid));
  // Row 1 is PhoneNumber and column 0 the first record, Adams.
  f.grid.setCurrentIndex(f.grid.model()->index(1, 0));
  QTest::keyClick(&f.grid, Qt::Key_F2);
  auto* editor = f.grid.findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // With the old text selected, the first key typed replaces it; otherwise the new number could be
  // added to the old one.
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("555-9"));
  QTest::keyClick(editor, Qt::Key_Return);
  // Qt's item delegate commits and closes a line edit's editor on Return through a queued call.
  // The events have to run before the next key, or the grid would still have an open editor when
  // Right arrives.
  QCoreApplication::processEvents();
  // Closing the editor hands the value to the record being edited; the move to another record is
  // what posts it, and the query then finds it in the table.
  QTest::keyClick(&f.grid, Qt::Key_Right);
  EXPECT_EQ(test::DataFolder::Get().Sql(QStringLiteral("SELECT PhoneNumber FROM contacts WHERE LastName = 'Adams'")),
            QStringLiteral("555-9"));
}

// The grid beside another control in a window: what happens as the focus goes from one to the other.
struct FocusCase {
  const char* name;
  TDBGridOptions options;
  // Null means that no editor is opened at all, so the insert stays untouched.
  const char* typed;  // into the new record's first field before leaving; null: nothing
  db::TDataSetState stateAfter;
};

class VDBGridLeaving : public testing::TestWithParam<FocusCase> {};

TEST_P(VDBGridLeaving, AnUntouchedInsertIsCancelledOnlyUnderCancelOnExit) {
  const FocusCase& c = GetParam();
  GridBesideAnEdit f;
  f.grid.SetVertical(true);
  f.grid.SetOptions(c.options);
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  // A widget has the keyboard focus only in the active window, and the hasFocus() check below and
  // the focus changes under test depend on it.
  QApplication::setActiveWindow(&f.window);
  f.grid.setFocus();
  QTest::keyClick(&f.grid, Qt::Key_Insert);
  ASSERT_EQ(f.contacts.State(), db::TDataSetState::dsInsert);
  if (c.typed) {
    // Goes to the first field row but keeps the current record column, because that column is
    // where the new record stands.
    f.grid.setCurrentIndex(f.grid.model()->index(0, f.grid.currentIndex().column()));
    QTest::keyClick(&f.grid, Qt::Key_F2);
    // The open editor is found as the widget with the focus. The focus has therefore already left
    // the grid widget itself for its child, and that must not count as leaving the grid.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QString::fromLatin1(c.typed));
    EXPECT_EQ(f.contacts.State(), db::TDataSetState::dsInsert) << "the grid's own editor is still the grid";
  }
  // The click moves the focus to a control outside the grid, and that is the moment at which the
  // insert is cancelled or kept.
  QTest::mouseClick(f.other, Qt::LeftButton);
  ASSERT_TRUE(f.other->hasFocus());
  EXPECT_EQ(f.contacts.State(), c.stateAfter);
  // Counts in the database, where an insert that is still pending does not appear. The three
  // contacts of the fixture are therefore the right answer in every case, also in those that stay
  // in dsInsert.
  EXPECT_EQ(test::DataFolder::Get().Sql(QStringLiteral("SELECT count(*) FROM contacts")).toInt(), 3) << "nothing posted";
}

// The first two cases differ only in dgCancelOnExit and show that the option decides. The third
// has the option on but a typed name, so it shows that only an insert nobody has changed is given
// up.
const FocusCase kFocusCases[] = {
    {"UntouchedInsertCancelled", kDefaultGridOptions, nullptr, db::TDataSetState::dsBrowse},
    {"WithoutTheOptionItStays", kDefaultGridOptions & ~dgCancelOnExit, nullptr, db::TDataSetState::dsInsert},
    {"TypedInsertStays", kDefaultGridOptions, "Young", db::TDataSetState::dsInsert},
};

// The case name becomes part of the test's name, so it has to be unique within the list and hold
// only letters and digits, or underscores.
INSTANTIATE_TEST_SUITE_P(Focus, VDBGridLeaving, testing::ValuesIn(kFocusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tab and Shift+Tab move between the fields under dgTabs; without it they move the focus to the
// next or previous control.
TEST(VDBGrid, TabMovesTheFocusOnWithoutDgTabs) {
  GridBesideAnEdit f;
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  QApplication::setActiveWindow(&f.window);
  f.grid.setFocus();
  // Kept to compare with later: under dgTabs the first Tab must change the current cell while the
  // focus stays in the grid. After the option is taken away the two roles swap, and the cell has
  // to stay as it is.
  const QModelIndex start = f.grid.currentIndex();
  QTest::keyClick(&f.grid, Qt::Key_Tab);
  EXPECT_TRUE(f.grid.hasFocus()) << "dgTabs";
  EXPECT_NE(f.grid.currentIndex(), start);
  f.grid.SetOptions(kDefaultGridOptions & ~dgTabs);
  const QModelIndex cell = f.grid.currentIndex();
  QTest::keyClick(&f.grid, Qt::Key_Tab);
  EXPECT_TRUE(f.other->hasFocus()) << "Tab";
  EXPECT_EQ(f.grid.currentIndex(), cell);
  f.grid.setFocus();
  // Qt reports Shift+Tab as the key Backtab with the Shift modifier. The edit is the only other
  // control in the window, so going backwards from the grid reaches it as going forwards does.
  QTest::keyClick(&f.grid, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(f.other->hasFocus()) << "Shift+Tab";
  EXPECT_EQ(f.grid.currentIndex(), cell);
}

// The current cell is drawn selected while the grid has the focus, and without it only under
// dgAlwaysShowSelection.
TEST(VDBGrid, TheSelectionShowsWithoutFocusOnlyUnderAlwaysShowSelection) {
  GridBesideAnEdit f;
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  QApplication::setActiveWindow(&f.window);
  // Draws the grid and looks at one pixel of the current cell, three pixels in from its right edge
  // and halfway down. The short phone number does not reach that far, so the pixel is pure ground:
  // the palette's base colour when the cell is not drawn as selected, another one when it is.
  const auto selectedShown = [&] {
    const QModelIndex cell = f.grid.model()->index(1, 1);
    f.grid.setCurrentIndex(cell);
    const QRect rect = f.grid.visualRect(cell);
    const QColor pixel = f.grid.viewport()->grab().toImage().pixelColor(rect.right() - 3, rect.center().y());
    return pixel != f.grid.palette().color(QPalette::Base);
  };
  f.grid.setFocus();
  EXPECT_TRUE(selectedShown()) << "focused";
  f.other->setFocus();
  EXPECT_FALSE(selectedShown()) << "unfocused";
  f.grid.SetOptions(f.grid.Options() | dgAlwaysShowSelection);
  EXPECT_TRUE(selectedShown()) << "unfocused, always shown";
}

// The titles column's right edge is dragged to size it under dgColumnResize; without the option the
// same drag leaves it.
TEST(VDBGrid, TheTitlesColumnIsSizedByDraggingItsEdge) {
  // Each pass builds a grid of its own, so the width dragged in the first cannot carry over into
  // the second.
  for (const bool resize : {true, false}) {
    ContactsGrid f;
    f.grid.SetColumns({{"LastName", {}}, {"PhoneNumber", {}}});
    f.grid.SetDataSource(&f.source);
    f.grid.SetVertical(true);
    f.grid.SetOptions(resize ? kDefaultGridOptions : kDefaultGridOptions & ~dgColumnResize);
    f.grid.SetTitlesWidth(80);
    f.grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.grid));
    QWidget* titles = f.grid.verticalHeader()->viewport();
    // Two pixels inside the right edge, near enough for the press to take hold of the edge. With a
    // viewport 80 pixels wide the press is at 78 and the release at 128, so the new width is the
    // position of the release and not 80 plus 50.
    const QPoint edge(titles->width() - 2, 5);
    QTest::mousePress(titles, Qt::LeftButton, {}, edge);
    QTest::mouseMove(titles, edge + QPoint(50, 0));
    QTest::mouseRelease(titles, Qt::LeftButton, {}, edge + QPoint(50, 0));
    EXPECT_EQ(f.grid.TitlesWidth(), resize ? edge.x() + 50 : 80) << resize;
    EXPECT_EQ(f.grid.verticalHeader()->width(), f.grid.TitlesWidth());
  }
}

// Forty contacts Name01 to Name40 in a vertical grid that fits four record columns beside its titles.
QString FortyContacts() {
  // The first arg fills each %1 with the plain number, the second fills %2 with the number padded
  // to two digits: 7 gives (7, 'Name07', '7 Main St', '555-7', ''). Without the padding Name10
  // would sort before Name2, and position and number would no longer agree.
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
    // Room for the frame on both sides, the titles' 100 pixels, four record columns of 100 and 30
    // to spare. The spare part is less than a column, so exactly four records count as visible.
    grid.resize(2 * grid.frameWidth() + 100 + 4 * 100 + 30, 200);
    grid.show();
    // An ASSERT returns from the function it stands in and cannot be used in a constructor, so a
    // window that does not appear is only recorded as a failure here.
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
  // Goes through the slider's action signal, as a click on the bar's arrows or trough does.
  // Setting the value directly would not tell the grid which kind of step was meant.
  void Bar(QAbstractSlider::SliderAction action) { grid.RecordScrollBar()->triggerAction(action); }
};

struct WindowCase {
  const char* name;
  std::function<void(ManyContactsGrid&)> act;
  // recNo and firstShown count from 1 and column from 0, so in each case column is recNo minus
  // firstShown: record 6 in a window that starts at 3 is in column 3.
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
  // Holds because the padded names sort in the order of their numbers: record 6 has to be Name06.
  // A case that changes the contacts must leave this so when it ends.
  EXPECT_EQ(f.Name(), QStringLiteral("Name%1").arg(GetParam().recNo, 2, 10, QLatin1Char('0')));
  // The expected window is read from the table by a separate query and not worked out from the
  // grid. A window that starts at record 3 skips two and takes four, Name03 to Name06. The
  // newlines between them become spaces to match Shown().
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
  // The bar stands on the current record and not on the first one shown, hence the range from 1 to
  // the record count.
  EXPECT_EQ(bar->value(), GetParam().recNo);
}

void Keys(ManyContactsGrid& f, Qt::Key key, int times, Qt::KeyboardModifiers modifiers = {}) {
  for (int i = 0; i < times; ++i) QTest::keyClick(&f.grid, key, modifiers);
}

// The window moves only as far as it must. Five Rights go from record 1 to 6 and leave 3 to 6 in
// view; four Lefts then go to 2, one before the window, which becomes 2 to 5. The bar's line and
// page steps leave the view at once: forward from window 1 to 4 the current record becomes 5, and
// back from 37 to 40 it becomes 36.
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
                     // Row 1, column 2 is the address of the third record. The click has to make
                     // that record current without moving the window, which still starts at 1.
                     const QRect cell = f.grid.visualRect(f.grid.model()->index(1, 2));
                     QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, cell.center());
                   },
                   3, 1, 2},
        WindowCase{"DeleteThenAppendAgain",
                   [](ManyContactsGrid& f) {
                     // Takes Name03 out and puts it back under the same name. The index places the
                     // appended record third again, not at the end, so the count of 40 and the
                     // match of name and position both hold for the shared checks.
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
  // The first record is the anchor and counts as selected, so three steps with Shift give four
  // records.
  Keys(f, Qt::Key_Right, 3, Qt::ShiftModifier);
  EXPECT_EQ(f.grid.SelectedRows().Count(), 4);
  Keys(f, Qt::Key_Left, 1, Qt::ShiftModifier);
  EXPECT_EQ(f.grid.SelectedRows().Count(), 3) << "going back towards the anchor drops the record left";
  EXPECT_EQ(f.contacts.RecNo(), 3);
  // Turned into an image because images can be compared by their content. The argument is a record
  // column counted from 0, which is the record's position less one while the window starts at the
  // first record.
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
  // The plain click starts a selection with Name01 alone. Ctrl+click adds Name03, then adds Name04
  // and takes it out again, which leaves two.
  click(0, {});
  click(2, Qt::ControlModifier);
  click(3, Qt::ControlModifier);
  click(3, Qt::ControlModifier);
  EXPECT_EQ(f.grid.SelectedRows().Count(), 2) << "Ctrl+click toggles";
  // Refusing the question must leave both the records and the selection as they were: the second
  // Ctrl+Del has nothing else to work on, and it takes away Name01 and Name03.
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
  // Looks at the menu right after the click, so the grid has to show it without waiting for it to
  // close. Hiding it afterwards lets the next call start from a hidden menu.
  const auto shownAfter = [&](QWidget* where, const QPoint& at) {
    QTest::mouseClick(where, Qt::RightButton, {}, at);
    const bool shown = address.isVisible();
    address.hide();
    return shown;
  };
  // A field row lies at the same height in the titles' viewport and in the cells' viewport, so one
  // position, three pixels into the row, serves for clicks in both.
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
  // With record columns of 100 pixels, x 250 falls in the third one, so the click reports field
  // row 2 and goes to record 3.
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
  // Moves the section in the header as a drag does. LastName goes from 0 to 2, and the order
  // becomes Address1, PhoneNumber, LastName.
  f.grid.verticalHeader()->moveSection(0, 2);
  // Exactly one report. The header's own order is put back after the columns have been reordered,
  // and that second movement must not be reported as another move.
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(f.grid.Columns()[2].fieldName, QStringLiteral("LastName"));
  EXPECT_EQ(f.grid.model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("Address1"));
  // If the header kept its moved order as well as the reordered columns, the move would show twice
  // on the screen.
  EXPECT_EQ(f.grid.verticalHeader()->visualIndex(0), 0) << "titles in data order again";
  EXPECT_EQ(f.grid.model()->index(2, 0).data().toString(), QStringLiteral("Name01"));
  f.grid.SetVertical(false);
  EXPECT_TRUE(f.grid.horizontalHeader()->sectionsMovable());
  EXPECT_FALSE(f.grid.verticalHeader()->sectionsMovable());
  EXPECT_EQ(f.grid.RecordScrollBar()->orientation(), Qt::Vertical);
}

// ---- the columns' attributes and the cell events

// Three field rows of the contacts, each column with attributes of its own.
struct AttributeGrid : ManyContactsGrid {
  static TColumn Column(const char* field) { return TColumn{QString::fromLatin1(field), {}}; }
  void Set(std::vector<TColumn> columns) {
    grid.SetColumns(std::move(columns));
    // The focus and the pending events are dealt with here, so that a test can press keys or draw
    // right after setting its columns.
    grid.setFocus();
    QCoreApplication::processEvents();
  }
  // Opens the editor of a field row of the current record.
  QWidget* Edit(int row) {
    grid.setCurrentIndex(grid.model()->index(row, 0));
    QTest::keyClick(&grid, Qt::Key_F2);
    return grid.indexWidget(grid.currentIndex()) ? grid.indexWidget(grid.currentIndex()) : QApplication::focusWidget();
  }
  // Asks the database and not the data set, so a value that has been edited but not yet posted is
  // not seen. The number is the RecordNumber column, not the position.
  QString Stored(const char* field, int number) const {
    return test::DataFolder::Get().Sql(QStringLiteral("SELECT %1 FROM contacts WHERE RecordNumber = %2").arg(field).arg(number));
  }
};

TEST(VDBGridColumns, FontColourAlignmentAndReadOnlyApplyToTheirCells) {
  AttributeGrid f;
  TColumn name = AttributeGrid::Column("LastName");
  name.font = QFont(QStringLiteral("DejaVu Serif"), 14, QFont::Bold);
  name.color = QColor(Qt::yellow);
  name.alignment = Qt::AlignRight | Qt::AlignVCenter;
  name.readOnly = true;
  f.Set({name, AttributeGrid::Column("Address1"), AttributeGrid::Column("PhoneNumber")});
  // The cell is in the second record's column, which is not the current one: a column's attributes
  // hold for its field in every record shown.
  const QModelIndex cell = f.grid.model()->index(0, 1);
  EXPECT_EQ(cell.data(Qt::FontRole).value<QFont>().family(), "DejaVu Serif");
  EXPECT_TRUE(cell.data(Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(cell.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_EQ(f.grid.model()->flags(cell) & Qt::ItemIsEditable, 0) << "read-only column";
  EXPECT_NE(f.grid.model()->flags(f.grid.model()->index(1, 1)) & Qt::ItemIsEditable, 0);
  EXPECT_FALSE(f.grid.model()->index(1, 1).data(Qt::BackgroundRole).isValid());
  // Drawn: the yellow ground of the name cells, the others as the grid's own.
  const QImage shown = f.grid.viewport()->grab().toImage();
  const QRect nameCell = f.grid.visualRect(f.grid.model()->index(0, 1));
  // The bottom left corner of the cell, since the name is right-aligned and its letters would
  // otherwise spoil the colour. The cell is also not the current one, so no selection colour
  // covers the yellow.
  EXPECT_EQ(shown.pixelColor(nameCell.left() + 3, nameCell.bottom() - 2), QColor(Qt::yellow));
  const QRect addressCell = f.grid.visualRect(f.grid.model()->index(1, 1));
  EXPECT_NE(shown.pixelColor(addressCell.left() + 3, addressCell.bottom() - 2), QColor(Qt::yellow));
  // Tab passes over the read-only row; a key typed there edits nothing.
  f.grid.setCurrentIndex(f.grid.model()->index(2, 0));
  QTest::keyClick(&f.grid, Qt::Key_Tab);
  EXPECT_EQ(f.grid.SelectedIndex(), 1) << "from the phone row past the name row to the address";
  f.grid.setCurrentIndex(f.grid.model()->index(0, 0));
  // On an editable cell a typed letter would open the editor, so this tells whether the column's
  // own readOnly is respected for typing as well as for F2.
  QTest::keyClicks(&f.grid, QStringLiteral("X"));
  EXPECT_EQ(f.grid.indexWidget(f.grid.currentIndex()), nullptr) << "no editor";
  EXPECT_EQ(f.Name(), "Name01");
}

// Each title draws in its own font, on its own colour and with its own alignment; the others as the
// grid's titles. A title font taller than the cells raises the rows.
TEST(VDBGridColumns, TitlesDrawWithTheirOwnFontColourAndAlignment) {
  AttributeGrid f;
  TColumn name = AttributeGrid::Column("LastName");
  name.titleColor = QColor(Qt::yellow);
  name.titleAlignment = Qt::AlignRight;
  TColumn phone = AttributeGrid::Column("PhoneNumber");
  phone.titleFont = QFont(QStringLiteral("DejaVu Serif"), 30, QFont::Bold);
  f.grid.SetTitlesWidth(150);
  f.Set({name, AttributeGrid::Column("Address1"), phone});
  QHeaderView* titles = f.grid.verticalHeader();
  EXPECT_GE(titles->sectionSize(0), QFontMetrics(*phone.titleFont).height() + 4) << "every row as high as the tallest title";
  const QImage shown = titles->viewport()->grab().toImage();
  // The ink of a title's row: the dark pixels' horizontal extent.
  const auto ink = [&](int row) {
    int left = shown.width(), right = -1;
    for (int y = titles->sectionViewportPosition(row); y < titles->sectionViewportPosition(row) + titles->sectionSize(row); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (qGray(shown.pixel(x, y)) < 100) left = std::min(left, x), right = std::max(right, x);
    return std::pair{left, right};
  };
  const int middle = titles->sectionViewportPosition(0) + titles->sectionSize(0) / 2;
  // Four pixels from the left there is no text, because this title is right-aligned. The check
  // allows a range of colours, as the style may shade a header section.
  const QColor ground = shown.pixelColor(4, middle);
  EXPECT_TRUE(ground.red() > 200 && ground.green() > 200 && ground.blue() < 100) << ground.name().toStdString();
  const QColor other = shown.pixelColor(shown.width() - 8, titles->sectionViewportPosition(1) + titles->sectionSize(1) / 2);
  EXPECT_GT(other.blue(), 150) << "no yellow on the other titles";
  const auto [nameLeft, nameRight] = ink(0);
  const auto [addressLeft, addressRight] = ink(1);
  const auto [phoneLeft, phoneRight] = ink(2);
  EXPECT_GT(nameLeft, 150 / 2) << "right-aligned";
  EXPECT_LT(addressLeft, 10) << "left-aligned";
  // PhoneNumber has 11 letters and Address1 has 8, so in the same font it would be about 1.4 times
  // as wide. Only the bigger font can make it more than twice as wide.
  EXPECT_GT(phoneRight - phoneLeft, 2 * (addressRight - addressLeft)) << "PhoneNumber in its big font";
}

TEST(VDBGridColumns, APickListOffersItsChoicesAndTheChoiceIsPosted) {
  AttributeGrid f;
  TColumn phone = AttributeGrid::Column("PhoneNumber");
  phone.pickList = {QStringLiteral("555-7000"), QStringLiteral("555-8000")};
  f.Set({AttributeGrid::Column("LastName"), AttributeGrid::Column("Address1"), phone});
  auto* pick = qobject_cast<QComboBox*>(f.Edit(2));
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->objectName(), "PickList");
  ASSERT_EQ(pick->count(), 2);
  // 555-1 is not one of the two choices, and the count is still 2. The editor has to show the
  // stored value without adding it to the list or replacing it with the first choice.
  EXPECT_EQ(pick->currentText(), "555-1") << "the cell's own value";
  pick->setCurrentIndex(1);
  QTest::keyClick(pick, Qt::Key_Return);
  QCoreApplication::processEvents();
  QTest::keyClick(&f.grid, Qt::Key_Right);
  EXPECT_EQ(f.Stored("PhoneNumber", 1), "555-8000");
}

TEST(VDBGridColumns, AnEllipsisButtonCallsOnEditButtonClick) {
  AttributeGrid f;
  TColumn address = AttributeGrid::Column("Address1");
  address.buttonStyle = cbsEllipsis;
  // Both are set on purpose: the button style wins, so the editor is a line edit and not the combo
  // box a pick list alone would give.
  address.pickList = {QStringLiteral("not offered with the button")};
  f.Set({AttributeGrid::Column("LastName"), address, AttributeGrid::Column("PhoneNumber")});
  std::vector<int> pressed;
  f.grid.OnEditButtonClick = [&](int column) { pressed.push_back(column); };
  QWidget* editor = f.Edit(1);
  ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
  auto* button = editor->findChild<QToolButton*>("EllipsisButton");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  // QRect::right() is the last pixel inside the rectangle, so a button flush with the edge ends at
  // the width less one.
  EXPECT_EQ(button->geometry().right(), editor->width() - 1);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(pressed, std::vector<int>{1});
  // Closes this editor without changing the value before the next one is opened on a column that
  // has no button.
  QTest::keyClick(editor, Qt::Key_Escape);
  QWidget* plain = f.Edit(0);
  EXPECT_EQ(plain->findChild<QToolButton*>("EllipsisButton"), nullptr);
}

TEST(VDBGridColumns, AnEditMaskShapesWhatIsTyped) {
  AttributeGrid f;
  TColumn phone = AttributeGrid::Column("PhoneNumber");
  phone.editMask = QStringLiteral("000-0000;1;_");
  f.Set({AttributeGrid::Column("LastName"), AttributeGrid::Column("Address1"), phone});
  auto* edit = qobject_cast<QLineEdit*>(f.Edit(2));
  ASSERT_NE(edit, nullptr);
  // The mask's 0 stands for a digit that must be there, which Qt writes as 9. The middle section
  // has no counterpart in Qt's form and is left out; the last one, the blank, is kept.
  EXPECT_EQ(edit->inputMask(), "999-9999;_");
  edit->clear();
  edit->setCursorPosition(0);
  // The a is refused where the third digit belongs, the next 5 fills it, the cursor passes over
  // the dash, 1234 fills the rest and the x finds no place.
  QTest::keyClicks(edit, QStringLiteral("55a51234x"));
  EXPECT_EQ(edit->text(), "555-1234") << "letters are refused and the dash is the mask's";
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  QTest::keyClick(&f.grid, Qt::Key_Right);
  // The dash is stored too, because text() of a masked line edit includes the mask's fixed
  // characters.
  EXPECT_EQ(f.Stored("PhoneNumber", 1), "555-1234");
}

struct MaskCase {
  const char* editMask;
  const char* inputMask;
};

class VDBGridEditMask : public testing::TestWithParam<MaskCase> {};

TEST_P(VDBGridEditMask, TakesTheQtForm) { EXPECT_EQ(dbctrls::InputMaskOf(GetParam().editMask), GetParam().inputMask); }

// The digits swap between the two forms: 0 becomes 9 and 9 becomes 0. A leading ! is dropped, >
// and < stay, L and l become A and a, a becomes n and C becomes X. A character after a backslash
// is kept as it is. Without sections the blank is an underscore, and an empty mask stays empty.
INSTANTIATE_TEST_SUITE_P(Masks, VDBGridEditMask,
                         testing::Values(MaskCase{"!99/99/0000;1;_", "00/00/9999;_"}, MaskCase{">LL<ll;0;*", ">AA<aa;*"},
                                         MaskCase{"\\A-aa-CC", "\\A-nn-XX;_"}, MaskCase{"(999) 000-0000;1; ", "(000) 999-9999; "},
                                         MaskCase{"", ""}));

TEST(VDBGridColumns, ColumnExitThenEnterAsTheCurrentCellChangesRow) {
  AttributeGrid f;
  // The current cell is set before the handlers are attached, so the log holds only what the three
  // keys cause.
  f.grid.setCurrentIndex(f.grid.model()->index(0, 0));
  QStringList log;
  f.grid.OnColExit = [&](int column) { log << QStringLiteral("exit %1").arg(column); };
  f.grid.OnColEnter = [&](int column) { log << QStringLiteral("enter %1").arg(column); };
  QTest::keyClick(&f.grid, Qt::Key_Down);
  QTest::keyClick(&f.grid, Qt::Key_Right);  // another record, the same field row
  QTest::keyClick(&f.grid, Qt::Key_Down);
  // The exit comes before the enter, each with its own field row. Right adds nothing to the log
  // between them, since it changes the record but not the row.
  EXPECT_EQ(log, (QStringList{"exit 0", "enter 1", "exit 1", "enter 2"}));
  EXPECT_EQ(f.contacts.RecNo(), 2);
}

TEST(VDBGridColumns, DrawEventsPaintOverTheirCellsWithTheirRecordCurrent) {
  AttributeGrid f;
  QStringList columnCells, dataCells;
  f.grid.OnDrawColumnCell = [&](QPainter& canvas, const QRect& rect, int dataColumn, const TColumn* column, QStyle::State) {
    // The handler reads the name from the data set itself, so the data set has to stand on the
    // record being drawn for the time of the call. The column is null when the grid has no columns
    // of its own, which is logged as a dash.
    columnCells << QStringLiteral("%1 %2 %3").arg(dataColumn).arg(column ? column->fieldName : "-").arg(f.Name());
    if (f.Name() == "Name02" && dataColumn == 2) canvas.fillRect(rect, Qt::red);
  };
  f.grid.OnDrawDataCell = [&](QPainter&, const QRect&, db::TField& field, QStyle::State) { dataCells << field.FieldName(); };
  // grab() paints at once, so the handlers have run and the logs are filled when it returns.
  const QImage shown = f.grid.viewport()->grab().toImage();
  const QRect marked = f.grid.visualRect(f.grid.model()->index(2, 1));
  EXPECT_EQ(shown.pixelColor(marked.center()), QColor(Qt::red));
  EXPECT_NE(shown.pixelColor(f.grid.visualRect(f.grid.model()->index(2, 0)).center()), QColor(Qt::red));
  EXPECT_TRUE(columnCells.contains("2 PhoneNumber Name02"));
  EXPECT_TRUE(columnCells.contains("0 LastName Name01"));
  EXPECT_TRUE(dataCells.isEmpty()) << "the columns are the grid's own";
  // The data set was on other records during the drawing and has to be back on the first one
  // afterwards.
  EXPECT_EQ(f.contacts.RecNo(), 1) << "drawing moved nothing";

  // Without columns of its own the grid shows the table's fields. Now OnDrawDataCell is called as
  // well, and OnDrawColumnCell gets a null column.
  f.grid.SetColumns({});
  columnCells.clear();
  f.grid.viewport()->grab();
  EXPECT_TRUE(dataCells.contains("LastName"));
  // An empty log would also pass the comparison of sizes below, so there has to be at least one
  // entry first.
  ASSERT_FALSE(columnCells.isEmpty());
  EXPECT_EQ(columnCells.filter(" - ").size(), columnCells.size()) << "no column of the grid's own";
}

}  // namespace
}  // namespace kw::controls
