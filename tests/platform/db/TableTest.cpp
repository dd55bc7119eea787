// The database layer against the sqlite3 program: what our cursors show and write is what sqlite3
// reads from the same file.

#include <QDate>
#include <QFile>
#include <QTime>

#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/EngineConfig.h"
#include "tests/platform/db/DbFixture.h"
#include "tests/support/TestSupport.h"

namespace kw::db::test {
namespace {

// The tests move, filter, order and edit through table cursors and compare the results with what
// the sqlite3 program reads from the same file, or with fixed lists. Rows are put in through
// sqlite3, a cursor is opened on them, and after a change both sides are read again. Reading a
// whole column walks the cursor from first to last and then returns to the row it stood on, so a
// check in the middle of a test does not lose the place. The later tests add linked tables, data
// links, missing databases and declared column types.
QStringList Column(TDataSet& dataSet, const QString& field) {
  QStringList values;
  // The bookmark is taken before the walk moves the cursor. It may be empty, and the row may no
  // longer be valid afterwards; in either case the cursor stays at the end.
  const TBookmark here = dataSet.Bookmark();
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) values << dataSet.FieldByName(field).AsString();
  if (!here.isEmpty() && dataSet.BookmarkValid(here)) dataSet.GotoBookmark(here);
  return values;
}

QString Lines(const QStringList& values) { return values.join(QLatin1Char('\n')); }

// Many tests below count on these seven rows. By last name without case they stand as Adams,
// Baker, Meyer, miller, O'Brien, Smith, Zorn, while by record number Smith is first and Baker
// last. The mixed case of 'miller', 'work' and 'acme', the NULL fields and the fax number '0' each
// serve a case below, so a change here moves expected places and counts.
class ContactsFixture : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    Sql(QStringLiteral(
        "INSERT INTO contacts (RecordNumber, LastName, FirstName, CompanyName, FaxNumber, EMailAddress, Category) VALUES"
        " (1, 'Smith', 'Ann', 'Acme', '555-1234', 'ann@acme.test', 'Work'),"
        " (2, 'O''Brien', 'Pat', 'Bolt', NULL, NULL, 'Home'),"
        " (3, 'miller', 'Joe', 'Acme', '(555) 99', NULL, 'work'),"
        " (4, 'Adams', 'Eve', NULL, NULL, 'eve@x.test', NULL),"
        " (5, 'Zorn', 'Max', 'Zeta', '0', NULL, 'Home'),"
        " (6, 'Meyer', 'Kim', 'Beta', NULL, NULL, 'Work'),"
        " (7, 'Baker', 'Sue', 'acme', NULL, NULL, 'Home')"));
  }
};

struct FilterCase {
  const char* filter;
  const char* sqlWhere;  // the same selection for sqlite3 (empty text fields are NULL there)
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.filter; }

class FilterTest : public ContactsFixture, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, ShowsWhatSqliteSelects) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  contacts->SetFilter(QString::fromUtf8(GetParam().filter));
  contacts->SetFiltered(true);
  // NOCASE puts 'miller' between Meyer and O'Brien; by plain byte order it would come after Zorn.
  const QString expected = Sql(QStringLiteral("SELECT LastName FROM contacts WHERE %1 ORDER BY LastName COLLATE NOCASE")
                                   .arg(QString::fromUtf8(GetParam().sqlWhere)));
  EXPECT_EQ(Lines(Column(*contacts, QStringLiteral("LastName"))), expected);
  // The output has one line per row and no newline after the last, so two newlines mean three
  // rows. No output means no rows and needs its own branch, or it would count as one.
  EXPECT_EQ(contacts->RecordCount(), expected.isEmpty() ? 0 : expected.count(QLatin1Char('\n')) + 1);
}

// Comparing a text field with the number 0 asks whether it holds anything: FaxNumber > 0 keeps
// Zorn, whose number is the text '0', and FaxNumber = 0 keeps the rows with NULL. An empty field
// compares as empty text, so CompanyName < 'B' is true for Adams. In sqlite3 a comparison with
// NULL is not true, hence the ifnull in those conditions. Text is compared with case, so 'smith'
// finds nothing, while field names and the words AND, OR and NOT are tried in different case.
INSTANTIATE_TEST_SUITE_P(
    Expressions, FilterTest,
    ::testing::Values(
        FilterCase{"LastName = 'O''Brien'", "LastName = 'O''Brien'"},
        FilterCase{"FaxNumber > 0", "ifnull(FaxNumber, '') <> ''"},
        FilterCase{"EMailAddress > 0", "EMailAddress IS NOT NULL"},
        FilterCase{"FaxNumber = 0", "FaxNumber IS NULL"},
        FilterCase{"Category = 'Work'", "Category = 'Work'"},  // case-sensitive: not 'work'
        FilterCase{"category = 'work' or CATEGORY = 'Home'", "Category IN ('work', 'Home')"},
        FilterCase{"NOT (Category = 'Work') AND LastName >= 'M'",
                   "ifnull(Category, '') <> 'Work' AND LastName >= 'M'"},
        FilterCase{"LastName <> 'Smith' AND (CompanyName = 'Acme' OR CompanyName < 'B')",
                   "LastName <> 'Smith' AND (CompanyName = 'Acme' OR ifnull(CompanyName, '') < 'B')"},
        FilterCase{"RecordNumber <= 3", "RecordNumber <= 3"},
        FilterCase{"RecordNumber > 2 AND RecordNumber < 6 AND NOT RecordNumber = 4", "RecordNumber IN (3, 5)"},
        FilterCase{"'Acme' = CompanyName", "CompanyName = 'Acme'"},
        FilterCase{"CompanyName <> ''", "CompanyName IS NOT NULL"},
        FilterCase{"LastName = 'x'' OR ''1''=''1'", "LastName = 'x'' OR ''1''=''1'"},
        FilterCase{"LastName = 'smith'", "LastName = 'smith'"}));

