// bench.h - what the benchmark stages share: the input file in memory, the
// clock, and the figures one stage hands back to the driver.
//
// Every measurement runs in a process of its own (bench_main.cpp starts
// them): a stage runs once per process, on a fresh heap and fresh toolkit
// state, as it does in a browser (the expansion and the writer, which only
// read what was built before them, also repeat inside their process). The driver repeats the timed processes
// and keeps the best, and runs one more process that counts the heap
// (counting slows the allocator, so it is never timed). A stage times only
// its own work: reading the file, building what the stage needs first (the
// tree for the writer, the records for the expansion) and releasing it
// afterwards are left out.
#ifndef VCAL_BENCH_BENCH_H
#define VCAL_BENCH_BENCH_H

#include <chrono>
#include <cstdint>
#include <string>

#include <time.h>

namespace bench {

struct StepResult {
    bool ok = false;
    std::string error;         // why the stage failed, when !ok
    double seconds = 0;        // wall time of the stage
    double cpuSeconds = 0;     // CPU time of this thread during the stage
    double medianSeconds = 0;  // median over the timed processes, on the stage's clock (0: one run)
    uint64_t bytes = 0;        // bytes the MB/s figure is taken over
    uint64_t items = 0;        // events and to-dos handled
    int64_t peakBytes = -1;    // heap peak above the start of the stage, -1 unknown
    int64_t keptBytes = -1;    // heap still held by the stage's result, -1 unknown
    std::string note;          // free text for the details column
};

// A whole file in memory; false with *error set when it cannot be read.
bool ReadFile(const std::string& path, std::string* bytes, std::string* error);

// The number of events and to-dos: lines that begin BEGIN:VEVENT or
// BEGIN:VTODO (the generated files hold one calendar, so this is the row
// count the viewer must reach).
uint64_t CountItems(const std::string& text);

inline double Now() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// CPU time of the calling thread: on a shared machine, unlike wall time, it
// leaves out the time the other jobs had the processor.
inline double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Both clocks around one stage.
struct Stopwatch {
    double wall0 = Now();
    double cpu0 = CpuNow();
    void Stop(StepResult* r) const {
        r->cpuSeconds = CpuNow() - cpu0;
        r->seconds = Now() - wall0;
    }
};

// Engine stages (engine_steps.cpp).
StepResult RunParse(const std::string& text);         // through the engine's memory source
StepResult RunParseThreads(const std::string& text);  // its blocks read on several threads
StepResult
RunParseCallback(const std::string& text);     // through a one-byte callback of the caller's
StepResult RunCheck(const std::string& text);  // vCal_CheckStream: the parse without a tree
StepResult RunConvert(const std::string& text);
StepResult RunDecode(const std::string& text);  // every text value through the record's decoding
StepResult RunUtf16Input(const std::string& text);  // the file as UTF-16 made UTF-8 in memory
StepResult RunExpand(const std::string& text);
// The repair pass (repair_steps.cpp): the clean file passed through, and
// the file with a phone's faults in every item repaired.
StepResult RunRepairClean(const std::string& text);
StepResult RunRepairDamaged(const std::string& text);
StepResult RunWrite(const std::string& text);

// Viewer stages under an X server (viewer_steps.cpp); they fail with a
// reason when no display can be opened.
StepResult RunViewerLoad(const std::string& text);
StepResult RunViewerLoadStrict(const std::string& text);
StepResult RunSelectAll(const std::string& text);
StepResult RunLongDetails(const std::string& text);
StepResult RunHugeDetails(const std::string& text);

// libical's vCalendar parser on the same text (ical_steps.cpp); fails with
// "not built" when the bench was configured without libical.
StepResult RunLibical(const std::string& text);
StepResult RunToICalendar(const std::string& text);  // vCal_TreeToICalendar on the parsed tree
StepResult
RunFromICalendar(const std::string& text);  // vCal_FromICalendar on the file as iCalendar

}  // namespace bench

#endif  // VCAL_BENCH_BENCH_H
