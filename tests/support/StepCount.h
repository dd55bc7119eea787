#pragma once
// Counts the virtual machine steps of the statements run on an SQLite connection, as each one
// ends: how much of a table the code under test went through, whatever the machine's speed.

#include <sqlite3.h>

namespace kw::test {

class TStepCount {
 public:
  explicit TStepCount(sqlite3* db) : db_(db) { sqlite3_trace_v2(db_, SQLITE_TRACE_PROFILE, &TStepCount::Ended, this); }
  ~TStepCount() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  TStepCount(const TStepCount&) = delete;
  TStepCount& operator=(const TStepCount&) = delete;
  long long Steps() const { return steps_; }

 private:
  static int Ended(unsigned, void* self, void* statement, void*) {
    static_cast<TStepCount*>(self)->steps_ +=
        sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 0);
    return 0;
  }

  sqlite3* db_;
  long long steps_ = 0;
};

}  // namespace kw::test
