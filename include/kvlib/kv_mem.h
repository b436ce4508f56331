/*
 * kv_mem.h - memory handles and byte/string primitives of the foundation
 * library.
 *
 * A memory handle is the address of its block: MemLock hands the handle
 * back unchanged, MemUnlock does nothing and no lock counts are kept. Code
 * above still brackets every access with MemLock/MemUnlock, so a null lock
 * result (only possible for a null handle) is its failure path.
 *
 * The primitives have exactly defined bounds, zero fill and termination
 * rules and no failure path of their own: staying inside the buffers is
 * the caller's affair. Orderings compare bytes as unsigned values. In a
 * character set (delimiters, skip sets) the NUL character is always a
 * member, which is what stops the copy-until and skip operations at the end
 * of a string.
 */
#ifndef KVLIB_KV_MEM_H
#define KVLIB_KV_MEM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* MemHandle;

/* New block of size bytes (contents undefined), or null when the heap is
   exhausted. */
MemHandle MemAlloc(uint32_t size);
/* Address of the block: the handle itself; null only for a null handle. */
void* MemLock(MemHandle handle);
void MemUnlock(MemHandle handle);
/* Returns the block to the heap; a null handle is ignored. */
void MemFree(MemHandle handle);

/* Copies n bytes from src to dst, highest index first; returns dst. */
void* KV_MemCopy(void* dst, const void* src, uint32_t n);
/* Sets n bytes of dst to value, highest index first; returns dst. */
void* KV_MemSet(void* dst, uint8_t value, uint32_t n);

/* Compare functions share the shape of a list compare function (first
   operand, second operand, size) and return <0, 0 or >0. */

/* 0 when the first n bytes are equal, else byte(a) - byte(b) (unsigned) at
   the first difference; n = 0 gives 0. */
int32_t KV_MemCmp(const void* a, const void* b, uint32_t n);
/* String comparison of at most n characters: stops at the first
   difference, at a NUL in both, or after n characters and returns the
   difference of the unsigned bytes there (0 when equal). */
int32_t KV_MemStrnCmp(const void* a, const void* b, uint32_t n);
/* Numeric comparisons of the integers at a and b: -1, 0 or 1. The size
   argument is ignored (it is there so they can serve as list compare
   functions). The unsigned ones are the default id compare of lists with
   2- and 4-byte ids, so that integer ids order numerically whatever the
   machine's byte order. */
int32_t KV_MemS16Cmp(const void* a, const void* b, uint32_t size);
int32_t KV_MemS32Cmp(const void* a, const void* b, uint32_t size);
int32_t KV_MemU16Cmp(const void* a, const void* b, uint32_t size);
int32_t KV_MemU32Cmp(const void* a, const void* b, uint32_t size);

/* Bounded copy into dst of n bytes: at most n-1 characters of src, always
   terminated, the rest of the n bytes zero-filled. Exactly n bytes are
   written; n = 0 writes nothing. */
void KV_MemStrnCopy(char* dst, const char* src, uint32_t n);
/* Appends src to the string in dst (n = total size of dst) as
   KV_MemStrnCopy on the bytes after dst's NUL: truncated to fit, rest
   zero-filled. Writes nothing when dst has no NUL within n bytes or n = 0. */
void KV_MemStrnCat(char* dst, const char* src, uint32_t n);
/* 1 when c is NUL or occurs in set, else 0. */
int32_t KV_MemStrCharIsIn(char c, const char* set);
/* Copies src up to (not including) the first character in delimiters or
   the NUL, then a NUL. Unbounded. Returns dst. */
char* KV_MemStrCopyUntil(char* dst, const char* src, const char* delimiters);
/* Bounded form: at most n-1 characters, then NUL fill up to index n-1
   (exactly n bytes written; n = 0 writes nothing). Returns dst. */
char* KV_MemStrnCopyUntil(char* dst, const char* src, uint32_t n, const char* delimiters);
/* Address of the first character of s not in set, or of its NUL. */
char* KV_MemStrSkip(const char* s, const char* set);
/* Overwrites the trailing characters of s that are in set with NUL;
   never touches a byte before s. Returns s. */
char* KV_MemStrSkipTrailling(char* s, const char* set);

#ifdef __cplusplus
}
#endif

#endif /* KVLIB_KV_MEM_H */
