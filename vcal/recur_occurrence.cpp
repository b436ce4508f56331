// The occurrence list of an item: expanded rule dates at the item's time
// of day and explicit RDATE times, less the EXRULE dates and EXDATE times.
// Occurrences are 12-byte list ids compared byte for byte, so an
// exclusion removes an occurrence only when start, duration and place all
// agree; the two bytes before the place are always zero for that reason.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "errlog/errlog.h"
#include "vcal/recur_internal.h"
#include "vcal/vcal_datetime.h"

using namespace vcal_recur;

static_assert(sizeof(TimePlaceRecur) == VCAL_TIMEPLACE_ID_SIZE, "occurrence id is 12 bytes");
static_assert(offsetof(TimePlaceRecur, Start) == 0, "start first");
static_assert(offsetof(TimePlaceRecur, Duration) == 4, "then duration");
static_assert(offsetof(TimePlaceRecur, Zero) == 8, "two zero bytes");
static_assert(offsetof(TimePlaceRecur, Place) == 10, "place last");

namespace {

struct CallSites {
    const char* first;
    const char* dayId;
    const char* add;
    const char* next;
};

constexpr CallSites kRuleSites = {
    "GetRecurTimeList: KV_ListGetFirst 1", "GetRecurTimeList: Kv_DateGetDayId 1",
    "GetRecurTimeList: KV_ListAddTo 1", "GetRecurTimeList: KV_ListGetNext 1"};
constexpr CallSites kExRuleSites = {
    "GetRecurTimeList: KV_ListGetfirst 2", "GetRecurTimeList: Kv_DateGetDayId 2",
    "GetRecurTimeList: KV_ListAddTo 2", "GetRecurTimeList: KV_ListGetNext 2"};

int32_t AddOccurrence(HList list, uint32_t start, uint32_t duration, uint16_t place) {
    TimePlaceRecur occurrence;
    std::memset(&occurrence, 0, sizeof occurrence);
    occurrence.Start = start;
    occurrence.Duration = duration;
    occurrence.Place = place;
    return KV_ListAddTo(list, &occurrence, nullptr);
}

// Every date of a rule's date list (whatever its id size) at timeOfDay.
int32_t AddRuleDates(HList target, HList dates, uint32_t timeOfDay, uint32_t duration,
                     uint16_t place, const CallSites& sites) {
    // Rule lists have ids of one or two bytes; room for any id size up
    // to the occurrence id keeps the copy-out in bounds.
    unsigned char id[VCAL_TIMEPLACE_ID_SIZE + 4];
    uint32_t idSize = 0;
    if (KV_ListGetIdSize(dates, &idSize) == 0 && idSize > sizeof id)
        return Fail(KV_LIST_ERR_VALUE_ARG, sites.first);
    KV_Date date;
    int32_t code = KV_ListGetFirst(dates, id, &date);
    if (code != 0 && code != KV_LIST_END) return Fail(code, sites.first);
    while (code == 0) {
        DayId day = 0;
        code = KV_DateGetDayId(&date, &day);
        if (code != 0) return Fail(code, sites.dayId);
        const uint32_t start = (static_cast<uint32_t>(day) - 1) * VCAL_MINUTES_PER_DAY + timeOfDay;
        code = AddOccurrence(target, start, duration, place);
        if (code != 0) return Fail(code, sites.add);
        code = KV_ListGetNext(dates, id, &date);
        if (code != 0 && code != KV_LIST_END) return Fail(code, sites.next);
    }
    return 0;
}

int32_t AddChainTimes(HList target, const MultiDate* node, uint32_t duration, uint16_t place,
                      const char* addFail) {
    for (; node != nullptr; node = node->Next) {
        const int32_t code = AddOccurrence(target, node->Time, duration, place);
        if (code != 0) return Fail(code, addFail);
    }
    return 0;
}

int32_t CreateOccurrenceList(HList* list) {
    return KV_ListCreate(list, VCAL_TIMEPLACE_ID_SIZE, 0, KV_LIST_ORDINARY, nullptr, nullptr);
}

}  // namespace

