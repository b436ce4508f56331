/*
 * parser_ahead.cpp - vCal_ParseTreeFromMemory: the parse of an input in
 * memory with its blocks read ahead by other threads.
 *
 * The input is cut into as many stretches as there are threads, each
 * starting at a line that looks like a VEVENT or VTODO BEGIN line right
 * behind a block's END line. The
 * calling thread parses from the start as ever; every other thread counts
 * the line feeds of its stretch (which gives it the line number the parse
 * will have there) and reads the stretch's blocks into a run of its own.
 * When the parse stands at the first line of a run, between two blocks
 * and with the same line number, it takes the run and goes on behind it;
 * a run that started inside something else (a quoted-printable value, a
 * block cut off, a second calendar's header) is never reached that way
 * and is dropped, so what comes out is always what one thread would have
 * read. Nothing of a run is seen before its thread is done with it.
 */
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "vcal/parser_internal.h"

namespace vcal_parser {

namespace {

constexpr const char* kSelf = "vCal_ParseTreeFromMemory";
// Below this a stretch is not worth a thread: starting one and linking its
// run costs about what reading a few thousand lines does.
constexpr size_t kLeastStretch = size_t{1} << 20;
// More threads than this gain nothing: the parse's own share and the
// taking of runs are done by one thread.
constexpr uint32_t kMostThreads = 16;

// A block's END line, then the start of the next block's BEGIN line, in
// their plain forms: where one block follows another inside a calendar, the
// place a run can start that the parse reaches between two blocks (a
// calendar's first block is read with its header). The parse itself
// decides what the lines are.
constexpr char kBlockStart[] = "\nBEGIN:V";
constexpr const char* kNames[] = {"EVENT", "TODO"};
constexpr const char* kEnds[] = {"END:VEVENT\r\n", "END:VEVENT\n", "END:VTODO\r\n", "END:VTODO\n"};

bool Follows(const char* data, size_t at, const char* text) {
    const size_t n = std::strlen(text);
    return at >= n && std::memcmp(data + at - n, text, n) == 0;
}

// The first line at or after from (and before to) that starts like a
// block's BEGIN line right behind a block's END line, or to.
size_t NextBlockLine(const char* data, size_t from, size_t to) {
    const size_t mark = sizeof kBlockStart - 1;
    size_t at = from > 0 ? from - 1 : 0;  // the line feed may sit just before from
    while (at + mark <= to) {
        const void* hit = memmem(data + at, to - at, kBlockStart, mark);
        if (hit == nullptr) return to;
        const size_t found = static_cast<size_t>(static_cast<const char*>(hit) - data);
        const size_t name = found + mark;
        bool block = false;
        for (const char* n : kNames)
            block = block || (to - name >= std::strlen(n) &&
                              std::memcmp(data + name, n, std::strlen(n)) == 0);
        bool afterEnd = false;
        for (const char* end : kEnds) afterEnd = afterEnd || Follows(data, found + 1, end);
        if (block && afterEnd) return found + 1;
        at = found + 1;
    }
    return to;
}

uint32_t CountLineFeeds(const char* from, const char* to) {
    return static_cast<uint32_t>(std::count(from, to, '\n'));
}

struct Stretch {
    size_t start = 0;
    size_t stop = 0;
    uint32_t lineFeeds = 0;  // in [start, stop)
    bool counted = false;    // under the lock
    bool done = false;       // under the lock
    bool taken = false;      // by the parse (its thread only)
    ItemRun run;
};

class Ahead final : public ReadAhead {
public:
    Ahead(const char* data, size_t size) : data_(data), size_(size) {}
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;

    ~Ahead() {
        cancel_.store(true, std::memory_order_relaxed);
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
        for (Stretch& s : stretches_)
            if (!s.taken) s.run.Discard();
    }

    // Cuts the input into `count` stretches and starts a thread on each
    // but the first, which is the parse's own. False: nothing to share.
    bool Start(uint32_t count) {
        std::vector<size_t> starts{0};
        for (uint32_t k = 1; k < count; ++k) {
            const size_t from = std::max(size_ / count * k, starts.back() + 1);
            if (from >= size_) break;
            const size_t at = NextBlockLine(data_, from, size_);
            if (at >= size_) break;
            if (at > starts.back()) starts.push_back(at);
        }
        if (starts.size() < 2) return false;
        stretches_ = std::vector<Stretch>(starts.size());
        for (size_t k = 0; k < starts.size(); ++k) {
            stretches_[k].start = starts[k];
            stretches_[k].stop = k + 1 < starts.size() ? starts[k + 1] : size_;
        }
        threads_.reserve(stretches_.size() - 1);
        for (size_t k = 1; k < stretches_.size(); ++k) {
            try {
                threads_.emplace_back([this, k] { Read(k); });
            } catch (...) {
                // No thread to be had: the rest is counted here and read by
                // the parse itself.
                for (size_t j = k; j < stretches_.size(); ++j) Finish(j, false);
                break;
            }
        }
        Finish(0, false);  // the parse's own stretch, counted here
        return true;
    }

