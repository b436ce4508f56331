/*
 * query_calendar.cpp - the calendar walk and the version text of a
 * calendar.
 *
 * The walk keeps its cursor in the tree (nextCalendar, currentCalendar) and
 * follows the calendar chain; the tree's 16-bit counts saturate and are
 * never used to bound it.
 */
#include <cstddef>

#include "vcal/fail.h"
#include "vcal/chars.h"
#include "kvlib/kv_list.h"
#include "vcal/query_internal.h"
#include "vcal/vcal_query.h"

namespace vcal_query {

// The rule-date lists are destroyed here, apart from what vCal_FreePropertyParam does, and each
// pointer is tested first, so a record without such lists passes through. The item walks call this
// on a refused or failed record before the same record is filled again.
void ReleaseRecord(PropertyParam* record) {
    vCal_FreePropertyParam(record);
    if (record->RRuleDates != nullptr) KV_ListDestroy(&record->RRuleDates);
    if (record->ExRuleDates != nullptr) KV_ListDestroy(&record->ExRuleDates);
}

}  // namespace vcal_query

namespace {

using vcal_query::Fail;

// One less than the smallest buffer accepted, which keeps the last byte for the terminating 0.
constexpr size_t kVersionChars = VCAL_QUERY_VERSION_SIZE - 1;

// The search for the colon stops at a CR or LF as well as at the 0 byte, so a colon further on is
// not taken for the one after the name.
bool IsLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }
using vcal_chars::IsBlankOrTab;
// The 0 byte is not in this set, so the copy of a version also ends at the end of the text.
bool IsVersionChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.';
}

// Makes calendar the current one of the walk and stores it.
void Step(PTree* tree, VCalendarNode* calendar, VCalendarNode** out) {
    tree->currentCalendar = calendar;
    // The successor is read now, not at the next call, so the next step starts from the pointer
    // stored here.
    tree->nextCalendar = calendar->next;
    *out = calendar;
}

}  // namespace

extern "C" {

int32_t vCal_GetFirstCalendar(PTreeHandle tree, VCalendarNode** calendar) {
    if (tree == nullptr) return Fail(VCAL_ERR_NULL_TREE, "vCal_GetFirstCalendar (phandle)");
    if (calendar == nullptr) {
        return Fail(VCAL_ERR_NULL_CALENDAR, "vCal_GetFirstCalendar (FirstCalendarPtrPtr)");
    }
    // An empty tree leaves both the cursor and *calendar as they were.
    if (tree->firstCalendar == nullptr) return VCAL_END_OF_WALK;
    Step(tree, tree->firstCalendar, calendar);
    return 0;
}

int32_t vCal_GetNextCalendar(PTreeHandle tree, VCalendarNode** calendar) {
    if (tree == nullptr) return Fail(VCAL_ERR_NULL_TREE, "vCal_GetNextCalendar (phandle)");
    if (calendar == nullptr) {
        return Fail(VCAL_ERR_NULL_CALENDAR, "vCal_GetNextCalendar (NextCalendarPtrPtr)");
    }
    // The last calendar stores a null successor, so further calls keep returning the end until the
    // cursor is set again.
    if (tree->nextCalendar == nullptr) return VCAL_END_OF_WALK;
    Step(tree, tree->nextCalendar, calendar);
    return 0;
}

int32_t vCal_GetThisCalendarVersion(const VCalendarNode* calendar, char* version, uint16_t size,
                                    int32_t* found) {
    if (calendar == nullptr) {
        return Fail(VCAL_ERR_NULL_CALENDAR, "vCal_GetThisCalendarVersion (vCalendarPtr)");
    }
    // The size must cover the full version buffer, because the loop below clears that many bytes
    // whatever size says.
    if (version == nullptr || size < VCAL_QUERY_VERSION_SIZE) {
        return Fail(VCAL_ERR_NULL_VERSION, "vCal_GetThisCalendarVersion (VersionStr)");
    }
    for (size_t i = 0; i < VCAL_QUERY_VERSION_SIZE; ++i) version[i] = '\0';
    const PropertyNode* node = calendar->properties;
    while (node != nullptr && node->id != VCAL_PROP_VERSION) node = node->next;

    size_t copied = 0;
    if (node != nullptr && node->line != nullptr) {
        const char* p = node->line;
        while (!IsLineEnd(*p) && *p != ':') ++p;
        if (*p == ':') {
            ++p;
            while (IsBlankOrTab(*p)) ++p;
            // For "VERSION: 1.0" followed by a CR this copies "1.0"; a longer value is cut at
            // kVersionChars, and the cleared buffer already holds the 0 byte.
            while (copied < kVersionChars && IsVersionChar(p[copied])) {
                version[copied] = p[copied];
                ++copied;
            }
        }
    }
    // A missing property and an empty value both give 0 here and still return success.
    if (found != nullptr) *found = copied > 0 ? 1 : 0;
    return 0;
}

}  // extern "C"
