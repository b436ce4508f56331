/*
 * driver.h - the load driver: what runs when the browser ends the stream
 * (parse, publish the tree for drag-out, one row per item: events first,
 * then to-dos, calendar by calendar), and what it publishes.
 *
 * Strict reading (the default): a parse that fails shows no rows, and only
 * the first calendar of a stream is shown; the events and to-dos of later
 * calendars get their valid flag cleared at load, so drag-out, which
 * writes every item whose flag is set, never hands over items the user
 * could neither see nor select.
 *
 * Lenient reading (the page's VCAL_EMBED_LENIENT attribute): the items the
 * parser kept are shown even when it reported errors, those of every
 * calendar, and the notice line says how many items could not be shown
 * and the parser's first reason, with its line.
 */
#ifndef VCAL_PLUGIN_DRIVER_H
#define VCAL_PLUGIN_DRIVER_H

#include <stdint.h>

#include "vcal/vcal_record.h"
#include "vcal/vcal_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Version text used when the stream had no usable VERSION line. */
#define VCAL_DEFAULT_VERSION "1.0"

/* Details text for a stream without any calendar. */
#define VCAL_TEXT_NO_DATA "No vCalendar data"
/* Details text for a parse that failed without an error text. */
#define VCAL_TEXT_UNREADABLE "The vCalendar data could not be read"
/* Details text (a second line) when the stream was cut short. */
#define VCAL_TEXT_STREAM_CUT "The document was cut short: not all of it could be kept in memory."
/* The same when the browser ended the transfer early: bytes received (and
   of how many, when the stream announced its length). */
#define VCAL_TEXT_TRANSFER_CUT_FORMAT \
    "The transfer was cut off after %lu bytes: the document is not complete."
#define VCAL_TEXT_TRANSFER_CUT_OF_FORMAT \
    "The transfer was cut off after %lu of %lu bytes: the document is not complete."
/* Details title for a parse that failed on an empty line (its number). */
#define VCAL_TEXT_BLANK_LINE_FORMAT \
    "Error, line %lu: the line is empty, and vCalendar data holds no empty lines"
/* Details title for an iCalendar document. */
#define VCAL_TEXT_ICALENDAR \
    "This is an iCalendar (VERSION:2.0) document, not vCalendar 1.0 data: it cannot be shown here"
/* Notice line of a lenient load: the count of items not shown, then
   VCAL_TEXT_FIRST_REASON and the parser's first error line. */
#define VCAL_TEXT_ONE_ITEM_MISSING     "1 item could not be shown."
#define VCAL_TEXT_ITEMS_MISSING_FORMAT "%zu items could not be shown."
#define VCAL_TEXT_ONE_LINE_DROPPED     "1 line could not be read."
#define VCAL_TEXT_LINES_DROPPED_FORMAT "%zu lines could not be read."
#define VCAL_TEXT_READ_WITH_ERRORS     "The document has errors."
#define VCAL_TEXT_FIRST_REASON         "First reason: "

/* Published for drag-out by SetVCalParams: the displayed tree (exported),
   the version-known flag and the version text (8 bytes, null until the
   first load). */
extern PTreeHandle mParseTreeH;
extern int32_t mVersionFound;
extern const char* mVersionText;

/* Runs the parser over the stream buffer into the plug-in's tree; fills the
   version flag and text ("1.0" when none was found). Returns the parser's
   code. The first line of the parser's error text is kept for the details
   (ParseErrorLine); the rest of the texts is freed. */
int32_t ParsevCalData(void);
/* The first line of the last parse's error text, "" when it had none. */
const char* ParseErrorLine(void);

/* Parses the finished stream and fills the viewer; see the note above. A
   strict parse that fails shows no rows but says why in the details; a
   transfer that was cut is said in the notice line (and, in strict
   reading, below the first row's details as well). */
void VcalStreamFinished(void);

/* A new record of an event or to-do node of calendar (itemType
   VCAL_ITEM_EVENT or VCAL_ITEM_TODO) as the details read it: times
   without a zone read in the calendar's zone (or the user's), all-day
   items as written, the item-table bits of ReservedNumber and the
   CATEGORIES text in ReservedText. Null for a null node, another type, or
   when memory ran out; the caller frees it like a row's record. The rows
   make one from their node whenever they need it, so a load keeps none. */
PropertyParam* VcalMakeRowRecord(const void* node, uint16_t itemType,
                                 const VCalendarNode* calendar);

/* A new record of what a row of the item table shows of the node: its
   presence flags, summary, categories and status, and its description
   where that is the title (no summary converted); every other field as
   vCal_InitializePropertyParam leaves it. Null as for VcalMakeRowRecord. */
PropertyParam* VcalMakeRowTitleRecord(const void* node, uint16_t itemType);

/* Stores the values drag-out reads. */
void SetVCalParams(PTreeHandle tree, int32_t versionFound, const char* versionText);
/* Forgets the published tree (before it is destroyed) and frees the rows. */
void VcalReleaseLoad(void);

/* The first event / to-do of the first calendar, or null (null tree, no
   kept calendar, no kept item of the kind, no first calendar). */
VEventNode* GetFirstEvent(const PTree* tree);
VTodoNode* GetFirstTodo(const PTree* tree);
/* node->next, or null for a null node. */
VEventNode* GetNextEvent(const VEventNode* node);
VTodoNode* GetNextTodo(const VTodoNode* node);

/* Decodes Description, Summary and Location in place (quoted-printable,
   encoded line feeds dropped) when their flags are set. Returns record.
   The load no longer calls it: the record conversion decodes every text
   once, and a second decoding corrupts any text holding "=". */
PropertyParam* StripQuotedPrintableParam(PropertyParam* record);

#ifdef __cplusplus
}
#endif

#endif /* VCAL_PLUGIN_DRIVER_H */
