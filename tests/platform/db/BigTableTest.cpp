// Tables of 100,000 rows, which the cursors read a window at a time: every move, search, filter,
// master/detail range and edit lands on the row that sqlite3 itself puts at that place.

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <QTemporaryDir>

#include "platform/db/DataSource.h"
#include "platform/db/DbError.h"
#include "tests/platform/db/DbFixture.h"
#include "tests/support/StepCount.h"
#include "tests/support/TestSupport.h"

namespace kw::db::test {
namespace {

constexpr int kRows = 100000;

// Last names in four spellings of one name and its number, so keys repeat without and with case;
// companies and categories are empty now and then.
const char* kFill = R"(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO contacts (RecordNumber, LastName, CompanyName, Category)
SELECT i % 2000,
       CASE i % 4 WHEN 0 THEN 'smith' WHEN 1 THEN 'Smith' WHEN 2 THEN 'SMITH' ELSE 'adams' END || printf('%04d', i * 7919 % 5000),
       CASE WHEN i % 11 = 0 THEN NULL ELSE CASE i % 3 WHEN 0 THEN 'Acme' WHEN 1 THEN 'acme' ELSE 'Zeta ' || (i % 97) END END,
       CASE WHEN i % 7 = 0 THEN NULL ELSE CASE i % 3 WHEN 0 THEN 'Work' WHEN 1 THEN 'work' ELSE 'Home' END END
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO email (RecordNum, MailCategory, SenderAddress, MailDate, MailTime, Subject)
SELECT i, CASE WHEN i % 5 = 0 THEN 'Trash' ELSE 'InBox' END, 'user' || (i % 997) || '@mail.test',
       CASE WHEN i % 101 = 0 THEN NULL ELSE date('2000-01-01', '+' || (i % 3000) || ' days') END,
       time(i * 37 % 86400 / 600 * 600, 'unixepoch'), 'Subject ' || i
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO cbnotes (RecordNumber, Notes) SELECT i * 31 % 2000, 'note ' || i FROM n;
)";

class BigTableFixture : public DbFixture {
 protected:
  static void SetUpTestSuite() {
    made_ = new QTemporaryDir;
    const QString file = made_->filePath(QStringLiteral("kwoffice.db"));
    const QByteArray sql = kw::test::ReadFile(kw::test::SourcePath(QStringLiteral("data/schema.sql"))) + kFill;
    const auto result = kw::test::RunProgram(QStringLiteral("sqlite3"), {file}, sql);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  }
  static void TearDownTestSuite() {
    delete made_;
    made_ = nullptr;
  }

  void SetUp() override {
    DbFixture::SetUp();
    ASSERT_TRUE(QFile::remove(DbFile()));
    ASSERT_TRUE(QFile::copy(made_->filePath(QStringLiteral("kwoffice.db")), DbFile()));
  }

  // The row ids sqlite3 selects, in order.
  std::vector<qint64> Oracle(const QString& table, const QString& where, const QString& order) const {
    const QString rows = Sql(QStringLiteral("SELECT rowid FROM %1 %2 ORDER BY %3")
                                 .arg(table, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where, order));
    std::vector<qint64> ids;
    for (const QString& line : rows.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) ids.push_back(line.toLongLong());
    return ids;
  }

  static qint64 RowId(const TDataSet& dataSet) {
    const TBookmark bookmark = dataSet.Bookmark();
    return bookmark.size() == 8 ? qFromBigEndian<qint64>(bookmark.constData()) : 0;
  }