// Every result cell equal to some exclusion goes. The exclusions are
// sorted once and each result cell looked up in them: one deletion pass
// over the result per exclusion would make an EXDATE list of thousands of
// dates against as many occurrences cost their product.
extern "C" int32_t RemoveInvalidDataFromList(HList result, HList exclusions) {
    static constexpr const char* kFirst = "RemoveInvalidDataFromList: KV_ListGetFirst";
    static constexpr const char* kNext = "RemoveInvalidDataFromList: KV_ListGetNext";
    static constexpr const char* kDelete = "RemoveInvalidDataFromList: KV_ListDeleteFrom";
    // Ids are copied out whole into occurrence records.
    for (HList list : {exclusions, result}) {
        uint32_t idSize = 0;
        if (KV_ListGetIdSize(list, &idSize) == 0 && idSize != sizeof(TimePlaceRecur))
            return Fail(KV_LIST_ERR_VALUE_ARG, kFirst);
    }
    TimePlaceRecur excluded;
    int32_t code = KV_ListGetFirst(exclusions, &excluded, nullptr);
    if (code == KV_LIST_END) return 0;
    if (code != 0) return Fail(code, kFirst);
    uint32_t count = 0;
    KV_ListGetElemNum(exclusions, &count);
    auto* keys =
        static_cast<TimePlaceRecur*>(kv_alloc::Malloc(size_t{count} * sizeof(TimePlaceRecur)));
    if (keys == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "RemoveInvalidDataFromList (malloc)");
    size_t keyCount = 0;
    while (code == 0 && keyCount < count) {
        keys[keyCount++] = excluded;
        code = KV_ListGetNext(exclusions, &excluded, nullptr);
    }
    if (code != 0 && code != KV_LIST_END) {
        kv_alloc::Free(keys);
        return Fail(code, kNext);
    }
    auto before = [](const TimePlaceRecur& a, const TimePlaceRecur& b) {
        return std::memcmp(&a, &b, sizeof a) < 0;
    };
    std::sort(keys, keys + keyCount, before);

    TimePlaceRecur occurrence;
    code = KV_ListGetFirst(result, &occurrence, nullptr);
    const char* failed = kFirst;
    while (code == 0) {
        if (std::binary_search(keys, keys + keyCount, occurrence, before)) {
            code = KV_ListDeleteCurrent(result);
            if (code != 0) {
                failed = kDelete;
                break;
            }
        }
        code = KV_ListGetNext(result, &occurrence, nullptr);
        failed = kNext;
    }
    kv_alloc::Free(keys);
    if (code != 0 && code != KV_LIST_END) return Fail(code, failed);
    return 0;
}

extern "C" int32_t GetRecurTimeList(TimePlaceRecurList* result, const PropertyParam* record,
                                    HList rruleDates, HList exruleDates,
                                    const MultiDate* firstRDate, const MultiDate* firstExDate,
                                    uint32_t startTimeOfDay, uint32_t duration, uint16_t place) {
    if (result == nullptr || record == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "GetRecurTimeList (null pointer)");
    *result = nullptr;
    const PropertyFlags& flags = record->PropertyFlags;

    HList occurrences = nullptr;
    HList exclusions = nullptr;
    int32_t code = CreateOccurrenceList(&occurrences);
    if (code != 0) return Fail(code, "GetRecurTimeList: KV_ListCreate 1");
    if (flags.hasExRule || flags.hasExDate) {
        code = CreateOccurrenceList(&exclusions);
        if (code != 0) Fail(code, "GetRecurTimeList: KV_ListCreate 2");
    }
    if (code == 0 && flags.hasRRule && rruleDates != nullptr)
        code = AddRuleDates(occurrences, rruleDates, startTimeOfDay, duration, place, kRuleSites);
    if (code == 0 && flags.hasExRule && exruleDates != nullptr)
        code = AddRuleDates(exclusions, exruleDates, startTimeOfDay, duration, place, kExRuleSites);
    if (code == 0 && flags.hasRDate)
        code = AddChainTimes(occurrences, firstRDate, duration, place,
                             "GetRecurTimeList: KV_ListAddTo 3");
    if (code == 0 && flags.hasExDate)
        code = AddChainTimes(exclusions, firstExDate, duration, place,
                             "GetRecurTimeList: KV_ListAddTo 4");
    if (code == 0 && exclusions != nullptr)
        code = RemoveInvalidDataFromList(occurrences, exclusions);

    if (exclusions != nullptr) KV_ListDestroy(&exclusions);
    if (code != 0) {
        KV_ListDestroy(&occurrences);
        return code;
    }
    *result = occurrences;
    return 0;
}
