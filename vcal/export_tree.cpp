/*
 * export_tree.cpp - item records into a parse tree, one item per call.
 *
 * The property lines of an item are made in one fixed order from a table
 * that pairs each presence flag with its builder and its failure texts;
 * only flagged properties are written. The tree this builds is an
 * ordinary parse tree (lines owned by their nodes, lists in order), so it
 * is written and released with the functions every parsed tree uses.
 *
 * Two fields are written as the inverse of what the item record
 * conversion makes of them, so that an exported record reads back to the
 * same values: an event's priority is stored one below the PRIORITY
 * number, and resources are stored one per line where the line had ";".
 *
 * Items arrive one call at a time, so each call remembering where it
 * appended keeps an export of n items linear instead of n*n/2 steps.
 */
#include "vcal/export_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "vcal/fail.h"
#include "vcal/tree_internal.h"

namespace {

enum class Builder {
    Attach,
    Attendee,
    AAlarm,
    Categories,
    Class,
    DAlarm,
    DCreated,
    DtStart,
    DtEnd,
    Due,
    Completed,
    Summary,
    Location,
    Resources,
    Description,
    Priority,
    Status,
    ExDate,
    Uid
};

struct Row {
    int32_t PropertyFlags::*flag;
    Builder builder;
    const char* prefix;
    int32_t nodeNumber;   // 0: the builder makes its own nodes
    const char* failure;  // logged when the builder fails
};

constexpr Row kItemRows[] = {
    {&PropertyFlags::hasAttach, Builder::Attach, "ATTACH:", 0,
     "vCal_ChangeFormatCTimeToPTree (CreateMultiInstanceProperty) 1"},
    {&PropertyFlags::hasAttendee, Builder::Attendee, "ATTENDEE", 0,
     "vCal_ChangeFormatCTimeToPTree (CreateMultiInstanceProperty) 2"},
    {&PropertyFlags::hasAAlarm, Builder::AAlarm, "AALARM:", 5,
     "vCal_ChangeFormatCTimeToPTree (ConvertAlarm) 1"},
    {&PropertyFlags::hasCategories, Builder::Categories, "CATEGORIES:", 6,
     "vCal_ChangeFormatCTimeToPTree (ConvertCategories)"},
    {&PropertyFlags::hasClass, Builder::Class, "CLASS:", 7,
     "vCal_ChangeFormatCTimeToPTree (ConvertClass)"},
    {&PropertyFlags::hasDAlarm, Builder::DAlarm, "DALARM:", 8,
     "vCal_ChangeFormatCTimeToPTree (ConvertAlarm) 2"},
    {&PropertyFlags::hasDCreated, Builder::DCreated, "DCREATED:", 9,
     "vCal_ChangeFormatCTimeToPTree (ConvertSingleDate) 1"},
    {&PropertyFlags::hasDtStart, Builder::DtStart, "DTSTART:", 10,
     "vCal_ChangeFormatCTimeToPTree (ConvertSingleDate) 2"},
    {&PropertyFlags::hasDtEnd, Builder::DtEnd, "DTEND:", 11,
     "vCal_ChangeFormatCTimeToPTree (ConvertSingleDate) 3"},
    {&PropertyFlags::hasDue, Builder::Due, "DUE:", 12,
     "vCal_ChangeFormatCTimeToPTree (ConvertSingleDate) 4"},
    {&PropertyFlags::hasCompleted, Builder::Completed, "COMPLETED:", 13,
     "vCal_ChangeFormatCTimeToPTree (ConvertSingleDate) 5"},
    {&PropertyFlags::hasSummary, Builder::Summary, "SUMMARY:", 14,
     "vCal_ChangeFormatCTimeToPTree (ConvertPutStrInExportForm) 1"},
    {&PropertyFlags::hasLocation, Builder::Location, "LOCATION:", 15,
     "vCal_ChangeFormatCTimeToPTree (ConvertPutStrInExportForm) 2"},
    {&PropertyFlags::hasResources, Builder::Resources, "RESOURCES:", 16,
     "vCal_ChangeFormatCTimeToPTree (ConvertPutStrInExportForm) 3"},
    {&PropertyFlags::hasDescription, Builder::Description, "DESCRIPTION", 17,
     "vCal_ChangeFormatCTimeToPTree (ConvertPutStrInExportForm) 4"},
    {&PropertyFlags::hasPriority, Builder::Priority, "PRIORITY:", 18,
     "vCal_ChangeFormatCTimeToPTree (ConvertSingleNumber)"},
    {&PropertyFlags::hasStatus, Builder::Status, "STATUS:", 19,
     "vCal_ChangeFormatCTimeToPTree (ConvertPutStrInExportForm) 5"},
    {&PropertyFlags::hasExDate, Builder::ExDate, "EXDATE:", 20,
     "vCal_ChangeFormatCTimeToPTree (ConvertMultiDate) 1"},
    {&PropertyFlags::hasUid, Builder::Uid, "UID:", 21,
     "vCal_ChangeFormatCTimeToPTree (ConvertPutStrInExportForm) 6"},
};

// Calendar level: DAYLIGHT and TZ have no field in the record, so their
// nodes carry no line (the writers pass such nodes over).
struct CalendarRow {
    int32_t PropertyFlags::*flag;
    const char* failure;
};
constexpr CalendarRow kCalendarRows[] = {
    {&PropertyFlags::hasDaylight, "vCal_ChangeFormatCTimeToPTree (vCal_CreatePropertyNode) 1"},
    {&PropertyFlags::hasTz, "vCal_ChangeFormatCTimeToPTree (vCal_CreatePropertyNode) 3"},
};

enum { kLogTextSize = 96 };

using vcal_fail::Fail;

// The PRIORITY number the record's priority was read from: an event's
// PRIORITY n (n > 0) is held as n - 1.
uint32_t PriorityNumber(int32_t priority, uint16_t itemType) {
    if (itemType == VCAL_ITEM_EVENT && priority > 0) return static_cast<uint32_t>(priority) + 1;
    return static_cast<uint32_t>(priority);
}

// Resources are held one per line; in the line they are separated by
// ";". A ";" inside a resource is written "\;", and a backslash that
// would join with what follows it into an escape is doubled.
int32_t ConvertResources(char** line, const char* text, const char* prefix) {
    if (text == nullptr) return ConvertPutStrInExportForm(line, text, prefix);
    size_t length = std::strlen(text);
    char* joined = static_cast<char*>(kv_alloc::Malloc(2 * length + 1));
    if (joined == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "ConvertPutStrInExportForm (malloc)");
    char* p = joined;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n') continue;  // one separator for CR LF
        bool lineBreak = text[i] == '\r' || text[i] == '\n';
        // A final line break separates nothing.
        if (lineBreak && i + 1 == length) break;
        const char next = text[i + 1];
        if (text[i] == ';' || (text[i] == '\\' && (next == ';' || next == ',' || next == '\\' ||
                                                   next == '\r' || next == '\n')))
            *p++ = '\\';
        *p++ = lineBreak ? ';' : text[i];
    }
    *p = '\0';
    int32_t rc = ConvertEscapedStrInExportForm(line, joined, prefix);
    kv_alloc::Free(joined);
    return rc;
}