class BadFilterTest : public ContactsFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadFilterTest, IsRefusedAndTheOldFilterStays) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  contacts->SetFilter(QStringLiteral("Category = 'Home'"));
  contacts->SetFiltered(true);
  // The text is judged when it is set, not when rows are next read, so a bad one is refused before
  // it can replace the filter in use.
  EXPECT_THROW(contacts->SetFilter(QString::fromUtf8(GetParam())), EDatabaseError);
  EXPECT_EQ(contacts->Filter(), QStringLiteral("Category = 'Home'"));
  EXPECT_EQ(Column(*contacts, QStringLiteral("LastName")), QStringList({"Baker", "O'Brien", "Zorn"}));
}

// The cases cover a quote that ends the text early, an unknown field, a missing value, an open
// parenthesis, a dangling AND, an unknown operator, an unclosed text, a logical value against a
// text field and two names with no operator between them.
INSTANTIATE_TEST_SUITE_P(Expressions, BadFilterTest,
                         ::testing::Values("RecordName = 'O'Brien'", "Nope = 1", "LastName =", "(LastName = 'a'",
                                           "LastName = 'a' AND", "LastName ~ 'a'", "LastName = 'open",
                                           "LastName = TRUE", "LastName LastName"));

TEST_F(ContactsFixture, DeepNestingIsRefusedShallowIsFine) {
  auto contacts = OpenTable(QStringLiteral("contacts"));
  const auto nested = [](int depth) {
    // The two NOTs cancel out, so at any accepted depth the filter means LastName = 'Zorn'.
    return QString(depth, QLatin1Char('(')) + QStringLiteral("NOT NOT LastName = 'Zorn'") + QString(depth, QLatin1Char(')'));
  };
  // Such depth has to end in an exception the caller can catch. The test fixes no exact limit; it
  // lies somewhere between the 50 levels accepted below and these 100000.
  EXPECT_THROW(contacts->SetFilter(nested(100000)), EDatabaseError);
  contacts->SetFilter(nested(50));
  contacts->SetFiltered(true);
  EXPECT_EQ(Column(*contacts, QStringLiteral("LastName")), QStringList({"Zorn"}));
}

// Long flat chains cost no stack depth: a filter built by a program from many picks still works.
TEST_F(ContactsFixture, LongChainsOfTermsAreFiltered) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  QStringList orTerms, andTerms;
  for (int i = 0; i < 20000; ++i) {
    // Odd steps ask for numbers from 1001 up, which no contact has, and even steps ask for 5, so
    // the whole chain selects Zorn alone.
    orTerms << QStringLiteral("RecordNumber = %1").arg(i % 2 ? 1000 + i : 5);
    // No last name is an x followed by a number, so these terms are true for every row and the
    // selection is left to the part before them.
    andTerms << QStringLiteral("LastName <> 'x%1'").arg(i);
  }
  contacts->SetFilter(orTerms.join(QStringLiteral(" OR ")));
  contacts->SetFiltered(true);
  EXPECT_EQ(Column(*contacts, QStringLiteral("LastName")), QStringList({"Zorn"}));
  // Filtered is still on, so the new text takes effect at once. Records 1 and 2 pass, and the
  // index puts O'Brien before Smith.
  contacts->SetFilter(QStringLiteral("RecordNumber < 3 AND (") + andTerms.join(QStringLiteral(" AND ")) + ')');
  EXPECT_EQ(Column(*contacts, QStringLiteral("LastName")), QStringList({"O'Brien", "Smith"}));
}

struct OrderCase {
  const char* indexName;
  const char* indexFieldNames;
  const char* sqlOrder;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.indexName << c.indexFieldNames; }

class IndexTest : public ContactsFixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(IndexTest, OrdersAsSqliteWithoutCase) {
  auto contacts = OpenTable(QStringLiteral("contacts"));
  // The last row in record order is Baker, which is near the front in the last name order, so
  // keeping it current means finding its new place and not just keeping the row number.
  contacts->Last();
  const QString current = contacts->FieldByName(QStringLiteral("LastName")).AsString();
  // A case gives an index name or a list of fields. With both empty the field list is set to empty
  // text, which leaves the table in record order.
  if (*GetParam().indexName) contacts->SetIndexName(QString::fromUtf8(GetParam().indexName));
  else contacts->SetIndexFieldNames(QString::fromUtf8(GetParam().indexFieldNames));
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), current);  // switching keeps the record
  const QString expected = Sql(QStringLiteral("SELECT LastName FROM contacts ORDER BY %1").arg(QString::fromUtf8(GetParam().sqlOrder)));
  EXPECT_EQ(Lines(Column(*contacts, QStringLiteral("LastName"))), expected);
}

