// heap_count.h - heap use of the benchmark process, counted at every
// malloc, calloc, realloc and free (bench/heap_count.cpp).
//
// The figures are the bytes of the blocks the allocator handed out (their
// usable size plus the allocator's header word), so they include the slack
// a small allocation really costs. Counting costs time (a header read per
// call), so it is off until HeapCountStart(): a process either counts or
// is timed, never both. Builds with a sanitizer (which brings an allocator
// of its own) count nothing: HeapCountAvailable() says so.
#ifndef VCAL_BENCH_HEAP_COUNT_H
#define VCAL_BENCH_HEAP_COUNT_H

#include <cstdint>

namespace bench {

// True when the counting allocator is linked in.
bool HeapCountAvailable();
// Starts counting for the rest of the process; call it first in main, so
// that nearly every block freed later was counted when it was made.
void HeapCountStart();
// True after HeapCountStart() in a build that can count.
bool HeapCounting();
// Bytes in use now.
int64_t HeapInUse();
// Starts a new peak measurement at the bytes in use now.
void HeapResetPeak();
// Highest bytes in use since the last HeapResetPeak().
int64_t HeapPeak();

}  // namespace bench

#endif  // VCAL_BENCH_HEAP_COUNT_H
