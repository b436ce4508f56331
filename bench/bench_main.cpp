// bench_main.cpp - vcal-bench: runs the benchmark stages and prints the
// table of figures.
//
//   vcal-bench step STAGE FILE [--heap]
//       runs one stage on FILE in this process and prints one RESULT line
//       (with --heap: counting the heap, and not to be trusted for time);
//   vcal-bench table DIR [--vcal TOOL] [--linecount TOOL]
//       runs every stage on DIR/items-1000.vcs, -10000 and -100000, each in
//       a child process of its own (fresh heap figures, fresh toolkit
//       state, a time limit), times `TOOL check` against the line-count
//       reference as whole processes, and prints the table and the targets.
//
// A stage that passes its time limit is reported as such instead of
// hanging the run: a stage that grows worse than linearly shows up as a
// missed target, not as a benchmark that never ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/heap_count.h"

namespace bench {

bool ReadFile(const std::string& path, std::string* bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    *bytes = text.str();
    return true;
}

uint64_t CountItems(const std::string& text) {
    uint64_t n = 0;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, 12, "BEGIN:VEVENT") == 0 || text.compare(at, 11, "BEGIN:VTODO") == 0)
            ++n;
        const size_t next = text.find('\n', at);
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return n;
}

namespace {

// Timed processes per stage and file. The best one gives the rates; the
// scaling ratio compares medians, because on a shared machine a short run
// is more often spared a disturbance than a long one, so a ratio of bests
// leans on one lucky small run (run-to-run spread here is some 30%).
// Every size gets the same number of runs, so neither side has more
// chances at such a run.
int RepeatsFor(uint64_t /*bytes*/) { return 9; }

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

constexpr uint64_t kSizes[] = {1000, 10000, 100000};
constexpr uint64_t kSmallSize = 10000;  // the scaling ratio compares these two
constexpr uint64_t kLargeSize = 100000;
constexpr int kDefaultTimeoutSeconds = 600;
constexpr int kProcessRuns = 7;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kMB = 1e6;

// Targets.
constexpr double kParseTargetMBs = 150;
constexpr double kCheckTargetRatio = 4;
// A tree built and walked by a whole process, and the JSON of every item,
// against the line count of the same round.
constexpr double kParseExitTargetRatio = 6;
constexpr double kListJsonTargetRatio = 14;
// The commands held to twice what check and their output's own cost take.
const std::string kOutputBounded[] = {"vcal list", "vcal list --json", "vcal expand",
                                      "vcal export"};
constexpr double kOutputBoundFactor = 2;
constexpr char kCat[] = "/bin/cat";
constexpr double kTreeTargetRatio = 3;
constexpr double kScalingTarget = 12;
// The viewer's load of the large file: rows on screen within this time
// (wall), with a heap peak of at most this many times the file.
constexpr double kViewerLoadTargetSeconds = 0.5;
constexpr double kViewerPeakTargetRatio = 4;

// Which clock a stage is judged by. The engine stages are pure computation
// in this process: their CPU time is what they cost, and it stays put when
// other jobs load the machine. The viewer stages wait on the X server,
// whose work is part of the cost: they are judged by wall time.
enum class Clock { kCpu, kWall };

struct Stage {
    const char* name;
    StepResult (*run)(const std::string&);
    Clock clock;
    const char* what;
};

constexpr Stage kStages[] = {
    {"parse", RunParse, Clock::kCpu, "byte-pull parse into a tree, engine's memory source"},
    {"parse-callback", RunParseCallback, Clock::kCpu,
     "the same through a one-byte callback of the caller's"},
    {"parse-threads", RunParseThreads, Clock::kWall,
     "the parse with its blocks read ahead on up to 8 threads (as the viewer reads)"},
    {"check", RunCheck, Clock::kCpu, "the parse without a tree (vCal_CheckStream)"},
    {"convert", RunConvert, Clock::kCpu, "every item into a record (the load driver's loop)"},
    {"decode", RunDecode, Clock::kCpu,
     "every text value: quoted-printable, character set to UTF-8, escapes"},
    {"utf16-input", RunUtf16Input, Clock::kCpu, "the file saved as UTF-16 made UTF-8 in memory"},
    {"expand", RunExpand, Clock::kCpu, "GetRecurTimeList for every recurring item"},
    {"repair-clean", RunRepairClean, Clock::kCpu,
     "vCal_RepairMemory on the clean file: the strict check, then the text as it is"},
    {"repair", RunRepairDamaged, Clock::kCpu,
     "vCal_RepairMemory with no DTEND, dates alone and blank lines in every item"},
    {"write", RunWrite, Clock::kCpu, "full writer into a memory sink (MB/s of its output)"},
    {"viewer-load", RunViewerLoad, Clock::kWall,
     "stream into the plug-in until every row is shown (lenient, as vcal-view reads)"},
    {"viewer-load-strict", RunViewerLoadStrict, Clock::kWall,
     "the same load read strictly (vcal-view --strict)"},
    {"select-all", RunSelectAll, Clock::kWall, "\"Select All\" pressed on the loaded rows"},
    {"long-details", RunLongDetails, Clock::kWall,
     "a click on a row whose description is 1 MiB: the details shown (any file size)"},
    {"huge-details", RunHugeDetails, Clock::kWall,
     "the same with a description of 50 MiB (any file size)"},
    {"to-ical", RunToICalendar, Clock::kCpu, "the tree written as iCalendar (vcal convert)"},
    {"from-ical", RunFromICalendar, Clock::kCpu, "the file as iCalendar read back through libical"},
    {"libical", RunLibical, Clock::kCpu,
     "libical's vCalendar parser, file cut into calendars (reference)"},
};

double TimeOf(const Stage& stage, const StepResult& r) {
    return stage.clock == Clock::kCpu ? r.cpuSeconds : r.seconds;
}

const Stage* FindStage(const std::string& name) {
    for (const Stage& s : kStages)
        if (name == s.name) return &s;
    return nullptr;
}

uint64_t FileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<uint64_t>(in.tellg()) : 0;
}

