// Item records: initialisation and release, and the small helpers every
// property step shares.
//
// A record is plain storage owned by its caller. Initialising never frees
// (the caller frees a used record first), and freeing leaves the two
// recurrence lists alone: they belong to whoever keeps the record's
// occurrences, which the query interface hands out separately.
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "vcal/fail.h"
#include "vcal/record_internal.h"

// The layout is relied on byte for byte: records are copied whole into
// lists, and the presence block is a copy of the tree's.
#define VCAL_FIELD_BEFORE(a, b) \
    static_assert(offsetof(PropertyParam, a) < offsetof(PropertyParam, b), #a " before " #b)
static_assert(offsetof(PropertyParam, PropertyFlags) == 0, "the presence block comes first");
static_assert(sizeof(PropertyFlags) == VCAL_PROPERTY_FLAG_COUNT * sizeof(int32_t),
              "38 flags of 32 bits");
VCAL_FIELD_BEFORE(PropertyFlags, ItemType);
VCAL_FIELD_BEFORE(ItemType, AAlarm);
VCAL_FIELD_BEFORE(AAlarm, Attach);
VCAL_FIELD_BEFORE(Attach, Attendee);
VCAL_FIELD_BEFORE(Attendee, Categories);
VCAL_FIELD_BEFORE(Categories, Class);
VCAL_FIELD_BEFORE(Class, Completed);
VCAL_FIELD_BEFORE(Completed, DAlarm);
VCAL_FIELD_BEFORE(DAlarm, DCreated);
VCAL_FIELD_BEFORE(DCreated, Description);
VCAL_FIELD_BEFORE(Description, Due);
VCAL_FIELD_BEFORE(Due, DTEnd);
VCAL_FIELD_BEFORE(DTEnd, DTStart);
VCAL_FIELD_BEFORE(DTStart, ExDate);
VCAL_FIELD_BEFORE(ExDate, Location);
VCAL_FIELD_BEFORE(Location, Priority);
VCAL_FIELD_BEFORE(Priority, RDate);
VCAL_FIELD_BEFORE(RDate, RelatedTo);
VCAL_FIELD_BEFORE(RelatedTo, Resources);
VCAL_FIELD_BEFORE(Resources, RNum);
VCAL_FIELD_BEFORE(RNum, RRuleDates);
VCAL_FIELD_BEFORE(RRuleDates, Status);
VCAL_FIELD_BEFORE(Status, Summary);
VCAL_FIELD_BEFORE(Summary, Reserved);
VCAL_FIELD_BEFORE(Reserved, Uid);
VCAL_FIELD_BEFORE(Uid, ExRuleDates);
VCAL_FIELD_BEFORE(ExRuleDates, ReservedText);
VCAL_FIELD_BEFORE(ReservedText, ReservedNumber);
#undef VCAL_FIELD_BEFORE
static_assert(offsetof(PropertyParam, ItemType) == sizeof(PropertyFlags),
              "ItemType directly after the flags");
static_assert(sizeof(((PropertyParam*)nullptr)->Status) == VCAL_STATUS_SIZE,
              "Status is 16 characters");
static_assert(offsetof(AlarmRecord, RunTime) == 0 && offsetof(AlarmRecord, AlarmAux1) == 4 &&
                  offsetof(AlarmRecord, AlarmAux2) == 6 && offsetof(AlarmRecord, AlarmText) == 8,
              "alarm record: run time, two 16-bit words, text");
static_assert(offsetof(MultiDate, Time) == 0 &&
                  offsetof(MultiDate, Next) > offsetof(MultiDate, Time),
              "date node: time, then next");
static_assert(offsetof(CTproperty, Member1) == 0 && offsetof(CTproperty, HoldsFirstList) == 4 &&
                  offsetof(CTproperty, HoldsSecondList) == 8 &&
                  offsetof(CTproperty, Member4) == 12 && offsetof(CTproperty, Member5) == 16 &&
                  offsetof(CTproperty, FirstList) > 16 &&
                  offsetof(CTproperty, SecondList) > offsetof(CTproperty, FirstList) &&
                  offsetof(CTproperty, Member8) > offsetof(CTproperty, SecondList),
              "auxiliary record: eight members in order");
// The tree's two item node types are read through one layout.
static_assert(offsetof(VEventNode, propertyFlags) == offsetof(VTodoNode, propertyFlags) &&
                  offsetof(VEventNode, properties) == offsetof(VTodoNode, properties),
              "event and to-do nodes share their layout");

namespace vcal_record {

int32_t ValuePos(const char* line) {
    const char* colon = std::strchr(line, ':');
    return colon == nullptr ? -1 : static_cast<int32_t>(colon - line) + 1;
}

int32_t SaturatedNumber(const char* digits, size_t length) {
    int64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        value = value * 10 + (digits[i] - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

}  // namespace vcal_record

namespace {

void FreeText(char** text) {
    kv_alloc::Free(*text);
    *text = nullptr;
}

}  // namespace

extern "C" PropertyParam* vCal_InitializePropertyParam(PropertyParam* record) {
    if (record == nullptr) return nullptr;
    // Everything after the presence block is zero: null texts, lists and
    // chains, zero times and numbers, and an empty Status.
    std::memset(reinterpret_cast<char*>(record) + sizeof(PropertyFlags), 0,
                sizeof(PropertyParam) - sizeof(PropertyFlags));
    return record;
}

extern "C" MultiDate* vCal_FreeMultiDate(MultiDate* head) {
    if (head == nullptr) return nullptr;
    MultiDate* node = head->Next;
    while (node != nullptr) {
        MultiDate* next = node->Next;
        kv_alloc::Free(node);
        node = next;
    }
    head->Next = nullptr;
    return head;
}

extern "C" PropertyParam* vCal_FreePropertyParam(PropertyParam* record) {
    if (record == nullptr) return nullptr;
    FreeText(&record->AAlarm.AlarmText);
    FreeText(&record->Attach);
    FreeText(&record->Attendee);
    FreeText(&record->DAlarm.AlarmText);
    FreeText(&record->Description);
    vCal_FreeMultiDate(&record->ExDate);
    FreeText(&record->Location);
    vCal_FreeMultiDate(&record->RDate);
    FreeText(&record->RelatedTo);
    FreeText(&record->Resources);
    FreeText(&record->Summary);
    FreeText(&record->Uid);
    FreeText(&record->ReservedText);
    return record;
}

extern "C" CTproperty* vCal_InitializeCTproperty(CTproperty* record) {
    if (record == nullptr) return nullptr;
    std::memset(record, 0, sizeof *record);
    return record;
}

extern "C" CTproperty* vCal_FreeCTproperty(CTproperty* record) {
    if (record == nullptr) return nullptr;
    if (record->HoldsFirstList != 0 && record->FirstList != nullptr)
        KV_ListDestroy(&record->FirstList);
    if (record->HoldsSecondList != 0 && record->SecondList != nullptr)
        KV_ListDestroy(&record->SecondList);
    return record;
}

extern "C" const char* vCal_RecordStatus(const PropertyParam* record) {
    return record != nullptr ? record->Status : nullptr;
}
