#include "tests/support/HeapWatch.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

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

void Held(long long change) {
  const long long now = held.fetch_add(change, std::memory_order_relaxed) + change;
  for (long long top = peak.load(std::memory_order_relaxed); now > top && !peak.compare_exchange_weak(top, now);) {
  }
}

[[maybe_unused]] void Allocated(const volatile void*, std::size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  allocations.fetch_add(1, std::memory_order_relaxed);
  Held(static_cast<long long>(size));
}

#if defined(__SANITIZE_ADDRESS__)
void Freed(const volatile void* pointer) {
  if (!watching.load(std::memory_order_relaxed)) return;
  // The hook runs before the block is given back, so its size is still known.
  held.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(pointer)), std::memory_order_relaxed);
}

// Hooks cannot be taken out again: installed once, they count only while a watch runs.
void InstallHooks() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(&Allocated, &Freed) != 0;
  (void)installed;
}
#else
void InstallHooks() {}
#endif

}  // namespace

THeapWatch::THeapWatch() {
  InstallHooks();
  held = 0;
  peak = 0;
  allocations = 0;
  watching = true;
}

THeapWatch::~THeapWatch() { watching = false; }

std::size_t THeapWatch::Peak() const { return static_cast<std::size_t>(peak.load()); }

std::size_t THeapWatch::Allocations() const { return static_cast<std::size_t>(allocations.load()); }

}  // namespace kw::test

#if !defined(__SANITIZE_ADDRESS__)
// Without the sanitizer's allocator the program's own malloc family stands in front of glibc's (which
// allows it to be replaced so) and counts each block at its usable size, taken and given back alike.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

using kw::test::watching;

void* Counted(void* pointer) {
  if (pointer && watching.load(std::memory_order_relaxed)) kw::test::Allocated(pointer, malloc_usable_size(pointer));
  return pointer;
}

void Uncounted(void* pointer) {
  if (pointer && watching.load(std::memory_order_relaxed))
    kw::test::held.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return Counted(__libc_malloc(size)); }

void* calloc(std::size_t count, std::size_t size) { return Counted(__libc_calloc(count, size)); }

void free(void* pointer) {
  Uncounted(pointer);
  __libc_free(pointer);
}

void* realloc(void* pointer, std::size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return __libc_realloc(pointer, size);
  const long long before = pointer ? static_cast<long long>(malloc_usable_size(pointer)) : 0;
  void* moved = __libc_realloc(pointer, size);
  if (moved) {
    kw::test::allocations.fetch_add(1, std::memory_order_relaxed);
    kw::test::Held(static_cast<long long>(malloc_usable_size(moved)) - before);
  } else if (size == 0) {
    kw::test::held.fetch_sub(before, std::memory_order_relaxed);
  }
  return moved;
}

void* memalign(std::size_t alignment, std::size_t size) { return Counted(__libc_memalign(alignment, size)); }

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* pointer = memalign(alignment, size);
  if (!pointer) return ENOMEM;
  *result = pointer;
  return 0;
}

}  // extern "C"
#endif
