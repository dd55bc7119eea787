// The order of a data set's events and what an exception from a Before event stops.

#include "platform/db/DbError.h"
#include "tests/platform/db/DbFixture.h"
#include "tests/support/TestSupport.h"

namespace kw::db::test {
namespace {

// These tests drive a task table through inserts, edits and deletes and compare the logged event
// names with the expected order. The set-up writes three rows with the sqlite3 program, opens the
// table and then hooks a logger onto its events, so opening leaves nothing in the log. The tests
// share that log and the open table, and use sqlite3 to see what reached the file.
class EventsTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    Sql(QStringLiteral("INSERT INTO caltasks (Task) VALUES ('one'), ('two'), ('three')"));
    tasks_ = OpenTable(QStringLiteral("caltasks"));
    // The outer lambda makes one handler per name; a handler holds the pointer to the name, which
    // stays valid because the names are string literals.
    const auto log = [this](const char* name) { return [this, name](TDataSet&) { events_ << QLatin1String(name); }; };
    const std::pair<TDataSetNotifyEvent TDataSet::*, const char*> events[] = {
        {&TDataSet::BeforeInsert, "BeforeInsert"}, {&TDataSet::AfterInsert, "AfterInsert"},
        {&TDataSet::OnNewRecord, "OnNewRecord"},   {&TDataSet::BeforeEdit, "BeforeEdit"},
        {&TDataSet::BeforePost, "BeforePost"},     {&TDataSet::AfterPost, "AfterPost"},
        {&TDataSet::BeforeCancel, "BeforeCancel"}, {&TDataSet::AfterCancel, "AfterCancel"},
        {&TDataSet::BeforeDelete, "BeforeDelete"}, {&TDataSet::AfterDelete, "AfterDelete"},
        {&TDataSet::BeforeScroll, "BeforeScroll"}, {&TDataSet::AfterScroll, "AfterScroll"}};
    for (const auto& [event, name] : events) (*tasks_).*event = log(name);
  }

  QString Task() const { return tasks_->FieldByName(QStringLiteral("Task")).AsString(); }

  std::unique_ptr<TTable> tasks_;
  QStringList events_;
};

TEST_F(EventsTest, InsertPostCancelDeleteInOrder) {
  tasks_->Next();
  // The step from row 1 to row 2 logs the scroll pair; Insert then takes place 2 without logging a
  // scroll.
  tasks_->Insert();
  EXPECT_EQ(tasks_->RecNo(), 2);  // Insert puts the new row before the current one
  tasks_->FieldByName(QStringLiteral("Task")).SetAsString(QStringLiteral("new"));
  tasks_->Post();
  EXPECT_EQ(events_, QStringList({"BeforeScroll", "AfterScroll", "BeforeInsert", "OnNewRecord", "AfterInsert",
                                  "BeforePost", "AfterPost"}));
  EXPECT_EQ(Task(), QStringLiteral("new"));
  EXPECT_EQ(tasks_->RecNo(), 4);  // posted: in its place by record number
  // Emptying the log lets the second list begin with the scroll from row 4 back to row 1.
  events_.clear();
  tasks_->First();
  tasks_->Append();
  tasks_->Cancel();
  EXPECT_EQ(Task(), QStringLiteral("one"));  // back where it was
  // Cancel came back to row 1 with no scroll event, so this deletes 'one' and leaves records 2, 3
  // and 4.
  tasks_->Delete();
  EXPECT_EQ(events_, QStringList({"BeforeScroll", "AfterScroll", "BeforeInsert", "OnNewRecord", "AfterInsert",
                                  "BeforeCancel", "AfterCancel", "BeforeDelete", "AfterDelete"}));
  EXPECT_EQ(Sql(QStringLiteral("SELECT TaskRecord || ':' || Task FROM caltasks ORDER BY TaskRecord")),
            QStringLiteral("2:two\n3:three\n4:new"));
}

TEST_F(EventsTest, ExceptionInBeforePostKeepsTheEdit) {
  // This replaces the logging handler, so a refused post can be told from a finished one by the
  // exception.
  tasks_->BeforePost = [](TDataSet& dataSet) {
    if (dataSet.FieldByName(QStringLiteral("Task")).AsString().isEmpty()) throw EDatabaseError(QStringLiteral("No Task"));
  };
  tasks_->Edit();
  tasks_->FieldByName(QStringLiteral("Task")).Clear();
  EXPECT_THROW(tasks_->Post(), EDatabaseError);
  EXPECT_EQ(tasks_->State(), TDataSetState::dsEdit);
  // The file still has the old text, since the handler threw before anything was written.
  EXPECT_EQ(Sql(QStringLiteral("SELECT Task FROM caltasks WHERE TaskRecord = 1")), QStringLiteral("one"));
  tasks_->Cancel();
  EXPECT_EQ(Task(), QStringLiteral("one"));
}

TEST_F(EventsTest, FieldsRefuseWritesOutsideEditAndBadValues) {
  EXPECT_THROW(tasks_->FieldByName(QStringLiteral("Task")).SetAsString(QStringLiteral("x")), EDatabaseError);
  tasks_->Edit();
  EXPECT_THROW(tasks_->FieldByName(QStringLiteral("TaskRecord")).SetAsInteger(9), EDatabaseError);  // numbered by the table
  EXPECT_THROW(tasks_->FieldByName(QStringLiteral("Nothing")), EDatabaseError);
  tasks_->Cancel();
  auto appts = OpenTable(QStringLiteral("calappts"));
  // The table is put into insert state first, so that the state cannot be the reason for the
  // refusals below.
  appts->Append();
  // February 2024 has 29 days, so the 30th is no date, just as 25:00 is no time of day.
  EXPECT_THROW(appts->FieldByName(QStringLiteral("CalDate")).SetAsString(QStringLiteral("2/30/2024")), EDatabaseError);
  EXPECT_THROW(appts->FieldByName(QStringLiteral("CalTime")).SetAsString(QStringLiteral("25:00")), EDatabaseError);
  EXPECT_THROW(appts->FieldByName(QStringLiteral("RecordNumber")).SetAsString(QStringLiteral("abc")), EDatabaseError);
  appts->Cancel();
}

}  // namespace
}  // namespace kw::db::test