// By company, Adams comes first because NULL sorts before text; then Smith and miller with 'Acme',
// and Baker with 'acme', since equal keys fall back to exact text and then to the row id. By
// "Category;LastName" the case of the category matters last, so miller with 'work' stands between
// Meyer and Smith with 'Work'. The index named in capitals shows that index names are matched
// without case.
INSTANTIATE_TEST_SUITE_P(
    Orders, IndexTest,
    ::testing::Values(OrderCase{"lastname.idx", "", "LastName COLLATE NOCASE"},
                      OrderCase{"COMPNAME.IDX", "", "CompanyName COLLATE NOCASE, CompanyName, rowid"},
                      OrderCase{"category.idx", "", "Category COLLATE NOCASE, Category, rowid"},
                      OrderCase{"", "Category;LastName", "Category COLLATE NOCASE, LastName COLLATE NOCASE, Category"},
                      OrderCase{"", "", "rowid"}));

TEST_F(ContactsFixture, UnknownIndexIsRefused) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  EXPECT_THROW(contacts->SetIndexName(QStringLiteral("nothing.idx")), EDatabaseError);
  // The failed switch leaves the earlier index in place.
  EXPECT_EQ(contacts->IndexName(), QStringLiteral("lastname.idx"));
  EXPECT_EQ(contacts->IndexNames(), QStringList({"category.idx", "compname.idx", "lastname.idx"}));
}

struct NearestCase {
  const char* key;
  const char* sqlWhere;  // the first row of sqlite3's order under this condition; none: the last row
};

void PrintTo(const NearestCase& c, std::ostream* os) { *os << c.key; }

class FindNearestTest : public ContactsFixture, public ::testing::WithParamInterface<NearestCase> {};

TEST_P(FindNearestTest, GoesToTheFirstKeyAtOrAfter) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  contacts->FindNearest({QString::fromUtf8(GetParam().key)});
  QString expected = Sql(QStringLiteral("SELECT LastName FROM contacts WHERE LastName >= '%1' COLLATE NOCASE"
                                        " ORDER BY LastName COLLATE NOCASE LIMIT 1").arg(QString::fromUtf8(GetParam().key)));
  // No key at or after the one sought means the cursor should stand on the last row: 'Zz' comes
  // after Zorn, so Zorn is expected.
  if (expected.isEmpty()) expected = Sql(QStringLiteral("SELECT LastName FROM contacts ORDER BY LastName COLLATE NOCASE DESC LIMIT 1"));
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), expected);
}

// 'M' reaches Meyer, but 'mi' passes it and reaches miller. 'C' and 'N' have no name of their own
// letter and go on to Meyer and O'Brien.
INSTANTIATE_TEST_SUITE_P(Letters, FindNearestTest,
                         ::testing::Values(NearestCase{"A", ""}, NearestCase{"M", ""}, NearestCase{"mi", ""},
                                           NearestCase{"N", ""}, NearestCase{"C", ""}, NearestCase{"Zz", ""}));

TEST_F(ContactsFixture, FindKeyMatchesWholeKeysWithoutCase) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  EXPECT_TRUE(contacts->FindKey({QStringLiteral("MILLER")}));
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("RecordNumber")).AsInteger(), 3);
  // 'Mil' is only the beginning of a key, which FindNearest would accept as a starting point but
  // FindKey does not.
  EXPECT_FALSE(contacts->FindKey({QStringLiteral("Mil")}));
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("RecordNumber")).AsInteger(), 3);  // no move
}

TEST_F(ContactsFixture, LocateWithAndWithoutCase) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  // No company is spelled in capitals, and without an option the case has to agree.
  EXPECT_FALSE(contacts->Locate(QStringLiteral("CompanyName"), QStringLiteral("ACME")));
  // Without case three rows match, Smith, miller and Baker; Baker comes first in the index order.
  EXPECT_TRUE(contacts->Locate(QStringLiteral("CompanyName"), QStringLiteral("ACME"), loCaseInsensitive));
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("Baker"));
  // Field names are split by semicolons and take the values in the same order. The option allows
  // 'Ac' for 'Acme' but still minds the case, so 'work' matches miller and not Smith, whose
  // category is 'Work'.
  EXPECT_TRUE(contacts->Locate(QStringLiteral("Category;CompanyName"), {QStringLiteral("work"), QStringLiteral("Ac")}, loPartialKey));
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("miller"));
  EXPECT_TRUE(contacts->Locate(QStringLiteral("RecordNumber"), 5));
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("Zorn"));
}

TEST_F(ContactsFixture, NavigationBookmarksAndEnds) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  EXPECT_TRUE(contacts->Bof());
  EXPECT_FALSE(contacts->Eof());
  EXPECT_EQ(contacts->RecNo(), 1);
  // MoveBy returns the steps really made. From row 1 three steps reach row 4, miller; from there
  // 100 are asked for, but three reach row 7, the last.
  EXPECT_EQ(contacts->MoveBy(3), 3);
  const TBookmark mark = contacts->Bookmark();
  const QString marked = contacts->FieldByName(QStringLiteral("LastName")).AsString();
  EXPECT_EQ(contacts->MoveBy(100), 3);
  EXPECT_TRUE(contacts->Eof());
  EXPECT_EQ(contacts->RecNo(), 7);
  // Stepping back from the last row clears Eof.
  contacts->Prior();
  EXPECT_FALSE(contacts->Eof());
  contacts->First();
  // First alone is not relied on here: trying to step before the first row must leave Bof set.
  contacts->Prior();
  EXPECT_TRUE(contacts->Bof());
  contacts->GotoBookmark(mark);
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), marked);
  contacts->SetRecNo(2);
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("Baker"));
  contacts->Delete();
  // The bookmark names miller and the deleted row was Baker, so the bookmark may still be valid
  // but must not compare equal to the record now current.
  EXPECT_FALSE(contacts->BookmarkValid(mark) && contacts->CompareBookmarks(mark, contacts->Bookmark()) == 0);
}

