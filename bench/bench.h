// bench.h - what the benchmark stages share: the input file in memory, the
// clock, and the figures one stage hands back to the driver.
//
// Every stage runs in a process of its own (bench_main.cpp starts them), so
// its heap figures belong to it alone and the toolkit state of the viewer
// stages starts fresh. A stage times only its own work: reading the file,
// building what the stage needs first (the tree for the writer, the records
// for the expansion) and releasing it afterwards are left out.
#ifndef VCAL_BENCH_BENCH_H
#define VCAL_BENCH_BENCH_H

#include <chrono>
#include <cstdint>
#include <string>

namespace bench {

struct StepResult {
    bool ok = false;
    std::string error;       // why the stage failed, when !ok
    double seconds = 0;      // best run
    uint64_t bytes = 0;      // bytes the MB/s figure is taken over
    uint64_t items = 0;      // events and to-dos handled
    int64_t peakBytes = -1;  // heap peak above the start of the stage, -1 unknown
    int64_t keptBytes = -1;  // heap still held by the stage's result, -1 unknown
    std::string note;        // free text for the details column
};

// A whole file in memory; false with *error set when it cannot be read.
bool ReadFile(const std::string& path, std::string* bytes, std::string* error);

// The number of events and to-dos: lines that begin BEGIN:VEVENT or
// BEGIN:VTODO (the generated files hold one calendar, so this is the row
// count the viewer must reach).
uint64_t CountItems(const std::string& text);

// How many times a stage repeats on an input of this size (best run wins):
// small inputs are repeated more so that their times are not noise.
int RepeatsFor(uint64_t bytes);

inline double Now() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Engine stages (engine_steps.cpp).
StepResult RunParse(const std::string& text);
StepResult RunConvert(const std::string& text);
StepResult RunExpand(const std::string& text);
StepResult RunWrite(const std::string& text);

// Viewer stages under an X server (viewer_steps.cpp); they fail with a
// reason when no display can be opened.
StepResult RunViewerLoad(const std::string& text);
StepResult RunSelectAll(const std::string& text);

// libical's vCalendar parser on the same text (ical_steps.cpp); fails with
// "not built" when the bench was configured without libical.
StepResult RunLibical(const std::string& text);

}  // namespace bench

#endif  // VCAL_BENCH_BENCH_H
