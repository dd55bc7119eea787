// The in-place editors of the grids and the list view over a last name (15 UTF-16 units), typed
// into with real key events: the field's limit shows as the user types, and a character outside
// the basic plane that does not fit whole is left out, never cut in two.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "controls/DBVGrids.h"
#include "controls/adblist.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrid.h"
#include "tests/controls/DataFolder.h"

namespace kw::controls {
namespace {

struct EditorCase {
  const char* name;
  // Makes the view over `source` and opens its editor on the last name of the only contact.
  std::function<QWidget*(db::TDataSource& source, std::unique_ptr<QWidget>& view)> open;
};

// A grid's editor on the current cell: F2 as the user opens it.
QWidget* OpenCell(QAbstractItemView& grid) {
  grid.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.setFocus();
  grid.setCurrentIndex(grid.model()->index(0, 0));
  QTest::keyClick(&grid, Qt::Key_F2);
  return grid.indexWidget(grid.currentIndex());
}

QWidget* VerticalGrid(db::TDataSource& source, std::unique_ptr<QWidget>& view, std::vector<TColumn> columns) {
  auto grid = std::make_unique<TVDBGrid>();
  grid->SetColumns(std::move(columns));
  grid->SetVertical(true);
  grid->SetDataSource(&source);
  grid->resize(400, 200);
  QWidget* editor = OpenCell(*grid);
  view = std::move(grid);
  return editor;
}

const EditorCase kEditors[] = {
    {"VerticalGrid",
     [](db::TDataSource& source, std::unique_ptr<QWidget>& view) {
       return VerticalGrid(source, view, {TColumn{QStringLiteral("LastName"), {}}});
     }},
    {"VerticalGridPickList",
     [](db::TDataSource& source, std::unique_ptr<QWidget>& view) {
       TColumn column{QStringLiteral("LastName"), {}};
       column.pickList = {QStringLiteral("Baker")};
       return VerticalGrid(source, view, {column});
     }},
    {"DataGrid",
     [](db::TDataSource& source, std::unique_ptr<QWidget>& view) {
       auto grid = std::make_unique<dbctrls::TDBGrid>();
       grid->SetColumns({dbctrls::TColumn{QStringLiteral("LastName"), {}}});
       grid->SetDataSource(&source);
       QWidget* editor = OpenCell(*grid);
       view = std::move(grid);
       return editor;
     }},
    {"ListView",
     [](db::TDataSource& source, std::unique_ptr<QWidget>& view) -> QWidget* {
       auto list = std::make_unique<TDBListView>();
       list->SetViewStyle(vsReport);
       list->SetDataField(QStringLiteral("LastName"));
       list->DBColumns().Add().SetDataField(QStringLiteral("LastName"));
       list->SetReadOnly(false);
       list->SetDataSource(&source);
       list->show();
       EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
       list->View()->edit(list->View()->model()->index(0, 0));
       QWidget* editor = list->View()->findChild<QLineEdit*>();
       view = std::move(list);
       return editor;
     }},
};

class GridEditors : public testing::TestWithParam<EditorCase> {};

// One key event carrying a character outside the basic plane, as a keyboard or compose key sends it.
void TypeSmile(QWidget* edit) {
  QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUtf8("\xF0\x9F\x98\x80"), Qt::NoModifier);
}

TEST_P(GridEditors, ACharacterAtTheLimitGoesWholeOrNotAtAll) {
  test::DataFolder::Get().Sql(QStringLiteral("DELETE FROM contacts; INSERT INTO contacts (RecordNumber, LastName) VALUES (1, 'Adams')"));
  db::TTable contacts;
  contacts.SetDatabaseName(QStringLiteral("Zazizo"));
  contacts.SetTableName(QStringLiteral("contacts"));
  contacts.Open();
  db::TDataSource source(&contacts);
  std::unique_ptr<QWidget> view;
  QWidget* editor = GetParam().open(source, view);
  ASSERT_NE(editor, nullptr);
  auto* edit = qobject_cast<QLineEdit*>(editor) ? static_cast<QLineEdit*>(editor) : editor->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxLength(), 15);

  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("Abcdefghijkl"));
  TypeSmile(edit);
  EXPECT_EQ(edit->text(), QStringLiteral("Abcdefghijkl") + smile) << "two units left: it fits";
  TypeSmile(edit);
  EXPECT_EQ(edit->text(), QStringLiteral("Abcdefghijkl") + smile) << "one unit left: it is left out";
  QTest::keyClick(edit, Qt::Key_Home);
  TypeSmile(edit);
  EXPECT_EQ(edit->cursorPosition(), 0) << "the cursor stays where the character was refused";
  QTest::keyClicks(edit, QStringLiteral("Z"));
  EXPECT_EQ(edit->text(), QStringLiteral("ZAbcdefghijkl") + smile);

  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the delegates commit on a queued call
  contacts.Post();
  EXPECT_EQ(test::DataFolder::Get().Sql(QStringLiteral("SELECT LastName FROM contacts WHERE RecordNumber = 1")),
            QStringLiteral("ZAbcdefghijkl") + smile);
  if (auto* list = dynamic_cast<TDBListView*>(view.get())) list->SetDataSource(nullptr);
  if (auto* grid = dynamic_cast<TVDBGrid*>(view.get())) grid->SetDataSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Editors, GridEditors, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw::controls