int32_t BuildLine(const Row& row, const PropertyParam& r, uint16_t itemType, char** line) {
    switch (row.builder) {
    case Builder::AAlarm: return ConvertAlarm(line, &r.AAlarm, row.prefix);
    case Builder::DAlarm: return ConvertAlarm(line, &r.DAlarm, row.prefix);
    case Builder::Categories: return ConvertCategories(line, r.Categories);
    case Builder::Class: return ConvertClass(line, r.Class, itemType);
    case Builder::DCreated: return ConvertSingleDate(line, r.DCreated, row.prefix);
    case Builder::DtStart: return ConvertSingleDate(line, r.DTStart, row.prefix);
    case Builder::DtEnd: return ConvertSingleDate(line, r.DTEnd, row.prefix);
    case Builder::Due: return ConvertSingleDate(line, r.Due, row.prefix);
    case Builder::Completed: return ConvertSingleDate(line, r.Completed, row.prefix);
    case Builder::Summary: return ConvertPutStrInExportForm(line, r.Summary, row.prefix);
    case Builder::Location: return ConvertPutStrInExportForm(line, r.Location, row.prefix);
    case Builder::Resources: return ConvertResources(line, r.Resources, row.prefix);
    case Builder::Description: return ConvertPutQPStrInExportForm(line, r.Description, row.prefix);
    case Builder::Priority:
        return ConvertSingleNumber(line, PriorityNumber(r.Priority, itemType), row.prefix);
    case Builder::Status: {
        // The record's array need not hold its 0 byte: never read past it.
        char status[VCAL_STATUS_SIZE + 1] = {};
        std::memcpy(status, r.Status, VCAL_STATUS_SIZE);
        return ConvertPutStrInExportForm(line, status, row.prefix);
    }
    case Builder::ExDate: return ConvertMultiDate(line, &r.ExDate, row.prefix);
    case Builder::Uid: return ConvertPutStrInExportForm(line, r.Uid, row.prefix);
    case Builder::Attach:
    case Builder::Attendee: break;  // made by CreateMultiInstanceProperty
    }
    return VCAL_ERR_BAD_ITEM_TYPE;
}

