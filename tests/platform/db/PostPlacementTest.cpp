// After a write the current record is the row just written, wherever the write moved it in the
// view's order, and the file holds the row's order key as the program's own reading expects it: an
// edit that changes only the case or the accents of an ordered text keeps both right.

#include <sqlite3.h>

#include <QtEndian>

#include "platform/db/Database.h"
#include "tests/platform/db/DbFixture.h"
#include "tests/support/TestSupport.h"

namespace kw::db::test {
namespace placement {

// How the view is read: a window at a time through the file's key columns; whole and ordered in
// memory because a filter event judges the rows; whole because another program held the file's
// write lock when the table opened, so the file has no key column.
enum class TReading { Windows, FilterEvent, KeysRefused };

// A table the tabs show in a text order, with one text per row in `field`; `other` is a second
// field each row holds its own value in.
struct TOrderedTable {
  const char* name;
  const char* table;
  const char* index;   // IndexName, or
  const char* fields;  // IndexFieldNames
  const char* field;
  const char* other;
  const char* filter;     // the view's filter expression, or none
  const char* outOfView;  // SQL for rows the view leaves out
  bool required;          // the text may not be empty
  bool textOrder;         // `field` orders the view
  TReading reading;
};

// The rows, written in this order (so the empty text is the newest row), and where each stands in
// the view: the empty text first, then by letters.
const char* const kTexts[] = {"Nash", "Adams", "Owen", "Muller", "Baker", ""};
const char* const kOrdered[] = {"", "Adams", "Baker", "Muller", "Nash", "Owen"};

QString Quote(const QString& text) { return text.isEmpty() ? QStringLiteral("NULL") : '\'' + text + '\''; }

// The SQL that makes one row of `t` with `text`; `n` numbers the rows, `value` is the row's own value
// of the other field.
QString RowSql(const TOrderedTable& t, int n, const QString& text, const QString& value) {
  const QString table = QString::fromLatin1(t.table);
  if (table == QLatin1String("contacts"))
    return QStringLiteral("INSERT INTO contacts (RecordNumber, LastName, PhoneNumber) VALUES (%1, %2, %3);")
        .arg(n).arg(Quote(text), Quote(value));
  if (table == QLatin1String("webmarks"))
    return QStringLiteral("INSERT INTO webmarks (Name, URL, Category, Notes) VALUES ('w%1', 'u%1', %2, %3);")
        .arg(n).arg(Quote(text), Quote(value));
  if (table == QLatin1String("email")) {
    const bool bySubject = QLatin1String(t.field) == QLatin1String("Subject");
    return QStringLiteral("INSERT INTO email (RecordNum, MailCategory, Subject, SenderAddress) VALUES (%1, 'InBox', %2, %3);")
        .arg(n).arg(bySubject ? Quote(text) : Quote(value), bySubject ? Quote(value) : Quote(text));
  }
  if (table == QLatin1String("refdocs"))
    return QStringLiteral("INSERT INTO refdocs (RecordName, Memo1) VALUES (%1, %2);").arg(Quote(text), Quote(value));
  // The appointments stand by date in the order of their texts.
  const int rank = static_cast<int>(std::find_if(std::begin(kOrdered), std::end(kOrdered),
                                                 [&](const char* o) { return text == QLatin1String(o); }) -
                                    std::begin(kOrdered));
  return QStringLiteral("INSERT INTO calappts (CalDate, CalTime, Appt) VALUES ('2024-05-%1', '09:00:00', %2);")
      .arg(10 + rank).arg(Quote(text));
}

const TOrderedTable kTables[] = {
    {"ContactsByLastName", "contacts", "lastname.idx", "", "LastName", "PhoneNumber", "", "", true, true, TReading::Windows},
    {"ContactsInMemory", "contacts", "lastname.idx", "", "LastName", "PhoneNumber", "", "", true, true, TReading::FilterEvent},
    {"ContactsWithoutKeys", "contacts", "lastname.idx", "", "LastName", "PhoneNumber", "", "", true, true, TReading::KeysRefused},
    {"WebmarksByCategory", "webmarks", "wmcategory", "", "Category", "Notes", "", "", false, true, TReading::Windows},
    {"MailBySubject", "email", "", "Subject", "Subject", "SenderAddress", "MailCategory = 'InBox'",
     "INSERT INTO email (RecordNum, MailCategory, Subject) VALUES (100, 'Sent', 'Mz'), (101, 'Sent', 'Ab'), (102, 'Sent', NULL);",
     false, true, TReading::Windows},
    {"MailBySender", "email", "", "SenderAddress", "SenderAddress", "Subject", "MailCategory = 'InBox'",
     "INSERT INTO email (RecordNum, MailCategory, SenderAddress) VALUES (100, 'Trash', 'mz@x'), (101, 'Trash', NULL);",
     false, true, TReading::Windows},
    {"ReferenceDocuments", "refdocs", "RecordName", "", "RecordName", "Memo1", "RecordName <> 'SetupRecord'",
     "INSERT INTO refdocs (RecordName, Memo1) VALUES ('SetupRecord', 'lines');", true, true, TReading::Windows},
    {"Calendar", "calappts", "datetimeidx", "", "Appt", "Appt", "", "", true, false, TReading::FilterEvent},
};

// One write: the row holding `from` (none: a new row) gets `to`.
struct TEdit {
  const char* name;
  const char* from;
  const char* to;
  int after;        // the row's place in the text order afterwards, counted from 1 with the empty text
  const char* key;  // its key in the file; none for an empty text
};

const TEdit kEdits[] = {
    {"CaseOnly", "Muller", "MULLER", 4, "muller"},
    {"CaseOnlyOnTheFirstRow", "Adams", "ADAMS", 2, "adams"},
    {"CaseOnlyOnTheLastRow", "Owen", "OWEN", 6, "owen"},
    {"AccentOnly", "Muller", "Müller", 4, "muller"},
    {"FoldChanges", "Muller", "Mueller", 4, "mueller"},
    {"MovesFirst", "Muller", "Aaron", 2, "aaron"},
    {"MovesFirstWithAnAccent", "Nash", "Ábel", 2, "abel"},
    {"MovesLast", "Adams", "Zorn", 6, "zorn"},
    {"TextToEmpty", "Muller", "", 1, nullptr},
    {"EmptyToText", "", "Mabel", 3, "mabel"},
    {"NewRowLikeAnother", nullptr, "MÜLLER", 5, "muller"},
    {"NewRowFirst", nullptr, "ADAMS", 2, "adams"},
};

struct TCase {
  const TOrderedTable* table;
  const TEdit* edit;
};

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  for (const TOrderedTable& table : kTables)
    for (const TEdit& edit : kEdits) {
      const bool empty = (edit.from && !*edit.from) || !*edit.to;
      if (!(empty && table.required)) cases.push_back({&table, &edit});
    }
  return cases;
}

int PlaceOf(const char* text) {
  return static_cast<int>(std::find_if(std::begin(kOrdered), std::end(kOrdered),
                                       [&](const char* o) { return QString::fromUtf8(text) == QString::fromUtf8(o); }) -
                          std::begin(kOrdered)) + 1;
}

class PostPlacementTest : public DbFixture, public ::testing::WithParamInterface<TCase> {
 protected:
  const TOrderedTable& T() const { return *GetParam().table; }
  const TEdit& E() const { return *GetParam().edit; }
  QString Field() const { return QString::fromLatin1(T().field); }
  QString Other() const { return QString::fromLatin1(T().other); }
  // The place in the view of the row at `place` in the text order with the empty text.
  int InView(int place) const { return T().required ? place - 1 : place; }

