// Queries: parameters bound (never pasted), read-only rows, UPPER and LIKE over every letter.

#include "platform/db/DbError.h"
#include "tests/platform/db/DbFixture.h"

namespace kw::db::test {
namespace {

// The tests run SQL text with named parameters over five web bookmarks and compare the rows with
// what sqlite3 selects or with fixed lists. The fixture fills the table before the query object is
// pointed at the alias; a test then sets the SQL, gives the parameters their values and opens or
// executes, in that order. Setting new SQL comes before the parameters because they are found in
// its text.
class QueryFixture : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    Sql(QStringLiteral("INSERT INTO webmarks (Name, URL, Category, Notes) VALUES"
                       " ('Daily news', 'http://a.test', 'Press', NULL),"
                       " ('Weather', 'http://NEWSroom.test', 'Info', NULL),"
                       " ('Recipes', 'http://c.test', 'Food', 'good news'),"
                       " ('Maps', 'http://d.test', 'Info', 'it''s 50% off'),"
                       " ('Crème brûlée', 'http://e.test', 'Food', 'été')"));
    query_.SetDatabaseName(QStringLiteral("Zazizo"));
  }

  QStringList Names() {
    QStringList names;
    // The walk starts from First, so the names can be read again after a Refresh; it leaves the
    // query at its end.
    for (query_.First(); !query_.Eof(); query_.Next()) names << query_.FieldByName(QStringLiteral("Name")).AsString();
    return names;
  }

  TQuery query_;
};

// The lines make up one statement, and the closing semicolon is accepted because nothing follows
// it.
const QStringList kWmQuery = {
    QStringLiteral("SELECT * FROM webmarks"), QStringLiteral("WHERE ("),
    QStringLiteral("  UPPER(Name) LIKE  :searchstring OR"), QStringLiteral("  UPPER(URL) LIKE :searchstring OR"),
    QStringLiteral("  UPPER(Category) LIKE :searchstring OR"), QStringLiteral("  UPPER(Notes) LIKE :searchstring);")};

struct SearchCase {
  const char* text;  // what the user typed
  const char* sqlWhere;  // the same search for sqlite3 (its UPPER knows ASCII only)
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.text; }

class SearchTest : public QueryFixture, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTest, FourParametersOfOneNameAreBoundEach) {
  query_.SetSQL(kWmQuery);
  // One name used four times counts as four parameters, so the loop sets them by index.
  ASSERT_EQ(query_.ParamCount(), 4);
  // The statement compares upper-case columns, so the pattern must be upper case too: "brûlée"
  // becomes "%BRÛLÉE%".
  const QString pattern = QLatin1Char('%') + QString::fromUtf8(GetParam().text).toUpper() + QLatin1Char('%');
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(query_.Params(i).Name(), QStringLiteral("searchstring"));
    query_.Params(i).SetAsString(pattern);
  }
  query_.Open();
  // The query has no ORDER BY, and its rows are expected in rowid order, which here is the order
  // of insertion.
  EXPECT_EQ(Names().join(QLatin1Char('\n')),
            Sql(QStringLiteral("SELECT Name FROM webmarks WHERE %1 ORDER BY rowid").arg(QString::fromUtf8(GetParam().sqlWhere))));
}

// "news" finds three rows, by a name, an address and a note. The text with the quote and the
// comment dashes is bound as plain text, so it matches nothing, which the condition "0" says for
// sqlite3. The accented cases compare with = there, because its LIKE ignores case for ASCII
// letters only.
INSTANTIATE_TEST_SUITE_P(
    Texts, SearchTest,
    ::testing::Values(SearchCase{"news", "Name LIKE '%news%' OR URL LIKE '%news%' OR Notes LIKE '%news%'"},
                      SearchCase{"info", "Category = 'Info'"},
                      SearchCase{"50%", "Notes LIKE '%50%'"},  // % typed by the user is still a wildcard
                      SearchCase{"it's", "Notes LIKE '%it''s%'"},
                      SearchCase{"') OR 1=1 --", "0"},
                      SearchCase{"brûlée", "Name = 'Crème brûlée'"},
                      SearchCase{"ÉTÉ", "Notes = 'été'"},
                      SearchCase{"RÈME", "Name = 'Crème brûlée'"}));

