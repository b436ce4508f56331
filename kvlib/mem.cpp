/*
 * mem.cpp - memory handles and byte/string primitives.
 *
 * Handles are plain heap addresses, so locking is the identity and a null
 * lock result means a null handle. The copy and fill loops run from the
 * highest index down, as callers of the copy may rely on for overlapping
 * moves towards higher addresses; every bounded string operation writes
 * exactly the bytes its size allows and never reads past a NUL.
 */
#include "kvlib/kv_mem.h"

#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
namespace {

inline unsigned char ByteAt(const void* p, uint32_t i) {
    return static_cast<const unsigned char*>(p)[i];
}

template <typename T>
int32_t NumericCmp(const void* a, const void* b) {
    // Operands may sit at any alignment inside a cell or a caller buffer.
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

extern "C" {

MemHandle MemAlloc(uint32_t size) {
    // malloc(0) may return null; a handle of an empty block must still be
    // a valid handle, so ask for at least one byte.
    return kv_alloc::Malloc(size == 0 ? 1 : size);
}

void* MemLock(MemHandle handle) { return handle; }

void MemUnlock(MemHandle) {}

void MemFree(MemHandle handle) { kv_alloc::Free(handle); }

void* KV_MemCopy(void* dst, const void* src, uint32_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    while (n > 0) {
        --n;
        d[n] = s[n];
    }
    return dst;
}

void* KV_MemSet(void* dst, uint8_t value, uint32_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    while (n > 0) d[--n] = value;
    return dst;
}

int32_t KV_MemCmp(const void* a, const void* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (ByteAt(a, i) != ByteAt(b, i)) return int32_t(ByteAt(a, i)) - int32_t(ByteAt(b, i));
    }
    return 0;
}

int32_t KV_MemStrnCmp(const void* a, const void* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char ca = ByteAt(a, i);
        unsigned char cb = ByteAt(b, i);
        if (ca != cb) return int32_t(ca) - int32_t(cb);
        if (ca == 0) break;
    }
    return 0;
}

int32_t KV_MemS16Cmp(const void* a, const void* b, uint32_t) { return NumericCmp<int16_t>(a, b); }

int32_t KV_MemS32Cmp(const void* a, const void* b, uint32_t) { return NumericCmp<int32_t>(a, b); }

int32_t KV_MemU16Cmp(const void* a, const void* b, uint32_t) { return NumericCmp<uint16_t>(a, b); }

int32_t KV_MemU32Cmp(const void* a, const void* b, uint32_t) { return NumericCmp<uint32_t>(a, b); }

void KV_MemStrnCopy(char* dst, const char* src, uint32_t n) {
    if (n == 0) return;
    uint32_t i = 0;
    while (i < n && src[i] != '\0') {
        dst[i] = src[i];
        ++i;
    }
    if (i == n) {
        dst[n - 1] = '\0';  // no room for the NUL: cut the last character
        return;
    }
    for (; i < n; ++i) dst[i] = '\0';
}

void KV_MemStrnCat(char* dst, const char* src, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) {
        if (dst[k] == '\0') {
            KV_MemStrnCopy(dst + k, src, n - k);
            return;
        }
    }
}

int32_t KV_MemStrCharIsIn(char c, const char* set) {
    if (c == '\0') return 1;
    for (; *set != '\0'; ++set) {
        if (*set == c) return 1;
    }
    return 0;
}

char* KV_MemStrCopyUntil(char* dst, const char* src, const char* delimiters) {
    char* d = dst;
    while (!KV_MemStrCharIsIn(*src, delimiters)) *d++ = *src++;
    *d = '\0';
    return dst;
}

char* KV_MemStrnCopyUntil(char* dst, const char* src, uint32_t n, const char* delimiters) {
    if (n == 0) return dst;
    uint32_t i = 0;
    while (i < n - 1 && !KV_MemStrCharIsIn(src[i], delimiters)) {
        dst[i] = src[i];
        ++i;
    }
    for (; i < n; ++i) dst[i] = '\0';
    return dst;
}

char* KV_MemStrSkip(const char* s, const char* set) {
    while (*s != '\0' && KV_MemStrCharIsIn(*s, set)) ++s;
    return const_cast<char*>(s);
}

char* KV_MemStrSkipTrailling(char* s, const char* set) {
    char* end = s;
    while (*end != '\0') ++end;
    while (end > s && KV_MemStrCharIsIn(end[-1], set)) {
        --end;
        *end = '\0';
    }
    return s;
}

}  // extern "C"
