/*
 * vcal_messages.h - the parser's numbered messages and the two texts they
 * are collected in.
 *
 * A content problem never fails a parse: it is formatted into a fixed
 * 160-byte message buffer (vCal_MakeErrMesg) and appended to a growing
 * error or warning text (vCal_AppendErrMesg). The kind passed with each
 * append decides which text it joins, so the split between errors and
 * warnings lives in one table here and not in every caller. Message texts
 * and the "Error, line" / "Warning, line" layout are read by people and by
 * programs that scan the texts: they are part of the interface.
 */
#ifndef VCAL_VCAL_MESSAGES_H
#define VCAL_VCAL_MESSAGES_H

#include <stdint.h>

#include "vcal/vcal_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Size of every message buffer handed to vCal_MakeErrMesg and the checks. */
enum { VCAL_MESSAGE_BUFFER_SIZE = 160 };

/* Message numbers (there is no 19). */
enum {
    VCAL_MSG_CANNOT_RECOVER = 1,      /* "cannot recover from previous errors" */
    VCAL_MSG_BAD_DATETIME = 2,        /* "Date or Time value is not valid" */
    VCAL_MSG_MISSING_DATE_NUMBER = 3, /* position form: ordinal of the missing date */
    VCAL_MSG_DUPLICATE_PROPERTY = 4,
    VCAL_MSG_NO_EVENT_OR_TODO = 5,
    VCAL_MSG_ILLEGAL_CHARACTER = 6,   /* position form: 0-based index in the line */
    VCAL_MSG_ILLEGAL_WHITE_SPACE = 7, /* position form */
    VCAL_MSG_VALUES_MISSING = 8,
    VCAL_MSG_END_MISSING = 9,
    VCAL_MSG_START_MISSING = 10,
    VCAL_MSG_MISSING_VALUE = 11,   /* position form */
    VCAL_MSG_VERSION_MISSING = 12, /* plain: no line number */
    VCAL_MSG_ENTITY_IN_CALENDAR = 13,
    VCAL_MSG_CALENDAR_IN_EVENT = 14,
    VCAL_MSG_CALENDAR_IN_TODO = 15,
    VCAL_MSG_INVALID_VALUE = 16,
    VCAL_MSG_MISSING_COLON = 17,
    VCAL_MSG_BAD_RULE = 18,
    VCAL_MSG_BAD_TIMEZONE = 20,
    VCAL_MSG_UNKNOWN_BEGIN = 21,
    VCAL_MSG_UNKNOWN_PROPERTY = 22,
    VCAL_MSG_BAD_VERSION = 23,
    VCAL_MSG_END_VEVENT_EXPECTED = 24,
    VCAL_MSG_END_VTODO_EXPECTED = 25,
    VCAL_MSG_YEAR_OUT_OF_RANGE = 26,
    VCAL_MSG_FIRST = 1,
    VCAL_MSG_LAST = 26
};

/* Message kinds other than the property ids 1 to 37 (vcal_tree.h). */
enum {
    VCAL_KIND_MISSING_START_END = 0, /* VEVENT without DTSTART or DTEND */
    VCAL_KIND_CALENDAR_LINE = 50,    /* BEGIN/END:VCALENDAR, message 5 */
    VCAL_KIND_EVENT_LINE = 51,       /* BEGIN/END:VEVENT */
    VCAL_KIND_TODO_LINE = 52,        /* BEGIN/END:VTODO */
    VCAL_KIND_STRUCTURE = 53,        /* messages 1, 24, 25 */
    VCAL_KIND_UNKNOWN_BEGIN = 54,
    VCAL_KIND_UNKNOWN_PROPERTY = 55,
    VCAL_KIND_MISPLACED = 56 /* messages 13, 14, 15 */
};

/* Formats message `number` into buffer (VCAL_MESSAGE_BUFFER_SIZE bytes;
   never written past) as " <line>: <text>", " <line>: <text> <position>"
   or, for message 12, the bare text.
   lineNumber may be null only for message 12; position is read only by
   the position forms (3, 6, 7, 11), and a null position there prints the
   text without a number.
   Returns 0 with the message written, 0 with the buffer unchanged for a
   number outside 1..26 (or 19), VCAL_ERR_NULL_ARG for a null buffer or a null line
   number that the message needs (buffer unchanged, logged). */
int32_t vCal_MakeErrMesg(char* buffer, int32_t number, const uint32_t* lineNumber,
                         const int32_t* position);

/* 1 when messages of this kind go to the warning text (given a warning
   text address), 0 when they are errors. */
int32_t vCal_IsWarningKind(uint16_t kind);

/* Appends message (as formatted by vCal_MakeErrMesg) with a line feed to
   *warnText when warnText is given and kind is a warning kind, otherwise
   to *errText; "Warning, line" or "Error, line" goes first, except for
   kind 35 (VERSION), which is appended to the warning text bare. Either
   text may hold null (it is then created); the texts are malloc'd and
   owned by the caller.
   Returns 0; VCAL_ERR_NO_MEMORY when memory runs out (the old text stays, logged
   "vCal_AppendErrMesg (malloc)"); VCAL_ERR_NULL_ARG when message is null or the
   chosen text address is null (logged). */
int32_t vCal_AppendErrMesg(char** errText, char** warnText, uint16_t kind, const char* message);

#ifdef __cplusplus
}
#endif

#endif
