// heap_count.cpp - a counting layer over glibc's allocator for the
// benchmark programs.
//
// The benchmark wants the peak heap of one stage (the parse tree, the item
// records, the loaded viewer), which neither getrusage (whole process, page
// granular, never goes down) nor mallinfo2 (no peak) gives. Defining the
// allocation functions in the executable puts every allocation of the
// process through here, including those inside libc, Xlib and Motif, and
// glibc's __libc_* entry points do the real work. The parse reads large
// inputs on several threads, so the counters are atomic (relaxed: only the
// totals matter). While counting is off the functions only forward, so
// timed processes pay one branch per call.
#include "bench/heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(VCAL_BENCH_NO_HEAP_COUNT)
#define VCAL_BENCH_COUNT_HEAP 0
#else
#define VCAL_BENCH_COUNT_HEAP 1
#endif

namespace {

bool gCounting = false;
std::atomic<int64_t> gInUse{0};
std::atomic<int64_t> gPeak{0};

#if VCAL_BENCH_COUNT_HEAP
// An in-use glibc chunk costs its usable size and one header word.
constexpr int64_t kChunkOverhead = sizeof(size_t);

inline int64_t Cost(void* block) {
    return static_cast<int64_t>(malloc_usable_size(block)) + kChunkOverhead;
}
inline void Added(void* block) {
    if (!gCounting || !block) return;
    const int64_t now = gInUse.fetch_add(Cost(block), std::memory_order_relaxed) + Cost(block);
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}
inline void Removed(void* block) {
    if (gCounting && block) gInUse.fetch_sub(Cost(block), std::memory_order_relaxed);
}
#endif

}  // namespace

#if VCAL_BENCH_COUNT_HEAP
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    Added(block);
    return block;
}

void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    Added(block);
    return block;
}

void* realloc(void* block, size_t size) {
    if (!block) return malloc(size);
    if (!gCounting) return __libc_realloc(block, size);
    const int64_t before = Cost(block);
    void* moved = __libc_realloc(block, size);
    if (moved) {
        gInUse -= before;
        Added(moved);
    } else if (size == 0) {
        gInUse -= before;  // realloc(p, 0) freed the block
    }
    return moved;
}

void free(void* block) {
    Removed(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    Added(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}
}  // extern "C"
#endif

namespace bench {

bool HeapCountAvailable() { return VCAL_BENCH_COUNT_HEAP != 0; }
void HeapCountStart() { gCounting = VCAL_BENCH_COUNT_HEAP != 0; }
bool HeapCounting() { return gCounting; }
int64_t HeapInUse() { return gInUse.load(); }
void HeapResetPeak() { gPeak.store(gInUse.load()); }
int64_t HeapPeak() { return gPeak.load(); }

}  // namespace bench
