// Out of memory at every allocation of the operations that keep their
// working state in C++ containers (the repair pass, the iCalendar
// conversions): here operator new
// goes through the same failure point as the engine's own blocks, so a
// container that cannot grow is met as well. A failed run must give the
// out-of-memory code, no half-built result and no leak, and no exception
// may leave the C interface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/alloc_new.h"
#include "support/alloc_sweep.h"
#include "support/calendar_text.h"
#include "vcal/vcal_ical.h"
#include "vcal/vcal_repair.h"

namespace {

using vcal_test::Block;
using vcal_test::Lines;
using vcal_test::Outcome;

// A calendar the repair pass has work in: times without a time of day, a
// missing end, a line that is no property, an event left open.
std::string Broken() {
    return vcal_test::Calendar(
        Block("VEVENT", Lines({"DTSTART:20010101", "SUMMARY:All day", "NOT A LINE"})) +
            Block("VEVENT",
                  Lines({"DTSTART:19960401T090000Z", "DTEND:19960401T100000Z",
                         "SUMMARY;ENCODING=QUOTED-PRINTABLE:caf=E9", "CATEGORIES:MEETING;PARTY"})) +
            Block("VTODO", Lines({"DUE:19960410", "SUMMARY:Report", "PRIORITY:x"})) +
            Lines({"BEGIN:VEVENT", "DTSTART:19960402T090000Z", "SUMMARY:never closed"}),
        "");
}

// A byte source over a text that allocates nothing while it runs.
struct Pointer {
    const char* at;
    const char* end;
};
int32_t PullPointer(void* stream, char* byte) {
    auto* p = static_cast<Pointer*>(stream);
    if (p->at == p->end) return VCAL_ERR_END_OF_STREAM;
    *byte = *p->at++;
    return VCAL_OK;
}

Outcome Repaired(int32_t code, vCal_RepairResult* result) {
    bool out = result->text != nullptr || result->notes != nullptr;
    if (code == VCAL_OK) out = result->text != nullptr && result->noteCount > 0;
    vCal_FreeRepairResult(result);
    return {code, out};
}

TEST(AllocFailCxx, RepairPass) {
    const std::string text = Broken();
    vcal_test::SweepAll({
        {"repair-memory",
         [&] {
             vCal_RepairResult result;
             return Repaired(vCal_RepairMemory(text.data(), text.size(), &result), &result);
         },
         {VCAL_ERR_NO_MEMORY},
         VCAL_OK,
         false},
        {"repair-stream",
         [&] {
             Pointer source{text.data(), text.data() + text.size()};
             vCal_RepairResult result;
             return Repaired(vCal_RepairStream(&source, PullPointer, &result), &result);
         },
         {VCAL_ERR_NO_MEMORY},
         VCAL_OK,
         false},
    });
}

Outcome Converted(int32_t code, vCal_IcalResult* result) {
    bool out = result->text != nullptr || result->notes != nullptr;
    if (code == VCAL_OK) out = result->text != nullptr && result->items > 0;
    vCal_FreeIcalResult(result);
    return {code, out};
}

std::string ICalendar() {
    return Block("VCALENDAR",
                 Lines({"VERSION:2.0", "PRODID:-//alloc test//EN"}) +
                     Block("VEVENT", Lines({"UID:1@example.com", "DTSTAMP:19960401T000000Z",
                                            "DTSTART:19960401T090000Z", "DTEND:19960401T100000Z",
                                            "SUMMARY:Weekly", "RRULE:FREQ=WEEKLY;COUNT=4",
                                            "X-UNKNOWN:dropped with a note"})) +
                     Block("VTODO", Lines({"UID:2@example.com", "DTSTAMP:19960401T000000Z",
                                           "DUE;VALUE=DATE:19960410", "SUMMARY:Report"})));
}

TEST(AllocFailCxx, ICalendarConversions) {
    const std::string vcal = Broken();
    const std::string ical = ICalendar();
    // A fixed stamp: the conversion never asks the clock.
    const vCal_IcalOptions options{828316800, 0};
    vcal_test::SweepAll({
        {"to-icalendar",
         [&] {
             vCal_IcalResult result;
             return Converted(vCal_ToICalendar(vcal.data(), vcal.size(), &options, &result),
                              &result);
         },
         {VCAL_ERR_NO_MEMORY},
         VCAL_OK,
         false},
        {"from-icalendar",
         [&] {
             vCal_IcalResult result;
             return Converted(vCal_FromICalendar(ical.data(), ical.size(), &result), &result);
         },
         {VCAL_ERR_NO_MEMORY},
         VCAL_OK,
         false},
    });
}

}  // namespace
