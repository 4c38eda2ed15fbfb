// Heap allocation counter for the benchmarks: alloc_counter.cpp replaces every form of the
// global operator new and delete, and counts each allocation. Read the count before and after
// the code measured; the difference is what that code allocated (on any thread).
#pragma once

#include <cstdint>

uint64_t AllocationCount();  // allocations through operator new since the program started
