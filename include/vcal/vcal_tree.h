/*
 * vcal_tree.h - the parse tree: calendars, events, to-dos and their raw
 * property lines, the property-name table and the small string helpers
 * shared by the reader, the parser and the value checks.
 *
 * Property lines are kept as the whole unfolded content line (ending in
 * CR LF); they are interpreted only by later stages. Every block carries a
 * PropertyFlags presence block whose field order is fixed: item records
 * begin with a byte copy of it.
 *
 * Every function that fails reports through WriteErrLog (log id 2) and
 * returns the code; 0 is success.
 */
#ifndef VCAL_VCAL_TREE_H
#define VCAL_VCAL_TREE_H

#include <stddef.h>
#include <stdint.h>

#include "vcal/vcal_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Property ids: 1-based positions in the property-name table. */
enum {
    VCAL_PROP_NONE = 0,
    VCAL_PROP_AALARM = 1,
    VCAL_PROP_ATTACH = 2,
    VCAL_PROP_ATTENDEE = 3,
    VCAL_PROP_CATEGORIES = 4,
    VCAL_PROP_CLASS = 5,
    VCAL_PROP_COMPLETED = 6,
    VCAL_PROP_DALARM = 7,
    VCAL_PROP_DAYLIGHT = 8,
    VCAL_PROP_DCREATED = 9,
    VCAL_PROP_DESCRIPTION = 10,
    VCAL_PROP_DUE = 11,
    VCAL_PROP_DTEND = 12,
    VCAL_PROP_DTSTART = 13,
    VCAL_PROP_EXDATE = 14,
    VCAL_PROP_EXNUM = 15,
    VCAL_PROP_GEO = 16,
    VCAL_PROP_LAST_MODIFIED = 17,
    VCAL_PROP_LOCATION = 18,
    VCAL_PROP_MALARM = 19,
    VCAL_PROP_PALARM = 20,
    VCAL_PROP_PRIORITY = 21,
    VCAL_PROP_PRODID = 22,
    VCAL_PROP_RDATE = 23,
    VCAL_PROP_RELATED_TO = 24,
    VCAL_PROP_RESOURCES = 25,
    VCAL_PROP_RNUM = 26,
    VCAL_PROP_RRULE = 27,
    VCAL_PROP_SEQUENCE = 28,
    VCAL_PROP_STATUS = 29,
    VCAL_PROP_SUMMARY = 30,
    VCAL_PROP_TRANSP = 31,
    VCAL_PROP_TZ = 32,
    VCAL_PROP_UID = 33,
    VCAL_PROP_URL = 34,
    VCAL_PROP_VERSION = 35,
    VCAL_PROP_EXRULE = 36,
    VCAL_PROP_X = 37,
    VCAL_PROP_COUNT = 37
};

/* The 37 names in id order followed by a null entry ("X-" is id 37). */
extern const char* const vCal_PropertyNames[VCAL_PROP_COUNT + 1];

/* The property-presence block: 0 absent, 1 present. Field order is fixed. */
typedef struct PropertyFlags {
    int32_t InvalidPropertySeen; /* a property failed its check or was a duplicate */
    int32_t reserved;            /* always 0 */
    int32_t hasDaylight;
    int32_t hasGeo;
    int32_t hasProdId;
    int32_t hasTz;
    int32_t hasVersion;
    int32_t hasAttach;
    int32_t hasAttendee;
    int32_t hasAAlarm;
    int32_t hasCategories;
    int32_t hasClass;
    int32_t hasDAlarm;
    int32_t hasDCreated;
    int32_t hasDescription;
    int32_t hasDtStart;
    int32_t hasLastModified;
    int32_t hasLocation;
    int32_t hasMAlarm;
    int32_t hasPriority;
    int32_t hasPAlarm;
    int32_t hasRelatedTo;
    int32_t hasResources;
    int32_t hasSequence;
    int32_t hasStatus;
    int32_t hasSummary;
    int32_t hasTransp;
    int32_t hasUrl;
    int32_t hasUid;
    int32_t hasX;
    int32_t hasExDate;
    int32_t hasExRule;
    int32_t hasRNum;
    int32_t hasRDate;
    int32_t hasRRule;
    int32_t hasDtEnd;
    int32_t hasCompleted;
    int32_t hasDue;
} PropertyFlags;

enum { VCAL_PROPERTY_FLAG_COUNT = 38 };

typedef struct PropertyNode {
    uint16_t id; /* property id, 1 to 37 */
    char* line;  /* owned: whole unfolded line, ends in CR LF */
    struct PropertyNode* next;
} PropertyNode;

