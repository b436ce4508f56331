/*
 * query_items.cpp - the walks over a calendar's events and to-dos that
 * hand out converted item records.
 *
 * The first step of a walk reads the calendar's own TZ and DAYLIGHT
 * properties; later steps read them again only when the calendar's
 * property list may have changed since (another calendar walked, the list
 * begun or ended elsewhere, nodes released), so that walking n items of a
 * calendar with many properties does not read them n times. Each step
 * converts the next item whose valid flag is set and runs the
 * plausibility pass; refused items are released and passed over. The cursor (nextEvent/currentEvent or
 * nextTodo/currentTodo) always moves past what was looked at, also past an
 * item whose conversion failed and at the end of the walk, so a caller that
 * goes on after a failure makes progress and a walk over n items visits
 * each once.
 */
#include <cstdlib>
#include <memory>

#include "kvlib/alloc.h"
#include "vcal/query_internal.h"
#include "vcal/tree_internal.h"
#include "vcal/vcal_query.h"

namespace {

using vcal_query::Fail;
using vcal_query::ReleaseRecord;

struct WalkTexts {
    const char* nullCalendar;
    const char* nullRecord;
    const char* dayLight;
    const char* convert;
};

// Where a walk keeps its cursor in the calendar.
template <typename Node>
struct WalkFields {
    Node* VCalendarNode::*head;
    Node* VCalendarNode::*next;
    Node* VCalendarNode::*current;
    uint16_t itemType;
};

constexpr WalkFields<VEventNode> kEvents = {&VCalendarNode::events, &VCalendarNode::nextEvent,
                                            &VCalendarNode::currentEvent, VCAL_ITEM_EVENT};
constexpr WalkFields<VTodoNode> kTodos = {&VCalendarNode::todos, &VCalendarNode::nextTodo,
                                          &VCalendarNode::currentTodo, VCAL_ITEM_TODO};

constexpr WalkTexts kFirstEvent = {
    "vCal_GetFirstEvent (vCalendarPtr)", "vCal_GetFirstEvent (PropertyParamPtr)",
    "vCal_GetFirstEvent: GetDayLightTZ", "vCal_GetFirstEvent: ChangeFormatPTreeToCTime"};
constexpr WalkTexts kNextEvent = {
    "vCal_GetNextEvent (vCalendarPtr)", "vCal_GetNextEvent (PropertyParamPtr)",
    "vCal_GetNextEvent: GetDayLightTZ", "vCal_GetNextEvent: ChangeFormatPTreeToCTime"};
constexpr WalkTexts kFirstTodo = {
    "vCal_GetFirstTodo (vCalendarPtr)", "vCal_GetFirstTodo (PropertyParamPtr)",
    "vCal_GetFirstTodo: GetDayLightTZ", "vCal_GetFirstTodo: ChangeFormatPTreeToCTime"};
constexpr WalkTexts kNextTodo = {
    "vCal_GetNextTodo (vCalendarPtr)", "vCal_GetNextTodo (PropertyParamPtr)",
    "vCal_GetNextTodo: GetDayLightTZ", "vCal_GetNextTodo: ChangeFormatPTreeToCTime"};

struct FreeText {
    void operator()(char* text) const { kv_alloc::Free(text); }
};
using RuleText = std::unique_ptr<char, FreeText>;

// The zone a walk step read, and where the calendar's property list began
// and ended then. The remembered last node is looked at only while no
// node has been released since (every release goes through the destroy
// calls, which count them), so it is never a freed one; a list that got
// longer no longer ends there.
struct Zone {
    const VCalendarNode* calendar = nullptr;
    const PropertyNode* first = nullptr;
    const PropertyNode* last = nullptr;
    uint64_t releases = 0;
    int32_t code = 0;
    int32_t tzOffset = 0;
    RuleText rule;

