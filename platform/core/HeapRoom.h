#pragma once
// Room the allocator keeps for large working buffers made again and again.

#include <cstddef>

namespace kw::core {

// Keeps at least `bytes` (up to kMostHeapRoom) of freed memory at the heap's top instead of giving
// it back to the system at once; only ever grows. A buffer past the allocator's own threshold
// otherwise comes as fresh pages from the system each time, and their first touch can cost more
// than the work done in them.
void KeepHeapRoom(std::size_t bytes);

// The most KeepHeapRoom keeps: enough for the layout of the longest paragraph a document holds.
constexpr std::size_t kMostHeapRoom = std::size_t(512) << 20;

}  // namespace kw::core