typedef struct VEventNode {
    uint16_t propertyCount; /* content lines read in the block */
    int32_t valid;          /* 1 when created; 0 = not to be used / not selected */
    PropertyFlags propertyFlags;
    PropertyNode* properties;
    struct VEventNode* next;
} VEventNode;

typedef struct VTodoNode {
    uint16_t propertyCount;
    int32_t valid;
    PropertyFlags propertyFlags;
    PropertyNode* properties;
    struct VTodoNode* next;
} VTodoNode;

typedef struct VCalendarNode {
    uint16_t eventCount; /* VEventNodes linked into this calendar (saturates) */
    uint16_t todoCount;  /* VTodoNodes linked into this calendar (saturates) */
    PropertyFlags propertyFlags;
    PropertyNode* properties;
    VEventNode* events;
    VEventNode* nextEvent; /* query walk cursor */
    VEventNode* currentEvent;
    VTodoNode* todos;
    VTodoNode* nextTodo;
    VTodoNode* currentTodo;
    struct VCalendarNode* next;
} VCalendarNode;

/* Counts are 16-bit and saturate at 65535: never walk a list by its count. */
typedef struct PTree {
    uint16_t calendarCount;
    uint16_t keptCalendarCount;
    uint16_t eventCount;
    uint16_t keptEventCount;
    uint16_t todoCount;
    uint16_t keptTodoCount;
    VCalendarNode* firstCalendar;
    VCalendarNode* nextCalendar; /* query walk cursor */
    VCalendarNode* currentCalendar;
} PTree;

typedef PTree* PTreeHandle;

/* Adds one to a saturating 16-bit count. */
#define VCAL_COUNT_UP(count) ((count) = (uint16_t)((count) == UINT16_MAX ? (count) : (count) + 1))

/* Node creation: stores the new node (or null) in *node; 0 or VCAL_ERR_NO_MEMORY. */
int32_t vCal_CreateVCalendarNode(VCalendarNode** node);
int32_t vCal_CreateVEventNode(VEventNode** node);
int32_t vCal_CreateVTodoNode(VTodoNode** node);
int32_t vCal_CreatePropertyNode(PropertyNode** node);
void vCal_PropertyFlagSetFalse(PropertyFlags* flags);

/* The flag for property id in flags, or null for ids without one (EXNUM,
   0 and ids above 37). */
int32_t* vCal_PropertyFlagOf(PropertyFlags* flags, uint16_t id);

/* Destruction: clears the caller's pointer first, then frees.
   DestroyParseTree: VCAL_ERR_NULL_TREE for a null address,
   VCAL_ERR_NO_CALENDAR when it holds null. */
int32_t DestroyParseTree(PTreeHandle* handle);
int32_t vCal_DestroyVCalendarList(VCalendarNode** list);
int32_t vCal_DestroyVEventList(VEventNode** list);
int32_t vCal_DestroyVTodoList(VTodoNode** list);
int32_t vCal_DestroyPropertyList(PropertyNode** list);

/* 1 when some calendar holds an event or to-do whose valid flag is set. */
int32_t vCal_AnyValidEntityInPTree(const PTree* tree);

/* Table and word functions. */
int32_t vCal_GetToken(const char* const* table, const char* line);
int32_t vCal_SearchStrInTable(const char* const* table, const char* str, int32_t count);
int32_t vCal_IsWordInTheString(const char* line, const char* w1, const char* w2);

/* Size of the word buffers the value checks and conversions use. */
enum { VCAL_WORD_BUFFER_SIZE = 40 };
/* vCal_GetOneWordFromLine result when the word did not fit in outSize. */
enum { VCAL_WORD_TOO_LONG = -1 };

/* Copies one upper-cased value word from line at *pos into out (at most
   outSize - 1 characters and a 0 byte). Returns 1 when the word ended at
   the end of the line, 0 when at a semicolon, VCAL_WORD_TOO_LONG when it
   did not fit (out holds its start; *pos is still on the ending character). */
int32_t vCal_GetOneWordFromLine(char* out, size_t outSize, const char* line, int32_t* pos);
/* Copies at most 16 letters or digits into out (17 bytes or more). */
int32_t vCal_GetOneDateFromLine(char* out, const char* line, int32_t* pos);

int32_t vCal_mallocAppend2ndStrInFirst(char** first, const char* second, uint16_t extra);
int32_t vCal_mallocCopy2ndStrValueInFirst(char** dest, const char* line);
int32_t vCal_ConvertToVCalString(char* str, char** out);

#ifdef __cplusplus
}
#endif

#endif
