// ical_steps.cpp - libical's vCalendar parser on the benchmark files, as a
// reference figure beside the engine's own parse.
//
// libical is an independent library and only its public parse call is used.
// Its vCalendar parser gives up on a single calendar of more than a few
// hundred items, so the file is cut (outside the timing) into calendars of
// kItemsPerPiece items, each with the original calendar header, and every
// piece is parsed on its own: the time is the sum over the pieces. Built
// only where libical's development files were found.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/heap_count.h"
#include "vcal/vcal_ical.h"
#include "vcal/vcal_parser.h"
#include "vcal/vcal_reader.h"

#ifdef VCAL_BENCH_HAVE_LIBICAL
#include <libical/vcc.h>
#include <libical/vobject.h>
#endif

namespace bench {

#ifdef VCAL_BENCH_HAVE_LIBICAL
namespace {

constexpr size_t kItemsPerPiece = 200;
constexpr const char kCalendarEnd[] = "END:VCALENDAR\r\n";

// The parser reports through a handler; it also reports on calendars it
// read completely, so failure is judged by the result alone.
void IgnoreMessage(char*) {}

bool LineStartsWith(const std::string& text, size_t at, const char* word) {
    return text.compare(at, std::strlen(word), word) == 0;
}

// The calendar cut into pieces of kItemsPerPiece items, each a calendar of
// its own with the original header.
std::vector<std::string> Pieces(const std::string& text) {
    std::vector<size_t> starts;  // item starts, then the calendar's END line
    size_t end = std::string::npos;
    for (size_t at = 0; at < text.size();) {
        if (LineStartsWith(text, at, "BEGIN:VEVENT") || LineStartsWith(text, at, "BEGIN:VTODO"))
            starts.push_back(at);
        else if (LineStartsWith(text, at, "END:VCALENDAR") && end == std::string::npos)
            end = at;
        size_t next = text.find('\n', at);
        if (next == std::string::npos) break;
        at = next + 1;
    }
    std::vector<std::string> pieces;
    if (starts.empty() || end == std::string::npos) return pieces;
    const std::string header = text.substr(0, starts.front());
    starts.push_back(end);
    for (size_t i = 0; i + 1 < starts.size(); i += kItemsPerPiece) {
        const size_t last = std::min(i + kItemsPerPiece, starts.size() - 1);
        pieces.push_back(header + text.substr(starts[i], starts[last] - starts[i]) + kCalendarEnd);
    }
    return pieces;
}

uint64_t ItemsIn(VObject* list) {
    uint64_t n = 0;
    for (VObject* calendar = list; calendar; calendar = nextVObjectInList(calendar)) {
        VObjectIterator i;
        initPropIterator(&i, calendar);
        while (moreIteration(&i)) {
            const char* name = vObjectName(nextVObject(&i));
            if (name && (std::strcmp(name, "VEVENT") == 0 || std::strcmp(name, "VTODO") == 0)) ++n;
        }
    }
    return n;
}

}  // namespace

StepResult RunLibical(const std::string& text) {
    registerMimeErrorHandler(IgnoreMessage);
    const std::vector<std::string> pieces = Pieces(text);
    StepResult result;
    if (pieces.empty()) {
        result.error = "no calendar items found";
        return result;
    }
    result.bytes = text.size();
    uint64_t failed = 0;
    for (const std::string& piece : pieces) {
        const int64_t base = HeapInUse();
        HeapResetPeak();
        StepResult one;
        const Stopwatch clock;
        VObject* list = Parse_MIME(piece.data(), piece.size());
        clock.Stop(&one);
        result.seconds += one.seconds;
        result.cpuSeconds += one.cpuSeconds;
        if (HeapCounting()) result.peakBytes = std::max(result.peakBytes, HeapPeak() - base);
        if (!list) ++failed;
        result.items += ItemsIn(list);
        cleanVObjects(list);
    }
    // The file as one calendar, untimed: does libical read it at all?
    VObject* whole = Parse_MIME(text.data(), text.size());
    const uint64_t wholeItems = ItemsIn(whole);
    cleanVObjects(whole);
    // The peak is the largest piece's, not the file's.
    result.note =
        std::to_string(pieces.size()) + " calendars of " + std::to_string(kItemsPerPiece) +
        " items, " + std::to_string(failed) + " not read; the file as one calendar: " +
        (wholeItems ? std::to_string(wholeItems) + " items read" : std::string("not read"));
    result.ok = true;
    return result;
}

#endif

// The engine's own iCalendar conversions. The tree (for the writer) and the
// iCalendar text (for the reader) are made outside the timing; the best of
// kConvertRuns runs counts.
namespace {

constexpr int kConvertRuns = 3;
constexpr int64_t kFixedStamp = 946684800;  // 2000-01-01: every run writes the same text

}  // namespace

StepResult RunToICalendar(const std::string& text) {
    StepResult result;
    vCal_MemoryStream stream{text.data(), text.data() + text.size()};
    PTree* tree = nullptr;
    char* errors = nullptr;
    char* warnings = nullptr;
    int32_t found = 0;
    char version[VCAL_PARSER_VERSION_SIZE] = {};
    vCal_ParseTreeFromStreamGet(&tree, &stream, vCal_MemoryNextByte, &errors, &warnings, nullptr,
                                nullptr, &found, version, 0);
    std::free(errors);
    std::free(warnings);
    if (tree == nullptr) return result.error = "no tree", result;
    const vCal_IcalOptions options{kFixedStamp, 0};
    for (int run = 0; run < kConvertRuns; ++run) {
        vCal_IcalResult out{};
        const int64_t base = HeapInUse();
        HeapResetPeak();
        StepResult one;
        const Stopwatch clock;
        const int32_t code = vCal_TreeToICalendar(tree, &options, &out);
        clock.Stop(&one);
        if (code != 0) {
            vCal_FreeIcalResult(&out);
            DestroyParseTree(&tree);
            return result.error = "code " + std::to_string(code), result;
        }
        if (run == 0 || one.cpuSeconds < result.cpuSeconds) {
            result.seconds = one.seconds;
            result.cpuSeconds = one.cpuSeconds;
        }
        if (HeapCounting()) result.peakBytes = HeapPeak() - base;
        result.bytes = out.length;
        result.items = out.items;
        result.note = "wrote " + std::to_string(out.length) + " bytes, " +
                      std::to_string(out.noteCount) + " notes";
        vCal_FreeIcalResult(&out);
    }
    DestroyParseTree(&tree);
    result.ok = true;
    return result;
}

StepResult RunFromICalendar(const std::string& text) {
    StepResult result;
    const vCal_IcalOptions options{kFixedStamp, 0};
    vCal_IcalResult ics{};
    if (vCal_ToICalendar(text.data(), text.size(), &options, &ics) != 0 || ics.text == nullptr) {
        vCal_FreeIcalResult(&ics);
        return result.error = "no iCalendar text", result;
    }
    result.bytes = ics.length;
    for (int run = 0; run < kConvertRuns; ++run) {
        vCal_IcalResult out{};
        const int64_t base = HeapInUse();
        HeapResetPeak();
        StepResult one;
        const Stopwatch clock;
        const int32_t code = vCal_FromICalendar(ics.text, ics.length, &out);
        clock.Stop(&one);
        if (code != 0) {
            vCal_FreeIcalResult(&out);
            vCal_FreeIcalResult(&ics);
            return result.error = "code " + std::to_string(code), result;
        }
        if (run == 0 || one.cpuSeconds < result.cpuSeconds) {
            result.seconds = one.seconds;
            result.cpuSeconds = one.cpuSeconds;
        }
        if (HeapCounting()) result.peakBytes = HeapPeak() - base;
        result.items = out.items;
        result.note = "read " + std::to_string(ics.length) + " bytes of iCalendar through libical";
        vCal_FreeIcalResult(&out);
    }
    vCal_FreeIcalResult(&ics);
    result.ok = true;
    return result;
}

#ifndef VCAL_BENCH_HAVE_LIBICAL

StepResult RunLibical(const std::string&) {
    StepResult result;
    result.error = "not built (libical-dev not found)";
    return result;
}

#endif

}  // namespace bench
