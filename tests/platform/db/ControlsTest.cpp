// Data-aware widgets driven as a user drives them, headless; sqlite3 reads what they posted.

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "platform/dbctrls/DBControls.h"
#include "platform/dbctrls/DBGrid.h"
#include "platform/dbctrls/DBNavigator.h"
#include "tests/platform/db/DbFixture.h"
#include "tests/support/TestSupport.h"

namespace kw::db::test {
namespace {

using dbctrls::TDBCheckBox;
using dbctrls::TDBEdit;
using dbctrls::TDBGrid;
using dbctrls::TDBMemo;
using dbctrls::TDBNavigator;
using dbctrls::TDBTimeEdit;

// Ordered by last name, the three contacts stand as Adams (2), Meyer (3), Smith (1), and the
// cursor starts on Adams. The tests count on both: record 2 is the one they edit, grid row 1 is
// Meyer and the last row is Smith.
class ControlsFixture : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    Sql(QStringLiteral("INSERT INTO contacts (RecordNumber, LastName, FirstName) VALUES"
                       " (1, 'Smith', 'Ann'), (2, 'Adams', 'Eve'), (3, 'Meyer', 'Kim')"));
    contacts_ = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
    source_.SetDataSet(contacts_.get());
  }
  void TearDown() override {
    source_.SetDataSet(nullptr);
    DbFixture::TearDown();
  }

  // Members are destroyed in reverse order, so the source goes before the table it points at. Keep
  // the table declared first.
  std::unique_ptr<TTable> contacts_;
  TDataSource source_;
};

// Nothing here calls Edit: the first key typed puts the table into edit mode through the source.
// "Adams" leaves room for 10 of the 17 characters typed, so "on-Whitwor" fits and the rest is
// dropped.
TEST_F(ControlsFixture, TypingIntoAnEditStartsEditingAndThePostStoresIt) {
  TDBEdit edit;
  edit.SetDataSource(&source_);
  edit.SetDataField(QStringLiteral("LastName"));
  EXPECT_EQ(edit.text(), QStringLiteral("Adams"));
  EXPECT_EQ(edit.maxLength(), 15);
  // Puts the cursor behind the text with nothing selected, so the keys extend the name and do not
  // replace it.
  edit.end(false);
  QTest::keyClicks(&edit, QStringLiteral("on-Whitworthhhhhh"));
  EXPECT_EQ(contacts_->State(), TDataSetState::dsEdit);
  contacts_->Post();
  EXPECT_EQ(Sql(QStringLiteral("SELECT LastName FROM contacts WHERE RecordNumber = 2")), QStringLiteral("Adamson-Whitwor"));
  // "Adamson-Whitwor" still sorts before "Meyer", so the record kept its place and Next leads to
  // the same neighbour as before.
  contacts_->Next();
  EXPECT_EQ(edit.text(), QStringLiteral("Meyer"));
}

// A character outside the basic plane is two units: at a field's limit it goes whole or not at
// all, in the edit as the user pastes and in the field as a program stores.
TEST_F(ControlsFixture, ACharacterAtTheLimitIsNeverCutInTwo) {
  // Four bytes in UTF-8, but two UTF-16 units in a QString, which is what the limits count.
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
  TDBEdit edit;
  edit.SetDataSource(&source_);
  edit.SetDataField(QStringLiteral("LastName"));
  const auto paste = [&edit](const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    edit.paste();
  };
  edit.selectAll();
  // The 14 letters leave one unit of 15 free and the character needs two. It is left out, and so
  // is the x after it, though that alone would have fitted.
  paste(QStringLiteral("Abcdefghijklmn") + smile + QStringLiteral("x"));
  EXPECT_EQ(edit.text(), QStringLiteral("Abcdefghijklmn"));
  // The cursor still stands behind the n, so one y fills the last unit and the other 99,999 are
  // dropped.
  paste(QString(100000, QLatin1Char('y')));
  EXPECT_EQ(edit.text(), QStringLiteral("Abcdefghijklmny")) << "the limit shows while pasting";
  contacts_->Post();
  contacts_->Edit();
  // These two stores bypass the edit and pin the field's own limit at 12 units: 11 letters and the
  // pair make 13, so the pair is dropped, while 10 letters and the pair make exactly 12 and are
  // kept.
  contacts_->FieldByName(QStringLiteral("FirstName")).SetAsString(QStringLiteral("Abcdefghijk") + smile);
  contacts_->Post();
  EXPECT_EQ(Sql(QStringLiteral("SELECT FirstName FROM contacts WHERE RecordNumber = 2")), QStringLiteral("Abcdefghijk"));
  contacts_->Edit();
  contacts_->FieldByName(QStringLiteral("FirstName")).SetAsString(QStringLiteral("Abcdefghij") + smile);
  contacts_->Post();
  EXPECT_EQ(Sql(QStringLiteral("SELECT FirstName FROM contacts WHERE RecordNumber = 2")),
            QStringLiteral("Abcdefghij") + smile);
}

