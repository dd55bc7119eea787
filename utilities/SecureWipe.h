#pragma once
// Secure deletion of one file: its bytes are overwritten in place several times with random
// values, each pass flushed to the disk, then the file is renamed to a random name and removed.
// Only regular files are wiped; a symbolic link is never followed.

#include <QString>
#include <functional>

#include "platform/core/Exception.h"

namespace kw::utilities {

class ESecureWipe : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

enum class TWipeResult { Deleted, Cancelled };

// Called after each whole kilobyte of a pass (not after the bytes beyond the last one) with the
// pass (from 1) and the bytes written in it; false cancels: the file stays, overwritten as far as
// the pass went, never shortened.
using TWipeProgress = std::function<bool(int pass, qint64 written)>;

// Wipes `path` with `passes` passes. Throws ESecureWipe (with the path and the reason) for a link,
// a folder or another special file, and on any input-output error.
TWipeResult WipeFile(const QString& path, int passes, const TWipeProgress& progress = {});

}  // namespace kw::utilities