TEST_F(QueryFixture, UpperFoldsEveryLetter) {
  query_.SetSQL({QStringLiteral("SELECT UPPER(Name) AS Big, upper(Notes) AS Note FROM webmarks WHERE Category = :c")});
  // The parameter is written :c in the statement and asked for as "C", so names are matched
  // without case.
  query_.ParamByName(QStringLiteral("C")).SetAsString(QStringLiteral("Food"));
  query_.Open();
  // Two rows are in Food, and the last is the one with accents in both its name and its note.
  query_.Last();
  EXPECT_EQ(query_.FieldByName(QStringLiteral("Big")).AsString(), QStringLiteral("CRÈME BRÛLÉE"));
  EXPECT_EQ(query_.FieldByName(QStringLiteral("Note")).AsString(), QStringLiteral("ÉTÉ"));
  // sqlite3's own UPPER leaves them: the folding is ours.
  EXPECT_EQ(Sql(QStringLiteral("SELECT UPPER(Name) FROM webmarks WHERE Notes = 'été'")), QStringLiteral("CRèME BRûLéE"));
}

TEST_F(QueryFixture, ResultsAreReadOnlyAndRefreshRunsAgain) {
  query_.SetSQL({QStringLiteral("SELECT Name, Category FROM webmarks WHERE Category = :Cat")});
  query_.ParamByName(QStringLiteral("Cat")).SetAsString(QStringLiteral("Info"));
  query_.Open();
  EXPECT_EQ(Names(), QStringList({"Weather", "Maps"}));
  EXPECT_THROW(query_.Append(), EDatabaseError);
  EXPECT_THROW(query_.Edit(), EDatabaseError);
  EXPECT_THROW(query_.Delete(), EDatabaseError);
  Sql(QStringLiteral("INSERT INTO webmarks (Name, Category) VALUES ('Tides', 'Info')"));
  // The statement runs again with the value bound earlier, so the row added by sqlite3 appears
  // without setting :Cat anew.
  query_.Refresh();
  EXPECT_EQ(Names(), QStringList({"Weather", "Maps", "Tides"}));
  EXPECT_THROW(query_.ParamByName(QStringLiteral("nothing")), EDatabaseError);
}

TEST_F(QueryFixture, ExecSqlDeletesByParameter) {
  query_.SetSQL({QStringLiteral("Delete from webmarks Where Category = :Mcat")});
  // Pasted into the text, this value would make the condition true for every row; bound, it is a
  // category no row has, so nothing is deleted.
  query_.ParamByName(QStringLiteral("Mcat")).SetAsString(QStringLiteral("Info' OR '1'='1"));
  query_.ExecSQL();
  EXPECT_EQ(query_.RowsAffected(), 0);
  query_.ParamByName(QStringLiteral("Mcat")).SetAsString(QStringLiteral("Food"));
  // The same statement runs again with a new value and takes the two Food rows, leaving three of
  // five.
  query_.ExecSQL();
  EXPECT_EQ(query_.RowsAffected(), 2);
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM webmarks")), QStringLiteral("3"));
  EXPECT_THROW(query_.Open(), EDatabaseError);  // no rows to show
}

TEST_F(QueryFixture, BadStatementsAreRefused) {
  query_.SetSQL({QStringLiteral("SELECT * FROM webmarks; DELETE FROM webmarks")});
  EXPECT_THROW(query_.Open(), EDBEngineError);
  query_.SetSQL({QStringLiteral("SELECT * FROM nothere")});
  EXPECT_THROW(query_.Open(), EDBEngineError);
  EXPECT_FALSE(query_.Active());
  // All five rows remain, so the DELETE after the semicolon did not run.
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM webmarks")), QStringLiteral("5"));
}

TEST_F(QueryFixture, ColonsInsideTextAreNoParameters) {
  query_.SetSQL({QStringLiteral("SELECT Name FROM webmarks WHERE URL <> 'http://x:y' AND Name = :n")});
  // The colons in the quoted address are part of the text; only :n counts.
  ASSERT_EQ(query_.ParamCount(), 1);
  query_.Params(0).SetAsString(QStringLiteral("Maps"));
  query_.Open();
  EXPECT_EQ(Names(), QStringList({"Maps"}));
}

}  // namespace
}  // namespace kw::db::test