// ------------------------------------------------------------- one stage

void PrintResult(const StepResult& r) {
    if (!r.ok) {
        std::printf("RESULT ok=0 error=%s\n", r.error.c_str());
        return;
    }
    std::printf(
        "RESULT ok=1 seconds=%.9f cpu=%.9f bytes=%llu items=%llu peak=%lld kept=%lld note=%s\n",
        r.seconds, r.cpuSeconds, static_cast<unsigned long long>(r.bytes),
        static_cast<unsigned long long>(r.items), static_cast<long long>(r.peakBytes),
        static_cast<long long>(r.keptBytes), r.note.c_str());
}

int RunStep(const std::string& name, const std::string& path, bool countHeap) {
    if (countHeap) HeapCountStart();
    const Stage* stage = FindStage(name);
    if (!stage) {
        std::fprintf(stderr, "vcal-bench: unknown stage %s\n", name.c_str());
        return 2;
    }
    std::string text, error;
    if (!ReadFile(path, &text, &error)) {
        StepResult r;
        r.error = error;
        PrintResult(r);
        return 1;
    }
    const StepResult r = stage->run(text);
    PrintResult(r);
    std::fflush(stdout);
    return r.ok ? 0 : 1;
}

// ------------------------------------------------------------- child processes

struct Child {
    bool finished = false;  // false: killed at the time limit
    int status = 0;
    std::string out;
    double seconds = 0;     // wall time from start to exit
    double cpuSeconds = 0;  // user + system time of the child
    long maxRssKiB = 0;
};

// Runs argv with stdout captured, stderr passed through; the child is
// killed when it passes the time limit. The pipe closes when the child
// exits, so reading it to its end also waits for the child.
// Runs argv once with its standard output in file (standard error
// dropped); true when it ran to an exit status of 0 or 1 in time.
bool WriteOutput(const std::vector<std::string>& argv, const std::string& file,
                 int timeoutSeconds) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int quiet = open("/dev/null", O_WRONLY);
        if (out < 0 || quiet < 0) _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        alarm(static_cast<unsigned>(timeoutSeconds));
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