    ItemRun* RunAt(size_t offset, uint32_t lines) override {
        while (next_ < stretches_.size() && stretches_[next_].start < offset) ++next_;
        if (next_ >= stretches_.size() || stretches_[next_].start != offset) return nullptr;
        Stretch& s = stretches_[next_++];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&s] { return s.done; });
        }
        if (!s.run.usable || s.run.linesBefore != lines) return nullptr;
        s.taken = true;
        ++taken_;
        return &s.run;
    }

    AheadCounts Counts() const {
        return AheadCounts{static_cast<uint32_t>(stretches_.size() - 1), taken_};
    }

private:
    // Counts stretch k's line feeds and, when read is set, waits for the
    // counts before it and reads its run.
    void Finish(size_t k, bool read) {
        Stretch& s = stretches_[k];
        const uint32_t feeds = CountLineFeeds(data_ + s.start, data_ + s.stop);
        std::unique_lock<std::mutex> lock(mutex_);
        s.lineFeeds = feeds;
        s.counted = true;
        changed_.notify_all();
        if (!read) {
            if (k > 0) s.done = true;
            return;
        }
        uint32_t before = 0;
        changed_.wait(lock, [&] {
            for (size_t j = 0; j < k; ++j)
                if (!stretches_[j].counted) return false;
            return true;
        });
        for (size_t j = 0; j < k; ++j) before += stretches_[j].lineFeeds;
        lock.unlock();
        if (!cancel_.load(std::memory_order_relaxed))
            ReadItemRun(data_, size_, s.start, s.stop, before, &cancel_, &s.run);
        lock.lock();
        s.done = true;
        changed_.notify_all();
    }

    void Read(size_t k) { Finish(k, true); }

    const char* data_;
    size_t size_;
    std::vector<Stretch> stretches_;
    std::vector<std::thread> threads_;
    size_t next_ = 1;  // the first stretch the parse may still reach
    uint32_t taken_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> cancel_{false};
};

}  // namespace

int32_t ParseMemoryAhead(PTreeHandle* phandle, const char* data, size_t size, char** errmesgptr,
                         char** warningptr, int32_t* versionFound, char* versionBuffer,
                         uint32_t threads, size_t leastStretch, AheadCounts* counts,
                         size_t* consumed) {
    if (counts != nullptr) *counts = AheadCounts{};
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    threads = 1;  // a build without threads reads on the calling thread alone
#endif
    const uint64_t stretches = size / std::max<size_t>(leastStretch, 1);
    const uint32_t count =
        static_cast<uint32_t>(std::min<uint64_t>({threads, kMostThreads, stretches}));
    // A line counter past 32 bits could not be told from a wrapped one.
    if (count < 2 || size > UINT32_MAX)
        return ParseMemory(phandle, data, size, errmesgptr, warningptr, versionFound, versionBuffer,
                           nullptr, consumed);
    std::unique_ptr<Ahead> ahead;
    try {
        ahead = std::make_unique<Ahead>(data, size);
        if (!ahead->Start(count)) ahead.reset();
    } catch (...) {
        ahead.reset();  // no room for the plan: one thread reads it all
    }
    const int32_t code = ParseMemory(phandle, data, size, errmesgptr, warningptr, versionFound,
                                     versionBuffer, ahead.get(), consumed);
    if (counts != nullptr && ahead != nullptr) *counts = ahead->Counts();
    return code;
}

}  // namespace vcal_parser

extern "C" int32_t vCal_ParseTreeFromMemory(PTreeHandle* phandle, const char* data, size_t size,
                                            char** errmesgptr, char** warningptr,
                                            int32_t* versionFound, char* versionBuffer,
                                            uint32_t threads, size_t* consumed) {
    using namespace vcal_parser;
    if (phandle == nullptr) return Fail(VCAL_ERR_NULL_TREE, "vCal_ParseTreeFromMemory (phandle)");
    *phandle = nullptr;
    if (consumed != nullptr) *consumed = 0;
    if (data == nullptr && size > 0) return FailArg(VCAL_ERR_NULL_STREAM, kSelf, "data");
    return ParseMemoryAhead(phandle, data, size, errmesgptr, warningptr, versionFound,
                            versionBuffer, threads, kLeastStretch, nullptr, consumed);
}

extern "C" uint32_t vCal_ThreadsToUse(uint32_t most) {
    most = std::max<uint32_t>(most, 1);
    if (const char* asked = std::getenv("VCAL_THREADS"); asked != nullptr && *asked != '\0') {
        char* end = nullptr;
        const unsigned long n = std::strtoul(asked, &end, 10);
        if (*end == '\0' && n >= 1) return static_cast<uint32_t>(std::min<unsigned long>(n, most));
    }
    // A container or taskset may give the process fewer cores than the
    // machine has.
    unsigned cores = 0;
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
#endif
    if (cores == 0) cores = std::thread::hardware_concurrency();
    return std::min<uint32_t>(std::max(cores, 1u), most);
}
