#pragma once
// Counts heap allocations made while counting is on, by replacing the global operator new
// of the benchmark binary.
#include <cstddef>

namespace bench {
void StartCountingAllocations();
// Allocations since the last start.
std::size_t StopCountingAllocations();
// False under the address sanitizer, which brings its own operator new.
bool CountingAllocationsWorks();
}  // namespace bench