TEST_F(ContactsFixture, TextIsCutToTheFieldSizeAndEmptyIsNull) {
  auto contacts = OpenTable(QStringLiteral("contacts"));
  contacts->Append();
  // The field holds 15 characters, so the 26 letters are cut after the o. The cut shows both in
  // the file and in the cursor's own record.
  contacts->FieldByName(QStringLiteral("LastName")).SetAsString(QStringLiteral("Abcdefghijklmnopqrstuvwxyz"));
  contacts->FieldByName(QStringLiteral("Notes")).SetAsString(QString());
  contacts->FieldByName(QStringLiteral("RecordNumber")).SetAsInteger(8);
  contacts->Post();
  EXPECT_EQ(Sql(QStringLiteral("SELECT LastName, length(LastName), Notes IS NULL FROM contacts WHERE RecordNumber = 8")),
            QStringLiteral("Abcdefghijklmno|15|1"));
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("Abcdefghijklmno"));
}

TEST_F(ContactsFixture, RequiredFieldRefusesThePost) {
  auto contacts = OpenTable(QStringLiteral("contacts"));
  contacts->Append();
  contacts->FieldByName(QStringLiteral("FirstName")).SetAsString(QStringLiteral("Nobody"));
  try {
    contacts->Post();
    // FAIL records the failure and leaves the test, so the checks after the try block run only
    // when Post has thrown.
    FAIL() << "posted without LastName";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Field 'LastName' must have a value"));
  }
  // A refused post keeps the record in insert state with its values. Filling in LastName is then
  // enough for the second Post, and the first name typed before the refusal is stored with it.
  EXPECT_EQ(contacts->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM contacts")), QStringLiteral("7"));
  contacts->FieldByName(QStringLiteral("LastName")).SetAsString(QStringLiteral("Nobody"));
  contacts->Post();
  EXPECT_EQ(Sql(QStringLiteral("SELECT FirstName FROM contacts WHERE LastName = 'Nobody'")), QStringLiteral("Nobody"));
}

TEST_F(DbFixture, RequiredDateAndTimeOfAppointments) {
  auto appts = OpenTable(QStringLiteral("calappts"), QStringLiteral("datetimeidx"));
  appts->Append();
  // Dates are read as month, day and year; the 29th exists because 2024 is a leap year.
  appts->FieldByName(QStringLiteral("CalDate")).SetAsString(QStringLiteral("2/29/2024"));
  appts->FieldByName(QStringLiteral("Appt")).SetAsString(QStringLiteral("Dentist"));
  // CalTime is still missing. The refused post uses up no record number, as the row gets number 1
  // below.
  EXPECT_THROW(appts->Post(), EDatabaseError);
  appts->FieldByName(QStringLiteral("CalTime")).SetAsString(QStringLiteral("2:30 PM"));
  appts->Post();
  // Values are given by position in the order of the table's fields. The empty first one leaves
  // the record number to the table, which gives 2.
  appts->AppendRecord({QVariant(), QDate(2024, 2, 29), QTime(8, 0), QStringLiteral("Early")});
  EXPECT_EQ(Sql(QStringLiteral("SELECT RecordNumber, CalDate, CalTime, Appt FROM calappts ORDER BY RecordNumber")),
            QStringLiteral("1|2024-02-29|14:30:00|Dentist\n2|2024-02-29|08:00:00|Early"));
  EXPECT_EQ(Column(*appts, QStringLiteral("Appt")), QStringList({"Early", "Dentist"}));  // date, then time
  // The format changes the text shown and not the value stored: 14:30:00 is shown as "02:30 pm".
  // Dentist is the last row, as its time is the later one.
  appts->FieldByName(QStringLiteral("CalTime")).SetDisplayFormat(QStringLiteral("hh:mm ap"));
  appts->Last();
  EXPECT_EQ(appts->FieldByName(QStringLiteral("CalTime")).DisplayText(), QStringLiteral("02:30 pm"));
}

TEST_F(DbFixture, UniqueNameIsRefusedWithAClearError) {
  Sql(QStringLiteral("INSERT INTO refdocs VALUES ('Doc1', 'first')"));
  auto docs = OpenTable(QStringLiteral("refdocs"));
  docs->Append();
  docs->FieldByName(QStringLiteral("RecordName")).SetAsString(QStringLiteral("Doc1"));
  docs->FieldByName(QStringLiteral("Memo1")).SetAsString(QStringLiteral("second"));
  try {
    docs->Post();
    FAIL() << "a second Doc1 was posted";
  } catch (const EKeyViolation& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Key violation: table refdocs already has a record with this RecordName"));
  }
  // As with a missing value, the record stays open for correction, so a new name and another Post
  // are enough.
  EXPECT_EQ(docs->State(), TDataSetState::dsInsert);
  docs->FieldByName(QStringLiteral("RecordName")).SetAsString(QStringLiteral("Doc2"));
  docs->Post();
  EXPECT_EQ(Sql(QStringLiteral("SELECT RecordName, Memo1 FROM refdocs ORDER BY RecordName")),
            QStringLiteral("Doc1|first\nDoc2|second"));
  docs->First();
  docs->Edit();
  docs->FieldByName(QStringLiteral("RecordName")).SetAsString(QStringLiteral("Doc2"));
  // An edit may also not take a name that another record has. Cancel then brings back Doc1.
  EXPECT_THROW(docs->Post(), EKeyViolation);
  docs->Cancel();
  EXPECT_EQ(docs->FieldByName(QStringLiteral("RecordName")).AsString(), QStringLiteral("Doc1"));
}

TEST_F(DbFixture, PostedRowLeavesTheFilterAndTheNextBecomesCurrent) {
  Sql(QStringLiteral("INSERT INTO email (RecordNum, MailCategory, Subject, MailDate, MailTime) VALUES"
                     " (1, 'OutBox', 'one', '2024-01-01', '10:00:00'), (2, 'InBox', 'two', '2024-01-02', '10:00:00'),"
                     " (3, 'OutBox', 'three', '2024-01-03', '10:00:00'), (4, 'OutBox', 'four', '2024-01-04', '10:00:00')"));
  auto email = OpenTable(QStringLiteral("email"), QStringLiteral("mltime.idx"));
  // Filtered may be switched on before there is a filter text; setting the text afterwards selects
  // the rows at once.
  email->SetFiltered(true);
  email->SetFilter(QStringLiteral("MailCategory = 'OutBox'"));
  QStringList sent;
  // A posted row no longer passes the filter, so the row after it becomes current and the loop
  // goes on until Eof. The limit of 10 ends the loop with a failed comparison, and not a hang,
  // should a posted row stay in view.
  while (!email->Eof() && sent.size() < 10) {  // the loop never steps forward by itself
    sent << email->FieldByName(QStringLiteral("Subject")).AsString();
    email->Edit();
    email->FieldByName(QStringLiteral("MailCategory")).SetAsString(QStringLiteral("Sent"));
    email->Post();
  }
  EXPECT_EQ(sent, QStringList({"four", "three", "one"}));  // newest first
  EXPECT_EQ(email->RecordCount(), 0);
  EXPECT_EQ(Sql(QStringLiteral("SELECT MailCategory, count(*) FROM email GROUP BY MailCategory ORDER BY 1")),
            QStringLiteral("InBox|1\nSent|3"));
}

TEST_F(ContactsFixture, RefreshKeepsThePosition) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  ASSERT_TRUE(contacts->Locate(QStringLiteral("LastName"), QStringLiteral("Meyer")));
  // sqlite3 adds the rows behind the cursor's back. Aaron and Black both sort before Meyer, so its
  // place goes from 3 to 5, which is also the number of names up to and including Meyer.
  Sql(QStringLiteral("INSERT INTO contacts (RecordNumber, LastName) VALUES (20, 'Aaron'), (21, 'Black')"));
  contacts->Refresh();
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("Meyer"));
  EXPECT_EQ(QString::number(contacts->RecordCount()), Sql(QStringLiteral("SELECT count(*) FROM contacts")));
  EXPECT_EQ(QString::number(contacts->RecNo()),
            Sql(QStringLiteral("SELECT count(*) FROM contacts WHERE LastName <= 'Meyer' COLLATE NOCASE")));
  Sql(QStringLiteral("DELETE FROM contacts WHERE LastName = 'Meyer'"));
  // The place is noted after the row is gone from the file but before the cursor learns of it.
  // Refresh finds no Meyer, stays at place 5, and miller has moved up into it.
  const int place = contacts->RecNo();
  contacts->Refresh();
  EXPECT_EQ(contacts->RecNo(), place);  // gone: the same place
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("miller"));
}

