// operator new and delete of the test program through the allocation
// shim, so the failure point of kvlib/alloc.h also fails the allocations
// of C++ containers (std::vector, std::string) inside the engine. Include
// it from the test file only, once per program: these definitions replace
// the C++ library's. While a failure point is armed, the test's own code
// must not allocate (build texts before, compare after). The nothrow
// forms are left out of the count: the standard library asks them only
// for optional scratch space (stable_sort's buffer) and falls back when
// they fail, with the same result.
#ifndef VCAL_TESTS_SUPPORT_ALLOC_NEW_H
#define VCAL_TESTS_SUPPORT_ALLOC_NEW_H

#include <cstddef>
#include <cstdlib>
#include <new>

#include "kvlib/alloc.h"

void* operator new(std::size_t size) {
    void* block = kv_alloc::Malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { kv_alloc::Free(block); }
void operator delete[](void* block) noexcept { kv_alloc::Free(block); }
void operator delete(void* block, std::size_t) noexcept { kv_alloc::Free(block); }
void operator delete[](void* block, std::size_t) noexcept { kv_alloc::Free(block); }

#endif
