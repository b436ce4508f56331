// heap_count.h - heap use of the benchmark process, counted at every
// malloc, calloc, realloc and free (bench/heap_count.cpp).
//
// The figures are the bytes of the blocks the allocator handed out (their
// usable size plus the allocator's header word), so they include the slack
// a small allocation really costs. Builds with a sanitizer (which brings an
// allocator of its own) count nothing: HeapCountAvailable() says so.
#ifndef VCAL_BENCH_HEAP_COUNT_H
#define VCAL_BENCH_HEAP_COUNT_H

#include <cstdint>

namespace bench {

// True when the counting allocator is linked in and active.
bool HeapCountAvailable();
// Bytes in use now.
int64_t HeapInUse();
// Starts a new peak measurement at the bytes in use now.
void HeapResetPeak();
// Highest bytes in use since the last HeapResetPeak().
int64_t HeapPeak();

}  // namespace bench

#endif  // VCAL_BENCH_HEAP_COUNT_H