// Appends the lines of one flagged property behind *tail.
int32_t AddProperty(const Row& row, const PropertyParam& r, uint16_t itemType,
                    PropertyNode*** tail) {
    if (row.builder == Builder::Attach || row.builder == Builder::Attendee) {
        PropertyNode* pieces = nullptr;
        const char* text = row.builder == Builder::Attach ? r.Attach : r.Attendee;
        int32_t rc = CreateMultiInstanceProperty(&pieces, text, row.prefix);
        if (rc != 0) return Fail(rc, row.failure);
        **tail = pieces;
        while (**tail != nullptr) *tail = &(**tail)->next;
        return VCAL_OK;
    }
    // A date list without a date would be a line the reader refuses, and
    // with it the whole item: leave the property out instead.
    if (row.builder == Builder::ExDate && MultiDateHasDates(&r.ExDate) == 0) return VCAL_OK;

    PropertyNode* node = nullptr;
    int32_t rc = vCal_CreatePropertyNode(&node);
    if (rc != 0) {
        char text[kLogTextSize];
        std::snprintf(text, sizeof text,
                      "vCal_ChangeFormatCTimeToPTree (vCal_CreatePropertyNode) %d",
                      static_cast<int>(row.nodeNumber));
        return Fail(rc, text);
    }
    **tail = node;
    *tail = &node->next;
    rc = BuildLine(row, r, itemType, &node->line);
    if (rc != 0) return Fail(rc, row.failure);
    return VCAL_OK;
}

int32_t BuildCalendarChain(const PropertyParam& r, PropertyNode*** tail) {
    for (const CalendarRow& row : kCalendarRows) {
        if (r.PropertyFlags.*row.flag == 0) continue;
        PropertyNode* node = nullptr;
        int32_t rc = vCal_CreatePropertyNode(&node);
        if (rc != 0) return Fail(rc, row.failure);
        **tail = node;
        *tail = &node->next;
    }
    return VCAL_OK;
}

// Where the last event and the last to-do were appended, so that a caller
// adding tens of thousands of items one call at a time does not walk the
// list once per item. The pointer is the caller's node, so it is trusted
// only while no node has been released since (all of them are freed by
// the destroy calls, which count releases), the calendar
// and its list head are the ones it was taken from, and it is still the
// end of a list; otherwise the list is walked as before. One entry per
// thread: threads working on trees of their own do not disturb each other.
template <typename Node>
struct LastAppended {
    const VCalendarNode* calendar;
    const Node* head;
    Node* node;
    uint64_t releases;
};
thread_local LastAppended<VEventNode> tLastEvent = {};
thread_local LastAppended<VTodoNode> tLastTodo = {};

template <typename Node>
void AppendItem(const VCalendarNode& calendar, Node** list, Node* node, LastAppended<Node>& last) {
    uint64_t releases = NodeReleaseCount();
    Node** end = list;
    if (last.calendar == &calendar && last.head == *list && last.releases == releases &&
        last.node != nullptr && last.node->next == nullptr) {
        end = &last.node->next;
    } else {
        while (*end != nullptr) end = &(*end)->next;
    }
    *end = node;
    last = {&calendar, *list, node, releases};
}

// Creates the item node, fills it and appends it to calendar, also when
// filling failed (the node then has no properties).
template <typename Node>
int32_t AddItem(VCalendarNode& calendar, Node** list, LastAppended<Node>& last,
                int32_t (*create)(Node**), const char* createFailure, const PropertyParam& r,
                uint16_t itemType, int32_t reserved) {
    Node* node = nullptr;
    int32_t rc = create(&node);
    if (rc != 0) return Fail(rc, createFailure);
    rc = vCal_ChangeFormatCTimeToPTree(&node->properties, itemType, &r, reserved);
    AppendItem(calendar, list, node, last);
    if (rc != 0) return Fail(rc, "vCal_AddxItemInfoToPTree: (vCal_ChangeFormatCTimeToPTree) 2");
    return VCAL_OK;
}

}  // namespace

