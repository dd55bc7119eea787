#pragma once
// Types shared by the install components and the archive.

#include <cstdint>

namespace kw::installer {

// How an existing destination file is treated when a new one arrives.
enum TOverwriteType { owAlways, owNever, owVersion, owDate, owVersionDate };

// Result of an overwrite decision.
enum TFileDecision : uint8_t {
  fdFailed = 0,      // a file could not be read
  fdSame = 1,        // keep the existing file
  fdNewer = 2,       // the incoming file replaces it
  fdKeepExisting = 3 // the existing file is newer, or the mode never overwrites
};

}  // namespace kw::installer
