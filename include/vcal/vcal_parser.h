/*
 * vcal_parser.h - the stream parser: reads a whole vCalendar 1.0 stream
 * into a parse tree, checking every property and collecting numbered
 * error and warning texts with line numbers.
 *
 * The parser is tolerant: text outside calendars is skipped, problems in
 * values become messages, and only an event or to-do that produced an
 * error is dropped. It gives up ("cannot recover from previous errors",
 * VCAL_ERR_BROKEN_BLOCK) only when the block structure itself is broken, and then still
 * delivers what was complete.
 */
#ifndef VCAL_VCAL_PARSER_H
#define VCAL_VCAL_PARSER_H

#include <stddef.h>
#include <stdint.h>

#include "vcal/vcal_codes.h"
#include "vcal/vcal_reader.h"
#include "vcal/vcal_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Progress report shared by the parser and the writers: three small
   integers naming the report (the parser always passes 0, 3, 1: no
   sub-task, three steps in the whole job, step one = reading) and the
   progress value in percent of the whole job (the parser covers 0-30).
   A non-zero result stops the parse after the block just read. */
#ifndef VCAL_PROGRESS_FUNC_DEFINED
#define VCAL_PROGRESS_FUNC_DEFINED
typedef int32_t (*vCal_ProgressFunc)(int32_t task, int32_t steps, int32_t step, uint32_t value);
#endif

/* Block kinds of vCal_VerifyAllProperty. */
enum { VCAL_BLOCK_CALENDAR = 1, VCAL_BLOCK_EVENT = 2, VCAL_BLOCK_TODO = 3 };

/* Size of the buffer the VERSION value is copied into (7 characters). */
enum { VCAL_PARSER_VERSION_SIZE = 8 };

/* Parses the stream pulled through NextByteGet(streamptr, ...).
   *phandle receives the tree or null; *errmesgptr / *warningptr receive
   the malloc'd error and warning texts whenever they are not empty
   (whatever the code), else null. lineTotal may be null when progressFunc
   is; a 0 there is replaced by 1. *versionFound: 1 after a valid VERSION
   line. versionBuffer (8 bytes) receives the VERSION value. reserved is
   not used (pass 0).
   Returns, with a tree:
     0                            parsed, no error text;
     VCAL_ERR_PARSE_ERRORS        parsed, the error text is not empty;
     VCAL_ERR_BROKEN_BLOCK        gave up on a broken block structure; the
                                  tree holds what was complete before;
     VCAL_ERR_UNCLOSED_CALENDAR   the stream ended inside a calendar;
   without a tree:
     VCAL_ERR_NO_BEGIN_VCALENDAR  no BEGIN:VCALENDAR line;
     VCAL_ERR_NO_KEPT_CALENDAR    no calendar closed and kept;
     VCAL_ERR_BAD_VERSION         VERSION is not "1.0";
     VCAL_ERR_NO_LINE             reader gave success without a line;
     VCAL_ERR_NO_MEMORY           memory exhausted;
     argument errors, in this order: VCAL_ERR_NULL_TREE (phandle, nothing
     stored), VCAL_ERR_NULL_STREAM (streamptr), VCAL_ERR_NULL_CALLBACK
     (NextByteGet), VCAL_ERR_NULL_ERRMESG (errmesgptr), VCAL_ERR_NULL_WARNING
     (warningptr), VCAL_ERR_NULL_LINE_TOTAL (lineTotal), VCAL_ERR_NULL_VERSION
     (versionFound / versionBuffer);
     other                        a code of NextByteGet or a non-zero result
                                  of progressFunc. */
int32_t vCal_ParseTreeFromStreamGet(PTreeHandle* phandle, void* streamptr,
                                    vCal_NextByteGetFunc NextByteGet, char** errmesgptr,
                                    char** warningptr, vCal_ProgressFunc progressFunc,
                                    uint32_t* lineTotal, int32_t* versionFound, char* versionBuffer,
                                    int32_t reserved);

