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
 *
 * A tree parsed on several threads grows in the threads' own malloc
 * arenas, and an arena grows its writable part only by what each request
 * needs: a call to mprotect for every page or so, each taking the
 * process's address-space lock, which every other thread's page faults
 * then wait for (some 21,000 calls for the 37 MB file, and the threads
 * spent more time waiting on that lock than parsing). So before such a
 * parse as many threads as will parse take their room at once, in blocks
 * just below malloc's mmap threshold, and give it back: an arena never
 * narrows its writable part, and the arenas of threads that ended go to
 * the threads that start next.
 */
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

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

/* Blocks below malloc's mmap threshold (128 KiB) come from the arena. */
constexpr size_t kArenaBlock = 120u << 10;

bool gPrepared = false;

/* Each of threads - 1 threads, all alive at once so each has an arena of
   its own, takes room bytes in blocks and frees them once all have. */
void PrepareArenas(uint64_t room, unsigned threads) {
    if (threads < 2) return;
    std::mutex mutex;
    std::condition_variable allTaken;
    unsigned taken = 0;
    const unsigned workers = threads - 1;
    const auto take = [&] {
        std::vector<void*> blocks;
        try {
            blocks.reserve(static_cast<size_t>(room / kArenaBlock) + 1);
            for (uint64_t have = 0; have < room; have += kArenaBlock) {
                void* block = std::malloc(kArenaBlock);
                if (block == nullptr) break;
                blocks.push_back(block);
            }
        } catch (const std::bad_alloc&) {}
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++taken;
            allTaken.notify_all();
            allTaken.wait(lock, [&] { return taken == workers; });
        }
        for (void* block : blocks) std::free(block);
    };
    std::vector<std::thread> helpers;
    for (unsigned k = 0; k < workers; ++k) {
        try {
            helpers.emplace_back(take);
        } catch (const std::system_error&) {
            // Fewer helpers than planned: the others must not wait for it.
            std::lock_guard<std::mutex> lock(mutex);
            ++taken;
            allTaken.notify_all();
        }
    }
    for (std::thread& t : helpers) t.join();
}

}  // namespace

void PrepareHeapFor(uint64_t inputBytes, unsigned threads) {
    if (gPrepared) return;
    gPrepared = true;
    const uint64_t share = inputBytes / std::max(threads, 1u);
    const uint64_t room = std::min(share * kTreePerInputByte, kMostRoom);
    PrepareArenas(room, threads);
    if (share < kLargeInput) return;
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
