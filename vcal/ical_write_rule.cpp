// Recurrence of the iCalendar writer: RRULE, EXRULE, RDATE and EXDATE.
//
// The written RRULE gives exactly the dates the engine's own expansion
// gives, so an item recurs in another application as it does here. The
// rule is expanded first; FREQ and INTERVAL come from the rule, the BY
// parts from the same day selection the expansion made (including the
// start's own day or position where the rule names none), and UNTIL is the
// last expanded date, which also carries the count limits of the basic
// grammar (a "#0" or a missing count ends where the expansion ends). The
// weeks of a weekly rule begin on the start's week day (WKST), as the
// expansion counts them. A start that is not one of its rule's dates is
// excluded, since iCalendar always counts DTSTART. Where no RRULE can say
// the same (a day 366 in a common year), the dates are written as RDATE.
// EXRULE, deprecated in iCalendar, becomes the EXDATE list of the dates
// it takes away.
#include <algorithm>
#include <cstring>
#include <new>

#include "kvlib/kv_date.h"
#include "kvlib/kv_list.h"
#include "vcal/ical_write_internal.h"
#include "vcal/recur_internal.h"
#include "vcal/vcal_recur.h"
#include "vcal/vcal_repair.h"

namespace vcal_ical {
namespace {

constexpr const char* kWeekDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
constexpr int kListOrder[] = {1, 2, 3, 4, 5, 6, 0};  // BYDAY written Monday first
constexpr int kMaxIdSize = 16;
constexpr int kLeapYearSlot = 365;  // day 366
constexpr const char kKeptRule[] = VCAL_REPAIR_KEPT_PREFIX "RRULE";
constexpr const char kKeptExRule[] = VCAL_REPAIR_KEPT_PREFIX "EXRULE";

enum class Form { Daily, Weekly, MonthlyByPos, MonthlyByDay, YearlyByMonth, YearlyByDay, None };

struct Rule {
    Form form = Form::None;
    const char* body = nullptr;  // after the frequency letters
    std::string value;           // the rule as written
};

char Up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

Rule ReadRule(const char* line) {
    Rule rule;
    const char* colon = std::strchr(line, ':');
    if (colon == nullptr) return rule;
    const char* v = colon + 1;
    while (*v == ' ' || *v == '\t') ++v;
    rule.value.assign(v, std::strcspn(v, "\r\n"));
    const char first = Up(v[0]);
    const char second = first == '\0' ? '\0' : Up(v[1]);
    switch (first) {
    case 'D': rule.form = Form::Daily, rule.body = v + 1; break;
    case 'W': rule.form = Form::Weekly, rule.body = v + 1; break;
    case 'M':
        if (second == '\0') break;
        rule.form = second == 'P' ? Form::MonthlyByPos : Form::MonthlyByDay;
        rule.body = v + 2;
        break;
    case 'Y':
        if (second == '\0') break;
        rule.form = second == 'M' ? Form::YearlyByMonth : Form::YearlyByDay;
        rule.body = v + 2;
        break;
    default: break;
    }
    return rule;
}

bool IsOutOfMemory(int32_t code) {
    return code == VCAL_ERR_NO_MEMORY || code == KV_LIST_ERR_PREPEND_MEMORY ||
           code == KV_LIST_ERR_CELL_MEMORY || code == KV_LIST_ERR_CREATE_MEMORY ||
           code == KV_LIST_ERR_ALLOC_MEMORY;
}

// The engine's expansion of a rule line as days since 1970. false when the
// rule could not be expanded.
bool Expand(const char* ruleLine, const char* startLine, std::vector<int64_t>* days) {
    HList list = nullptr;
    int32_t usable = 0;
    const int32_t code = vCal_GenerateDateFromRrule(&list, ruleLine, startLine, &usable);
    if (code != 0 || usable == 0 || list == nullptr) {
        if (list != nullptr) KV_ListDestroy(&list);
        // Memory that ran out is the conversion's failure, not the rule's.
        if (IsOutOfMemory(code)) throw std::bad_alloc();
        return false;
    }
    unsigned char id[kMaxIdSize];
    KV_Date date{};
    for (int32_t c = KV_ListGetFirst(list, id, &date); c == 0; c = KV_ListGetNext(list, id, &date))
        days->push_back(DaysFromCivil(date.year, date.month + 1, date.day));
    KV_ListDestroy(&list);
    std::sort(days->begin(), days->end());
    days->erase(std::unique(days->begin(), days->end()), days->end());
    return true;
}

int Interval(const char* body) {
    int value = 0;
    for (int i = 0; i < vcal_recur::kMaxIntervalDigits && body[i] >= '0' && body[i] <= '9'; ++i)
        value = value * 10 + (body[i] - '0');
    return value;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ",") + part;
    return text;
}

// The BY parts of the rule, from the engine's own day selection. false
// when no RRULE selects those days.
bool ByParts(const Rule& rule, const DateTime& start, const std::vector<int64_t>& days,
             std::string* by) {
    const int64_t startDay = DaysFromCivil(start.year, start.month, start.day);
    std::vector<std::string> list;
    switch (rule.form) {
    case Form::Daily: return true;
    case Form::Weekly: {
        bool present[7] = {};
        for (int64_t d : days) present[WeekDay(d)] = true;
        for (int w : kListOrder)
            if (present[w]) list.push_back(kWeekDays[w]);
        *by = ";BYDAY=" + Joined(list);
        return true;
    }
    case Form::MonthlyByDay: {
        uint8_t dayFlags[vcal_recur::kMonthDaySlots];
        uint8_t endFlags[vcal_recur::kMonthEndSlots];
        if (!GetMonthlyDayList(dayFlags, endFlags, rule.body)) dayFlags[start.day - 1] = 1;
        for (int i = 0; i < vcal_recur::kMonthDaySlots; ++i)
            if (dayFlags[i]) list.push_back(std::to_string(i + 1));
        bool last = endFlags[vcal_recur::kLastDaySlot] != 0;
        for (int i = 0; i < vcal_recur::kMonthDaySlots; ++i) {
            if (!endFlags[i]) continue;
            if (i == 0) {
                last = true;
                continue;
            }
            list.push_back("-" + std::to_string(i + 1));
        }
        if (last) list.push_back("-1");
        *by = ";BYMONTHDAY=" + Joined(list);
        return true;
    }
    case Form::MonthlyByPos: {
        uint8_t fromStart[vcal_recur::kMonthPosSlots];
        uint8_t fromEnd[vcal_recur::kMonthPosSlots];
        if (!GetMonthlyPosList(fromStart, fromEnd, rule.body))
            fromStart[7 * ((start.day - 1) / 7) + WeekDay(startDay)] = 1;
        for (int i = 0; i < vcal_recur::kMonthPosSlots; ++i)
            if (fromStart[i]) list.push_back(std::to_string(i / 7 + 1) + kWeekDays[i % 7]);
        for (int i = 0; i < vcal_recur::kMonthPosSlots; ++i)
            if (fromEnd[i]) list.push_back("-" + std::to_string(i / 7 + 1) + kWeekDays[i % 7]);
        if (list.empty()) return false;
        *by = ";BYDAY=" + Joined(list);
        return true;
    }
    case Form::YearlyByDay: {
        uint8_t flags[vcal_recur::kYearDaySlots];
        const int64_t dayOfYear = startDay - DaysFromCivil(start.year, 1, 1);
        if (!GetNumberList(flags, vcal_recur::kYearDaySlots, rule.body)) flags[dayOfYear] = 1;
        // Day 366 of a common year is the next year's first day there.
        if (flags[kLeapYearSlot]) return false;
        for (int i = 0; i < vcal_recur::kYearDaySlots; ++i)
            if (flags[i]) list.push_back(std::to_string(i + 1));
        *by = ";BYYEARDAY=" + Joined(list);
        return true;
    }
    case Form::YearlyByMonth: {
        uint8_t flags[vcal_recur::kYearMonthSlots];
        if (!GetNumberList(flags, vcal_recur::kYearMonthSlots, rule.body))
            flags[start.month - 1] = 1;
        for (int i = 0; i < vcal_recur::kYearMonthSlots; ++i)
            if (flags[i]) list.push_back(std::to_string(i + 1));
        *by = ";BYMONTH=" + Joined(list) + ";BYMONTHDAY=" + std::to_string(start.day);
        return true;
    }
    case Form::None: break;
    }
    return false;
}

const char* FreqName(Form form) {
    switch (form) {
    case Form::Daily: return "DAILY";
    case Form::Weekly: return "WEEKLY";
    case Form::MonthlyByPos:
    case Form::MonthlyByDay: return "MONTHLY";
    default: return "YEARLY";
    }
}

// The start's time of day on day d.
DateTime OnDay(const DateTime& start, int64_t d) {
    DateTime v = start;
    CivilFromDays(d, &v.year, &v.month, &v.day);
    return v;
}

std::string UntilValue(const Item& item, int64_t lastDay) {
    DateTime last = OnDay(item.start, lastDay);
    if (item.allDay || last.dateOnly) {
        last.dateOnly = true;
        return FormatDate(last);
    }
    if (last.utc || item.zone == nullptr || !item.zone->known) return FormatDateTime(last);
    return FormatDateTime(FromSeconds(UtcSeconds(last, item.zone), true));
}

// A rule that repeats for ever or without a count of its own in the basic
// grammar ends where the expansion ends it.
bool OpenEnded(const Rule& rule) {
    const char* hash = std::strchr(rule.body, '#');
    char until[vcal_recur::kEndDateBufferSize] = {};
    if (hash != nullptr) {
        const char* p = hash + 1;
        return *p == '0' && (p[1] < '0' || p[1] > '9');
    }
    return !FindUntilDateInRule(rule.body, until);
}

// The values of an RDATE or EXDATE line.
std::vector<DateTime> Dates(const char* line, const Item& item, WriteState* state) {
    std::vector<DateTime> values;
    LineParts parts;
    if (!SplitContentLine(line, &parts)) return values;
    for (const std::string& text : SplitList(parts.value, ';')) {
        for (const std::string& one : SplitList(text, ',')) {
            DateTime v;
            if (ParseDateTime(one, &v))
                values.push_back(v);
            else
                ItemNote(item, state,
                         parts.name + " value " + one + " is not a date-time; left out");
        }
    }
    return values;
}

bool SameTimeOfDay(const DateTime& a, const DateTime& b) {
    return a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.utc == b.utc;
}

}  // namespace

