// Daily and weekly rules: both are handed whole to the date recurrence
// generator, which appends the dates in chronological order with sequence
// numbers from 1. A weekly rule's count is per week day, so "W1 MO WE #2"
// asks for two weeks of both days.
#include "errlog/errlog.h"
#include "vcal/recur_internal.h"
#include "vcal/vcal_datetime.h"

using namespace vcal_recur;

namespace {

// Creates *days on the first week day, then puts each new one at its head;
// a day already in the list is not added twice.
int32_t AddWeekDay(HList* days, uint16_t weekDay) {
    if (*days == nullptr) {
        const int32_t code =
            KV_ListCreate(days, kWeekDayIdSize, 0, KV_LIST_ORDINARY, nullptr, nullptr);
        if (code != 0) return Fail(code, "PutWeeklyDayInList: KV_ListCreate");
        const int32_t added = KV_ListAddTo(*days, &weekDay, nullptr);
        if (added != 0) return Fail(added, "PutWeeklyDayInList: KV_ListAddTo 1");
        return 0;
    }
    if (KV_ListAlwaysGet(*days, &weekDay, nullptr) == 0) return 0;
    const int32_t added = KV_ListAddTo(*days, &weekDay, nullptr);
    if (added != 0) return Fail(added, "PutWeeklyDayInList: KV_ListAddTo 2");
    return 0;
}

}  // namespace

extern "C" int32_t PutWeeklyDayInList(HList* days, const char* body, int32_t* usable) {
    if (days == nullptr || body == nullptr || usable == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "PutWeeklyDayInList (null pointer)");
    int32_t pos = SkipInterval(body);
    int32_t code = 0;
    for (;;) {
        while (IsBlank(body[pos])) ++pos;
        const int32_t start = pos;
        while (IsLetter(body[pos])) ++pos;
        const int32_t length = pos - start;
        if (length == 0) break;  // "#", an end date or the line end
        if (length == 1) continue;
        uint16_t weekDay = 0;
        if (length > 2 || !isDayOfWeek(body + start, &weekDay)) {
            *usable = 0;
            break;
        }
        code = AddWeekDay(days, weekDay);
        if (code != 0) break;
    }
    if ((code != 0 || *usable == 0) && *days != nullptr) KV_ListDestroy(days);
    return code;
}

extern "C" int32_t GenerateDateFromDailyRule(HList* out, const char* body, const char* dtstartToken,
                                             int32_t* usable) {
    RecurParam param{};
    uint32_t count = 0;
    int32_t code =
        vCal_PopulateRecurparam(body, &param, dtstartToken, usable, &count, VCAL_RRULE_MAX_DAILY);
    if (code != 0) return Fail(code, "GenerateDateFromDailyRule: vCal_PopulateRecurparam");
    if (*usable == 0) return 0;
    param.kind = KV_RECUR_DAILY;
    code = KV_DateGenRecur(KV_RECUR_CREATE_LIST, &param, out, count);
    if (code != 0) return Fail(code, "GenerateDateFromDailyRule: KV_DateGenRecur");
    return 0;
}

extern "C" int32_t GenerateDateFromWeeklyRule(HList* out, const char* body,
                                              const char* dtstartToken, int32_t* usable) {
    RecurParam param{};
    uint32_t count = 0;
    int32_t code =
        vCal_PopulateRecurparam(body, &param, dtstartToken, usable, &count, VCAL_RRULE_MAX_WEEKLY);
    if (code != 0) return Fail(code, "GenerateDateFromWeeklyRule: vCal_PopulateRecurparam");
    if (*usable == 0) return 0;

    HList days = nullptr;
    code = PutWeeklyDayInList(&days, body, usable);
    if (code != 0) return Fail(code, "GenerateDateFromWeeklyRule: PutWeeklyDayInList");
    if (*usable == 0) return 0;

    if (days != nullptr) {
        uint32_t dayCount = 0;
        code = KV_ListGetElemNum(days, &dayCount);
        if (code != 0) {
            KV_ListDestroy(&days);
            return Fail(code, "GenerateDateFromWeeklyRule: KV_ListGetElemNum");
        }
        if (dayCount > 1) {
            count *= dayCount;
            if (count > VCAL_RRULE_MAX_WEEKLY) count = VCAL_RRULE_MAX_WEEKLY;
        }
    }
    // Without any week day the include list stays null and the generator
    // refuses the rule (KV_RECUR_ERR_NO_INCLUDE_LIST).
    param.kind = KV_RECUR_WEEKLY;
    param.includeList = days;
    code = KV_DateGenRecur(KV_RECUR_CREATE_LIST, &param, out, count);
    if (days != nullptr) KV_ListDestroy(&days);
    if (code != 0) return Fail(code, "GenerateDateFromWeeklyRule: KV_DateGenRecur");
    return 0;
}
