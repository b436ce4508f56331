/*
 * tree.cpp - parse-tree nodes: creation, destruction, the property-name
 * table and the presence flags.
 *
 * The tree is plain C data owned through malloc/free because it crosses
 * the exported interface and is released by C callers. Lists are singly
 * linked and released by iteration, never recursion, so a stream with a
 * hundred thousand events cannot exhaust the stack. The layout of
 * PropertyFlags is pinned below: item records start with a byte copy of
 * it and the viewer reads single flags out of that copy.
 */
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kvlib/alloc.h"
#include "vcal/fail.h"
#include "vcal/tree_internal.h"
#include "vcal/vcal_tree.h"

// Recognition is by prefix in id order, so the order here is the id order
// and an entry must never be a prefix of a later one that should win.
extern "C" const char* const vCal_PropertyNames[VCAL_PROP_COUNT + 1] = {
    "AALARM",   "ATTACH",   "ATTENDEE",      "CATEGORIES", "CLASS",  "COMPLETED", "DALARM",
    "DAYLIGHT", "DCREATED", "DESCRIPTION",   "DUE",        "DTEND",  "DTSTART",   "EXDATE",
    "EXNUM",    "GEO",      "LAST-MODIFIED", "LOCATION",   "MALARM", "PALARM",    "PRIORITY",
    "PRODID",   "RDATE",    "RELATED-TO",    "RESOURCES",  "RNUM",   "RRULE",     "SEQUENCE",
    "STATUS",   "SUMMARY",  "TRANSP",        "TZ",         "UID",    "URL",       "VERSION",
    "EXRULE",   "X-",       nullptr,
};