bool IsKeptRule(const char* line, const char* name) {
    const size_t n = std::strlen(name);
    if (std::strncmp(line, name, n) != 0) return false;
    return line[n] == ':' || line[n] == ';';
}

void PrepareRecurrence(Item* item, WriteState* state) {
    // A rule the strict parser refused is kept by the repair pass under
    // its X-VCAL- name; the expansion reads it all the same.
    for (const PropertyNode* p = item->properties; p != nullptr; p = p->next) {
        if (p->line == nullptr) continue;
        if (p->id == VCAL_PROP_RRULE) {
            if (item->ruleLine != nullptr)
                ItemNote(*item, state, "only the last RRULE line is used");
            item->ruleLine = p->line;
        } else if (p->id == VCAL_PROP_EXRULE) {
            if (item->exruleLine != nullptr)
                ItemNote(*item, state, "only the last EXRULE line is used");
            item->exruleLine = p->line;
        } else if (p->id == VCAL_PROP_X && IsKeptRule(p->line, kKeptRule)) {
            if (item->keptRule) continue;
            item->ruleLine = p->line + std::strlen(VCAL_REPAIR_KEPT_PREFIX);
        } else if (p->id == VCAL_PROP_X && IsKeptRule(p->line, kKeptExRule)) {
            if (item->exruleLine != nullptr) continue;
            item->exruleLine = p->line + std::strlen(VCAL_REPAIR_KEPT_PREFIX);
        }
        if (p->id == VCAL_PROP_RRULE) item->keptRule = true;  // a real RRULE wins
    }
    if (item->ruleLine == nullptr) return;
    const Rule rule = ReadRule(item->ruleLine);
    if (!item->hasStart) {
        ItemNote(*item, state, "RRULE:" + rule.value + " without DTSTART is left out");
        return;
    }
    if (rule.form == Form::None || !Expand(item->ruleLine, item->startLine, &item->ruleDays)) {
        ItemNote(*item, state, "RRULE:" + rule.value + " cannot be expanded; kept as X-VCAL-RRULE");
        item->ruleDays.clear();
        item->unexpanded = true;
        return;
    }
    if (item->ruleDays.empty()) {
        ItemNote(*item, state, "RRULE:" + rule.value + " gives no date; left out");
        return;
    }
    item->ruled = true;
    item->ruleStart = item->start;
    const int64_t startDay = DaysFromCivil(item->start.year, item->start.month, item->start.day);
    const int64_t first = *item->ruleDays.begin();
    if (first != startDay) {
        // iCalendar always counts DTSTART as an occurrence, and readers
        // differ on a start that the rule does not give: the item begins
        // at the rule's first date, as it does in the expansion.
        ItemNote(*item, state,
                 "DTSTART " + FormatDate(item->start) + " is not a date of RRULE:" + rule.value +
                     "; the item starts at its first date " +
                     FormatDate(OnDay(item->start, first)));
        item->start = OnDay(item->start, first);
        item->shiftDays = first - startDay;
    }
}

