#include "platform/core/HeapRoom.h"

#include <algorithm>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kw::core {
namespace {

// Below this the allocator's own sliding threshold (up to 32 MB buffers, 64 MB kept) does as well.
constexpr std::size_t kLeastHeapRoom = std::size_t(64) << 20;

}  // namespace

void KeepHeapRoom(std::size_t bytes) {
#if defined(__GLIBC__)
  static std::atomic<std::size_t> kept{0};
  bytes = std::min(bytes, kMostHeapRoom);
  if (bytes < kLeastHeapRoom) return;
  std::size_t was = kept.load();
  while (bytes > was) {
    if (kept.compare_exchange_weak(was, bytes)) {
      mallopt(M_TOP_PAD, int(bytes));
      return;
    }
  }
#else
  (void)bytes;
#endif
}

}  // namespace kw::core
