/*
 * vcal_record.h - item records: one fixed PropertyParam per VEVENT or
 * VTODO, converted from the raw property lines of the parse tree.
 *
 * Times are Tarvapi times (unsigned minutes since 1 January 1991 00:00
 * UTC); texts are owned copies, so a record outlives the tree it was
 * converted from. Every text is UTF-8, decoded once from its line:
 * quoted-printable where the line says so, then from the line's CHARSET
 * (else taken as UTF-8 when it is valid UTF-8, else as Windows-1252; see
 * vcal_charset.h), with the escapes "\;", "\," and "\\" undone. Bytes
 * that cannot be read are kept as U+FFFD.
 *
 * The record begins with a byte copy of the item node's PropertyFlags
 * block: the viewer and the export decide from those flags which fields
 * hold usable values, and the conversion clears the flags of values that
 * must not be used.
 *
 * Every function that fails reports through WriteErrLog (log id 2) and
 * returns the code; 0 is success.
 */
#ifndef VCAL_VCAL_RECORD_H
#define VCAL_VCAL_RECORD_H

#include <stddef.h>
#include <stdint.h>

#include "kvlib/kv_list.h"
#include "vcal/vcal_codes.h"
#include "vcal/vcal_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Item types (ItemType, and the item type argument of the conversion). */
enum {
    VCAL_ITEM_CALENDAR = 1, /* calendar-level properties (used by the export) */
    VCAL_ITEM_EVENT = 2,
    VCAL_ITEM_TODO = 3
};

/* Categories field: what GetCategories makes of the CATEGORIES words. */
enum {
    VCAL_CATEGORY_OTHER = 0,         /* none of the words below */
    VCAL_CATEGORY_HOLIDAY = 1,       /* HOLIDAY */
    VCAL_CATEGORY_MISCELLANEOUS = 3, /* MISCELLANEOUS */
    VCAL_CATEGORY_AWAY = 4           /* SICK DAY, SPECIAL OCCASION, TRAVEL, VACATION */
};

/* Class field. The numbering of PUBLIC and CONFIDENTIAL differs between
   events and to-dos; PRIVATE is 2 for both. */
enum {
    VCAL_CLASS_EVENT_CONFIDENTIAL = 1,
    VCAL_CLASS_EVENT_PUBLIC = 3,
    VCAL_CLASS_TODO_PUBLIC = 1,
    VCAL_CLASS_TODO_CONFIDENTIAL = 3,
    VCAL_CLASS_PRIVATE = 2
};

/* Priority field for a PRIORITY value that is a word (HIGH and the like). */
enum { VCAL_PRIORITY_WORD = 2 };

/* Status holds at most 15 characters and its 0 byte; a longer STATUS
   word is cut. */
enum { VCAL_STATUS_SIZE = 16 };

/* One alarm (AALARM, DALARM). Only RunTime is filled by the conversion. */
typedef struct AlarmRecord {
    uint32_t RunTime;   /* Tarvapi time of the alarm */
    uint16_t AlarmAux1; /* left 0 */
    uint16_t AlarmAux2; /* left 0 */
    char* AlarmText;    /* owned or null; never filled, released with the record */
} AlarmRecord;

/* A chain of dates. The record embeds the head of each chain; the head's
   own Time stays 0 and every date read hangs behind it (Next), each node
   allocated with malloc. */
typedef struct MultiDate {
    uint32_t Time;          /* Tarvapi time */
    struct MultiDate* Next; /* next node, null in the last */
} MultiDate;

/* The item record. Field order is fixed (records are copied byte for
   byte into lists and read by the viewer, the query interface and the
   export). */
/* Xlib defines Status as a macro for int; keep the field's name whatever
   was included before this header. Code that uses the field after Xlib.h
   reads it through vCal_RecordStatus. */
#ifdef Status
#pragma push_macro("Status")
#undef Status
#define VCAL_RECORD_RESTORE_STATUS
#endif
typedef struct PropertyParam {
    struct PropertyFlags PropertyFlags; /* byte copy of the node's presence block */
    uint16_t ItemType;                  /* VCAL_ITEM_EVENT or VCAL_ITEM_TODO */
    AlarmRecord AAlarm;
    char* Attach;        /* owned text or null; repeated values joined by line feeds */
    char* Attendee;      /* owned text or null */
    uint16_t Categories; /* VCAL_CATEGORY_* */
    int32_t Class;       /* VCAL_CLASS_* */
    uint32_t Completed;
    AlarmRecord DAlarm;
    uint32_t DCreated;
    char* Description; /* owned text or null */
    uint32_t Due;
    uint32_t DTEnd;
    uint32_t DTStart;
    MultiDate ExDate; /* EXDATE dates behind the head */
    char* Location;   /* owned text or null */
    int32_t Priority;
    MultiDate RDate; /* RDATE dates behind the head */
    char* RelatedTo; /* owned text or null */
    char* Resources; /* owned text or null, one resource per line */
    int32_t RNum;
    HList RRuleDates; /* expanded RRULE dates or null; NOT released by vCal_FreePropertyParam */
    char Status[VCAL_STATUS_SIZE]; /* STATUS word, upper-cased; "" when absent */
    char* Summary;                 /* owned text or null */
    uint32_t Reserved;             /* not used */
    char* Uid;                     /* owned text or null */
    HList ExRuleDates;  /* expanded EXRULE dates or null; NOT released by vCal_FreePropertyParam */
    char* ReservedText; /* owned text or null; not filled */
    int32_t ReservedNumber; /* 0; not used */
} PropertyParam;
#ifdef VCAL_RECORD_RESTORE_STATUS
#pragma pop_macro("Status")
#undef VCAL_RECORD_RESTORE_STATUS
#endif