extern "C" {

int32_t vCal_ChangeFormatCTimeToPTree(PropertyNode** first, uint16_t itemType,
                                      const PropertyParam* record, int32_t reserved) {
    (void)reserved;
    if (first == nullptr || record == nullptr) {
        return Fail(VCAL_ERR_NULL_ARG, "vCal_ChangeFormatCTimeToPTree (nullptr)");
    }
    if (itemType != VCAL_ITEM_CALENDAR && itemType != VCAL_ITEM_EVENT &&
        itemType != VCAL_ITEM_TODO) {
        return Fail(VCAL_ERR_BAD_ITEM_TYPE, "vCal_ChangeFormatCTimeToPTree (type)");
    }
    PropertyNode* chain = nullptr;
    PropertyNode** tail = &chain;
    int32_t rc = VCAL_OK;
    if (itemType == VCAL_ITEM_CALENDAR) {
        rc = BuildCalendarChain(*record, &tail);
    } else {
        for (const Row& row : kItemRows) {
            if (record->PropertyFlags.*row.flag == 0) continue;
            rc = AddProperty(row, *record, itemType, &tail);
            if (rc != 0) break;
        }
    }
    if (rc != 0) {
        vCal_DestroyPropertyList(&chain);
        return rc;
    }
    *first = chain;
    return VCAL_OK;
}

int32_t vCal_AddxItemInfoToPTree(PTreeHandle* handle, const PropertyParam* record,
                                 uint16_t itemType, int32_t reserved) {
    if (handle == nullptr) return Fail(VCAL_ERR_NULL_TREE, "vCal_AddxItemInfoToPTree (phandle)");
    if (record == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_AddxItemInfoToPTree (baptr)");
    if (itemType != VCAL_ITEM_EVENT && itemType != VCAL_ITEM_TODO) {
        return Fail(VCAL_ERR_BAD_ITEM_TYPE, "vCal_AddxItemInfoToPTree (type)");
    }

    PTree* tree = *handle;
    PTree* made = nullptr;
    int32_t rc = VCAL_OK;
    if (tree == nullptr) {
        made = static_cast<PTree*>(kv_alloc::Calloc(1, sizeof(PTree)));
        if (made == nullptr) return Fail(VCAL_ERR_NO_MEMORY, "vCal_AddxItemInfoToPTree (malloc)");
        made->keptCalendarCount = 1;
        tree = made;
        rc = vCal_CreateVCalendarNode(&made->firstCalendar);
        if (rc != 0) {
            rc = Fail(rc, "vCal_AddxItemInfoToPTree: (vCal_CreateVCalendarNode)");
        } else {
            rc = vCal_ChangeFormatCTimeToPTree(&made->firstCalendar->properties, VCAL_ITEM_CALENDAR,
                                               record, reserved);
            if (rc != 0)
                rc = Fail(rc, "vCal_AddxItemInfoToPTree: (vCal_ChangeFormatCTimeToPTree) 1");
        }
    } else if (tree->firstCalendar == nullptr) {
        return Fail(VCAL_ERR_NO_CALENDAR, "vCal_AddxItemInfoToPTree (vcalendar)");
    }

    if (rc == 0) {
        VCalendarNode& calendar = *tree->firstCalendar;
        if (itemType == VCAL_ITEM_EVENT) {
            rc = AddItem(calendar, &calendar.events, tLastEvent, vCal_CreateVEventNode,
                         "vCal_AddxItemInfoToPTree: (vCal_CreateVEventNode)", *record, itemType,
                         reserved);
        } else {
            rc = AddItem(calendar, &calendar.todos, tLastTodo, vCal_CreateVTodoNode,
                         "vCal_AddxItemInfoToPTree: (vCal_CreateVTodoNode)", *record, itemType,
                         reserved);
        }
    }

    if (made != nullptr) {
        if (rc != 0) {
            DestroyParseTree(&made);
            return rc;
        }
        *handle = made;
    }
    return rc;
}

}  // extern "C"