  void SetUp() override {
    DbFixture::SetUp();
    QString sql = QString::fromLatin1(T().outOfView);
    int n = 0;
    for (const char* text : kTexts) {
      ++n;
      if (T().required && !*text) continue;
      sql += RowSql(T(), n, QString::fromUtf8(text), QStringLiteral("own %1").arg(n));
    }
    Sql(sql);
  }

  std::unique_ptr<TTable> Open() {
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(QStringLiteral("Zazizo"));
    table->SetTableName(QString::fromLatin1(T().table));
    if (*T().index) table->SetIndexName(QString::fromLatin1(T().index));
    else table->SetIndexFieldNames(QString::fromLatin1(T().fields));
    table->SetFilter(QString::fromLatin1(T().filter));
    table->SetFiltered(*T().filter != '\0');
    if (T().reading == TReading::FilterEvent) {
      table->SetOnFilterRecord([](TDataSet& data, bool& accept) {
        const QVariant date = data.FindField(QStringLiteral("CalDate")) ? data.FieldByName(QStringLiteral("CalDate")).AsDate() : QVariant();
        accept = date.isNull() || date.toDate() >= QDate(2024, 5, 1);
      });
      table->SetFiltered(true);
    }
    if (T().reading != TReading::KeysRefused) {
      table->Open();
      return table;
    }
    sqlite3* other = nullptr;
    EXPECT_EQ(sqlite3_open(DbFile().toUtf8().constData(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
      const std::shared_ptr<TDatabase> held = TDatabase::Open(DbFile(), TDatabase::TBusy::Fail);
      table->Open();
      held->SetBusy(TDatabase::TBusy::Wait);
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    return table;
  }

  QString KeyColumn() const { return Field() + QLatin1String(":sortkey"); }
  bool FileHasKeys() const {
    return Sql(QStringLiteral("SELECT count(*) FROM pragma_table_info('%1') WHERE name = '%2'").arg(T().table, KeyColumn())) ==
           QLatin1String("1");
  }

  // The current record is `row`, with its new text and its own other value, at its place in the view.
  void ExpectCurrent(TTable& table, const TBookmark& row, const QString& own, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(table.Bookmark(), row);
    EXPECT_EQ(table.FieldByName(Field()).AsString(), QString::fromUtf8(E().to));
    if (Other() != Field()) {
      EXPECT_EQ(table.FieldByName(Other()).AsString(), own);
    }
    const int place = T().textOrder ? E().after : (E().from ? PlaceOf(E().from) : static_cast<int>(std::size(kOrdered)) + 1);
    EXPECT_EQ(table.RecNo(), InView(place));
  }
};

TEST_P(PostPlacementTest, TheRowWrittenStaysCurrentAndTakesTheNextEdit) {
  auto table = Open();
  QString own;
  TBookmark row;
  if (E().from) {
    ASSERT_TRUE(table->Locate(Field(), QString::fromUtf8(E().from)));
    ASSERT_EQ(table->RecNo(), InView(PlaceOf(E().from)));
    own = table->FieldByName(Other()).AsString();
    row = table->Bookmark();
    table->Edit();
  } else {
    table->Append();
    if (QLatin1String(T().table) == QLatin1String("email"))  // into the folder shown
      table->FieldByName(QStringLiteral("MailCategory")).SetAsString(QStringLiteral("InBox"));
    if (QLatin1String(T().table) == QLatin1String("calappts")) {
      table->FieldByName(QStringLiteral("CalDate")).SetValue(QDate(2024, 6, 1));
      table->FieldByName(QStringLiteral("CalTime")).SetValue(QTime(9, 0));
    }
    if (Other() != Field()) {
      own = QStringLiteral("own new");
      table->FieldByName(Other()).SetAsString(own);
    }
  }
  table->FieldByName(Field()).SetAsString(QString::fromUtf8(E().to));
  table->Post();
  const QString rowId = E().from ? QString::number(qFromBigEndian<qint64>(row.constData()))
                                 : Sql(QStringLiteral("SELECT max(rowid) FROM %1").arg(T().table));
  if (!E().from) row = TBookmark::fromHex(QByteArray::number(rowId.toLongLong(), 16).rightJustified(16, '0'));
  ExpectCurrent(*table, row, own, "after the post");
  EXPECT_EQ(Sql(QStringLiteral("SELECT quote(%1) FROM %2 WHERE rowid = %3").arg(Field(), T().table, rowId)),
            *E().to ? '\'' + QString::fromUtf8(E().to) + '\'' : QStringLiteral("NULL"));
  if (T().textOrder && FileHasKeys()) {
    EXPECT_EQ(Sql(QStringLiteral("SELECT quote(\"%1\") FROM %2 WHERE rowid = %3").arg(KeyColumn(), T().table, rowId)),
              E().key ? '\'' + QString::fromUtf8(E().key) + '\'' : QStringLiteral("NULL"));
  }
  table->Refresh();
  ExpectCurrent(*table, row, own, "after a refresh");

  // The next edit, of another field, goes into the same row.
  table->Edit();
  table->FieldByName(Other()).SetAsString(QStringLiteral("second"));
  table->Post();
  EXPECT_EQ(table->Bookmark(), row);
  EXPECT_EQ(Sql(QStringLiteral("SELECT rowid FROM %1 WHERE %2 = 'second'").arg(T().table, Other())), rowId);
}

// A key the file holds that is not the fold of its text (left by another writer, or by a version that
// folded otherwise): the row stands where the file orders it, and stays current there through a
// refresh; our next write of the row puts its key right.
class StoredKeyTest : public DbFixture {};

TEST_F(StoredKeyTest, ARowStaysCurrentWhereTheFileOrdersIt) {
  Sql(QStringLiteral("INSERT INTO contacts (RecordNumber, LastName) VALUES (1, 'Adams'), (2, 'Baker'), (3, 'Muller'), (4, 'Nash');"));
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  Sql(QStringLiteral("UPDATE contacts SET \"LastName:sortkey\" = 'zz' WHERE LastName = 'Baker'"));
  contacts->Refresh();
  ASSERT_TRUE(contacts->Locate(QStringLiteral("LastName"), QStringLiteral("Baker")));
  EXPECT_EQ(contacts->RecNo(), 4);
  contacts->Refresh();
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("Baker"));
  EXPECT_EQ(contacts->RecNo(), 4);
  contacts->Edit();
  contacts->FieldByName(QStringLiteral("PhoneNumber")).SetAsString(QStringLiteral("555-0102"));
  contacts->Post();
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QStringLiteral("Baker"));
  EXPECT_EQ(contacts->RecNo(), 2);
  EXPECT_EQ(Sql(QStringLiteral("SELECT \"LastName:sortkey\" FROM contacts WHERE LastName = 'Baker'")), QStringLiteral("baker"));
}

void PrintTo(const TCase& c, std::ostream* os) { *os << c.table->name << ", " << c.edit->name; }

INSTANTIATE_TEST_SUITE_P(Tables, PostPlacementTest, ::testing::ValuesIn(Cases()), [](const auto& info) {
  return std::string(info.param.table->name) + "_" + info.param.edit->name;
});

}  // namespace placement
}  // namespace kw::db::test