/* Auxiliary record for callers that keep two date lists beside an item;
   not used inside the engine. */
typedef struct CTproperty {
    int32_t Member1;         /* not used */
    int32_t HoldsFirstList;  /* nonzero: FirstList belongs to this record */
    int32_t HoldsSecondList; /* nonzero: SecondList belongs to this record */
    int32_t Member4;         /* not used */
    uint8_t Member5;         /* one byte, not used */
    HList FirstList;
    HList SecondList;
    int32_t Member8; /* not used */
} CTproperty;

/* Sets every field except PropertyFlags to 0 / null and Status to "".
   Releases nothing: free a record that held values first. Returns record
   (null stays null). */
PropertyParam* vCal_InitializePropertyParam(PropertyParam* record);

/* Releases the owned texts (both AlarmText, Attach, Attendee, Description,
   Location, RelatedTo, Resources, Summary, Uid, ReservedText) and the
   ExDate and RDate chains, setting each to null. RRuleDates and
   ExRuleDates are left alone: their keeper destroys them with
   KV_ListDestroy. Returns record. */
PropertyParam* vCal_FreePropertyParam(PropertyParam* record);

/* Frees the nodes behind head and sets head->Next to null; the head itself
   is untouched. Returns head. */
MultiDate* vCal_FreeMultiDate(MultiDate* head);

/* Sets every member to 0. Returns record. */
CTproperty* vCal_InitializeCTproperty(CTproperty* record);
/* Destroys FirstList when HoldsFirstList is nonzero and SecondList when
   HoldsSecondList is nonzero (null lists are skipped), setting each
   destroyed list to null. Returns record. */
CTproperty* vCal_FreeCTproperty(CTproperty* record);

/* Converts one VEventNode or VTodoNode (itemNode; both share one layout) into
   record. The record is initialised first (what it held is not released) and
   ItemType set; then the node's PropertyFlags are copied and every property
   converted in order; RRULE and EXRULE are expanded from the DTSTART date into
   RRuleDates / ExRuleDates (an unusable rule clears its flags). dayLightRule
   (may be null) is handed to the date conversions; utcOffset is local time
   minus UTC in minutes and applies to local times only. A failing property
   does not end the walk: its field is left as the step left it, its presence
   flag is cleared unless another of its lines converted, the other properties
   are converted and the rules expanded, and the first failure's code is
   returned. Codes: 0; VCAL_ERR_BAD_ITEM_TYPE item type neither 2 nor 3 (only
   ItemType is set); VCAL_ERR_NULL_RECORD null record; VCAL_ERR_NULL_ARG null
   node; VCAL_ERR_BAD_PROPERTY_STR a property without a usable value;
   VCAL_ERR_BAD_CLASS unknown CLASS; VCAL_ERR_BAD_DATETIME, VCAL_ERR_BAD_DAY,
   VCAL_ERR_BAD_HOUR, VCAL_ERR_BAD_MINUTE, VCAL_ERR_BAD_MONTH,
   VCAL_ERR_YEAR_OUT_OF_RANGE bad date-times; VCAL_ERR_NO_MEMORY out of memory;
   list and date codes from the rule expansion. */
int32_t ChangeFormatPTreeToCTime(const void* itemNode, uint16_t itemType, PropertyParam* record,
                                 const char* dayLightRule, int32_t utcOffset);

/* Reads a calendar's own properties from first on. *tzOffset becomes the
   last usable TZ value in minutes (0 without one); *ruleText is set to null
   first and receives the last usable DAYLIGHT rule text such as "EST-6EDT"
   (at most 80 characters, malloc'ed, the caller frees it). Codes: 0; VCAL_ERR_NULL_ARG null
   result address; VCAL_ERR_BAD_PROPERTY_STR a TZ without digits or a daylight text under 3
   characters (the walk goes on, not logged); VCAL_ERR_NO_MEMORY out of memory. */
int32_t GetDayLightTZ(const PropertyNode* first, char** ruleText, int32_t* tzOffset);

/* Plausibility pass after a conversion: clears the alarm flags of alarms
   not before DTStart, and for to-dos the DTEND, COMPLETED and DUE flags
   of times before DTStart. Returns 1 when the item may be shown, 0 when
   not (an event whose DTEnd is not after DTStart); on 0 a non-null
   counter is decremented. Without a DTSTART flag nothing changes. */
int32_t VerifyPropertyForCTimeCompatibility(PropertyParam* record, uint16_t* counter,
                                            uint16_t itemType);

/* Appends the value of a text property line to *field, joined to an earlier
   value by a line feed. Only the new value is decoded (as said at the top:
   quoted-printable when the line says ENCODING=QUOTED-PRINTABLE, CHARSET to
   UTF-8, the escapes undone); what the field held stays as it was. Codes: 0;
   VCAL_ERR_NULL_ARG null argument; VCAL_ERR_BAD_PROPERTY_STR line without a
   value; VCAL_ERR_NO_MEMORY out of memory. On failure the field is as it was.
   */
int32_t vCal_mallocCopy2ndStrValueInFirst_QP(char** field, const char* line);

/* The record's STATUS word ("" when absent, null for a null record), for
   code compiled with Xlib, whose Status macro hides the field's name. */
const char* vCal_RecordStatus(const PropertyParam* record);

#ifdef __cplusplus
}
#endif

#endif