void WriteRecurrence(const Item& item, WriteState* state, std::string* lines) {
    std::vector<DateTime> rdates, exdates;
    for (const PropertyNode* p = item.properties; p != nullptr; p = p->next) {
        if (p->line == nullptr) continue;
        if (p->id == VCAL_PROP_RDATE) {
            for (const DateTime& v : Dates(p->line, item, state)) rdates.push_back(v);
        } else if (p->id == VCAL_PROP_EXDATE) {
            for (const DateTime& v : Dates(p->line, item, state)) exdates.push_back(v);
        }
    }
    const Rule rule = item.ruleLine != nullptr ? ReadRule(item.ruleLine) : Rule{};
    if (item.unexpanded) AppendFolded(lines, "X-VCAL-RRULE:" + rule.value);
    const std::vector<int64_t>& days = item.ruleDays;
    auto isRuleDay = [&days](int64_t d) { return std::binary_search(days.begin(), days.end(), d); };
    const bool ruled = item.ruled;
    const int64_t startDay =
        item.hasStart ? DaysFromCivil(item.start.year, item.start.month, item.start.day) : 0;
    const int64_t anchorDay =
        DaysFromCivil(item.ruleStart.year, item.ruleStart.month, item.ruleStart.day);
    if (ruled) {
        std::string by;
        if (ByParts(rule, item.ruleStart, days, &by)) {
            std::string text = std::string("RRULE:FREQ=") + FreqName(rule.form);
            const int interval = Interval(rule.body);
            if (interval > 1) text += ";INTERVAL=" + std::to_string(interval);
            text += ";UNTIL=" + UntilValue(item, *days.rbegin());
            text += by;
            // The expansion's weeks begin on the week day of the start as
            // written.
            if (rule.form == Form::Weekly && interval > 1)
                text += std::string(";WKST=") + kWeekDays[WeekDay(anchorDay)];
            AppendFolded(lines, text);
        } else {
            ItemNote(item, state,
                     "RRULE:" + rule.value + " has no RRULE form; written as the " +
                         std::to_string(days.size()) + " dates it gives");
            for (int64_t d : days)
                if (d != startDay) rdates.push_back(OnDay(item.start, d));
        }
        if (OpenEnded(rule))
            ItemNote(item, state,
                     "RRULE:" + rule.value + " ends with its " + std::to_string(days.size()) +
                         " dates up to " + FormatDate(OnDay(item.start, *days.rbegin())) +
                         ", where the vCalendar expansion ends it");
    }
    if (item.exruleLine != nullptr && item.hasStart && ruled) {
        std::vector<int64_t> excluded;
        if (!Expand(item.exruleLine, item.startLine, &excluded)) {
            ItemNote(item, state,
                     "EXRULE:" + ReadRule(item.exruleLine).value + " cannot be expanded; left out");
        } else {
            for (int64_t d : excluded) {
                bool hit = isRuleDay(d);
                for (const DateTime& r : rdates)
                    hit = hit || (DaysFromCivil(r.year, r.month, r.day) == d &&
                                  SameTimeOfDay(r, item.start));
                if (hit) exdates.push_back(OnDay(item.start, d));
            }
        }
    } else if (item.exruleLine != nullptr) {
        ItemNote(item, state, "EXRULE without a usable RRULE is left out");
    }
    for (const DateTime& v : rdates) AppendFolded(lines, TimeLine("RDATE", v, item, item.allDay));
    for (const DateTime& v : exdates) AppendFolded(lines, TimeLine("EXDATE", v, item, item.allDay));
}

}  // namespace vcal_ical
