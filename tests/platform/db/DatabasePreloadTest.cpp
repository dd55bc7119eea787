// The database preloaded on a worker thread: the tables opened afterwards use its connection and the
// definitions it read; a preload that fails leaves the tables' own open, and its error, as they were.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>

#include "platform/db/Database.h"
#include "platform/db/DatabasePreload.h"
#include "platform/db/DbError.h"
#include "platform/db/EngineConfig.h"
#include "tests/platform/db/DbFixture.h"
#include "tests/support/TestSupport.h"

namespace kw::db::test {
namespace {

const QStringList kTables = {QStringLiteral("contacts"), QStringLiteral("email"), QStringLiteral("refdocs")};

// The message of the error the table's own open raises, empty when it opens.
QString OpenError(const std::function<void()>& open) {
  try {
    open();
  } catch (const EDBEngineError& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

class DatabasePreloadTest : public DbFixture {};

TEST_F(DatabasePreloadTest, TablesUseThePreloadedConnectionAndDefinitions) {
  const int contactFields = OpenTable(QStringLiteral("contacts"))->FieldCount();
  TDatabasePreload preload(QStringLiteral("Zazizo"), kTables);
  preload.Join();
  ASSERT_NE(preload.Database(), nullptr);
  EXPECT_EQ(preload.Database()->FileName(), QFileInfo(DbFile()).canonicalFilePath());
  // A column added behind the connection's back shows only where the definition is read anew.
  Sql(QStringLiteral("ALTER TABLE contacts ADD COLUMN Added TEXT"));

  auto contacts = OpenTable(QStringLiteral("contacts"), QStringLiteral("lastname.idx"));
  EXPECT_EQ(TDatabase::Open(DbFile()), preload.Database());
  EXPECT_EQ(contacts->FieldCount(), contactFields);
  EXPECT_EQ(contacts->FindField(QStringLiteral("Added")), nullptr);
  contacts->Append();
  contacts->FieldByName(QStringLiteral("LastName")).SetAsString(QStringLiteral("Preloaded"));
  contacts->Post();
  EXPECT_EQ(Sql(QStringLiteral("SELECT LastName FROM contacts")), QStringLiteral("Preloaded"));
}

TEST_F(DatabasePreloadTest, ThePreloadedConnectionWaitsForALockAsEveryOther) {
  TDatabasePreload preload(QStringLiteral("Zazizo"), kTables);
  preload.Join();
  ASSERT_NE(preload.Database(), nullptr);
  // sqlite3 holds the file's exclusive lock for half a second.
  QProcess holder;
  holder.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("(echo \"BEGIN EXCLUSIVE; SELECT 'locked';\"; "
                                                                           "sleep 0.5; echo 'COMMIT;') | sqlite3 -batch \"$0\""),
                                      DbFile()});
  ASSERT_TRUE(holder.waitForStarted());
  while (!holder.readAllStandardOutput().contains("locked")) ASSERT_TRUE(holder.waitForReadyRead(10000));
  EXPECT_NO_THROW(OpenTable(QStringLiteral("contacts")));
  EXPECT_TRUE(holder.waitForFinished(10000));
}

TEST_F(DatabasePreloadTest, TheDatabaseStaysOpenOnlyWhileSomethingHoldsIt) {
  auto preload = std::make_unique<TDatabasePreload>(QStringLiteral("Zazizo"), kTables);
  preload->Join();
  const std::weak_ptr<TDatabase> preloaded = preload->Database();
  auto email = OpenTable(QStringLiteral("email"));
  preload.reset();
  EXPECT_EQ(TDatabase::Open(DbFile()), preloaded.lock());
  email.reset();
  EXPECT_TRUE(preloaded.expired());
}

struct FailureCase {
  const char* name;
  void (*spoil)(const QString& dbFile);  // makes the database or one of its tables unreachable
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// What is in the database's folder, with every file's bytes.
QStringList FolderContents(const QString& folder) {
  QStringList contents;
  for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
    contents << entry.fileName() + ':' + QString::fromLatin1(kw::test::ReadFile(entry.filePath()).toHex());
  return contents;
}

class PreloadFailureTest : public DbFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PreloadFailureTest, LeavesTheTablesOwnErrorAsItWas) {
  GetParam().spoil(DbFile());
  const QStringList before = FolderContents(dir_.path());
  const auto open = [this] { OpenTable(QStringLiteral("cbnotes")); };
  const QString expected = OpenError(open);
  ASSERT_FALSE(expected.isEmpty());

  TDatabasePreload preload(QStringLiteral("Zazizo"), kTables + QStringList{QStringLiteral("cbnotes")});
  preload.Join();
  EXPECT_EQ(preload.Database(), nullptr);
  EXPECT_EQ(OpenError(open), expected);
  EXPECT_EQ(FolderContents(dir_.path()), before);  // nothing made or changed
}

void DropNotes(const QString& file) {
  EXPECT_EQ(kw::test::RunProgram(QStringLiteral("sqlite3"), {file, QStringLiteral("DROP TABLE cbnotes")}).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PreloadFailureTest,
    ::testing::Values(
        FailureCase{"NoAlias", [](const QString&) { TEngineConfig().DeleteAlias(QStringLiteral("Zazizo")); }},
        FailureCase{"NoFile", [](const QString& file) { QFile::remove(file); }},
        FailureCase{"NoFolder",
                    [](const QString& file) {
                      TEngineConfig().SetAlias(QStringLiteral("Zazizo"), QFileInfo(file).path() + "/gone");
                    }},
        FailureCase{"NotADatabase", [](const QString& file) { kw::test::WriteFile(file, QByteArray(4096, 'x')); }},
        FailureCase{"NoSuchTable", DropNotes}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabasePreloadTest, GivesUpAtOnceOnALockedDatabase) {
  // sqlite3 holds the file's exclusive lock until its input ends.
  QProcess holder;
  holder.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), DbFile()});
  ASSERT_TRUE(holder.waitForStarted());
  holder.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
  while (!holder.readAllStandardOutput().contains("locked")) ASSERT_TRUE(holder.waitForReadyRead(10000));

  QElapsedTimer waited;
  waited.start();
  TDatabasePreload preload(QStringLiteral("Zazizo"), kTables);
  preload.Join();
  // The tables' own open waits for the lock for its whole busy time-out (5 s), which a preload that
  // waited would take at least, however idle the machine; the preload does not wait at all.
  EXPECT_LT(waited.elapsed(), 5000);
  EXPECT_EQ(preload.Database(), nullptr);

  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(10000));
  EXPECT_NO_THROW(OpenTable(QStringLiteral("contacts")));
}

}  // namespace
}  // namespace kw::db::test
