// The vertical data grid over the contacts of a copy of the shipped Data folder.

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/DBVGrids.h"
#include "platform/db/Table.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/controls/DataFolder.h"

namespace kw::controls {
namespace {

struct ContactsGrid {
  db::TTable contacts;
  db::TDataSource source{&contacts};
  TVDBGrid grid;

  ContactsGrid() {
    test::DataFolder& data = test::DataFolder::Get();
    data.Sql(QStringLiteral("DELETE FROM contacts; INSERT INTO contacts (RecordNumber, LastName, Address1, PhoneNumber, Notes) VALUES "
                            "(1, 'Adams', '1 Main St', '555-1', 'first'), (2, 'Baker', '2 High St', '555-2', 'second'), "
                            "(3, 'Clark', '3 Low St', '555-3', 'third')"));
    contacts.SetDatabaseName(QStringLiteral("Zazizo"));
    contacts.SetTableName(QStringLiteral("contacts"));
    contacts.SetIndexName(QStringLiteral("lastname.idx"));
    contacts.Open();
    grid.resize(400, 300);
  }
  ~ContactsGrid() { grid.SetDataSource(nullptr); }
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

}  // namespace
}  // namespace kw::controls
