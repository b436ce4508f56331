/*
 * parallel.cpp - the worker count and the capture of a worker's messages.
 */
#include "tools/vcal/parallel.h"

#include <cstdio>
#include <cstdlib>

#include <malloc.h>

#include "vcal/vcal_parser.h"

namespace vcalcli {
namespace {

thread_local std::string* tCapture = nullptr;

/* malloc gives every thread that allocates an arena of its own, each with
   64 MiB of address space set aside and its own free memory, up to this
   many. The threads that parse a large file side by side allocate nearly
   all the time; sharing an arena, they spend more time waiting for its
   lock than parsing (a parse of 100,000 items with 8 threads on 4 arenas:
   0.22 s; on one arena each: 0.08 s). So each worker and the calling
   thread may have one. */
constexpr int kMallocArenas = static_cast<int>(kMostWorkers) + 1;

}  // namespace

unsigned WorkerCount() {
    static const unsigned count = [] {
        mallopt(M_ARENA_MAX, kMallocArenas);
        return static_cast<unsigned>(vCal_ThreadsToUse(kMostWorkers));
    }();
    return count;
}

MessageCapture::MessageCapture(std::string* text) : previous_(tCapture) { tCapture = text; }

MessageCapture::~MessageCapture() { tCapture = previous_; }

bool CaptureMessage(const std::string& line) {
    if (tCapture == nullptr) return false;
    tCapture->append(line);
    return true;
}

void WriteMessages(const std::string& text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace vcalcli