  static inline QTemporaryDir* made_ = nullptr;
};

struct ViewCase {
  const char* table;
  const char* index;
  const char* filter;
  const char* where;  // the same view for sqlite3
  const char* order;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.table << " " << c.index << " [" << c.filter << "]"; }

// The case's table in its index's order with the case's filter, and sqlite3's rows for the same view.
class BigViewFixture : public BigTableFixture, public ::testing::WithParamInterface<ViewCase> {
 protected:
  std::unique_ptr<TTable> OpenView() {
    const ViewCase& c = GetParam();
    auto table = OpenTable(QString::fromLatin1(c.table), QString::fromLatin1(c.index));
    table->SetFilter(QString::fromLatin1(c.filter));
    table->SetFiltered(true);
    return table;
  }
  std::vector<qint64> OracleView() const {
    const ViewCase& c = GetParam();
    return Oracle(QString::fromLatin1(c.table), QString::fromLatin1(c.where), QString::fromLatin1(c.order));
  }
};

class BigViewTest : public BigViewFixture {};

TEST_P(BigViewTest, MovesSearchesAndCountsAsSqlite) {
  const ViewCase& c = GetParam();
  auto table = OpenView();
  const std::vector<qint64> expected = OracleView();
  const int count = static_cast<int>(expected.size());
  ASSERT_GT(count, 10000);
  ASSERT_EQ(table->RecordCount(), count);

  // Every row in turn, then jumps, steps across windows and back.
  std::vector<qint64> walked;
  for (table->First(); !table->Eof(); table->Next()) walked.push_back(RowId(*table));
  ASSERT_EQ(walked, expected);
  table->Last();
  EXPECT_EQ(RowId(*table), expected.back());
  EXPECT_EQ(table->RecNo(), count);
  for (const int recNo : {count / 2, count - 300, 1000}) {
    table->SetRecNo(recNo);
    EXPECT_EQ(RowId(*table), expected[recNo - 1]) << recNo;
    EXPECT_EQ(table->MoveBy(-700), -700);
    EXPECT_EQ(RowId(*table), expected[recNo - 701]) << recNo;
  }
  table->SetRecNo(2);
  EXPECT_EQ(table->MoveBy(-700), -1);
  EXPECT_TRUE(table->Bof());
  table->SetRecNo(count - 10);
  EXPECT_EQ(table->MoveBy(50), 10);
  EXPECT_TRUE(table->Eof());
  for (int i = 0; i < 600; ++i) table->Prior();
  EXPECT_EQ(RowId(*table), expected[count - 601]);

  // Bookmarks come back to their rows; Locate finds the first row of the view that matches.
  table->SetRecNo(count - 5);
  const TBookmark bookmark = table->Bookmark();
  table->First();
  ASSERT_TRUE(table->BookmarkValid(bookmark));
  table->GotoBookmark(bookmark);
  EXPECT_EQ(table->RecNo(), count - 5);
  const QString key = QString::fromLatin1(QByteArray(c.table) == "email" ? "SenderAddress" : "LastName");
  const QString value = table->FieldByName(key).AsString().toUpper();
  table->First();
  ASSERT_TRUE(table->Locate(key, value, loCaseInsensitive));
  const QString where = QString::fromLatin1(*c.where ? c.where : "1");
  const std::vector<qint64> matching =
      Oracle(QString::fromLatin1(c.table), QStringLiteral("(%1) AND %2 = '%3' COLLATE NOCASE").arg(where, key, value),
             QString::fromLatin1(c.order));
  ASSERT_FALSE(matching.empty());
  EXPECT_EQ(table->RecNo(), std::find(expected.begin(), expected.end(), matching.front()) - expected.begin() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Views, BigViewTest,
    ::testing::Values(
        ViewCase{"contacts", "lastname.idx", "", "", "LastName COLLATE NOCASE, LastName, rowid"},
        ViewCase{"contacts", "compname.idx", "Category = 'Work' OR RecordNumber < 100", "Category = 'Work' OR RecordNumber < 100",
                 "CompanyName COLLATE NOCASE, CompanyName, rowid"},
        ViewCase{"contacts", "", "NOT (Category = 'Home') AND CompanyName <> 'Acme'",
                 "ifnull(Category, '') <> 'Home' AND ifnull(CompanyName, '') <> 'Acme'", "rowid"},
        ViewCase{"email", "mltime.idx", "MailCategory = 'InBox'", "MailCategory = 'InBox'",
                 "MailDate DESC, MailTime DESC, rowid"},
        // A date compared is judged row by row: the whole view is held, in the same order.
        ViewCase{"email", "mltime.idx", "MailDate >= '2001-06-01'", "MailDate >= '2001-06-01'",
                 "MailDate DESC, MailTime DESC, rowid"}));

class BigPlaceTest : public BigViewFixture {};

// A record near the top of a long view is found where sqlite3 puts it without going through the
// rest of the view (as the mail list placing its cursor when a folder opens).
TEST_P(BigPlaceTest, ARowNearTheTopIsPlacedWithoutGoingThroughTheView) {
  auto table = OpenView();
  const std::vector<qint64> expected = OracleView();
  table->SetRecNo(6);
  const TBookmark bookmark = table->Bookmark();
  table->Last();  // the rows held are those at the end now
  const kw::test::TStepCount count(table->Database().Handle());
  table->GotoBookmark(bookmark);
  EXPECT_EQ(RowId(*table), expected[5]);
  EXPECT_EQ(table->RecNo(), 6);
  EXPECT_LT(count.Steps(), 20000);
}

INSTANTIATE_TEST_SUITE_P(
    Views, BigPlaceTest,
    ::testing::Values(ViewCase{"email", "mltime.idx", "MailCategory = 'InBox'", "MailCategory = 'InBox'",
                               "MailDate DESC, MailTime DESC, rowid"},
                      ViewCase{"contacts", "lastname.idx", "", "", "LastName COLLATE NOCASE, LastName, rowid"}));

class BigTableTest : public BigTableFixture {};

// FindKey and FindNearest land where sqlite3 counts the rows before the key.
TEST_F(BigTableTest, KeysFindTheirPlace) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  const auto before = [&](const QString& key) {
    return Sql(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE LastName < '%1' COLLATE NOCASE").arg(key)).toInt();
  };
  for (const char* key : {"SMITH2500", "ADAMS0001", "smith4999", "Smith1234"}) {
    ASSERT_TRUE(contacts->FindKey({QString::fromLatin1(key)})) << key;
    EXPECT_EQ(contacts->RecNo(), before(QString::fromLatin1(key)) + 1) << key;
    EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString().compare(QString::fromLatin1(key), Qt::CaseInsensitive), 0);
  }
  EXPECT_FALSE(contacts->FindKey({QStringLiteral("adams0000")}));
  contacts->FindNearest({QStringLiteral("b")});
  EXPECT_EQ(contacts->RecNo(), before(QStringLiteral("b")) + 1);
  contacts->FindNearest({QStringLiteral("zz")});
  EXPECT_EQ(contacts->RecNo(), contacts->RecordCount());
}

// Edits far down the view: the cursor follows the record it wrote, bookmarks survive inserts and
// deletes before them, and the count follows.
TEST_F(BigTableTest, EditsKeepTheirPlaceInTheView) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  const QString order = QStringLiteral("LastName COLLATE NOCASE, LastName, rowid");
  const auto place = [&](qint64 rowId) {
    const std::vector<qint64> ids = Oracle(QStringLiteral("contacts"), {}, order);
    return static_cast<int>(std::find(ids.begin(), ids.end(), rowId) - ids.begin()) + 1;
  };
  contacts->SetRecNo(90000);
  const TBookmark marked = contacts->Bookmark();
  const qint64 markedId = RowId(*contacts);