// With AutoEdit off the key cannot start an edit, so the widget puts the stored text back and the
// table stays in browse mode. Once Edit is called, the same widget accepts keys again, behind the
// restored text.
TEST_F(ControlsFixture, WithoutAutoEditTypingIsUndone) {
  source_.SetAutoEdit(false);
  TDBEdit edit;
  edit.SetDataSource(&source_);
  edit.SetDataField(QStringLiteral("FirstName"));
  QTest::keyClicks(&edit, QStringLiteral("x"));
  EXPECT_EQ(edit.text(), QStringLiteral("Eve"));
  EXPECT_EQ(contacts_->State(), TDataSetState::dsBrowse);
  contacts_->Edit();  // editing begins through the window's own button
  QTest::keyClicks(&edit, QStringLiteral("!"));
  contacts_->Post();
  EXPECT_EQ(Sql(QStringLiteral("SELECT FirstName FROM contacts WHERE RecordNumber = 2")), QStringLiteral("Eve!"));
}

// A pick list shows its values whole: each column as wide as its widest value, the grid as wide as
// its columns, and never wider than the screen.
TEST_F(ControlsFixture, PickListFitsItsColumnsToWhatTheyShowWithinTheScreen) {
  Sql(QStringLiteral("UPDATE contacts SET EMailAddress = 'john.smith@example-company.org' WHERE RecordNumber = 3"));
  // The address was written by another process, so the open table has to read its rows again
  // before the grid can measure it.
  contacts_->Refresh();
  TDBGrid grid;
  grid.SetColumns({{QStringLiteral("LastName"), QStringLiteral("Last Name"), 40},
                   {QStringLiteral("EMailAddress"), QStringLiteral("Email"), 60}});
  grid.SetDataSource(&source_);
  grid.FitToContents();
  const QFontMetrics metrics(grid.font());
  // Strictly greater, because a column exactly as wide as its text would leave no room for the
  // cell's margins.
  EXPECT_GT(grid.columnWidth(1), metrics.horizontalAdvance(QStringLiteral("john.smith@example-company.org")));
  EXPECT_GE(grid.minimumWidth(), grid.columnWidth(0) + grid.columnWidth(1));

  // Sixty wide letters in a 60-point font ask for more than a usual screen offers, so here the
  // screen's width has to win over the contents.
  Sql(QStringLiteral("UPDATE contacts SET EMailAddress = '") + QString(60, u'w') + QStringLiteral("' WHERE RecordNumber = 2"));
  contacts_->Refresh();
  grid.setFont(QFont(grid.font().family(), 60));
  grid.FitToContents();
  EXPECT_LE(grid.minimumWidth(), grid.screen()->availableGeometry().width());
}

TEST_F(ControlsFixture, GridAndDataSetFollowEachOther) {
  TDBGrid grid;
  grid.SetDataSource(&source_);
  grid.SetColumns({{QStringLiteral("FirstName"), QStringLiteral("First Name"), 75},
                   {QStringLiteral("LastName"), QStringLiteral("Last Name"), 90}});
  grid.SetReadOnly(true);
  grid.resize(400, 300);
  // The grid needs a size and has to be shown, so that visualRect gives a real place for the click
  // below.
  grid.show();
  ASSERT_EQ(grid.model()->rowCount(), 3);
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Last Name"));
  EXPECT_EQ(grid.model()->index(2, 1).data().toString(), QStringLiteral("Smith"));
  const QRect cell = grid.visualRect(grid.model()->index(1, 0));
  // Grid to table: clicking row 1 moves the table's cursor to Meyer. The moves after it go the
  // other way, from table to grid.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(contacts_->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("Meyer"));
  contacts_->Last();
  EXPECT_EQ(grid.currentIndex().row(), 2);
  // The record being added has a row of its own until it is posted or cancelled. Cancelling takes
  // the row away and brings the current row back to Smith, where the append began.
  contacts_->Append();
  EXPECT_EQ(grid.model()->rowCount(), 4);
  contacts_->Cancel();
  EXPECT_EQ(grid.model()->rowCount(), 3);
  EXPECT_EQ(grid.currentIndex().row(), 2);
}

TEST_F(ControlsFixture, ColumnsKeepTheirWidthUnlessTheirBoldTitleNeedsMore) {
  TDBGrid grid;
  QFont bold = grid.horizontalHeader()->font();
  bold.setBold(true);
  grid.horizontalHeader()->setFont(bold);
  // 120 is ample for the first title and must stay as given; 40 is too narrow for the second, so
  // that column has to grow.
  grid.SetColumns({{QStringLiteral("FirstName"), QStringLiteral("First"), 120},
                   {QStringLiteral("CompanyName"), QStringLiteral("Company Name of the Contact"), 40}});
  grid.SetDataSource(&source_);
  EXPECT_EQ(grid.columnWidth(0), 120);
  EXPECT_GT(grid.columnWidth(1), QFontMetrics(bold).horizontalAdvance(QStringLiteral("Company Name of the Contact")));
}

