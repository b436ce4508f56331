// engine_steps.cpp - the engine stages of the benchmark: parse through the
// byte-pull interface, convert every item as the load driver does, expand
// every recurrence into its occurrences, write the tree back out.
//
// The parser is fed exactly as the plug-in feeds it: one byte per callback
// through a function pointer, so the figure includes the call per byte that
// every real caller pays. The conversion repeats the load driver's loop
// (record, flag copy, ChangeFormatPTreeToCTime with the machine's offset,
// which decodes every text once) over the first calendar's events and to-dos,
// without the viewer, so the viewer stage's extra cost can be read off.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/heap_count.h"
#include "kvlib/kv_list.h"
#include "plugin/driver.h"
#include "vcal/vcal_charset.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_record.h"
#include "vcal/vcal_recur.h"
#include "vcal/vcal_writer.h"
#include "viewer/viewer.h"

namespace bench {
namespace {

constexpr const char kVersion[] = "1.0";
constexpr size_t kFirstSinkCapacity = 1 << 16;
constexpr uint32_t kMinutesPerDay = 24 * 60;

struct ByteSource {
    const char* next;
    const char* end;
};

int32_t NextByte(void* stream, char* byte) {
    auto* source = static_cast<ByteSource*>(stream);
    if (source->next == source->end) return VCAL_ERR_END_OF_STREAM;
    *byte = *source->next++;
    return 0;
}

// A growing memory buffer as the writer's byte sink.
struct MemorySink {
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

int32_t PutByte(void* stream, char c) {
    auto* sink = static_cast<MemorySink*>(stream);
    if (sink->size == sink->capacity) {
        size_t capacity = sink->capacity ? sink->capacity * 2 : kFirstSinkCapacity;
        void* grown = realloc(sink->data, capacity);
        if (!grown) return VCAL_ERR_NO_MEMORY;
        sink->data = static_cast<char*>(grown);
        sink->capacity = capacity;
    }
    sink->data[sink->size++] = c;
    return 0;
}

struct Parsed {
    PTree* tree = nullptr;
    int32_t code = 0;
};

// How the parser is fed: the engine's memory source (as every caller that
// holds the text in memory does), or a callback of the caller's own that
// hands over one byte per call.
// kThreads: the whole input in memory, its blocks read ahead on the
// threads the tools give it (vCal_ParseTreeFromMemory).
enum class Feed { kMemory, kCallback, kThreads };
constexpr uint32_t kMostParseThreads = 8;

Parsed Parse(const std::string& text, Feed feed = Feed::kMemory) {
    Parsed p;
    ByteSource source{text.data(), text.data() + text.size()};
    vCal_MemoryStream memory{text.data(), text.data() + text.size()};
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    if (feed == Feed::kThreads)
        p.code = vCal_ParseTreeFromMemory(&p.tree, text.data(), text.size(), &errors, &warnings,
                                          &versionFound, version,
                                          vCal_ThreadsToUse(kMostParseThreads), nullptr);
    else if (feed == Feed::kMemory)
        p.code =
            vCal_ParseTreeFromStreamGet(&p.tree, &memory, vCal_MemoryNextByte, &errors, &warnings,
                                        nullptr, nullptr, &versionFound, version, 0);
    else
        p.code = vCal_ParseTreeFromStreamGet(&p.tree, &source, NextByte, &errors, &warnings,
                                             nullptr, nullptr, &versionFound, version, 0);
    free(errors);
    free(warnings);
    return p;
}

// Items kept in the whole tree, counted by walking (the tree's own counts
// stop at 65535).
uint64_t KeptItems(const PTree* tree) {
    uint64_t n = 0;
    for (const VCalendarNode* c = tree ? tree->firstCalendar : nullptr; c; c = c->next) {
        for (const VEventNode* e = c->events; e; e = e->next) ++n;
        for (const VTodoNode* t = c->todos; t; t = t->next) ++n;
    }
    return n;
}

PropertyParam* ConvertItem(const void* node, uint16_t itemType, int32_t utcOffset) {
    auto* record = static_cast<PropertyParam*>(malloc(sizeof(PropertyParam)));
    if (!record) return nullptr;
    vCal_InitializePropertyParam(record);
    memcpy(&record->PropertyFlags, &static_cast<const VEventNode*>(node)->propertyFlags,
           sizeof record->PropertyFlags);
    ChangeFormatPTreeToCTime(node, itemType, record, nullptr, utcOffset);
    return record;
}

// The load driver's loop: events of the first calendar, then its to-dos.
bool ConvertAll(const PTree* tree, std::vector<PropertyParam*>* records) {
    const int32_t utcOffset = CalcSystemTimeToUTCOffsetInMinutes();
    for (VEventNode* e = GetFirstEvent(tree); e; e = GetNextEvent(e)) {
        PropertyParam* r = ConvertItem(e, VCAL_ITEM_EVENT, utcOffset);
        if (!r) return false;
        records->push_back(r);
    }
    for (VTodoNode* t = GetFirstTodo(tree); t; t = GetNextTodo(t)) {
        PropertyParam* r = ConvertItem(t, VCAL_ITEM_TODO, utcOffset);
        if (!r) return false;
        records->push_back(r);
    }
    return true;
}

void FreeRecords(std::vector<PropertyParam*>* records) {
    for (PropertyParam* r : *records) {
        vCal_FreePropertyParam(r);
        if (r->RRuleDates) KV_ListDestroy(&r->RRuleDates);
        if (r->ExRuleDates) KV_ListDestroy(&r->ExRuleDates);
        free(r);
    }
    records->clear();
}

StepResult Failed(const std::string& why) {
    StepResult r;
    r.error = why;
    return r;
}

bool Delivered(int32_t code) {
    return code == 0 || code == VCAL_ERR_PARSE_ERRORS || code == VCAL_ERR_BROKEN_BLOCK ||
           code == VCAL_ERR_UNCLOSED_CALENDAR;
}

// A small input left in the cache by the step before (the file just read,
// the records just made) would run faster than a large one for no reason of
// its own, and the scaling ratio would show the cache size rather than the
// algorithm: every timed run starts after writing a buffer twice the size
// of the last-level cache.
constexpr size_t kEvictBytes = 64u << 20;
constexpr size_t kCacheLine = 64;

void EvictCaches() {
    static char* scratch = static_cast<char*>(calloc(kEvictBytes, 1));
    if (!scratch) return;
    volatile char* bytes = scratch;
    for (size_t i = 0; i < kEvictBytes; i += kCacheLine) bytes[i] = static_cast<char>(bytes[i] + 1);
}

// Stages that only read what was built before them (the expansion reads
// the records, the writer the tree) leave the heap as they found it, so
// they are repeated inside their process too: their single runs are short
// enough for a busy machine to blur them.
constexpr int kRepeatedRuns = 5;

// Keeps the faster of the runs so far (by CPU time, as the driver judges
// engine stages) and the heap figures of the first.
void KeepBest(const StepResult& one, int run, StepResult* best) {
    if (run == 0) {
        best->peakBytes = one.peakBytes;
        best->keptBytes = one.keptBytes;
    }
    if (run == 0 || one.cpuSeconds < best->cpuSeconds) {
        best->cpuSeconds = one.cpuSeconds;
        best->seconds = one.seconds;
    }
}

// Heap figures of the stage, when this process counts.
struct HeapWatch {
    int64_t base = HeapInUse();
    HeapWatch() { HeapResetPeak(); }
    void Fill(StepResult* r, bool kept) const {
        if (!HeapCounting()) return;
        r->peakBytes = HeapPeak() - base;
        if (kept) r->keptBytes = HeapInUse() - base;
    }
};

StepResult ParseStep(const std::string& text, Feed feed) {
    StepResult result;
    result.bytes = text.size();
    EvictCaches();
    const HeapWatch heap;
    const Stopwatch clock;
    Parsed p = Parse(text, feed);
    clock.Stop(&result);
    heap.Fill(&result, true);
    if (!Delivered(p.code) || !p.tree) {
        DestroyParseTree(&p.tree);
        return Failed("parser code " + std::to_string(p.code));
    }
    result.items = KeptItems(p.tree);
    result.note = "parser code " + std::to_string(p.code);
    DestroyParseTree(&p.tree);
    result.ok = true;
    return result;
}

}  // namespace

StepResult RunParse(const std::string& text) { return ParseStep(text, Feed::kMemory); }

StepResult RunParseCallback(const std::string& text) { return ParseStep(text, Feed::kCallback); }

StepResult RunParseThreads(const std::string& text) { return ParseStep(text, Feed::kThreads); }

StepResult RunCheck(const std::string& text) {
    StepResult result;
    result.bytes = text.size();
    EvictCaches();
    const HeapWatch heap;
    const Stopwatch clock;
    vCal_MemoryStream memory{text.data(), text.data() + text.size()};
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t versionFound = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    vCal_StreamCounts counts{};
    const int32_t code = vCal_CheckStream(&memory, vCal_MemoryNextByte, &errors, &warnings, nullptr,
                                          nullptr, &versionFound, version, &counts);
    clock.Stop(&result);
    heap.Fill(&result, false);
    free(errors);
    free(warnings);
    if (!counts.treeDelivered) return Failed("parser code " + std::to_string(code));
    result.items = counts.eventsKept + counts.todosKept;
    result.note = "parser code " + std::to_string(code);
    result.ok = true;
    return result;
}

StepResult RunConvert(const std::string& text) {
    Parsed p = Parse(text);
    if (!Delivered(p.code) || !p.tree) return Failed("parser code " + std::to_string(p.code));
    StepResult result;
    result.bytes = text.size();
    std::vector<PropertyParam*> records;
    records.reserve(KeptItems(p.tree));
    EvictCaches();
    const HeapWatch heap;
    const Stopwatch clock;
    const bool converted = ConvertAll(p.tree, &records);
    clock.Stop(&result);
    heap.Fill(&result, true);
    result.items = records.size();
    FreeRecords(&records);
    DestroyParseTree(&p.tree);
    if (!converted) return Failed("out of memory");
    result.ok = true;
    return result;
}

StepResult RunExpand(const std::string& text) {
    Parsed p = Parse(text);
    if (!Delivered(p.code) || !p.tree) return Failed("parser code " + std::to_string(p.code));
    std::vector<PropertyParam*> records;
    if (!ConvertAll(p.tree, &records)) {
        FreeRecords(&records);
        DestroyParseTree(&p.tree);
        return Failed("out of memory");
    }
    StepResult result;
    result.bytes = text.size();
    result.items = records.size();
    uint64_t occurrences = 0;
    uint64_t recurring = 0;
    int32_t failure = 0;
    for (int run = 0; run < kRepeatedRuns && failure == 0; ++run) {
        occurrences = recurring = 0;
        StepResult one;
        EvictCaches();
        const HeapWatch heap;
        const Stopwatch clock;
        for (const PropertyParam* r : records) {
            const PropertyFlags& f = r->PropertyFlags;
            if (!f.hasRRule && !f.hasRDate) continue;
            const uint32_t duration = r->DTEnd > r->DTStart ? r->DTEnd - r->DTStart : 0;
            TimePlaceRecurList list = nullptr;
            const int32_t code =
                GetRecurTimeList(&list, r, r->RRuleDates, r->ExRuleDates, r->RDate.Next,
                                 r->ExDate.Next, r->DTStart % kMinutesPerDay, duration, 0);
            if (code != 0) {
                failure = code;
                break;
            }
            uint32_t count = 0;
            if (list) {
                KV_ListGetElemNum(list, &count);
                KV_ListDestroy(&list);
            }
            occurrences += count;
            ++recurring;
        }
        clock.Stop(&one);
        heap.Fill(&one, false);
        KeepBest(one, run, &result);
    }
    FreeRecords(&records);
    DestroyParseTree(&p.tree);
    if (failure != 0) return Failed("GetRecurTimeList code " + std::to_string(failure));
    result.note = std::to_string(recurring) + " recurring items, " + std::to_string(occurrences) +
                  " occurrences";
    result.ok = true;
    return result;
}

StepResult RunWrite(const std::string& text) {
    Parsed p = Parse(text);
    if (!Delivered(p.code) || !p.tree) return Failed("parser code " + std::to_string(p.code));
    StepResult result;
    result.items = KeptItems(p.tree);
    // One sink for all runs, emptied before each: the first run grows it
    // and the later ones write into memory already there. A new buffer per
    // run made the large file pay for fresh pages every run while the
    // small one, below glibc's mmap threshold, reused the same heap memory,
    // which is a difference in the allocator, not in the writer.
    MemorySink sink;
    for (int run = 0; run < kRepeatedRuns; ++run) {
        sink.size = 0;
        StepResult one;
        EvictCaches();
        const HeapWatch heap;
        const Stopwatch clock;
        const int32_t code = vCal_ParseTreeToStreamPut(p.tree, &sink, PutByte, kVersion, nullptr);
        clock.Stop(&one);
        heap.Fill(&one, false);
        KeepBest(one, run, &result);
        result.bytes = sink.size;
        result.note = "wrote " + std::to_string(sink.size) + " bytes";
        if (code != 0) {
            free(sink.data);
            DestroyParseTree(&p.tree);
            return Failed("writer code " + std::to_string(code));
        }
    }
    free(sink.data);
    DestroyParseTree(&p.tree);
    result.ok = true;
    return result;
}

namespace {

// The text lines of a file (SUMMARY, DESCRIPTION, LOCATION as written),
// each also in the two forms phones write non-ASCII text in: Latin-1
// quoted-printable and raw UTF-8, with every "e" of the value made "é".
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        const size_t colon = line.find(':');
        const size_t name = line.find_first_of(";:");
        if (colon == std::string::npos) continue;
        const std::string property = line.substr(0, name);
        if (property != "SUMMARY" && property != "DESCRIPTION" && property != "LOCATION") continue;
        lines.push_back(line + "\r\n");
        std::string latin1 = property + ";CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:";
        std::string utf8 = property + ":";
        for (size_t i = colon + 1; i < line.size(); ++i) {
            latin1 += line[i] == 'e' ? std::string("=E9") : std::string(1, line[i]);
            utf8 += line[i] == 'e' ? std::string("\xC3\xA9") : std::string(1, line[i]);
        }
        lines.push_back(latin1 + "\r\n");
        lines.push_back(utf8 + "\r\n");
    }
    return lines;
}

}  // namespace