    bool StillFor(const VCalendarNode* c) const {
        return calendar != nullptr && calendar == c && first == c->properties &&
               releases == NodeReleaseCount() && (last == nullptr || last->next == nullptr);
    }
};
thread_local Zone tZone;

// The calendar's zone, read again unless a later step of a walk finds the
// properties as they were.
const Zone& ZoneOf(const VCalendarNode* calendar, bool fromFirst) {
    Zone& zone = tZone;
    if (!fromFirst && zone.StillFor(calendar)) return zone;
    zone.calendar = nullptr;
    zone.releases = NodeReleaseCount();
    char* text = nullptr;
    zone.tzOffset = 0;
    zone.code = calendar->properties != nullptr
                    ? GetDayLightTZ(calendar->properties, &text, &zone.tzOffset)
                    : 0;
    zone.rule.reset(text);
    zone.first = calendar->properties;
    zone.last = zone.first;
    while (zone.last != nullptr && zone.last->next != nullptr) zone.last = zone.last->next;
    // A failed read is not kept: the next step tries again.
    zone.calendar = zone.code == 0 ? calendar : nullptr;
    return zone;
}

bool Usable(int32_t offset) {
    return offset >= -VCAL_QUERY_MAX_OFFSET && offset <= VCAL_QUERY_MAX_OFFSET;
}

// The calendar's TZ offset when it is set and usable, else the caller's
// default when usable, else 0.
int32_t OffsetToUse(int32_t tzOffset, const int16_t* defaultOffset) {
    if (tzOffset != 0 && Usable(tzOffset)) return tzOffset;
    if (defaultOffset != nullptr && Usable(*defaultOffset)) return *defaultOffset;
    return 0;
}

template <typename Node>
int32_t Walk(VCalendarNode* calendar, PropertyParam* record, const int16_t* defaultOffset,
             Node** nodeOut, const WalkFields<Node>& fields, bool fromFirst,
             const WalkTexts& texts) {
    if (calendar == nullptr) return Fail(VCAL_ERR_NULL_CALENDAR, texts.nullCalendar);
    if (record == nullptr) return Fail(VCAL_ERR_NULL_RECORD, texts.nullRecord);

    const bool empty = calendar->*fields.head == nullptr;
    const Zone& zone = ZoneOf(calendar, fromFirst);
    if (zone.code != 0) return empty ? VCAL_END_OF_WALK : Fail(zone.code, texts.dayLight);
    const int32_t offset = OffsetToUse(zone.tzOffset, defaultOffset);
    const char* rule = zone.rule.get();
    if (empty) return VCAL_END_OF_WALK;
    if (nodeOut != nullptr) *nodeOut = nullptr;

    Node* node = fromFirst ? calendar->*fields.head : calendar->*fields.next;
    for (; node != nullptr; node = node->next) {
        if (node->valid == 0) continue;
        const int32_t rc = ChangeFormatPTreeToCTime(node, fields.itemType, record, rule, offset);
        if (rc != 0) {
            ReleaseRecord(record);
            calendar->*fields.next = node->next;
            return Fail(rc, texts.convert);
        }
        if (VerifyPropertyForCTimeCompatibility(record, nullptr, fields.itemType) != 0) {
            calendar->*fields.current = node;
            calendar->*fields.next = node->next;
            if (nodeOut != nullptr) *nodeOut = node;
            return 0;
        }
        ReleaseRecord(record);
    }
    calendar->*fields.next = nullptr;
    return VCAL_END_OF_WALK;
}

}  // namespace

extern "C" {

int32_t vCal_GetFirstEvent(VCalendarNode* calendar, PropertyParam* record,
                           const int16_t* defaultOffset, void* /*unused*/, VEventNode** node) {
    return Walk(calendar, record, defaultOffset, node, kEvents, true, kFirstEvent);
}

int32_t vCal_GetNextEvent(VCalendarNode* calendar, PropertyParam* record,
                          const int16_t* defaultOffset, void* /*unused*/, VEventNode** node) {
    return Walk(calendar, record, defaultOffset, node, kEvents, false, kNextEvent);
}

int32_t vCal_GetFirstTodo(VCalendarNode* calendar, PropertyParam* record,
                          const int16_t* defaultOffset, void* /*unused*/, VTodoNode** node) {
    return Walk(calendar, record, defaultOffset, node, kTodos, true, kFirstTodo);
}

int32_t vCal_GetNextTodo(VCalendarNode* calendar, PropertyParam* record,
                         const int16_t* defaultOffset, void* /*unused*/, VTodoNode** node) {
    return Walk(calendar, record, defaultOffset, node, kTodos, false, kNextTodo);
}

}  // extern "C"