TEST_F(ContactsFixture, TwoCursorsOnOneTable) {
  auto first = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  auto second = OpenTable(QStringLiteral("contacts"), QStringLiteral("compname.idx"));
  // Both cursors stand on Smith, though at different places, as one follows last names and the
  // other companies.
  ASSERT_TRUE(first->Locate(QStringLiteral("RecordNumber"), 1));
  ASSERT_TRUE(second->Locate(QStringLiteral("RecordNumber"), 1));
  first->Edit();
  first->FieldByName(QStringLiteral("Notes")).SetAsString(QStringLiteral("from the first"));
  first->Post();
  // The second cursor's edit starts from the stored record, so the first one's change stays.
  second->Edit();
  EXPECT_EQ(second->FieldByName(QStringLiteral("Notes")).AsString(), QStringLiteral("from the first"));
  second->FieldByName(QStringLiteral("PhoneNumber")).SetAsString(QStringLiteral("123"));
  second->Post();
  EXPECT_EQ(Sql(QStringLiteral("SELECT Notes, PhoneNumber FROM contacts WHERE RecordNumber = 1")),
            QStringLiteral("from the first|123"));
  second->Delete();
  // Edit reads the stored record first, and the other cursor has deleted it. The error must leave
  // the first cursor in browse state and not in a half-begun edit.
  EXPECT_THROW(first->Edit(), EDBEngineError);
  EXPECT_EQ(first->State(), TDataSetState::dsBrowse);
  // After the failed edit the first cursor no longer finds the row, and its count agrees with the
  // file again.
  EXPECT_FALSE(first->Locate(QStringLiteral("RecordNumber"), 1));
  EXPECT_EQ(QString::number(first->RecordCount()), Sql(QStringLiteral("SELECT count(*) FROM contacts")));
}

