// recur_fuzz.cpp - recurrence: a DTSTART line and rule lines, as an item
// holds them, expanded into dates and occurrences.
//
// Input: lines separated by line feeds, in this order: DTSTART, RRULE,
// EXRULE, RDATE, EXDATE, DTEND (missing lines are left out). Each becomes a
// property line of one event, ending in CR LF as the parser stores it. The
// RRULE line is also expanded on its own, without a line end, as callers of
// vCal_GenerateDateFromRrule may pass it. Then the event is converted
// (which expands both rules) and its occurrence list built.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"
#include "vcal/vcal_recur.h"

namespace {

constexpr uint16_t kLineIds[] = {VCAL_PROP_DTSTART, VCAL_PROP_RRULE,  VCAL_PROP_EXRULE,
                                 VCAL_PROP_RDATE,   VCAL_PROP_EXDATE, VCAL_PROP_DTEND};
constexpr size_t kLineCount = sizeof kLineIds / sizeof kLineIds[0];
// No form gives more: 366 days of the year for 10 years.
constexpr uint32_t kMostDates = 366 * VCAL_RRULE_MAX_YEARLY;
constexpr uint16_t kMonthsPerYear = 12;
constexpr uint16_t kMostDaysPerMonth = 31;
constexpr uint32_t kMinutesPerDay = 1440;

std::vector<std::string> SplitLines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (lines.size() < kLineCount && start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The DTSTART date as the expansion reads it (year, month 1-12, day), or
// 0 when its first eight characters are not all digits.
uint32_t StartOf(const std::string& dtstartLine) {
    size_t colon = dtstartLine.find(':');
    if (colon == std::string::npos) return 0;
    size_t at = dtstartLine.find_first_not_of(" \t", colon + 1);
    if (at == std::string::npos || dtstartLine.size() < at + 8) return 0;
    uint32_t ymd = 0;
    for (size_t i = at; i < at + 8; ++i) {
        if (dtstartLine[i] < '0' || dtstartLine[i] > '9') return 0;
        ymd = ymd * 10 + static_cast<uint32_t>(dtstartLine[i] - '0');
    }
    return ymd;
}

// Walks a list of KV_Date records; checks each date and returns the count.
// No form produces a date before the start.
uint32_t CheckDates(HList dates, uint32_t start) {
    uint32_t count = 0;
    KV_Date date;
    for (int32_t code = KV_ListGetFirst(dates, nullptr, &date); code == 0;
         code = KV_ListGetNext(dates, nullptr, &date)) {
        fuzz::Require(date.month < kMonthsPerYear, "month of an expanded date");
        fuzz::Require(date.day >= 1 && date.day <= kMostDaysPerMonth, "day of an expanded date");
        uint32_t ymd = date.year * 10000u + (date.month + 1u) * 100u + date.day;
        fuzz::Require(start == 0 || ymd >= start, "an expanded date before the start");
        ++count;
        fuzz::Require(count <= kMostDates, "expansion ran past every form's bound");
    }
    return count;
}

uint32_t CountElements(HList list) {
    uint32_t count = 0;
    if (list) KV_ListGetElemNum(list, &count);
    return count;
}

uint32_t CountChain(const MultiDate* first) {
    uint32_t count = 0;
    for (; first; first = first->Next) ++count;
    return count;
}

void ExpandAlone(const std::string& rule, const std::string& start) {
    HList dates = reinterpret_cast<HList>(&dates);  // must be cleared first
    int32_t usable = -1;
    int32_t code = vCal_GenerateDateFromRrule(&dates, rule.c_str(), start.c_str(), &usable);
    fuzz::Require(usable == 0 || usable == 1, "usable flag");
    fuzz::Require(usable == 1 || dates == nullptr, "an unusable rule left a list");
    if (code == 0 && dates) CheckDates(dates, StartOf(start));
    KV_ListDestroy(&dates);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines = SplitLines(data, size);
    if (lines.size() >= 2) ExpandAlone(lines[1], lines[0]);

    VEventNode* event = nullptr;
    if (vCal_CreateVEventNode(&event) != 0) return 0;
    PropertyNode** tail = &event->properties;
    for (size_t i = 0; i < lines.size(); ++i) {
        PropertyNode* node = nullptr;
        if (vCal_CreatePropertyNode(&node) != 0) break;
        node->id = kLineIds[i];
        node->line = strdup((lines[i] + "\r\n").c_str());
        *tail = node;
        tail = &node->next;
        if (int32_t* flag = vCal_PropertyFlagOf(&event->propertyFlags, kLineIds[i])) *flag = 1;
    }

    PropertyParam record;
    vCal_InitializePropertyParam(&record);
    int32_t offset = static_cast<int32_t>(size % 1441) - 720;
    ChangeFormatPTreeToCTime(event, VCAL_ITEM_EVENT, &record, nullptr, offset);
    uint32_t start = lines.empty() ? 0 : StartOf(lines[0]);
    uint32_t rruleDates = record.RRuleDates ? CheckDates(record.RRuleDates, start) : 0;
    if (record.ExRuleDates) CheckDates(record.ExRuleDates, start);
    fuzz::Require(record.PropertyFlags.hasRRule || !record.RRuleDates,
                  "RRULE dates kept for a rule flagged unusable");

    TimePlaceRecurList occurrences = nullptr;
    uint32_t duration = record.DTEnd > record.DTStart ? record.DTEnd - record.DTStart : 0;
    int32_t code = GetRecurTimeList(
        &occurrences, &record, record.RRuleDates, record.ExRuleDates, record.RDate.Next,
        record.ExDate.Next, record.DTStart % kMinutesPerDay, duration, static_cast<uint16_t>(size));
    if (code == 0) {
        uint32_t most = (record.PropertyFlags.hasRRule ? rruleDates : 0) +
                        (record.PropertyFlags.hasRDate ? CountChain(record.RDate.Next) : 0);
        fuzz::Require(CountElements(occurrences) <= most, "more occurrences than dates");
    } else {
        fuzz::Require(occurrences == nullptr, "a failed occurrence list was handed out");
    }
    KV_ListDestroy(&occurrences);

    fuzz::ReleaseRecord(&record);
    vCal_DestroyVEventList(&event);
    return 0;
}
