/*
 * heap.cpp - room for a large tree made ahead in the C library's heap.
 *
 * The tree of a 37 MB calendar is some 90 MB in two million small
 * allocations. Grown a page at a time, the heap costs a page fault per
 * 4 KiB (some 23,000) and a TLB miss for nearly every item the commands
 * later read; that is a good part of reading a large file. So before such
 * a parse the heap is grown once by the size the tree will take (malloc's
 * top pad) and that room is marked for transparent huge pages, which the
 * system then maps 2 MiB at a time. The heap is not touched beyond that:
 * allocations stay malloc's, each node and line freeable on its own, and
 * a system without huge pages just runs as before.
 */
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "tools/vcal/cli.h"

namespace vcalcli {
namespace {

/* Below this the tree is small enough for the heap to grow as it likes. */
constexpr uint64_t kLargeInput = 8u << 20;
/* Tree bytes per input byte, with room to spare (the bench measures 2.4). */
constexpr uint64_t kTreePerInputByte = 3;
/* Never ask for more room ahead than this. */
constexpr uint64_t kMostRoom = uint64_t{1} << 30;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
/* A request below malloc's mmap threshold (128 KiB): it is served from the
   heap, which grows for it when its top is smaller. */
constexpr size_t kProbeBytes = 96u << 10;
constexpr int kMostProbes = 4;
/* malloc's own top pad. */
constexpr int kDefaultTopPad = 128 << 10;

bool gPrepared = false;

}  // namespace

void PrepareHeapFor(uint64_t inputBytes) {
    if (gPrepared || inputBytes < kLargeInput) return;
    gPrepared = true;
    const uint64_t room = std::min(inputBytes * kTreePerInputByte, kMostRoom);
    if (mallopt(M_TOP_PAD, static_cast<int>(room)) == 0) return;
    /* Take blocks until the heap grows once (by room and the block); its
       end before and after bound the new room. */
    void* probes[kMostProbes] = {};
    char* before = static_cast<char*>(sbrk(0));
    char* after = before;
    for (int i = 0; i < kMostProbes && after == before; ++i) {
        probes[i] = std::malloc(kProbeBytes);
        if (probes[i] == nullptr) break;
        after = static_cast<char*>(sbrk(0));
    }
    if (after == before) {
        /* The heap could not grow by the room (a system that commits
           memory strictly, or one short of it): ask no more of it than
           usual, so the parse's own growth does not fail on the pad. */
        mallopt(M_TOP_PAD, kDefaultTopPad);
    } else if (before != reinterpret_cast<char*>(-1)) {
        const uintptr_t start =
            (reinterpret_cast<uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(after) & ~(kHugePage - 1);
        if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    /* The blocks go back to the heap's top; the pad keeps the room there. */
    for (void* probe : probes) std::free(probe);
}

}  // namespace vcalcli