TEST_F(ContactsFixture, EditOfAnEmptyTableInserts) {
  auto contacts = OpenTable(QStringLiteral("contacts"));
  contacts->SetFilter(QStringLiteral("LastName = 'nobody'"));
  contacts->SetFiltered(true);
  // The filter leaves no row to edit, so Edit opens a new record instead of throwing. Delete has
  // no such substitute and is refused below.
  contacts->Edit();
  EXPECT_EQ(contacts->State(), TDataSetState::dsInsert);
  contacts->Cancel();
  EXPECT_THROW(contacts->Delete(), EDatabaseError);
}

TEST_F(ContactsFixture, MoveAwayPostsAModifiedRecordAndCancelsAnUntouchedOne) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  contacts->Append();
  // Nothing was typed into the new record, so moving away drops it. Posting it would fail, because
  // LastName is required.
  contacts->Next();
  EXPECT_EQ(QString::number(contacts->RecordCount()), Sql(QStringLiteral("SELECT count(*) FROM contacts")));
  contacts->First();
  contacts->Edit();
  contacts->FieldByName(QStringLiteral("Greeting")).SetAsString(QStringLiteral("Hi"));
  // This edit did change a field, so the move posts it before it leaves Adams.
  contacts->Next();
  EXPECT_EQ(contacts->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Sql(QStringLiteral("SELECT Greeting FROM contacts WHERE LastName = 'Adams'")), QStringLiteral("Hi"));
}

// Contact 1 gets two notes, contact 3 one, and contacts 4 and 7 none. The table numbers the notes
// 1 to 3, so the first one added by a test is number 4.
class MasterDetailTest : public ContactsFixture {
 protected:
  void SetUp() override {
    ContactsFixture::SetUp();
    Sql(QStringLiteral("INSERT INTO cbnotes (RecordNumber, NoteDate, Notes) VALUES"
                       " (1, '2024-01-05', 'call back'), (3, '2024-01-06', 'met'), (1, '2024-01-07', 'sent offer')"));
  }
};

TEST_F(MasterDetailTest, DetailFollowsTheMasterAndTakesItsKey) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  TDataSource contactSource(contacts.get());
  TTable notes;
  notes.SetDatabaseName(QStringLiteral("Zazizo"));
  notes.SetTableName(QStringLiteral("cbnotes"));
  notes.SetIndexName(QStringLiteral("RecordNumber"));
  // The link is complete before the table is opened: the source names the master, the master field
  // gives the value to follow, and the index names the key in this table that it is compared with.
  notes.SetMasterSource(&contactSource);
  notes.SetMasterFields(QStringLiteral("RecordNumber"));
  notes.Open();
  for (int number : {1, 3, 4, 7}) {
    // Moving the master is enough; the notes are read straight afterwards without a refresh.
    // Contacts 4 and 7 check that a master with no notes gives an empty table.
    ASSERT_TRUE(contacts->Locate(QStringLiteral("RecordNumber"), number));
    EXPECT_EQ(Lines(Column(notes, QStringLiteral("Notes"))),
              Sql(QStringLiteral("SELECT Notes FROM cbnotes WHERE RecordNumber = %1 ORDER BY NoteNumber").arg(number)))
        << number;
  }
  // A note inserted by position for contact 7 shows under it at once.
  notes.InsertRecord({QVariant(), 7, QDate(2024, 3, 1), QStringLiteral("02:30 pm Appt - Dentist")});
  EXPECT_EQ(Column(notes, QStringLiteral("Notes")), QStringList({"02:30 pm Appt - Dentist"}));
  notes.Append();
  // The test has not set this field. Append took it from the master's current record, so the note
  // belongs to contact 7 when posted.
  EXPECT_EQ(notes.FieldByName(QStringLiteral("RecordNumber")).AsInteger(), 7);
  notes.FieldByName(QStringLiteral("Notes")).SetAsString(QStringLiteral("second"));
  notes.Post();
  // The second note was given no date, which sqlite3 prints as nothing between two separators.
  EXPECT_EQ(Sql(QStringLiteral("SELECT NoteNumber, RecordNumber, NoteDate, Notes FROM cbnotes WHERE RecordNumber = 7")),
            QStringLiteral("4|7|2024-03-01|02:30 pm Appt - Dentist\n5|7||second"));
  // A key given by hand wins over the one from the master, so the note is stored under contact 3
  // while the view stays on contact 7.
  notes.InsertRecord({QVariant(), 3, QDate(2024, 3, 2), QStringLiteral("for another contact")});
  EXPECT_EQ(notes.RecordCount(), 2);  // posted, but not under this contact
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM cbnotes WHERE RecordNumber = 3")), QStringLiteral("2"));
  // The new contact has no record number yet, so there is no key to show notes for. Cancel returns
  // the master to contact 7 and its two notes.
  contacts->Append();  // a new master has no notes yet
  EXPECT_EQ(notes.RecordCount(), 0);
  contacts->Cancel();
  EXPECT_EQ(notes.RecordCount(), 2);
}

