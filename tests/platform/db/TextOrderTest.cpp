// Text keys in the order a reader of the language expects: accented letters with their base letter,
// in a file made before the table kept sort keys, which plain sqlite3 can still read and write.

#include <sqlite3.h>

#include "platform/db/Database.h"
#include "platform/db/SortKey.h"
#include "tests/platform/db/DbFixture.h"
#include "tests/support/TestSupport.h"

namespace kw::db::test {
namespace {

QStringList LastNames(TDataSet& contacts) {
  QStringList names;
  for (contacts.First(); !contacts.Eof(); contacts.Next()) names << contacts.FieldByName(QStringLiteral("LastName")).AsString();
  return names;
}

TEST(FoldedForOrder, KeepsBaseLettersWithoutCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ärger", "arger"},     {"Čapek", "capek"},       {"Åberg", "aberg"},   {"Straße", "strasse"},
      {"Łódź", "lodz"},       {"Ærø", "aero"},          {"İzmir", "izmir"},   {"ΆΛΦΑ", "αλφα"},
      {"Ёлка", "елка"},       {"ＡＢＣ", "abc"},        {"O'Brien", "o'brien"}, {"a\tb", "ab"},
  };
  for (const auto& [text, folded] : cases)
    EXPECT_EQ(FoldedForOrder(QString::fromUtf8(text)), QString::fromUtf8(folded)) << text;
}

// Names in several scripts, stored by the sqlite3 program into a file that has never seen a sort
// key, as a file of an earlier version holds them.
const char* const kNames[] = {"Zorn", "Baker", "Ärger", "Åberg", "Émond", "Öztürk", "Čapek",
                              "ostrowski", "Ostrowski", "Иванов", "Αλέξης", "Łukasz", "Lange"};
// The order a reader expects: by base letter, the same letters by their exact text, other
// scripts after Latin.
const char* const kOrdered[] = {"Åberg", "Ärger", "Baker", "Čapek", "Émond", "Lange", "Łukasz",
                                "Ostrowski", "ostrowski", "Öztürk", "Zorn", "Αλέξης", "Иванов"};

QStringList Utf8List(const auto& texts) {
  QStringList list;
  for (const char* text : texts) list << QString::fromUtf8(text);
  return list;
}

class OldFileFixture : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    QStringList rows;
    int number = 0;
    for (const char* name : kNames) rows << QStringLiteral("(%1, '%2')").arg(++number).arg(QString::fromUtf8(name));
    Sql(QStringLiteral("INSERT INTO contacts (RecordNumber, LastName) VALUES ") + rows.join(QLatin1Char(',')));
  }
};

// How the table comes to order: a view read a window at a time through the key column; the whole
// view held and ordered in memory (a filter event judges the rows); and a file that cannot take the
// key column because another program holds its write lock.
enum class TOrderPath { Windows, Memory, LockedFile };

class TextOrderTest : public OldFileFixture, public ::testing::WithParamInterface<TOrderPath> {
 protected:
  std::unique_ptr<TTable> OpenContacts() {
    auto contacts = std::make_unique<TTable>();
    contacts->SetDatabaseName(QStringLiteral("Zazizo"));
    contacts->SetTableName(QStringLiteral("contacts"));
    contacts->SetIndexName(QStringLiteral("lastname.idx"));
    if (GetParam() == TOrderPath::Memory) {
      contacts->SetOnFilterRecord([](TDataSet&, bool& accept) { accept = true; });
      contacts->SetFiltered(true);
    }
    contacts->Open();
    return contacts;
  }
};

TEST_P(TextOrderTest, AccentedNamesFileUnderTheirBaseLetter) {
  sqlite3* other = nullptr;
  std::shared_ptr<TDatabase> held;
  if (GetParam() == TOrderPath::LockedFile) {
    ASSERT_EQ(sqlite3_open(DbFile().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    held = TDatabase::Open(DbFile(), TDatabase::TBusy::Fail);
  }
  auto contacts = OpenContacts();
  EXPECT_EQ(LastNames(*contacts), Utf8List(kOrdered));

  // The letter tabs: the first contact filed under each letter, the last one when none follows.
  const std::pair<const char*, const char*> tabs[] = {{"A", "Åberg"}, {"C", "Čapek"}, {"E", "Émond"}, {"L", "Lange"},
                                                      {"M", "Ostrowski"}, {"O", "Ostrowski"}, {"Ö", "Ostrowski"}, {"Z", "Zorn"}};
  for (const auto& [letter, first] : tabs) {
    contacts->FindNearest({QString::fromUtf8(letter)});
    EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QString::fromUtf8(first)) << letter;
  }
  EXPECT_TRUE(contacts->FindKey({QStringLiteral("ARGER")}));
  EXPECT_EQ(contacts->FieldByName(QStringLiteral("LastName")).AsString(), QString::fromUtf8("Ärger"));
  EXPECT_FALSE(contacts->FindKey({QStringLiteral("Arge")}));
  if (other) {
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, TextOrderTest,
                         ::testing::Values(TOrderPath::Windows, TOrderPath::Memory, TOrderPath::LockedFile));

class OldFileTest : public OldFileFixture {};

// The first opening adds the keys to the old file without touching a row; afterwards our edits and
// those of plain sqlite3 both land in order, and the file names nothing sqlite3 lacks.
TEST_F(OldFileTest, KeepsItsRowsAndStaysSqlitesToWrite) {
  const QString before = Sql(QStringLiteral("SELECT rowid, RecordNumber, LastName FROM contacts ORDER BY rowid"));
  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  ASSERT_EQ(contacts->RecordCount(), static_cast<int>(std::size(kNames)));
  EXPECT_EQ(Sql(QStringLiteral("SELECT rowid, RecordNumber, LastName FROM contacts ORDER BY rowid")), before);
  EXPECT_EQ(contacts->FieldCount(), 14);

  contacts->FindKey({QStringLiteral("Zorn")});
  contacts->Edit();
  contacts->FieldByName(QStringLiteral("LastName")).SetAsString(QString::fromUtf8("Çelik"));
  contacts->Post();
  contacts->Append();
  contacts->FieldByName(QStringLiteral("LastName")).SetAsString(QString::fromUtf8("Ńowak"));
  contacts->Post();

  // Another program writes without knowing the keys.
  Sql(QString::fromUtf8("INSERT INTO contacts (LastName) VALUES ('Ådne');"
                        "UPDATE contacts SET LastName = 'Aaron' WHERE LastName = 'Baker';"));
  contacts->Refresh();
  EXPECT_EQ(LastNames(*contacts),
            Utf8List(std::initializer_list<const char*>{"Aaron", "Åberg", "Ådne", "Ärger", "Čapek", "Çelik", "Émond",
                                                        "Lange", "Łukasz", "Ńowak", "Ostrowski", "ostrowski", "Öztürk",
                                                        "Αλέξης", "Иванов"}));

  EXPECT_EQ(Sql(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
  const QString schema = Sql(QStringLiteral("SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL"));
  EXPECT_FALSE(schema.contains(QLatin1String("kw_"))) << schema.toStdString();
  EXPECT_FALSE(schema.contains(QLatin1String("COLLATE KW"), Qt::CaseInsensitive)) << schema.toStdString();

  TQuery all;
  all.SetDatabaseName(QStringLiteral("Zazizo"));
  all.SetSQL({QStringLiteral("SELECT * FROM contacts")});
  all.Open();
  EXPECT_EQ(all.FieldCount(), 14);
}

}  // namespace
}  // namespace kw::db::test
