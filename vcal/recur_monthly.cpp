// Monthly rules. The generator supplies only the month starts (the first
// day of every interval-th month); the day selection inside each month is
// made here from flag arrays filled from the rule body, and each date is
// put at the head of the output list, so the list reads from the last
// date back to the first.
//
// A day counted from the end ("n-") selects the month's length minus
// (n - 1): "1-" is the last day of the month, the same day as "LD" and the
// same reading as "1-" in the by-position form.
#include <cstdio>
#include <cstring>

#include "errlog/errlog.h"
#include "vcal/recur_internal.h"
#include "vcal/vcal_datetime.h"

using namespace vcal_recur;

namespace {

// Room for a form name, ": " and the name of the failed call; snprintf cuts a longer text, so a
// long form name shortens the log line and nothing else.
constexpr size_t kLogTextSize = 96;

// "#" opens the count, so reading days stops there: in "1 15 #10" the 10 must not be taken as the
// tenth.
bool IsListEnd(char c) { return IsLineEnd(c) || c == '#'; }

// Walks the month starts and calls produce(monthStart) for each; the first
// nonzero code of produce ends the walk.
template <typename Produce>
int32_t ForEachMonthStart(HList monthStarts, const char* firstFail, const char* nextFail,
                          Produce produce) {
    uint16_t id = 0;
    KV_Date month;
    int32_t code = KV_ListGetFirst(monthStarts, &id, &month);
    // KV_LIST_END on the first get means an empty list. The loop is then skipped and the walk
    // succeeds without a call of produce.
    if (code != 0 && code != KV_LIST_END) return Fail(code, firstFail);
    while (code == 0) {
        const int32_t produced = produce(month);
        // Returned without a log entry here, because both callers' lambdas log the failing call
        // themselves.
        if (produced != 0) return produced;
        code = KV_ListGetNext(monthStarts, &id, &month);
        if (code != 0 && code != KV_LIST_END) return Fail(code, nextFail);
    }
    return 0;
}

// Puts a date at the head of out when it lies in the rule's range.
struct DayAdder {
    // A copy of the list handle, so the adder may be built only after KV_ListCreate has filled
    // *out.
    HList out;
    const RecurParam* param;
    const char* compareFail;
    const char* addFail;

    // seen: the days of the current month already added. A day selected
    // twice (1- and LD, or 30 and 1- in April) is added once.
    int32_t Add(KV_Date date, const void* id, uint32_t* seen) const {
        // Days 1 to 31 use bits 1 to 31, which just fits 32 bits; bit 0 stays unused.
        const uint32_t bit = 1u << date.day;
        if (*seen & bit) return 0;
        Placement placement = Placement::Inside;
        const int32_t code = PlaceDate(date, *param, &placement);
        if (code != 0) return Fail(code, compareFail);
        // Not an error: the walk covers whole months, so the first month can yield days before the
        // start and the last one days after the end date. They are dropped here.
        if (placement != Placement::Inside) return 0;
        const int32_t added = KV_ListAddTo(out, id, &date);
        if (added != 0) return Fail(added, addFail);
        *seen |= bit;
        return 0;
    }
};

// The cast to uint16_t would turn a zero or negative day into a large one, so callers check the
// day against the month's length first. They take a nonzero code as "no such day" and skip it
// without logging.
int32_t SetDay(KV_Date* date, const KV_Date& month, int32_t day) {
    return KV_DateSet(date, static_cast<uint16_t>(day), month.month, month.year);
}

// The end both monthly forms share: the month starts of the rule, then
// the selected days of each (days(monthStarts) fills the output).
template <typename Days>
int32_t FromMonthStarts(RecurParam* param, uint32_t count, const char* formName,
                        const char* daysFailure, Days days) {
    HList monthStarts = nullptr;
    int32_t code = GenerateMonthStarts(&monthStarts, param, count, formName);
    // GenerateMonthStarts has already logged this failure under formName.
    if (code != 0) return code;
    code = days(monthStarts);
    // The month starts are owned here and go whether or not days succeeded. The output list is the
    // days step's to destroy when it fails.
    KV_ListDestroy(&monthStarts);
    if (code != 0) return Fail(code, daysFailure);
    return 0;
}

}  // namespace

