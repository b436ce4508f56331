/*
 * alloc.h - the one allocation path of the foundation library, the error
 * log and the engine.
 *
 * Every block these layers hand out or keep goes through Malloc, Calloc,
 * Realloc and Free here instead of the C library directly. That gives the
 * tests one place to make an allocation fail: FailAllocationAt(n) makes
 * the n-th allocation counted from that call return null (once; the ones
 * after it succeed again), which is how every out-of-memory return of the
 * engine is reached. Unarmed, the check is one relaxed atomic load.
 *
 * The blocks are ordinary C heap blocks: a caller may release one with
 * free() and the engine may release with Free one that the C library made
 * (the plug-in's stream buffer, texts a caller passes in).
 */
#ifndef KVLIB_ALLOC_H
#define KVLIB_ALLOC_H

#include <cstddef>
#include <cstdint>

namespace kv_alloc {

// malloc, calloc and realloc, or null when the heap is exhausted or the
// armed failure point is reached. A failed Realloc leaves block as it was.
void* Malloc(size_t size);
void* Calloc(size_t count, size_t size);
void* Realloc(void* block, size_t size);
// free(); a null block is ignored.
void Free(void* block);

// Typed forms for the common cast-after-malloc.
template <typename T>
T* MallocOf(size_t count = 1) {
    return static_cast<T*>(Malloc(count * sizeof(T)));
}
template <typename T>
T* CallocOf(size_t count = 1) {
    return static_cast<T*>(Calloc(count, sizeof(T)));
}

// ---- for tests only

// Arms the failure point: the n-th allocation from now (1 = the next one)
// fails; 0 disarms. Resets the count that AllocationsSinceArmed reports.
void FailAllocationAt(uint64_t n);
// Allocations (Malloc, Calloc, Realloc) asked for since the last
// FailAllocationAt call, the failed one included.
uint64_t AllocationsSinceArmed();
// True once the armed failure point has been reached.
bool AllocationFailed();

}  // namespace kv_alloc

#endif