TEST_F(ControlsFixture, MemoKeepsCrLfLinesAndProgramLinesNeedEditMode) {
  Sql(QStringLiteral("INSERT INTO refdocs VALUES ('SetupRecord', 'a' || char(13, 10) || 'b' || char(13, 10))"));
  auto refdocs = OpenTable(QStringLiteral("refdocs"));
  TDataSource refSource(refdocs.get());
  TDBMemo memo;
  memo.SetDataSource(&refSource);
  memo.SetDataField(QStringLiteral("Memo1"));
  // The stored text ends with a line break, which closes line b and does not start an empty third
  // line.
  EXPECT_EQ(memo.Lines(), QStringList({"a", "b"}));
  memo.SetLines({QStringLiteral("lost")});  // browsing: the next edit reloads the stored lines
  EXPECT_EQ(refdocs->State(), TDataSetState::dsBrowse);
  refdocs->Edit();
  EXPECT_EQ(memo.Lines(), QStringList({"a", "b"}));
  QStringList lines = memo.Lines();
  // The new lines are a, Times New Roman, an empty one and 3. Each is stored with its own CR LF,
  // the empty one too, which gives the double bar in the expected text.
  lines[1] = QStringLiteral("Times New Roman");
  lines << QString() << QStringLiteral("3");
  memo.SetLines(lines);
  refdocs->Post();
  // Turning CR LF into a bar also saves the last break from Sql, which trims white space off the
  // ends of its result.
  EXPECT_EQ(Sql(QStringLiteral("SELECT replace(Memo1, char(13, 10), '|') FROM refdocs")), QStringLiteral("a|Times New Roman||3|"));
  refSource.SetDataSet(nullptr);
}

TEST_F(DbFixture, CheckBoxAndTimeEditWriteTheirFields) {
  Sql(QStringLiteral("INSERT INTO mailaccts (PopServer, DialUp) VALUES ('pop.test', 0)"));
  Sql(QStringLiteral("INSERT INTO calappts (CalDate, CalTime, Appt) VALUES ('2024-05-02', '14:30:00', 'Dentist')"));
  auto accounts = OpenTable(QStringLiteral("mailaccts"));
  auto appts = OpenTable(QStringLiteral("calappts"));
  TDataSource accountSource(accounts.get()), apptSource(appts.get());
  TDBCheckBox dialUp;
  dialUp.SetDataSource(&accountSource);
  dialUp.SetDataField(QStringLiteral("DialUp"));
  EXPECT_FALSE(dialUp.isChecked());
  // The click starts the edit by itself, as typing does in an edit box, so Post follows without a
  // call to Edit.
  dialUp.click();
  accounts->Post();
  EXPECT_EQ(Sql(QStringLiteral("SELECT DialUp FROM mailaccts")), QStringLiteral("1"));

  TDBTimeEdit time;
  time.SetDataSource(&apptSource);
  time.SetDataField(QStringLiteral("CalTime"));
  EXPECT_EQ(time.text(), QStringLiteral("2:30 PM"));
  // The widget shows 12-hour time but the field keeps 24-hour text: 14:30:00 and 3600 seconds make
  // 15:30:00.
  time.setTime(time.time().addSecs(3600));  // as stepping up an hour
  appts->Post();
  EXPECT_EQ(Sql(QStringLiteral("SELECT CalTime FROM calappts")), QStringLiteral("15:30:00"));
  appts->Append();
  // A new record has no time, and the widget must show that as blank, not as midnight or the time
  // of the record before.
  EXPECT_EQ(time.text().trimmed(), QString());  // no time yet
  appts->Cancel();
  accountSource.SetDataSet(nullptr);
  apptSource.SetDataSet(nullptr);
}

TEST_F(ControlsFixture, NavigatorEnablesWhatCanAct) {
  TDBNavigator navigator;
  navigator.SetDataSource(&source_);
  using dbctrls::nbFirst, dbctrls::nbNext, dbctrls::nbLast, dbctrls::nbPost, dbctrls::nbEdit;
  EXPECT_FALSE(navigator.Button(nbFirst)->isEnabled());
  EXPECT_TRUE(navigator.Button(nbNext)->isEnabled());
  EXPECT_FALSE(navigator.Button(nbPost)->isEnabled());
  navigator.Button(nbLast)->click();
  EXPECT_EQ(contacts_->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("Smith"));
  EXPECT_FALSE(navigator.Button(nbNext)->isEnabled());
  navigator.Button(nbEdit)->click();
  EXPECT_TRUE(navigator.Button(nbPost)->isEnabled());
  // The cursor is on the last row, so only the edit in progress can be what disables First.
  EXPECT_FALSE(navigator.Button(nbFirst)->isEnabled());
  navigator.SetVisibleButtons({nbFirst, nbLast});
  // The navigator is never shown, so isVisible would be false for both buttons; isHidden tells
  // whether a button itself was hidden.
  EXPECT_TRUE(navigator.Button(nbLast)->isHidden() == false && navigator.Button(nbPost)->isHidden());
}

}  // namespace
}  // namespace kw::db::test
