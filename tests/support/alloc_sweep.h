// Out of memory at every allocation of an operation: the operation runs
// once per allocation it makes, with exactly that one failing (through
// the failure point of kvlib/alloc.h), until a run makes none fail.
#ifndef VCAL_TESTS_SUPPORT_ALLOC_SWEEP_H
#define VCAL_TESTS_SUPPORT_ALLOC_SWEEP_H

#include <cstdint>
#include <functional>
#include <vector>

namespace vcal_test {

// What one run of an operation gave: its code, and whether it handed out
// anything the caller now owns (the run releases it again before it
// returns, so nothing leaks either way).
struct Outcome {
    int32_t code;
    bool handedOut;
};

struct SweepCase {
    const char* id;
    std::function<Outcome()> run;
    std::vector<int32_t> failCodes;  // what a failed allocation may give
    int32_t okCode;
    bool outputOnFailure;  // a failed run hands out what it had (documented)
};

// Runs c as above and checks each failed run's code and output, and the
// final run's code and output; returns how many allocation points the
// operation reached. Stops at the first run that fails a check.
uint64_t Sweep(const SweepCase& c);

// Prints and records the number of failure points of an operation.
void ReportPoints(const char* id, uint64_t points);

// Runs every case under a trace of its id and reports its points.
void SweepAll(const std::vector<SweepCase>& cases);

}  // namespace vcal_test

#endif
