#include "bench/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define RISEEYE_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RISEEYE_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef RISEEYE_COUNTS_ALLOCATIONS
#define RISEEYE_COUNTS_ALLOCATIONS 1
#endif

namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_count{0};

void* Allocate(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_count.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  std::abort();  // the benchmark has no way on without memory
}
}  // namespace

#if RISEEYE_COUNTS_ALLOCATIONS
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace bench {
void StartCountingAllocations() {
  g_count = 0;
  g_counting = true;
}
std::size_t StopCountingAllocations() {
  g_counting = false;
  return g_count;
}
bool CountingAllocationsWorks() { return RISEEYE_COUNTS_ALLOCATIONS != 0; }
}  // namespace bench