namespace {

constexpr std::size_t kFlagSize = sizeof(int32_t);

#define VCAL_FLAG_AT(field, index) \
    static_assert(offsetof(PropertyFlags, field) == (index)*kFlagSize, #field " moved")
VCAL_FLAG_AT(InvalidPropertySeen, 0);
VCAL_FLAG_AT(reserved, 1);
VCAL_FLAG_AT(hasDaylight, 2);
VCAL_FLAG_AT(hasGeo, 3);
VCAL_FLAG_AT(hasProdId, 4);
VCAL_FLAG_AT(hasTz, 5);
VCAL_FLAG_AT(hasVersion, 6);
VCAL_FLAG_AT(hasAttach, 7);
VCAL_FLAG_AT(hasAttendee, 8);
VCAL_FLAG_AT(hasAAlarm, 9);
VCAL_FLAG_AT(hasCategories, 10);
VCAL_FLAG_AT(hasClass, 11);
VCAL_FLAG_AT(hasDAlarm, 12);
VCAL_FLAG_AT(hasDCreated, 13);
VCAL_FLAG_AT(hasDescription, 14);
VCAL_FLAG_AT(hasDtStart, 15);
VCAL_FLAG_AT(hasLastModified, 16);
VCAL_FLAG_AT(hasLocation, 17);
VCAL_FLAG_AT(hasMAlarm, 18);
VCAL_FLAG_AT(hasPriority, 19);
VCAL_FLAG_AT(hasPAlarm, 20);
VCAL_FLAG_AT(hasRelatedTo, 21);
VCAL_FLAG_AT(hasResources, 22);
VCAL_FLAG_AT(hasSequence, 23);
VCAL_FLAG_AT(hasStatus, 24);
VCAL_FLAG_AT(hasSummary, 25);
VCAL_FLAG_AT(hasTransp, 26);
VCAL_FLAG_AT(hasUrl, 27);
VCAL_FLAG_AT(hasUid, 28);
VCAL_FLAG_AT(hasX, 29);
VCAL_FLAG_AT(hasExDate, 30);
VCAL_FLAG_AT(hasExRule, 31);
VCAL_FLAG_AT(hasRNum, 32);
VCAL_FLAG_AT(hasRDate, 33);
VCAL_FLAG_AT(hasRRule, 34);
VCAL_FLAG_AT(hasDtEnd, 35);
VCAL_FLAG_AT(hasCompleted, 36);
VCAL_FLAG_AT(hasDue, 37);
#undef VCAL_FLAG_AT
static_assert(sizeof(PropertyFlags) == VCAL_PROPERTY_FLAG_COUNT * kFlagSize, "PropertyFlags size");

// Tree records the item export and the query interface share by layout.
static_assert(offsetof(PTree, firstCalendar) > offsetof(PTree, keptTodoCount), "PTree order");
static_assert(offsetof(VEventNode, next) == offsetof(VTodoNode, next), "entity twins");
static_assert(sizeof(VEventNode) == sizeof(VTodoNode), "entity twins");

constexpr std::size_t kNoFlag = SIZE_MAX;

// Flag offset for each property id; EXNUM (15) has no flag.
constexpr std::size_t kFlagOffset[VCAL_PROP_COUNT + 1] = {
    kNoFlag,
    offsetof(PropertyFlags, hasAAlarm),
    offsetof(PropertyFlags, hasAttach),
    offsetof(PropertyFlags, hasAttendee),
    offsetof(PropertyFlags, hasCategories),
    offsetof(PropertyFlags, hasClass),
    offsetof(PropertyFlags, hasCompleted),
    offsetof(PropertyFlags, hasDAlarm),
    offsetof(PropertyFlags, hasDaylight),
    offsetof(PropertyFlags, hasDCreated),
    offsetof(PropertyFlags, hasDescription),
    offsetof(PropertyFlags, hasDue),
    offsetof(PropertyFlags, hasDtEnd),
    offsetof(PropertyFlags, hasDtStart),
    offsetof(PropertyFlags, hasExDate),
    kNoFlag,
    offsetof(PropertyFlags, hasGeo),
    offsetof(PropertyFlags, hasLastModified),
    offsetof(PropertyFlags, hasLocation),
    offsetof(PropertyFlags, hasMAlarm),
    offsetof(PropertyFlags, hasPAlarm),
    offsetof(PropertyFlags, hasPriority),
    offsetof(PropertyFlags, hasProdId),
    offsetof(PropertyFlags, hasRDate),
    offsetof(PropertyFlags, hasRelatedTo),
    offsetof(PropertyFlags, hasResources),
    offsetof(PropertyFlags, hasRNum),
    offsetof(PropertyFlags, hasRRule),
    offsetof(PropertyFlags, hasSequence),
    offsetof(PropertyFlags, hasStatus),
    offsetof(PropertyFlags, hasSummary),
    offsetof(PropertyFlags, hasTransp),
    offsetof(PropertyFlags, hasTz),
    offsetof(PropertyFlags, hasUid),
    offsetof(PropertyFlags, hasUrl),
    offsetof(PropertyFlags, hasVersion),
    offsetof(PropertyFlags, hasExRule),
    offsetof(PropertyFlags, hasX),
};

using vcal_fail::Fail;

std::atomic<uint64_t> gNodeReleases{0};

// Raised before a non-empty list of nodes is freed, so that no pointer
// remembered under the old count is used afterwards.
void NoteRelease(const void* first) {
    if (first != nullptr) gNodeReleases.fetch_add(1, std::memory_order_relaxed);
}

// Events and to-dos share one layout; one allocator serves both.
template <typename Entity>
int32_t CreateEntity(Entity** node, const char* failText) {
    if (node == nullptr) return Fail(VCAL_ERR_NULL_ARG, failText);
    *node = static_cast<Entity*>(kv_alloc::Calloc(1, sizeof(Entity)));
    if (*node == nullptr) return Fail(VCAL_ERR_NO_MEMORY, failText);
    (*node)->valid = 1;
    return VCAL_OK;
}

// Frees each entity with its property list. A failed inner release stops
// the walk after the current node, leaving the rest unreleased.
template <typename Entity>
int32_t DestroyEntityList(Entity** list, const char* nullText, const char* innerText) {
    if (list == nullptr) return Fail(VCAL_ERR_NULL_ARG, nullText);
    Entity* node = *list;
    *list = nullptr;
    NoteRelease(node);
    while (node != nullptr) {
        Entity* next = node->next;
        int32_t rc = vCal_DestroyPropertyList(&node->properties);
        kv_alloc::Free(node);
        if (rc != VCAL_OK) return Fail(rc, innerText);
        node = next;
    }
    return VCAL_OK;
}

template <typename Entity>
bool AnyValid(const Entity* node) {
    for (; node != nullptr; node = node->next)
        if (node->valid != 0) return true;
    return false;
}

}  // namespace

uint64_t NodeReleaseCount() { return gNodeReleases.load(std::memory_order_relaxed); }

extern "C" {

int32_t vCal_CreateVCalendarNode(VCalendarNode** node) {
    static constexpr const char* kText = "vCal_CreateVCalendarNode (malloc)";
    if (node == nullptr) return Fail(VCAL_ERR_NULL_ARG, kText);
    *node = static_cast<VCalendarNode*>(kv_alloc::Calloc(1, sizeof(VCalendarNode)));
    return *node == nullptr ? Fail(VCAL_ERR_NO_MEMORY, kText) : VCAL_OK;
}

int32_t vCal_CreateVEventNode(VEventNode** node) {
    return CreateEntity(node, "vCal_CreateVEventNode (malloc)");
}

int32_t vCal_CreateVTodoNode(VTodoNode** node) {
    return CreateEntity(node, "vCal_CreateVTodoNode (malloc)");
}

int32_t vCal_CreatePropertyNode(PropertyNode** node) {
    static constexpr const char* kText = "vCal_CreatePropertyNode (malloc)";
    if (node == nullptr) return Fail(VCAL_ERR_NULL_ARG, kText);
    // One node per property line: malloc with the fields set costs less
    // than calloc clearing the whole block.
    PropertyNode* made = static_cast<PropertyNode*>(kv_alloc::Malloc(sizeof(PropertyNode)));
    *node = made;
    if (made == nullptr) return Fail(VCAL_ERR_NO_MEMORY, kText);
    made->id = 0;
    made->line = nullptr;
    made->next = nullptr;
    return VCAL_OK;
}

void vCal_PropertyFlagSetFalse(PropertyFlags* flags) {
    if (flags != nullptr) std::memset(flags, 0, sizeof *flags);
}

int32_t* vCal_PropertyFlagOf(PropertyFlags* flags, uint16_t id) {
    if (flags == nullptr || id > VCAL_PROP_COUNT || kFlagOffset[id] == kNoFlag) return nullptr;
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(flags) + kFlagOffset[id]);
}

int32_t vCal_DestroyPropertyList(PropertyNode** list) {
    if (list == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_DestroyPropertyList: (nullptr)");
    PropertyNode* node = *list;
    *list = nullptr;
    NoteRelease(node);
    while (node != nullptr) {
        PropertyNode* next = node->next;
        kv_alloc::Free(node->line);
        kv_alloc::Free(node);
        node = next;
    }
    return VCAL_OK;
}

int32_t vCal_DestroyVEventList(VEventNode** list) {
    return DestroyEntityList(list, "vCal_DestroyVEventList: (nullptr)",
                             "vCal_DestroyVEventList: (vCal_DestroyPropertyList)");
}

int32_t vCal_DestroyVTodoList(VTodoNode** list) {
    return DestroyEntityList(list, "vCal_DestroyVTodoList: (nullptr)",
                             "vCal_DestroyVTodoList: (vCal_DestroyPropertyList)");
}

int32_t vCal_DestroyVCalendarList(VCalendarNode** list) {
    if (list == nullptr) return Fail(VCAL_ERR_NULL_ARG, "DestroyVCalendarList (nullptr)");
    VCalendarNode* node = *list;
    *list = nullptr;
    NoteRelease(node);
    while (node != nullptr) {
        VCalendarNode* next = node->next;
        const char* failed = nullptr;
        int32_t rc = vCal_DestroyPropertyList(&node->properties);
        if (rc != VCAL_OK) {
            failed = "DestroyParseTree: (vCal_DestroyPropertyList)";
        } else if ((rc = vCal_DestroyVEventList(&node->events)) != VCAL_OK) {
            failed = "DestroyParseTree: (vCal_DestroyVEventList)";
        } else if ((rc = vCal_DestroyVTodoList(&node->todos)) != VCAL_OK) {
            failed = "DestroyParseTree: (vCal_DestroyVTodoList)";
        }
        kv_alloc::Free(node);
        if (failed != nullptr) return Fail(rc, failed);
        node = next;
    }
    return VCAL_OK;
}

int32_t DestroyParseTree(PTreeHandle* handle) {
    if (handle == nullptr) return Fail(VCAL_ERR_NULL_TREE, "DestroyParseTree (phandle)");
    PTree* tree = *handle;
    if (tree == nullptr) return Fail(VCAL_ERR_NO_CALENDAR, "DestroyParseTree (vcalendar)");
    *handle = nullptr;
    int32_t rc = vCal_DestroyVCalendarList(&tree->firstCalendar);
    kv_alloc::Free(tree);
    return rc;
}

int32_t vCal_AnyValidEntityInPTree(const PTree* tree) {
    if (tree == nullptr) return 0;
    for (const VCalendarNode* cal = tree->firstCalendar; cal != nullptr; cal = cal->next)
        if (AnyValid(cal->events) || AnyValid(cal->todos)) return 1;
    return 0;
}

}  // extern "C"
