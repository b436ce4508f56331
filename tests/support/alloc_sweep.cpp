/*
 * Fails one allocation per run, moving the failure point up by one until a run never reaches it,
 * then prints the count and records it as a test property.
 */
#include "support/alloc_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kvlib/alloc.h"

namespace vcal_test {

uint64_t Sweep(const SweepCase& c) {
    for (uint64_t n = 1;; ++n) {
        kv_alloc::FailAllocationAt(n);
        Outcome r = c.run();
        bool failed = kv_alloc::AllocationFailed();
        kv_alloc::FailAllocationAt(0);
        if (!failed) {
            EXPECT_EQ(r.code, c.okCode) << "unhindered run";
            EXPECT_TRUE(r.handedOut) << "unhindered run";
            // Run n made fewer than n allocations, so an operation with three of them passes on
            // run 4 and gives 3.
            return n - 1;
        }
        bool known = false;
        for (int32_t code : c.failCodes) known = known || code == r.code;
        EXPECT_TRUE(known) << "allocation " << n << " gave " << r.code;
        if (!c.outputOnFailure) {
            EXPECT_FALSE(r.handedOut) << "allocation " << n;
        }
        // HasFailure covers the whole current test, so after an earlier failure this stops at the
        // first failed run.
        if (::testing::Test::HasFailure()) return n;
    }
}

void ReportPoints(const char* id, uint64_t points) {
    std::printf("[ alloc    ] %-16s %llu failure points\n", id,
                static_cast<unsigned long long>(points));
    ::testing::Test::RecordProperty(std::string("points_") + id, std::to_string(points));
}

void SweepAll(const std::vector<SweepCase>& cases) {
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.id);
        ReportPoints(c.id, Sweep(c));
    }
}

}  // namespace vcal_test
