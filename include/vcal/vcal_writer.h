/*
 * vcal_writer.h - turning a parse tree back into vCalendar 1.0 text.
 *
 * The writers never build the text in memory: they push it one character
 * at a time into a caller-supplied byte sink, so one code path serves a
 * file, a memory buffer and a drag-and-drop transfer. Property lines are
 * written exactly as the tree holds them (already unfolded and ending in
 * CR LF); every line the writer pushes gets CR LF of its own, so each
 * stored property line is followed by an empty line in the output.
 *
 * Three writers share one line primitive:
 *   vCal_ParseTreeToStreamPut    every calendar, event and to-do, the
 *                                engine's product line and a version line;
 *   vCal_ParseTreeToStreamPutEx  only events and to-dos whose valid flag
 *                                is 1; product and version lines chosen or
 *                                omitted by the caller;
 *   VCal_ParseTreeToStreamPut    the plug-in's drag-out writer: entities
 *                                with a non-zero valid flag, the plug-in's
 *                                product line, nothing logged.
 * A sink failure ends the writing at once; what was pushed stays with the
 * sink. Argument failures write nothing.
 */
#ifndef VCAL_VCAL_WRITER_H
#define VCAL_VCAL_WRITER_H

#include <stdint.h>

#include "vcal/vcal_codes.h"
#include "vcal/vcal_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Byte sink: takes one character for streamptr; 0 when it was taken, any
   other value stops the writer, which returns that value unchanged. */
typedef int32_t (*vCal_NextBytePutFunc)(void* streamptr, char c);

/* Progress report shared with the parser (same definition as in
   vcal_parser.h). The engine writers call it as (0, 3, 4, percent) before
   each event or to-do they write, percent rising from 70 to at most 98;
   its result is ignored. */
#ifndef VCAL_PROGRESS_FUNC_DEFINED
#define VCAL_PROGRESS_FUNC_DEFINED
typedef int32_t (*vCal_ProgressFunc)(int32_t task, int32_t steps, int32_t step, uint32_t value);
#endif

/* Product texts and limits of the writers. A product text longer than
   VCAL_WRITER_MAX_PRODUCT_TEXT or a version text longer than
   VCAL_WRITER_MAX_VERSION_TEXT is refused with VCAL_ERR_NULL_VERSION before anything is
   written (a cut product or version line would misname the data). */
#define VCAL_WRITER_ENGINE_PRODUCT "Corvanta Calendar"
#define VCAL_WRITER_PLUGIN_PRODUCT "VK&R"
enum {
    VCAL_WRITER_LINE_BUFFER_SIZE = 40, /* "VERSION:" + text + NUL fits */
    VCAL_WRITER_MAX_VERSION_TEXT = 31, /* 40 - strlen("VERSION:") - NUL */
    VCAL_WRITER_PRODUCT_BUFFER_SIZE = 80,
    VCAL_WRITER_MAX_PRODUCT_TEXT = 69 /* 80 - strlen("PRODID:-//") - NUL */
};

/* Pushes text and then CR LF, always. Returns 0, VCAL_ERR_NULL_TEXT for a null text
   (nothing pushed), VCAL_ERR_NULL_PUTFUNC for a null putfunc, or the sink's code. */
int32_t vCal_PutALineToStream(void* streamptr, vCal_NextBytePutFunc putfunc, const char* text);

/* Writes every calendar, event and to-do of tree. Codes: VCAL_ERR_NULL_TREE
   null tree, VCAL_ERR_NULL_STREAM null streamptr, VCAL_ERR_NULL_PUTFUNC null
   putfunc, VCAL_ERR_NULL_VERSION null, empty or too long version text,
   VCAL_ERR_NO_CALENDAR no first calendar, or the sink's code. */
int32_t vCal_ParseTreeToStreamPut(PTree* tree, void* streamptr, vCal_NextBytePutFunc putfunc,
                                  const char* version, vCal_ProgressFunc progress);

/* Writes only entities whose valid flag is 1. A null (or empty) version or
   product text omits that line. Codes: VCAL_ERR_NULL_TREE,
   VCAL_ERR_NULL_STREAM, VCAL_ERR_NULL_PUTFUNC as above; VCAL_ERR_NULL_VERSION
   for a version or product text that is too long; VCAL_ERR_NO_KEPT_CALENDAR
   when no entity is marked (nothing written); VCAL_ERR_NO_CALENDAR; or the
   sink's code. */
int32_t vCal_ParseTreeToStreamPutEx(PTree* tree, void* streamptr, vCal_NextBytePutFunc putfunc,
                                    const char* version, const char* product,
                                    vCal_ProgressFunc progress);

/* The plug-in's writer: entities whose valid flag is non-zero, product
   "VK&R", no progress, no log entries. Codes as vCal_ParseTreeToStreamPut. */
int32_t VCal_ParseTreeToStreamPut(PTree* tree, void* streamptr, vCal_NextBytePutFunc putfunc,
                                  const char* version);

#ifdef __cplusplus
}
#endif

#endif
