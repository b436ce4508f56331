/*
 * query_lists.cpp - record lists: the first acceptable events or to-dos of
 * a calendar, each converted record copied whole into a list element.
 *
 * The copy hands ownership over: a list element owns the texts, chains and
 * rule-date lists its conversion gave it, so the local record is never
 * released after a successful append, and always released when the append
 * fails. The list holds at most 25 records (item numbers 0 to 24).
 */
#include "kvlib/kv_list.h"
#include "vcal/query_internal.h"
#include "vcal/vcal_query.h"

namespace {

using vcal_query::Fail;
using vcal_query::ReleaseRecord;

// Item numbers are handed to the list by address, so this size must match the uint16_t counters
// used when appending and when reading back.
constexpr uint32_t kItemIdSize = sizeof(uint16_t);

// One text per step that can fail, so that the shared CreateList still reports under the name of
// the exported function that was called.
struct ListTexts {
    const char* nullCalendar;
    const char* nullList;
    const char* create;
    const char* first;
    const char* add;
    const char* next;
};

constexpr ListTexts kEventTexts = {"vCal_CreateEventPropertyParamHList (vCalendarPtr)",
                                   "vCal_CreateEventPropertyParamHList (hListPtr)",
                                   "vCal_CreateEventPropertyParamHList (KV_ListCreate)",
                                   "vCal_CreateEventPropertyParamHList (vCal_GetFirstEvent)",
                                   "vCal_CreateEventPropertyParamHList (KV_ListAddLast)",
                                   "vCal_CreateEventPropertyParamHList (vCal_GetNextEvent)"};
constexpr ListTexts kTodoTexts = {"vCal_CreateTodoPropertyParamHList (vCalendarPtr)",
                                  "vCal_CreateTodoPropertyParamHList (hListPtr)",
                                  "vCal_CreateTodoPropertyParamHList (KV_ListCreate)",
                                  "vCal_CreateTodoPropertyParamHList (vCal_GetFirstTodo)",
                                  "vCal_CreateTodoPropertyParamHList (KV_ListAddLast)",
                                  "vCal_CreateTodoPropertyParamHList (vCal_GetNextTodo)"};

// The event and to-do walks differ only in the node type of the last parameter, which lets one
// template drive both.
template <typename Node>
using WalkFn = int32_t (*)(VCalendarNode*, PropertyParam*, const int16_t*, void*, Node**);

// Pulls records with first and then next, and appends each until the walk ends, the limit is
// reached or a step fails. A failure after the list was created leaves *list set with the records
// appended so far, so the caller still has to destroy it.
template <typename Node>
int32_t CreateList(VCalendarNode* calendar, HList* list, const int16_t* defaultOffset,
                   uint16_t maxItems, uint16_t* count, void* unused, WalkFn<Node> first,
                   WalkFn<Node> next, const ListTexts& texts) {
    if (calendar == nullptr) return Fail(VCAL_ERR_NULL_CALENDAR, texts.nullCalendar);
    if (list == nullptr) return Fail(VCAL_ERR_NULL_LIST, texts.nullList);
    *list = nullptr;
    // A larger request is cut down, not refused: asking for 40 gives at most 25.
    if (maxItems > VCAL_QUERY_LIST_MAX) maxItems = VCAL_QUERY_LIST_MAX;
    if (count != nullptr) *count = 0;
    // A request for no records succeeds with *list null and creates no list.
    if (maxItems == 0) return 0;

    int32_t rc =
        KV_ListCreate(list, kItemIdSize, sizeof(PropertyParam), KV_LIST_ORDINARY, nullptr, nullptr);
    if (rc != 0) return Fail(rc, texts.create);

    uint16_t items = 0;
    PropertyParam record;
    rc = first(calendar, &record, defaultOffset, unused, nullptr);
    // failText follows the call that set rc last, so the report after the loop names the right
    // step.
    const char* failText = texts.first;
    while (rc == 0) {
        // The count before the increment serves as the item number, so the first record gets 0.
        rc = KV_ListAddLast(*list, &items, &record);
        if (rc != 0) {
            ReleaseRecord(&record);
            failText = texts.add;
            break;
        }
        ++items;
        // Must stay ahead of the next call: a record converted beyond the limit would have no list
        // element to own it.
        if (items >= maxItems) break;
        rc = next(calendar, &record, defaultOffset, unused, nullptr);
        failText = texts.next;
    }
    // Also set after a failure, where it tells how many records the partial list holds.
    if (count != nullptr) *count = items;
    // Running out of items is the normal end. If the first call already reports it, the result is
    // an empty but existing list and a count of 0.
    if (rc == VCAL_END_OF_WALK) return 0;
    return rc == 0 ? 0 : Fail(rc, failText);
}

}  // namespace

extern "C" {

int32_t vCal_CreateEventPropertyParamHList(VCalendarNode* calendar, HList* list,
                                           const int16_t* defaultOffset, uint16_t maxItems,
                                           uint16_t* count, void* unused) {
    return CreateList<VEventNode>(calendar, list, defaultOffset, maxItems, count, unused,
                                  vCal_GetFirstEvent, vCal_GetNextEvent, kEventTexts);
}

int32_t vCal_CreateTodoPropertyParamHList(VCalendarNode* calendar, HList* list,
                                          const int16_t* defaultOffset, uint16_t maxItems,
                                          uint16_t* count, void* unused) {
    return CreateList<VTodoNode>(calendar, list, defaultOffset, maxItems, count, unused,
                                 vCal_GetFirstTodo, vCal_GetNextTodo, kTodoTexts);
}

int32_t vCal_DestroyPropertyParamHList(HList* list) {
    // Accepts the null list that a request for no records leaves behind.
    if (list == nullptr || *list == nullptr) return 0;
    uint16_t id = 0;
    PropertyParam record;
    for (int32_t rc = KV_ListGetFirst(*list, &id, &record); rc == 0;
         rc = KV_ListGetNext(*list, &id, &record)) {
        // The local copy shares its pointers with the list element, so this frees what the element
        // owns. The elements must not be used afterwards, and the list itself goes last because
        // the loop still walks it.
        ReleaseRecord(&record);
    }
    KV_ListDestroy(list);
    return 0;
}

}  // extern "C"