// It overrides the notifications a data link receives and counts them, so a test can compare the
// counts before and after a step. Of the scroll distances it keeps the latest one only.
class LinkCounter : public TDataLink {
 public:
  int changed = 0, scrolled = 0, lastDistance = 0, records = 0, editing = 0;

 protected:
  void DataSetChanged() override { ++changed; }
  void DataSetScrolled(int distance) override {
    ++scrolled;
    lastDistance = distance;
  }
  void RecordChanged(TField*) override { ++records; }
  void EditingChanged() override { ++editing; }
};

TEST_F(ContactsFixture, DataLinksSeeAWindowThatFollowsTheCurrentRecord) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  TDataSource source(contacts.get());
  LinkCounter link;
  // The window holds three rows, at first Adams, Baker and Meyer. The size is set before the link
  // is given its source.
  link.SetBufferCount(3);
  link.SetDataSource(&source);
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(link.RecordCount(), 3);
  EXPECT_EQ(link.ActiveRecord(), 0);
  // Two steps reach Meyer, which is already in the window. The rows stay where they are, so the
  // distance is 0 and only the active row changes.
  contacts->MoveBy(2);
  EXPECT_EQ(link.lastDistance, 0);
  EXPECT_EQ(link.ActiveRecord(), 2);
  // miller lies just below the window, so the window slides by one to Baker, Meyer and miller, and
  // the active row remains the last of the three.
  contacts->Next();
  EXPECT_EQ(link.lastDistance, 1);
  EXPECT_EQ(link.ActiveRecord(), 2);
  link.SetActiveRecord(0);  // reading another row of the window without moving
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("Baker"));
  // Field values come from the active row, so it has to be put back on the current record before
  // going on.
  link.SetActiveRecord(2);
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("miller"));

  const int changedBefore = link.changed;
  contacts->DisableControls();
  contacts->First();
  contacts->Last();
  // While controls are disabled the link hears of no change; enabling them sends one notice for
  // both moves together.
  EXPECT_EQ(link.changed, changedBefore);
  contacts->EnableControls();
  EXPECT_EQ(link.changed, changedBefore + 1);

  contacts->Edit();
  EXPECT_TRUE(link.Editing());
  const int recordsBefore = link.records;
  contacts->FieldByName(QStringLiteral("Notes")).SetAsString(QStringLiteral("x"));
  EXPECT_EQ(link.records, recordsBefore + 1);
  contacts->Cancel();
  EXPECT_FALSE(link.Editing());
  // Two changes of editing state are counted over the whole test, the Edit and the Cancel.
  // Opening, scrolling and setting a field add none.
  EXPECT_EQ(link.editing, 2);
}

TEST_F(ContactsFixture, FieldDataLinkWritesItsEditBeforeThePost) {
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  TDataSource source(contacts.get());
  TFieldDataLink link;
  QString shown, typed;
  // The field is tested first because the link gets its source before its field name, and until
  // then there may be no field to read.
  link.OnDataChange = [&] { shown = link.Field() ? link.Field()->AsString() : QString(); };
  link.OnUpdateData = [&] { link.Field()->SetAsString(typed); };
  link.SetDataSource(&source);
  link.SetFieldName(QStringLiteral("LastName"));
  EXPECT_EQ(shown, QStringLiteral("Adams"));
  ASSERT_TRUE(link.Edit());  // AutoEdit
  typed = QStringLiteral("Adamson");
  // The new text is still only in the variable. Modified marks it as waiting, and Post then calls
  // OnUpdateData, which copies it into the field before the record is written. Without that call
  // the file would still say Adams.
  link.Modified();
  contacts->Post();
  EXPECT_EQ(Sql(QStringLiteral("SELECT LastName FROM contacts WHERE RecordNumber = 4")), QStringLiteral("Adamson"));
  // With AutoEdit off the link may not start an edit by itself and reports so by returning false.
  source.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
}

TEST_F(DbFixture, FilterEventSelectsRowsAndBothFiltersCombine) {
  Sql(QStringLiteral("INSERT INTO calappts (CalDate, CalTime, Appt) VALUES ('2024-05-01', '09:00:00', 'a'),"
                     " ('2024-05-02', '09:00:00', 'b'), ('2024-05-02', '08:00:00', 'c'), ('2024-05-03', '09:00:00', 'd')"));
  auto appts = OpenTable(QStringLiteral("calappts"), QStringLiteral("datetimeidx"));
  QDate from(2024, 5, 2);
  // The date is captured by reference, so changing the variable changes the filter. The cursor
  // cannot notice that, and the rows are judged again only at the Refresh below.
  appts->SetOnFilterRecord([&from](TDataSet& dataSet, bool& accept) {
    accept = dataSet.FieldByName(QStringLiteral("CalDate")).AsDate() >= from;
  });
  appts->SetFiltered(true);
  EXPECT_EQ(Column(*appts, QStringLiteral("Appt")), QStringList({"c", "b", "d"}));
  from = QDate(2024, 5, 1);
  appts->Refresh();
  EXPECT_EQ(Column(*appts, QStringLiteral("Appt")), QStringList({"a", "c", "b", "d"}));
  // A row must now pass both the event and the expression. The event still lets all four through;
  // the time drops c at 08:00 and the date drops d, which leaves a and b.
  appts->SetFilter(QStringLiteral("CalTime >= '9:00 AM' AND CalDate <> '2024-05-03'"));
  EXPECT_EQ(Column(*appts, QStringLiteral("Appt")), QStringList({"a", "b"}));
}

