#include "tests/support/HeapWatch.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void*, std::size_t),
                                                         void (*freed)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
#endif

namespace kw::test {

namespace {

std::atomic<bool> watching{false};
// Bytes allocated less bytes freed since the watch began: below 0 when it frees what was held before.
std::atomic<long long> held{0};
std::atomic<long long> peak{0};
std::atomic<long long> allocations{0};

[[maybe_unused]] void Allocated(const volatile void*, std::size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  allocations.fetch_add(1, std::memory_order_relaxed);
  const long long now = held.fetch_add(static_cast<long long>(size), std::memory_order_relaxed) + static_cast<long long>(size);
  for (long long top = peak.load(std::memory_order_relaxed); now > top && !peak.compare_exchange_weak(top, now);) {
  }
}

[[maybe_unused]] void Freed(const volatile void* pointer) {
  if (!watching.load(std::memory_order_relaxed)) return;
#if defined(__SANITIZE_ADDRESS__)
  // The hook runs before the block is given back, so its size is still known.
  held.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(pointer)),
                 std::memory_order_relaxed);
#endif
}

// Hooks cannot be taken out again: installed once, they count only while a watch runs.
void InstallHooks() {
#if defined(__SANITIZE_ADDRESS__)
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(&Allocated, &Freed) != 0;
  (void)installed;
#endif
}

}  // namespace

THeapWatch::THeapWatch() {
  InstallHooks();
  held = 0;
  peak = 0;
  allocations = 0;
  watching = true;
}

THeapWatch::~THeapWatch() { watching = false; }

bool THeapWatch::Available() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

std::size_t THeapWatch::Peak() const { return static_cast<std::size_t>(peak.load()); }

std::size_t THeapWatch::Allocations() const { return static_cast<std::size_t>(allocations.load()); }

}  // namespace kw::test