Child Spawn(const std::vector<std::string>& argv, int timeoutSeconds, bool discardOutput = false) {
    Child c;
    int pipeFds[2] = {-1, -1};
    if (pipe(pipeFds) != 0) return c;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const double t0 = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Output a timed command writes goes to /dev/null, the cheapest
        // sink; the pipe then only tells when the child has ended.
        const int sink = discardOutput ? open("/dev/null", O_WRONLY) : -1;
        dup2(sink >= 0 ? sink : pipeFds[1], STDOUT_FILENO);
        if (sink >= 0) {
            close(sink);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        }
        close(pipeFds[0]);
        if (!discardOutput) close(pipeFds[1]);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return c;
    }
    const double deadline = t0 + timeoutSeconds;
    bool killed = false;
    char buffer[4096];
    for (;;) {
        const double left = deadline - Now();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min(left, 1.0) * 1000) + 1);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        c.out.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    rusage usage{};
    int status = 0;
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    c.seconds = Now() - t0;
    c.finished = !killed;
    c.status = status;
    c.maxRssKiB = usage.ru_maxrss;
    c.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return c;
}

std::string SelfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "vcal-bench";
    path[n] = '\0';
    return path;
}

StepResult ParseResult(const std::string& out) {
    StepResult r;
    const size_t at = out.find("RESULT ");
    if (at == std::string::npos) {
        r.error = "no result (the stage crashed?)";
        return r;
    }
    std::string line = out.substr(at + 7);
    line = line.substr(0, line.find('\n'));
    auto field = [&](const char* key) -> std::string {
        const std::string k = std::string(key) + "=";
        size_t p = line.find(k);
        if (p == std::string::npos) return "";
        p += k.size();
        if (std::strcmp(key, "note") == 0 || std::strcmp(key, "error") == 0) return line.substr(p);
        return line.substr(p, line.find(' ', p) - p);
    };
    r.ok = field("ok") == "1";
    if (!r.ok) {
        r.error = field("error");
        return r;
    }
    r.seconds = std::atof(field("seconds").c_str());
    r.cpuSeconds = std::atof(field("cpu").c_str());
    r.bytes = std::strtoull(field("bytes").c_str(), nullptr, 10);
    r.items = std::strtoull(field("items").c_str(), nullptr, 10);
    r.peakBytes = std::strtoll(field("peak").c_str(), nullptr, 10);
    r.keptBytes = std::strtoll(field("kept").c_str(), nullptr, 10);
    r.note = field("note");
    return r;
}

StepResult RunChild(const Stage& stage, const std::string& file, bool countHeap,
                    int timeoutSeconds) {
    std::vector<std::string> argv = {SelfPath(), "step", stage.name, file};
    if (countHeap) argv.push_back("--heap");
    Child c = Spawn(argv, timeoutSeconds);
    if (c.finished) return ParseResult(c.out);
    StepResult r;
    r.error = "timeout";
    r.seconds = c.seconds;
    return r;
}

// The best of the timed processes, with the heap figures of one counting
// process.
StepResult RunStageInChild(const Stage& stage, const std::string& file, int timeoutSeconds) {
    const int runs = RepeatsFor(FileSize(file));
    StepResult best;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        StepResult r = RunChild(stage, file, false, timeoutSeconds);
        if (!r.ok) return r;
        times.push_back(TimeOf(stage, r));
        if (run == 0 || TimeOf(stage, r) < TimeOf(stage, best)) best = r;
    }
    best.medianSeconds = Median(times);
    if (HeapCountAvailable()) {
        const StepResult counted = RunChild(stage, file, true, timeoutSeconds);
        if (counted.ok) {
            best.peakBytes = counted.peakBytes;
            best.keptBytes = counted.keptBytes;
        }
    }
    return best;
}