  contacts->SetRecNo(70000);
  contacts->Edit();
  contacts->FieldByName(QStringLiteral("LastName")).SetAsString(QStringLiteral("Aaron"));
  contacts->Post();
  const qint64 edited = RowId(*contacts);
  EXPECT_EQ(Sql(QStringLiteral("SELECT LastName FROM contacts WHERE rowid = %1").arg(edited)), QStringLiteral("Aaron"));
  EXPECT_EQ(contacts->RecNo(), place(edited));

  contacts->SetRecNo(50000);
  contacts->Insert();
  contacts->FieldByName(QStringLiteral("LastName")).SetAsString(QStringLiteral("SMITH0001"));
  EXPECT_EQ(contacts->RecordCount(), kRows);
  contacts->Post();
  EXPECT_EQ(contacts->RecordCount(), kRows + 1);
  EXPECT_EQ(contacts->RecNo(), place(RowId(*contacts)));

  contacts->SetRecNo(20);
  const qint64 deleted = RowId(*contacts);
  contacts->Delete();
  EXPECT_EQ(contacts->RecordCount(), kRows);
  EXPECT_EQ(Sql(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE rowid = %1").arg(deleted)), QStringLiteral("0"));
  EXPECT_EQ(contacts->RecNo(), 20);

  contacts->GotoBookmark(marked);
  EXPECT_EQ(RowId(*contacts), markedId);
  EXPECT_EQ(contacts->RecNo(), place(markedId));

  // An insert cancelled far down goes back to the record it started from.
  contacts->SetRecNo(99000);
  const qint64 from = RowId(*contacts);
  contacts->Append();
  EXPECT_EQ(contacts->RecNo(), kRows + 1);
  contacts->Cancel();
  EXPECT_EQ(RowId(*contacts), from);
}

// Notes follow their contact through a range of a 100,000-row table.
TEST_F(BigTableTest, DetailRangeFollowsTheMaster) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  TDataSource source(contacts.get());
  TTable notes;
  notes.SetDatabaseName(QStringLiteral("Zazizo"));
  notes.SetTableName(QStringLiteral("cbnotes"));
  notes.SetIndexFieldNames(QStringLiteral("RecordNumber"));
  notes.SetMasterSource(&source);
  notes.SetMasterFields(QStringLiteral("RecordNumber"));
  notes.Open();
  for (const int recNo : {1, 40000, 99999}) {
    contacts->SetRecNo(recNo);
    const QString number = contacts->FieldByName(QStringLiteral("RecordNumber")).AsString();
    const std::vector<qint64> expected = Oracle(QStringLiteral("cbnotes"), QStringLiteral("RecordNumber = ") + number, QStringLiteral("rowid"));
    ASSERT_FALSE(expected.empty());
    std::vector<qint64> shown;
    for (notes.First(); !notes.Eof(); notes.Next()) shown.push_back(RowId(notes));
    EXPECT_EQ(shown, expected) << number.toStdString();
    notes.Last();
    notes.Append();
    notes.FieldByName(QStringLiteral("Notes")).SetAsString(QStringLiteral("new"));
    notes.Post();
    EXPECT_EQ(notes.RecordCount(), static_cast<int>(expected.size()) + 1);
    EXPECT_EQ(Sql(QStringLiteral("SELECT RecordNumber FROM cbnotes WHERE rowid = %1").arg(RowId(notes))), number);
  }
}

}  // namespace
}  // namespace kw::db::test
