/*
 * driver.h - the load driver: what runs when the browser ends the stream
 * (parse, publish the tree for drag-out, one row per item of the first
 * calendar: events first, then to-dos), and what it publishes.
 *
 * Only the first calendar of a stream is shown; the events and to-dos of
 * later calendars get their valid flag cleared at load, so drag-out, which
 * writes every item whose flag is set, never hands over items the user
 * could neither see nor select.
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
   parse that fails shows no rows but says why in the details. */
void VcalStreamFinished(void);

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
   encoded line feeds dropped) when their flags are set. Returns record. */
PropertyParam* StripQuotedPrintableParam(PropertyParam* record);

#ifdef __cplusplus
}
#endif

#endif /* VCAL_PLUGIN_DRIVER_H */