TEST_F(DbFixture, LogicalAndWidePasswordFieldsAsSqliteReadsThem) {
  auto accounts = OpenTable(QStringLiteral("mailaccts"));
  // A password of 130 characters must be stored whole; its length is read back through sqlite3.
  const QString scrambled(130, QLatin1Char('7'));
  // The values again go by position. The two logical ones at the end are stored as 1 and 0.
  accounts->AppendRecord({QStringLiteral("pop.test"), QStringLiteral("me"), scrambled, QString(), QString(), true, false});
  EXPECT_EQ(Sql(QStringLiteral("SELECT PopServer, length(PopPassword), DialUp, ReturnAddress FROM mailaccts")),
            QStringLiteral("pop.test|130|1|0"));
  // A logical field is compared with the word TRUE, and a field left empty equals empty text.
  accounts->SetFilter(QStringLiteral("DialUp = TRUE AND PopServer <> '' AND SmtpServer = ''"));
  accounts->SetFiltered(true);
  EXPECT_EQ(accounts->RecordCount(), 1);
  EXPECT_EQ(accounts->FieldByName(QStringLiteral("DialUp")).DisplayText(), QStringLiteral("True"));
}

struct OpenCase {
  const char* name;
  bool makeFolder;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class NeverCreatedTest : public DbFixture, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(NeverCreatedTest, MissingDatabaseIsAnError) {
  // The three cases are an alias whose folder does not exist, one whose folder exists but holds no
  // database, asked for in capitals, and a name that is no alias.
  const QString folder = dir_.filePath(QStringLiteral("Data"));
  if (GetParam().makeFolder) {
    ASSERT_TRUE(QDir().mkpath(folder));
  }
  TEngineConfig().SetAlias(QStringLiteral("Missing"), folder);
  TTable table;
  table.SetDatabaseName(QString::fromUtf8(GetParam().name));
  table.SetTableName(QStringLiteral("contacts"));
  EXPECT_THROW(table.Open(), EDBEngineError);
  EXPECT_FALSE(table.Active());
  // SQLite by default creates a file that is missing when it opens one. A mistyped path must give
  // an error and not an empty database, so neither the file nor the folder may appear.
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/kwoffice.db")));
  EXPECT_EQ(QDir(folder).exists(), GetParam().makeFolder);
}

INSTANTIATE_TEST_SUITE_P(Folders, NeverCreatedTest,
                         ::testing::Values(OpenCase{"Missing", false}, OpenCase{"MISSING", true},
                                           OpenCase{"NoSuchAlias", false}));

TEST_F(DbFixture, MissingTableIsAnError) {
  TTable table;
  table.SetDatabaseName(dir_.path());  // a folder in place of an alias
  table.SetTableName(QStringLiteral("nothere"));
  // The database itself is there, so the error comes from the table name.
  EXPECT_THROW(table.Open(), EDBEngineError);
}

}  // namespace
}  // namespace kw::db::test

// Declared column types as the field types and sizes they read as.
TEST(FieldDefFromDeclType, ReadsTypesAndCharacterLengths) {
  using kw::db::TFieldType;
  // A length counts only when a known character type is followed by digits in a closed pair of
  // parentheses; blanks around the parts do no harm. So "char ( 3 )" gives 3, while "VARCHAR(5",
  // "VARCHAR(-5)" and "CHARS(5)" give 0 and still read as text.
  const struct {
    const char* declared;
    TFieldType type;
    int size;
  } cases[] = {{"VARCHAR(15)", TFieldType::ftString, 15},    {"char ( 3 )", TFieldType::ftString, 3},
               {"CHARACTER(40)", TFieldType::ftString, 40},  {" varchar(0) ", TFieldType::ftString, 0},
               {"VARCHAR(x)", TFieldType::ftString, 0},      {"VARCHAR(-5)", TFieldType::ftString, 0},
               {"VARCHAR(5", TFieldType::ftString, 0},       {"CHARS(5)", TFieldType::ftString, 0},
               {"INTEGER", TFieldType::ftInteger, 0},        {"DATETIME", TFieldType::ftDateTime, 0},
               {"FMTCLOB", TFieldType::ftFmtMemo, 0},        {"TEXT", TFieldType::ftString, 0}};
  for (const auto& c : cases) {
    const kw::db::TFieldDef def = kw::db::FieldDefFromDeclType("f", c.declared, false);
    EXPECT_EQ(def.type, c.type) << c.declared;
    EXPECT_EQ(def.size, c.size) << c.declared;
  }
  // The last argument is false in the cases above; with true, the same INTEGER becomes a field
  // numbered by the table.
  EXPECT_EQ(kw::db::FieldDefFromDeclType("id", "INTEGER", true).type, TFieldType::ftAutoInc);
}