// ------------------------------------------------------------- the table

std::string Fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::string Rate(double v) {
    char text[64];
    if (v >= 1e6)
        std::snprintf(text, sizeof text, "%.2fM", v / 1e6);
    else if (v >= 1e3)
        std::snprintf(text, sizeof text, "%.1fk", v / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f", v);
    return text;
}

std::string MiB(int64_t bytes) {
    return bytes < 0 ? "-" : Fixed(static_cast<double>(bytes) / kMiB, 1);
}

std::string FileFor(const std::string& dir, uint64_t items) {
    return dir + "/items-" + std::to_string(items) + ".vcs";
}

struct Verdict {
    std::string what;
    std::string figure;
    bool met;
    bool known;
};

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one.empty() ? "unknown" : one + " (1 min), " + five + " (5 min)";
}

// The time the scaling ratio compares: the median, or the one time there is.
double TypicalTime(const Stage& stage, const StepResult& r) {
    return r.medianSeconds > 0 ? r.medianSeconds : TimeOf(stage, r);
}

int RunTable(const std::string& dir, const std::string& vcalTool, const std::string& lineTool) {
    int timeout = kDefaultTimeoutSeconds;
    if (const char* t = std::getenv("VCAL_BENCH_TIMEOUT")) timeout = std::max(1, std::atoi(t));
    std::printf("load average at the start: %s\n", LoadAverage().c_str());
    std::printf(
        "clock: cpu = CPU time of the stage's thread, wall = elapsed time; seconds, MB/s and "
        "items/s "
        "of the best of %d processes at 1k/10k/100k items; 100k/10k compares their medians\n\n",
        RepeatsFor(FileSize(FileFor(dir, kSizes[0]))));

    std::map<std::string, std::map<uint64_t, StepResult>> results;
    std::printf("%-12s %5s %7s %7s %9s %9s %9s %9s %9s %9s\n", "step", "clock", "items", "MB",
                "seconds", "MB/s", "items/s", "peak MiB", "kept MiB", "100k/10k");
    std::fflush(stdout);
    std::vector<std::string> notes;
    for (const Stage& stage : kStages) {
        const char* clockName = stage.clock == Clock::kCpu ? "cpu" : "wall";
        for (uint64_t size : kSizes) {
            StepResult r = RunStageInChild(stage, FileFor(dir, size), timeout);
            results[stage.name][size] = r;
            if (!r.ok) {
                const std::string why = r.error == "timeout"
                                            ? "more than " + std::to_string(timeout) + " s"
                                            : "not measured: " + r.error;
                std::printf("%-12s %5s %7llu  %s\n", stage.name, clockName,
                            static_cast<unsigned long long>(size), why.c_str());
                std::fflush(stdout);
                continue;
            }
            const double t = TimeOf(stage, r);
            std::string ratio;
            if (size == kLargeSize) {
                const StepResult& small = results[stage.name][kSmallSize];
                if (small.ok && TypicalTime(stage, small) > 0)
                    ratio = Fixed(TypicalTime(stage, r) / TypicalTime(stage, small), 1);
            }
            std::printf("%-12s %5s %7llu %7s %9s %9s %9s %9s %9s %9s\n", stage.name, clockName,
                        static_cast<unsigned long long>(r.items), Fixed(r.bytes / kMB, 2).c_str(),
                        Fixed(t, 4).c_str(), Fixed(r.bytes / kMB / t, 1).c_str(),
                        Rate(r.items / t).c_str(), MiB(r.peakBytes).c_str(),
                        MiB(r.keptBytes).c_str(), ratio.c_str());
            std::fflush(stdout);
            if (size == kLargeSize && !r.note.empty())
                notes.push_back(std::string(stage.name) + ": " + r.note);
        }
    }

    const std::string large = FileFor(dir, kLargeSize);
    const uint64_t largeBytes = FileSize(large);
    const bool haveCheck = !vcalTool.empty() && access(vcalTool.c_str(), X_OK) == 0;
    // Whole processes, interleaved: every round runs each command once, so
    // a disturbance of the machine falls on all of them alike, and each
    // figure is also given as the ratio to the line count of its own
    // round (the median of those ratios), which compares across machines.
    struct Process {
        const char* label;
        std::vector<std::string> argv;
        std::vector<double> seconds;
        std::vector<double> ratios;
        Child last;
        bool failed = false;
    };
    std::vector<Process> processes;
    std::deque<std::string> catLabels;  // stable storage for the labels
    processes.push_back({"line count (memchr)", {lineTool, large}, {}, {}, {}});
    if (haveCheck) {
        const std::vector<std::pair<const char*, std::vector<std::string>>> commands = {
            {"vcal check -q", {"check", "-q"}},
            // The tree built, its items' lines walked, nothing converted or
            // written: every item ends before 1991.
            {"parse and exit", {"list", "--to=1991-01-02"}},
            {"vcal list", {"list"}},
            {"vcal list --json", {"list", "--json"}},
            {"vcal expand", {"expand"}},
            {"vcal cat", {"cat"}},
            {"vcal export", {"export"}},
        };
        for (const auto& [label, args] : commands) {
            std::vector<std::string> argv{vcalTool};
            argv.insert(argv.end(), args.begin(), args.end());
            argv.push_back(large);
            processes.push_back({label, argv, {}, {}, {}});
        }
    }
    // Each command that writes much is measured beside its output's own
    // cost: the same bytes, written once to a file, copied to the sink by
    // cat as a whole process of the same rounds.
    std::vector<std::pair<std::string, std::string>> outputOf;  // command label, cat label
    std::vector<std::string> outputFiles;
    if (haveCheck) {
        std::vector<Process> withOutputs;
        for (Process& p : processes) {
            withOutputs.push_back(p);
            if (std::find(std::begin(kOutputBounded), std::end(kOutputBounded),
                          std::string(p.label)) == std::end(kOutputBounded))
                continue;
            const std::string file = dir + "/output-" + std::to_string(outputFiles.size()) + ".txt";
            if (!WriteOutput(p.argv, file, timeout)) continue;
            outputFiles.push_back(file);
            catLabels.push_back("  its output (cat)");
            withOutputs.push_back({catLabels.back().c_str(), {kCat, file}, {}, {}, {}});
            outputOf.emplace_back(p.label, std::to_string(withOutputs.size() - 1));
        }
        processes.swap(withOutputs);
    }
    for (int round = 0; round < kProcessRuns; ++round) {
        double lineSeconds = 0;
        for (Process& p : processes) {
            if (p.failed) continue;
            Child c = Spawn(p.argv, timeout, true);
            p.last = c;
            if (!c.finished || !WIFEXITED(c.status) || WEXITSTATUS(c.status) > 1) {
                p.failed = true;
                continue;
            }
            if (&p == &processes[0]) lineSeconds = c.seconds;
            p.seconds.push_back(c.seconds);
            if (lineSeconds > 0) p.ratios.push_back(c.seconds / lineSeconds);
        }
    }
    std::printf("\nwhole processes on %s (%d interleaved rounds; medians):\n", large.c_str(),
                kProcessRuns);
    std::printf("  %-20s %9s %9s %9s %10s %6s\n", "process", "seconds", "MB/s", "x lines",
                "max RSS MiB", "exit");
    double checkRatio = -1;
    for (const Process& p : processes) {
        if (p.failed || p.seconds.empty()) {
            std::printf("  %-20s %s\n", p.label,
                        !p.last.finished ? ("more than " + std::to_string(timeout) + " s").c_str()
                                         : "failed");
            continue;
        }
        const double median = Median(p.seconds);
        const double ratio = Median(p.ratios);
        if (std::strcmp(p.label, "vcal check -q") == 0) checkRatio = ratio;
        std::printf("  %-20s %9.4f %9.1f %9.2f %10.1f %6d\n", p.label, median,
                    largeBytes / kMB / median, ratio, p.last.maxRssKiB / 1024.0,
                    WIFEXITED(p.last.status) ? WEXITSTATUS(p.last.status) : -1);
    }
    if (!haveCheck)
        std::printf("  vcal commands        not measured: no tool at %s\n", vcalTool.c_str());

    if (!notes.empty()) {
        std::printf("\nnotes at %llu items:\n", static_cast<unsigned long long>(kLargeSize));
        for (const std::string& n : notes) std::printf("  %s\n", n.c_str());
    }

    std::vector<Verdict> verdicts;
    const StepResult& parse = results["parse"][kLargeSize];
    if (parse.ok) {
        const double mbs = parse.bytes / kMB / parse.cpuSeconds;
        // The caller's own one-byte callback is shown beside it: the same
        // parse, paying one indirect call per byte.
        const StepResult& callback = results["parse-callback"][kLargeSize];
        const std::string viaCallback =
            callback.ok ? "; caller's callback " +
                              Fixed(callback.bytes / kMB / callback.cpuSeconds, 1) + " MB/s"
                        : "";
        verdicts.push_back({"parse >= 150 MB/s at 100k items",
                            Fixed(mbs, 1) + " MB/s (wall " +
                                Fixed(parse.bytes / kMB / parse.seconds, 1) + ")" + viaCallback,
                            mbs >= kParseTargetMBs, true});
        if (parse.peakBytes >= 0 && parse.bytes > 0) {
            const double peakRatio = static_cast<double>(parse.peakBytes) / parse.bytes;
            const double keptRatio = static_cast<double>(parse.keptBytes) / parse.bytes;
            verdicts.push_back(
                {"parse tree <= 3 x file size",
                 "peak " + Fixed(peakRatio, 2) + " x, tree " + Fixed(keptRatio, 2) + " x",
                 peakRatio <= kTreeTargetRatio, true});
        } else {
            verdicts.push_back({"parse tree <= 3 x file size", "not measured", false, false});
        }
    } else {
        verdicts.push_back({"parse >= 150 MB/s at 100k items", "not measured", false, false});
    }
    for (const auto& [label, target] :
         {std::pair<const char*, double>{"parse and exit", kParseExitTargetRatio},
          std::pair<const char*, double>{"vcal list --json", kListJsonTargetRatio}}) {
        double ratio = -1;
        for (const Process& p : processes) {
            if (std::strcmp(p.label, label) == 0 && !p.failed && !p.ratios.empty())
                ratio = Median(p.ratios);
        }
        const std::string what = std::string(label) + " <= " + Fixed(target, 0) + " x line count";
        if (ratio > 0) {
            verdicts.push_back({what, Fixed(ratio, 2) + " x", ratio <= target, true});
        } else {
            verdicts.push_back({what, "not measured", false, false});
        }
    }
    // list, expand and export: within twice what check and their output's
    // own cost take.
    for (const auto& [label, catIndex] : outputOf) {
        double ratio = -1;
        for (const Process& p : processes) {
            if (p.label == label && !p.failed && !p.ratios.empty()) ratio = Median(p.ratios);
        }
        const Process& cat = processes[std::stoul(catIndex)];
        const double catRatio = !cat.failed && !cat.ratios.empty() ? Median(cat.ratios) : -1;
        const std::string what = label + " <= 2 x (check + output)";
        if (ratio > 0 && checkRatio > 0 && catRatio >= 0) {
            const double bound = kOutputBoundFactor * (checkRatio + catRatio);
            verdicts.push_back({what, Fixed(ratio, 2) + " x (bound " + Fixed(bound, 2) + " x)",
                                ratio <= bound, true});
        } else {
            verdicts.push_back({what, "not measured", false, false});
        }
    }
    for (const std::string& file : outputFiles) std::remove(file.c_str());
    if (checkRatio > 0) {
        verdicts.push_back({"vcal check <= 4 x line count (wall)", Fixed(checkRatio, 2) + " x",
                            checkRatio <= kCheckTargetRatio, true});
    } else {
        verdicts.push_back({"vcal check <= 4 x line count (wall)", "not measured", false, false});
    }
    const StepResult& viewer = results["viewer-load"][kLargeSize];
    if (viewer.ok && viewer.bytes > 0) {
        verdicts.push_back({"viewer load <= 0.5 s at 100k items", Fixed(viewer.seconds, 3) + " s",
                            viewer.seconds <= kViewerLoadTargetSeconds, true});
        const bool counted = viewer.peakBytes >= 0;
        const double ratio = static_cast<double>(viewer.peakBytes) / viewer.bytes;
        verdicts.push_back({"viewer load peak <= 4 x file size",
                            counted ? Fixed(ratio, 2) + " x" : "not measured",
                            counted && ratio <= kViewerPeakTargetRatio, counted});
    } else {
        verdicts.push_back({"viewer load <= 0.5 s at 100k items", "not measured", false, false});
    }
    for (const Stage& stage : kStages) {
        if (std::strcmp(stage.name, "libical") == 0) continue;  // a reference, not ours
        const StepResult& l = results[stage.name][kLargeSize];
        const StepResult& s = results[stage.name][kSmallSize];
        const std::string what = std::string(stage.name) + " scales: 100k <= 12 x 10k";
        if (l.ok && s.ok && TypicalTime(stage, s) > 0) {
            const double ratio = TypicalTime(stage, l) / TypicalTime(stage, s);
            verdicts.push_back({what, Fixed(ratio, 1) + " x", ratio <= kScalingTarget, true});
        } else if (!l.ok && l.error == "timeout" && s.ok && s.seconds > 0) {
            // The time limit bounds the ratio from below.
            verdicts.push_back(
                {what, "more than " + Fixed(l.seconds / s.seconds, 0) + " x", false, true});
        } else {
            verdicts.push_back({what, "not measured", false, false});
        }
    }
    std::printf("\ntargets:\n");
    int missed = 0;
    for (const Verdict& v : verdicts) {
        const char* mark = !v.known ? "n/a " : v.met ? "met " : "MISS";
        if (!v.known || !v.met) ++missed;
        std::printf("  %s  %-38s %s\n", mark, v.what.c_str(), v.figure.c_str());
    }
    std::printf("\nheap: %s\nload average at the end: %s\n",
                HeapCountAvailable()
                    ? "counted at every allocation (usable size + header) in a separate process"
                    : "not counted in this build (sanitizer)",
                LoadAverage().c_str());
    return missed == 0 ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr, "usage: vcal-bench step STAGE FILE [--heap]\n"
                         "       vcal-bench table DIR [--vcal TOOL] [--linecount TOOL]\n"
                         "stages:");
    for (const Stage& s : kStages) std::fprintf(stderr, " %s", s.name);
    std::fprintf(stderr,
                 "\nDIR holds items-1000.vcs, items-10000.vcs and items-100000.vcs (vcal-gen).\n"
                 "VCAL_BENCH_TIMEOUT: seconds one stage may take (default 600).\n");
    return 2;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "step") == 0) {
        const bool countHeap = argc == 5 && std::strcmp(argv[4], "--heap") == 0;
        if (argc == 5 && !countHeap) return Usage();
        return RunStep(argv[2], argv[3], countHeap);
    }
    if (argc >= 3 && std::strcmp(argv[1], "table") == 0) {
        std::string vcalTool, lineTool;
        // Defaults: the tools built beside this program.
        std::string self = SelfPath();
        const std::string binDir = self.substr(0, self.rfind('/'));
        lineTool = binDir + "/vcal-linecount";
        vcalTool = binDir + "/../tools/vcal";
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "--vcal") == 0 && i + 1 < argc)
                vcalTool = argv[++i];
            else if (std::strcmp(argv[i], "--linecount") == 0 && i + 1 < argc)
                lineTool = argv[++i];
            else
                return Usage();
        }
        return RunTable(argv[2], vcalTool, lineTool);
    }
    return Usage();
}
