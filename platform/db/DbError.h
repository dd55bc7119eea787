#pragma once
// Errors of the database layer. EDatabaseError: a misuse the data set refuses (no current record,
// not in edit mode, a required field left empty, a bad filter). EDBEngineError: the storage refused
// or failed (missing database, key violation, locked or damaged file); its message names the table.

#include "platform/core/Exception.h"

namespace kw::db {

class EDatabaseError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

class EDBEngineError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// A unique index refused a second row with the same key.
class EKeyViolation : public EDBEngineError {
 public:
  using EDBEngineError::EDBEngineError;
};

}  // namespace kw::db
