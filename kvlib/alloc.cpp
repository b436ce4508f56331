/*
 * alloc.cpp - the allocation shim and its failure point.
 *
 * The count runs only while a failure point is armed, so ordinary runs pay
 * one relaxed load per allocation and no shared write.
 */
#include "kvlib/alloc.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<uint64_t> gFailAt{0};  // 0: disarmed
std::atomic<uint64_t> gCount{0};
std::atomic<bool> gFailed{false};

// True when this allocation is the armed one.
bool FailHere() {
    uint64_t at = gFailAt.load(std::memory_order_relaxed);
    if (at == 0) return false;
    uint64_t n = gCount.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n != at) return false;
    gFailed.store(true, std::memory_order_relaxed);
    return true;
}

}  // namespace

namespace kv_alloc {

void* Malloc(size_t size) { return FailHere() ? nullptr : std::malloc(size); }

void* Calloc(size_t count, size_t size) { return FailHere() ? nullptr : std::calloc(count, size); }

void* Realloc(void* block, size_t size) { return FailHere() ? nullptr : std::realloc(block, size); }

void Free(void* block) { std::free(block); }

void FailAllocationAt(uint64_t n) {
    gFailAt.store(0, std::memory_order_relaxed);
    gCount.store(0, std::memory_order_relaxed);
    gFailed.store(false, std::memory_order_relaxed);
    gFailAt.store(n, std::memory_order_relaxed);
}

uint64_t AllocationsSinceArmed() { return gCount.load(std::memory_order_relaxed); }

bool AllocationFailed() { return gFailed.load(std::memory_order_relaxed); }

}  // namespace kv_alloc
