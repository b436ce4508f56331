/*
 * query_items.cpp - the walks over a calendar's events and to-dos that
 * hand out converted item records.
 *
 * Every step reads the calendar's own TZ and DAYLIGHT properties afresh
 * (the tree may have been changed between steps), converts the next item
 * whose valid flag is set and runs the plausibility pass; refused items are
 * released and passed over. The cursor (nextEvent/currentEvent or
 * nextTodo/currentTodo) always moves past what was looked at, also past an
 * item whose conversion failed and at the end of the walk, so a caller that
 * goes on after a failure makes progress and a walk over n items visits
 * each once.
 */
#include <cstdlib>
#include <memory>

#include "vcal/query_internal.h"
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
    void operator()(char* text) const { std::free(text); }
};
using RuleText = std::unique_ptr<char, FreeText>;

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
    RuleText rule;
    int32_t tzOffset = 0;
    if (calendar->properties != nullptr) {
        char* text = nullptr;
        const int32_t rc = GetDayLightTZ(calendar->properties, &text, &tzOffset);
        rule.reset(text);
        if (rc != 0) return empty ? VCAL_END_OF_WALK : Fail(rc, texts.dayLight);
    }
    const int32_t offset = OffsetToUse(tzOffset, defaultOffset);
    if (empty) return VCAL_END_OF_WALK;
    if (nodeOut != nullptr) *nodeOut = nullptr;

    Node* node = fromFirst ? calendar->*fields.head : calendar->*fields.next;
    for (; node != nullptr; node = node->next) {
        if (node->valid == 0) continue;
        const int32_t rc = ChangeFormatPTreeToCTime(node, fields.itemType, record, rule.get(), offset);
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
