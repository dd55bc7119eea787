#pragma once
// Leaves a data set browsing however a scope ends: a pending insert or edit that nobody posted (a
// dialog closed by its close box, an exception on the way) is dropped, never left open.

#include "platform/db/DataSet.h"

class TBrowseGuard {
 public:
  explicit TBrowseGuard(kw::db::TDataSet& dataSet) : dataSet_(dataSet) {}
  ~TBrowseGuard() {
    if (Editing(dataSet_)) dataSet_.Cancel();
  }
  TBrowseGuard(const TBrowseGuard&) = delete;
  TBrowseGuard& operator=(const TBrowseGuard&) = delete;

  static bool Editing(const kw::db::TDataSet& dataSet) {
    return dataSet.State() == kw::db::TDataSetState::dsEdit || dataSet.State() == kw::db::TDataSetState::dsInsert;
  }

 private:
  kw::db::TDataSet& dataSet_;
};