StepResult RunDecode(const std::string& text) {
    const std::vector<std::string> lines = TextLines(text);
    StepResult result;
    for (const std::string& line : lines) result.bytes += line.size();
    result.items = CountItems(text);
    EvictCaches();
    const HeapWatch heap;
    const Stopwatch clock;
    for (const std::string& line : lines) {
        char* field = nullptr;
        const int32_t code = vCal_mallocCopy2ndStrValueInFirst_QP(&field, line.c_str());
        free(field);
        if (code != 0) return Failed("text step code " + std::to_string(code));
    }
    clock.Stop(&result);
    heap.Fill(&result, false);
    result.note = std::to_string(lines.size()) + " values (as written, Latin-1 QP, UTF-8)";
    result.ok = true;
    return result;
}

StepResult RunUtf16Input(const std::string& text) {
    // The file as Windows tools save it: UTF-16LE behind a byte-order mark
    // (the generated files are ASCII, one unit per byte).
    std::string utf16 = "\xFF\xFE";
    utf16.reserve(2 * text.size() + 2);
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    StepResult result;
    result.bytes = utf16.size();
    result.items = CountItems(text);
    EvictCaches();
    const HeapWatch heap;
    const Stopwatch clock;
    char* out = nullptr;
    size_t size = 0;
    const int32_t code = vCal_InputToUtf8(utf16.data(), utf16.size(), &out, &size, nullptr);
    clock.Stop(&result);
    heap.Fill(&result, false);
    const bool same = out != nullptr && size == text.size() && memcmp(out, text.data(), size) == 0;
    free(out);
    if (code != 0) return Failed("input code " + std::to_string(code));
    if (!same) return Failed("converted text differs from the file");
    result.ok = true;
    return result;
}

}  // namespace bench
