#pragma once
// Watches the process's heap from inside its allocator while it lives: the most bytes held at once
// above what was held at its start, and the count of allocations. Figures of this process alone,
// whatever else runs on the machine, in every build: through the address sanitizer's allocator hooks
// where it runs, else through this program's own stand-ins for the malloc family. One watch at a time.

#include <cstddef>

namespace kw::test {

class THeapWatch {
 public:
  THeapWatch();
  ~THeapWatch();
  THeapWatch(const THeapWatch&) = delete;
  THeapWatch& operator=(const THeapWatch&) = delete;

  // The most bytes held at once since the start, above what was held then.
  std::size_t Peak() const;
  std::size_t Allocations() const;
};

}  // namespace kw::test
