/*
 * clock.cpp - the settable time source. The source is read on every call,
 * so switching it takes effect at once; one atomic load per call is all
 * the system clock path pays.
 */
#include "kvlib/clock.h"

#include <atomic>

namespace {

std::atomic<kv_clock::TimeSource> gSource{nullptr};

}  // namespace

namespace kv_clock {

time_t Now() {
    TimeSource source = gSource.load(std::memory_order_relaxed);
    return source != nullptr ? source() : time(nullptr);
}

void SetTimeSource(TimeSource source) { gSource.store(source, std::memory_order_relaxed); }

}  // namespace kv_clock