// Lends the generator a changed param: the start moved to the 1st, a one-element include list and
// the monthly kind. Start and include list are put back afterwards, because the caller goes on to
// use the same param for its range check.
int32_t vcal_recur::GenerateMonthStarts(HList* monthStarts, RecurParam* param, uint32_t count,
                                        const char* formName) {
    auto fail = [formName](int32_t code, const char* call) {
        char text[kLogTextSize];
        std::snprintf(text, sizeof text, "%s: %s", formName, call);
        return Fail(code, text);
    };
    HList include = nullptr;
    int32_t code =
        KV_ListCreate(&include, kMonthStartIdSize, 0, KV_LIST_ORDINARY, nullptr, nullptr);
    if (code != 0) return fail(code, "KV_ListCreate");
    const uint16_t firstDay = 0;  // day index 0: the 1st of each month
    code = KV_ListAddTo(include, &firstDay, nullptr);
    if (code != 0) {
        KV_ListDestroy(&include);
        return fail(code, "KV_ListAddTo");
    }
    const KV_Date start = param->start;
    // With a start of 20 March, 1 March would lie before it and the whole month could be lost,
    // including a selected 25 March. Starting at the 1st keeps the month in.
    code = KV_DateSet(&param->start, 1, start.month, start.year);
    if (code != 0) {
        KV_ListDestroy(&include);
        return fail(code, "KV_DateSet");
    }
    param->kind = KV_RECUR_MONTHLY_BYDAY;
    param->includeList = include;
    // count limits months, not dates: with a count of 3 and two days selected, up to six dates can
    // follow.
    code = KV_DateGenRecur(KV_RECUR_CREATE_LIST, param, monthStarts, count);
    // Done before code is looked at, so a failed run restores it too. PlaceDate needs the real
    // start to drop the early days of the first month.
    param->start = start;
    // The list is destroyed next; param must not keep a handle to it.
    param->includeList = nullptr;
    KV_ListDestroy(&include);
    if (code != 0) return fail(code, "KV_DateGenRecur");
    return 0;
}