/* vCal_ParseTreeFromStreamGet over the `size` bytes at `data` (a
   vCal_MemoryStream over them), with no progress callback: the same tree,
   texts, VERSION and code, byte for byte. The VEVENT and VTODO blocks of a
   large input are read by up to `threads` threads side by side (0 or 1:
   the calling thread alone); each thread reads from the start of a block
   line onwards, and what it read is taken only where the parse reaches
   exactly that line in the same state, so any input that is not a plain
   run of blocks there is read by the calling thread as before. *consumed
   (consumed may be null) receives how many bytes the parse read, where
   the memory stream's `next` would stand. A null data with a non-zero
   size gives VCAL_ERR_NULL_STREAM. */
int32_t vCal_ParseTreeFromMemory(PTreeHandle* phandle, const char* data, size_t size,
                                 char** errmesgptr, char** warningptr, int32_t* versionFound,
                                 char* versionBuffer, uint32_t threads, size_t* consumed);

/* The threads a caller may give vCal_ParseTreeFromMemory or work of its
   own: the cores this process may run on, at most `most` (and at least
   1). VCAL_THREADS=N in the environment sets it (1: everything on the
   calling thread), within the same bounds. */
uint32_t vCal_ThreadsToUse(uint32_t most);

/* Exact counts of one stream, with no 16-bit ceiling. Kept means "in the
   tree that vCal_ParseTreeFromStreamGet delivers" (0 when it delivers
   none). Read counts what the tree's own counts count: calendars begun,
   and events and to-dos read through to their END line (a block cut off
   by a foreign BEGIN or by the end of the stream is not counted). */
typedef struct vCal_StreamCounts {
    uint64_t calendarsRead;
    uint64_t calendarsKept;
    uint64_t eventsRead;
    uint64_t eventsKept;
    uint64_t todosRead;
    uint64_t todosKept;
    int32_t treeDelivered; /* 1 when the parse delivers a tree */
} vCal_StreamCounts;

/* The parse of vCal_ParseTreeFromStreamGet without keeping a tree: every
   line is read and checked, and the code, the error and warning texts,
   *versionFound and versionBuffer come out exactly as that parse gives
   them; *counts receives what its tree would hold. Events and to-dos are
   freed as soon as they are counted, so memory stays near the size of the
   largest block whatever the size of the stream. The argument codes are
   those of vCal_ParseTreeFromStreamGet (without phandle); a null counts
   gives VCAL_ERR_NULL_ARG. */
int32_t vCal_CheckStream(void* streamptr, vCal_NextByteGetFunc NextByteGet, char** errmesgptr,
                         char** warningptr, vCal_ProgressFunc progressFunc, uint32_t* lineTotal,
                         int32_t* versionFound, char* versionBuffer, vCal_StreamCounts* counts);

/* Block readers, called after the BEGIN:VEVENT (BEGIN:VTODO) line. They
   read up to and including the END line and return 0 with the new node in
   *node, VCAL_ERR_BROKEN_BLOCK when the block is not closed by its own END line, or a
   reader or memory code; on any non-zero code *node is null. The
   look-ahead byte and the line counter are borrowed and handed back;
   messages are appended to *errmesg / *warning. */
int32_t vCal_GetVEventFromStream(void* streamptr, vCal_NextByteGetFunc NextByteGet,
                                 VEventNode** node, char* lookAhead, const char* const* table,
                                 uint32_t* lineCounter, char** errmesg, char** warning);
int32_t vCal_GetVTodoFromStream(void* streamptr, vCal_NextByteGetFunc NextByteGet, VTodoNode** node,
                                char* lookAhead, const char* const* table, uint32_t* lineCounter,
                                char** errmesg, char** warning);

/* Appends the whole-block messages (missing VERSION, missing DTSTART or
   DTEND, misplaced properties) for a block of kind VCAL_BLOCK_*, with
   line as their line number. 0 or the code of a failed append (VCAL_ERR_NO_MEMORY). */
int32_t vCal_VerifyAllProperty(const PropertyFlags* flags, char** errmesg, char** warning,
                               uint32_t line, int32_t kind);

/* 1 when the BEGIN or END line is well formed; else 0 with the formatted
   message of the last failed step in buffer (160 bytes). */
int32_t vCal_VerifyBeginEndLine(const char* line, char* buffer, uint32_t lineNumber);

#ifdef __cplusplus
}
#endif

#endif
