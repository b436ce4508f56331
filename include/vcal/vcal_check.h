/*
 * vcal_check.h - value checks run on every recognised property line.
 *
 * A check validates the syntax of one value and converts nothing. It
 * reports at most one problem, formatted (vcal_messages.h) into the
 * caller's VCAL_MESSAGE_BUFFER_SIZE-byte message buffer, and returns 1
 * (accepted) or 0 (rejected). Some checks leave a message and still accept
 * the value; the parser decides whether such a message is shown.
 *
 * Every line argument is a whole content line as the reader delivers it
 * (name, parameters, colon, value, CR LF, NUL); positions in messages are
 * 0-based indexes into that line. A value word longer than the
 * VCAL_WORD_BUFFER_SIZE-byte word buffers is an invalid value (message 16),
 * never a write past the buffer. Null arguments reject without a message.
 */
#ifndef VCAL_VCAL_CHECK_H
#define VCAL_VCAL_CHECK_H

#include <stdint.h>

#include "vcal/vcal_codes.h"
#include "vcal/vcal_messages.h"
#include "vcal/vcal_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the end-date buffer of vCal_VerifyRuleEnd (14 or 15 characters
   and a 0 byte, with room to spare). */
enum { VCAL_RULE_END_DATE_SIZE = 20 };
/* Size of the version buffer filled by vCal_VerifyVersion: at most 7
   characters and a 0 byte. */
enum { VCAL_VERSION_BUFFER_SIZE = 8 };

/* Property dispatch: clears buffer, records node->id in flags, rejects a
   second occurrence of a property that may appear once (message 4, value
   not examined) and runs the value check of the property. Whenever the
   result is 0, flags->InvalidPropertySeen is set to 1.
   Returns 1 accepted, 0 rejected or duplicate. */
int32_t vCal_VerifyProperty(PropertyNode* node, PropertyFlags* flags, char* buffer,
                            uint32_t lineNumber);

/* ATTACH, ATTENDEE, DESCRIPTION, LOCATION, PRODID, RESOURCES, SUMMARY, UID:
   name, optional parameters and a colon (else message 17). */
int32_t vCal_VerifySyntax(const char* line, char* buffer, uint32_t lineNumber);

/* COMPLETED, DCREATED, DUE, DTEND, DTSTART: one date-time. Messages 17, 11,
   2, 26; message 6 for text after a valid date-time (still accepted). */
int32_t vCal_VerifyDateTime(const char* line, char* buffer, uint32_t lineNumber);

/* One date-time token of 15 or 16 characters (YYYYMMDDThhmmss[Z]).
   Message 26 for a year outside the system range, else message 2. */
int32_t vCal_VerifyDateTimeString(const char* token, char* buffer, uint32_t lineNumber);

/* EXDATE, RDATE: date-times separated by semicolons. Messages 17, 3 (with
   the ordinal of the missing date), 2, 26, 6. */
int32_t vCal_VerifyDateList(const char* line, char* buffer, uint32_t lineNumber);

/* AALARM, DALARM: run time;snooze time;repeat count;... Messages 17, 11, 2,
   26, 16; message 16 for a repeat count that is not all digits is written
   while the value is still accepted. */
int32_t vCal_VerifyAlarm(const char* line, char* buffer, uint32_t lineNumber);

/* A duration P[nY][nM][nW][nD][T[nH][nM][nS]] (upper-cased). 1 or 0, no
   message. */
int32_t vCal_VerifyDuration(const char* word);

/* CATEGORIES: words of the categories table separated by semicolons. */
int32_t vCal_VerifyCategories(const char* line, char* buffer, uint32_t lineNumber);
/* CLASS, STATUS: one word of the class (resp. status) table. */
int32_t vCal_VerifyClass(const char* line, char* buffer, uint32_t lineNumber);
int32_t vCal_VerifyStatus(const char* line, char* buffer, uint32_t lineNumber);
/* PRIORITY: one run of letters or digits. RNUM: one run of digits. */
int32_t vCal_VerifySingleWord(const char* line, char* buffer, uint32_t lineNumber);
int32_t vCal_VerifyNumber(const char* line, char* buffer, uint32_t lineNumber);
/* TZ: [+|-]hh[:mm] directly after the colon. Messages 17, 20, 6. */
int32_t vCal_VerifyTimeZone(const char* line, char* buffer, uint32_t lineNumber);
/* DAYLIGHT: FALSE, or TRUE;offset;start;end;standard name;daylight name.
   Messages 17, 6, 7, 8, 2; message 6 after an accepted FALSE or daylight
   name is written while the value is still accepted. */
int32_t vCal_VerifyDayLight(const char* line, char* buffer, uint32_t lineNumber);

/* VERSION in the calendar header: copies the value (blanks and tabs after
   the colon skipped, at most 7 characters, 0-terminated) into
   versionBuffer (VCAL_VERSION_BUFFER_SIZE bytes).
   Returns 0 when the value is exactly "1.0"; 0 with message 17 when the
   line has no colon; VCAL_ERR_BAD_VERSION with message 11 (empty value) or 23 (any other
   value); VCAL_ERR_NULL_ARG for a null argument (logged). */
int32_t vCal_VerifyVersion(const char* line, char* buffer, uint32_t lineNumber,
                           char* versionBuffer);

/* RRULE, EXRULE: the basic recurrence grammar (D, W, MP, MD, YM, YD with
   interval, modifiers, optional #duration and end date). Messages 17, 18;
   2 or 26 for an end date that is not a valid date-time. */
int32_t vCal_VerifyRecurrenceRule(const char* line, char* buffer, uint32_t lineNumber);

/* Steps over a list of two-letter weekday codes separated by blanks or
   tabs, starting at *pos; *pos is left on the first character that is not
   part of the list. Returns 1 (an empty list included) or 0 when a word is
   not a weekday code. */
int32_t vCal_VerifyWeekdayList(const char* text, int32_t* pos);

/* Checks the end of a rule: [#digits] [end date] and the line end. The end
   date, if any, is copied into endDate (VCAL_RULE_END_DATE_SIZE bytes,
   cleared first and cleared again on rejection). Returns 1 or 0. */
int32_t vCal_VerifyRuleEnd(const char* text, char* endDate);

#ifdef __cplusplus
}
#endif

#endif