// Reads numbers of one or two digits up to "#" or the line end, then looks for LD separately. Both
// arrays are cleared first, so callers may pass them uninitialized. A result of 0 means that no
// day was named.
extern "C" int32_t GetMonthlyDayList(uint8_t* dayFlags, uint8_t* endFlags, const char* body) {
    std::memset(dayFlags, 0, kMonthDaySlots);
    std::memset(endFlags, 0, kMonthEndSlots);
    int32_t result = 0;
    // The interval comes first in the body and must not be read as a day: "2 15" means the 15th of
    // every second month.
    int32_t pos = SkipInterval(body);
    while (!IsListEnd(body[pos])) {
        while (body[pos] == ' ') ++pos;
        int32_t n = 0;
        int32_t digits = 0;
        // Stopping after two digits keeps n at 99 or below. An end date such as 20240131 gives 20
        // with a digit behind it, so it sets nothing and the rest of the word is skipped below.
        while (digits < 2 && IsDigit(body[pos])) {
            n = n * 10 + (body[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits > 0) {
            const char next = body[pos];
            // 0 and 32 to 99 are passed over without making the rule unusable; the check also
            // keeps n - 1 inside both arrays.
            const bool inRange = n >= 1 && n <= kMonthDaySlots;
            if (next == '-' && !IsAlnum(body[pos + 1])) {
                // "2-" sets slot 1, which GenvCalMonthlyDate takes off the month's length: day 29
                // in a month of 30 days.
                if (inRange) endFlags[n - 1] = 1, result = 1;
            } else if (!IsAlnum(next)) {
                if (inRange) dayFlags[n - 1] = 1, result = 1;
            }
            // Followed by a letter or digit: part of a longer word (such
            // as an end date), nothing is set.
        } else if (!IsAlnum(body[pos]) && !IsListEnd(body[pos])) {
            // Steps over a "-" already handled or other punctuation; without this the loop would
            // stand still on it.
            ++pos;
        }
        while (IsAlnum(body[pos])) ++pos;
    }
    // The loop above skips letters, so LD is searched for here. The leading blank keeps it from
    // matching the tail of a longer word.
    static constexpr const char* kLastDayWords[] = {" LD", " lD", " ld", " Ld"};
    for (const char* word : kLastDayWords) {
        if (std::strstr(body, word) != nullptr) {
            endFlags[kLastDaySlot] = 1;
            result = 1;
            break;
        }
    }
    return result;
}

extern "C" int32_t GenvCalMonthlyDate(HList* out, HList monthStarts, const RecurParam* param,
                                      const uint8_t* dayFlags, const uint8_t* endFlags) {
    int32_t code =
        KV_ListCreate(out, kMonthDayIdSize, kDateDataSize, KV_LIST_ORDINARY, nullptr, nullptr);
    if (code != 0) return Fail(code, "GenvCalMonthlyDate: KV_ListCreate");
    const uint8_t id = 0;
    // Built after the list exists, since it copies the handle out of *out.
    const DayAdder adder{*out, param, "GenvCalMonthlyDate: KV_DateCompare",
                         "GenvCalMonthlyDate: KV_ListAddTo"};
    code = ForEachMonthStart(
        monthStarts, "GenvCalMonthlyDate: KV_ListGetFirst", "GenvCalMonthlyDate: KV_ListGetNext",
        [&](const KV_Date& month) {
            KV_Date last = month;
            const int32_t lastCode = KV_DateSetToLastDayOfMonth(&last);
            if (lastCode != 0)
                return Fail(lastCode, "GenvCalMonthlyDate: KV_DateSetToLastDayOfMonth");
            const int32_t length = last.day;
            // Starts empty for every month; carried over, it would suppress the same day number in
            // the next month.
            uint32_t seen = 0;
            KV_Date date;
            for (int32_t slot = 0; slot < kMonthDaySlots; ++slot) {
                // A day the month lacks is left out, not moved: day 31 gives nothing in April.
                if (dayFlags[slot] && slot + 1 <= length && SetDay(&date, month, slot + 1) == 0) {
                    const int32_t added = adder.Add(date, &id, &seen);
                    if (added != 0) return added;
                }
                // Slot 0 is the last day. "30-" is slot 29, which in a February of 28 days gives
                // -1 and is skipped.
                if (endFlags[slot] && length - slot >= 1 &&
                    SetDay(&date, month, length - slot) == 0) {
                    const int32_t added = adder.Add(date, &id, &seen);
                    if (added != 0) return added;
                }
            }
            // LD has a slot of its own beyond the loop's 31. If "1-" or the day's number already
            // added this date, seen turns it away.
            if (endFlags[kLastDaySlot]) return adder.Add(last, &id, &seen);
            return 0;
        });
    // Dates added before the failure go too, so the caller does not get a partial list.
    if (code != 0) KV_ListDestroy(out);
    return code;
}

extern "C" int32_t GenerateDateFromMonthlybyday(HList* out, const char* body,
                                                const char* dtstartToken, int32_t* usable) {
    RecurParam param{};
    uint32_t count = 0;
    int32_t code =
        vCal_PopulateRecurparam(body, &param, dtstartToken, usable, &count, VCAL_RRULE_MAX_MONTHLY);
    if (code != 0) return Fail(code, "GenerateDateFromMonthlybyday: vCal_PopulateRecurparam");
    // Returns 0 with *out untouched, so a caller has to look at *usable as well as the code.
    if (*usable == 0) return 0;

    uint8_t dayFlags[kMonthDaySlots];
    uint8_t endFlags[kMonthEndSlots];
    // A rule without days repeats on the start's own day: a start on the 15th sets slot 14.
    if (!GetMonthlyDayList(dayFlags, endFlags, body)) dayFlags[param.start.day - 1] = 1;

    return FromMonthStarts(
        &param, count, "GenerateDateFromMonthlybyday",
        "GenerateDateFromMonthlybyday: GenvCalMonthlyDate", [&](HList monthStarts) {
            return GenvCalMonthlyDate(out, monthStarts, &param, dayFlags, endFlags);
        });
}

// Reads groups such as "1+ 2- MO FR": the positions are collected up to the first letter, then
// applied to every week day that follows. The example sets four flags, two in each array.
extern "C" int32_t GetMonthlyPosList(uint8_t* startFlags, uint8_t* endFlags, const char* body) {
    std::memset(startFlags, 0, kMonthPosSlots);
    std::memset(endFlags, 0, kMonthPosSlots);
    int32_t result = 0;
    int32_t pos = SkipInterval(body);
    for (;;) {
        // One group: positions, then the week days they apply to.
        uint8_t fromStart[kMaxPosition] = {};
        // Declared inside the loop so that each group begins empty: in "1+ MO 2+ TU" the first
        // position does not apply to TU.
        uint8_t fromEnd[kMaxPosition] = {};
        for (;;) {
            while (!IsLineEnd(body[pos]) && body[pos] != '+' && body[pos] != '-') ++pos;
            // The regular way out. Text after the last group, such as a count, is passed over in
            // the search for another sign.
            if (IsLineEnd(body[pos])) return result;
            // A sign at the very start of the body has no digit before it.
            const char digit = pos > 0 ? body[pos - 1] : kNul;
            // The character before the sign must be 1 to 5, which keeps the index into the
            // five-element arrays valid.
            if (digit < '1' || digit > '0' + kMaxPosition) return 0;
            (body[pos] == '+' ? fromStart : fromEnd)[digit - '1'] = 1;
            ++pos;
            while (body[pos] != kNul && !IsAlnum(body[pos])) ++pos;
            if (body[pos] == kNul) return 0;
            // A letter starts the week days; a digit means another position of the same group, so
            // the loop looks for its sign.
            if (IsLetter(body[pos])) break;
        }
        for (;;) {
            while (IsBlank(body[pos])) ++pos;
            const int32_t start = pos;
            while (IsLetter(body[pos])) ++pos;
            const int32_t length = pos - start;
            // Reached at a digit, "#" or the line end; the outer loop then looks for a new group
            // from here.
            if (length == 0) break;  // the group is closed
            if (length != 2) return 0;
            uint16_t weekDay = 0;
            // An unknown two-letter word is passed over, and pos already stands behind it.
            if (!isDayOfWeek(body + start, &weekDay)) continue;
            for (int32_t n = 0; n < kMaxPosition; ++n) {
                // Occurrence and week day share one index: the second occurrence of week day 3 is
                // 7 * 1 + 3 = 10. GenvCalMonthlyWeekDay splits it again with % and /.
                const int32_t slot = kDaysPerWeek * n + weekDay;
                if (fromStart[n]) startFlags[slot] = 1, result = 1;
                if (fromEnd[n]) endFlags[slot] = 1, result = 1;
            }
        }
    }
}

// Finds the first and last occurrence of each week day from the week days of the month's two ends,
// then moves in whole weeks from there.
extern "C" int32_t GenvCalMonthlyWeekDay(HList* out, HList monthStarts, const RecurParam* param,
                                         const uint8_t* startFlags, const uint8_t* endFlags) {
    int32_t code =
        KV_ListCreate(out, kSlotIdSize, kDateDataSize, KV_LIST_ORDINARY, nullptr, nullptr);
    if (code != 0) return Fail(code, "GenvCalMonthlyWeekDay: KV_ListCreate");
    const DayAdder adder{*out, param, "GenvCalMonthlyWeekDay: KV_DateCompare",
                         "GenvCalMonthlyWeekDay: KV_ListAddTo"};
    code = ForEachMonthStart(
        monthStarts, "GenvCalMonthlyWeekDay: KV_ListGetFirst",
        "GenvCalMonthlyWeekDay: KV_ListGetNext", [&](const KV_Date& month) {
            KV_Date first = month;
            KV_Date last = month;
            int32_t step = KV_DateSetToLastDayOfMonth(&last);
            if (step != 0) return Fail(step, "GenvCalMonthlyWeekDay: KV_DateSetToLastDayOfMonth");
            uint16_t firstWeekDay = 0;
            uint16_t lastWeekDay = 0;
            step = KV_DateGetDayOfWeek(&first, &firstWeekDay);
            if (step == 0) step = KV_DateGetDayOfWeek(&last, &lastWeekDay);
            if (step != 0) return Fail(step, "GenvCalMonthlyWeekDay:  KV_DateGetDayOfWeek");
            const int32_t length = last.day;
            const int32_t firstDay = first.day;  // 1: month starts are firsts
            uint32_t seen = 0;
            for (int32_t slot = 0; slot < kMonthPosSlots; ++slot) {
                const int32_t w = slot % kDaysPerWeek;
                const int32_t k = slot / kDaysPerWeek;
                // Adding 7 keeps the remainder from going negative. If the 1st is week day 5, week
                // day 2 first falls on 1 + (2 - 5 + 7) % 7 = 5.
                const int32_t firstOf = firstDay + (w - firstWeekDay + kDaysPerWeek) % kDaysPerWeek;
                // The same from the end: if day 30 is the last and is week day 6, week day 2 last
                // falls on 30 - (6 - 2 + 7) % 7 = 26.
                const int32_t lastOf = length - (lastWeekDay - w + kDaysPerWeek) % kDaysPerWeek;
                // Slots from the start and from the end share these ids, so an id does not tell
                // which end was counted from. A date selected both ways keeps the id of the slot
                // that added it first.
                const uint16_t id = static_cast<uint16_t>(slot);
                KV_Date date;
                const int32_t fromStart = firstOf + kDaysPerWeek * k;
                // A fifth occurrence may not exist: 5 + 28 = 33 is beyond a month of 30 days and
                // is skipped.
                if (startFlags[slot] && fromStart <= length &&
                    SetDay(&date, month, fromStart) == 0) {
                    const int32_t added = adder.Add(date, &id, &seen);
                    if (added != 0) return added;
                }
                const int32_t fromEnd = lastOf - kDaysPerWeek * k;
                if (endFlags[slot] && fromEnd >= 1 && SetDay(&date, month, fromEnd) == 0) {
                    const int32_t added = adder.Add(date, &id, &seen);
                    if (added != 0) return added;
                }
            }
            return 0;
        });
    if (code != 0) KV_ListDestroy(out);
    return code;
}

extern "C" int32_t GenerateDateFromMonthlybypos(HList* out, const char* body,
                                                const char* dtstartToken, int32_t* usable) {
    RecurParam param{};
    uint32_t count = 0;
    int32_t code =
        vCal_PopulateRecurparam(body, &param, dtstartToken, usable, &count, VCAL_RRULE_MAX_MONTHLY);
    if (code != 0) return Fail(code, "GenerateDateFromMonthlybypos: vCal_PopulateRecurparam");
    if (*usable == 0) return 0;

    uint8_t startFlags[kMonthPosSlots];
    uint8_t endFlags[kMonthPosSlots];
    if (!GetMonthlyPosList(startFlags, endFlags, body)) {
        uint16_t weekDay = 0;
        code = KV_DateGetDayOfWeek(&param.start, &weekDay);
        if (code != 0) return Fail(code, "GenerateDateFromMonthlybypos: KV_DateGetDayOfWeek");
        // Without usable positions the start's own one is taken: day 17 gives 16 / 7 = 2, the
        // third occurrence, and with week day 4 slot 18. Day 31 gives 4, still within the five
        // positions.
        startFlags[kDaysPerWeek * ((param.start.day - 1) / kDaysPerWeek) + weekDay] = 1;
    }

    return FromMonthStarts(
        &param, count, "GenerateDateFromMonthlybypos",
        "GenerateDateFromMonthlybypos: GenvCalMonthlyWeekDay", [&](HList monthStarts) {
            // param is captured by reference; by the time this runs, GenerateMonthStarts has put
            // the real start back.
            return GenvCalMonthlyWeekDay(out, monthStarts, &param, startFlags, endFlags);
        });
}
