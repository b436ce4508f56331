/*
 * errlog.h - the one reporting call of the engine, and its switches.
 *
 * Every engine function that fails calls WriteErrLog once, with log id
 * ERRLOG_ID_VCAL (2), its code and a text naming the function and step,
 * then returns the same code. Nothing is recorded until a host program
 * switches logging on (EnableLogging and friends, declared below); until
 * then a report costs a few comparisons and touches nothing, errno
 * included.
 *
 * Once on, a report goes to the files of a table keyed by log id: the
 * built-in ids 0 to 4 ("/dev/console", "/dev/tty", the engine's 2, the
 * shared 3 and 4) and the host program's ids above 255, widened by a level
 * mask. Each report is one record appended with a single write():
 *   79 dashes
 *   DATE = Mon Dec 21 01:04:11 1998
 *   PID = 1234
 *   [note: files that did not open, or LIST SYSTEM ERROR]
 *   [SYSTEM errno = 2 -> No such file or directory]
 *   KAVOREN ERRCODE Ox17618 -> vCal_CreateVEventNode (malloc)
 * When no file opens the record goes to "console.log" in the working
 * directory. The logging state is process-wide and unlocked.
 */
#ifndef ERRLOG_ERRLOG_H
#define ERRLOG_ERRLOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ERRLOG_ID_VCAL = 2,    /* every report of the vCalendar engine */
    ERRLOG_ID_ERRLOG = 256 /* failures of the logging functions themselves */
};

enum {
    ERRLOG_FILTER_SET = 0, /* FilterWriteErrLog: set the filter switch */
    ERRLOG_FILTER_GET = 1  /* FilterWriteErrLog: read the filter switch */
};

#define ERRLOG_VERSION_TEXT   "A.01.02"
#define ERRLOG_ERRNO_TEXT_MAX 128

/* Records the report when logging is on; a null message stands for
   "WriteErrLog: errmesg is NULL". Never fails, never reports. */
void WriteErrLog(uint32_t logId, int32_t code, const char* message);

/* op 0 sets the filter switch from *value, op 1 stores it in *value, any
   other op does nothing. Returns op. */
int32_t FilterWriteErrLog(int32_t op, int32_t* value);

int32_t kv_errnoget(void);
int32_t kv_errnoset(int32_t number);
/* The system's text for number (at most 128 characters) in a shared area
   that every call overwrites; empty for 0, negative or unknown numbers. */
const char* kv_errnogetstr(int32_t number);
/* Copies "A.01.02" and its 0 byte into buffer (8 bytes) when non-null. */
char* errlog_KvVersionGet(char* buffer);

/* ---------------------------------------------------------------- log destinations */

/* Codes of the logging functions (their failures are also reported with
   log id ERRLOG_ID_ERRLOG). List codes of kv_list.h are passed on where no
   translation is named. */
enum {
    ERRLOG_ERR_NOT_ENABLED = 65793, /* logging system not enabled */
    ERRLOG_ERR_ALREADY_ENABLED = 65794,
    ERRLOG_ERR_BAD_LOG_ID = 65795, /* id 5..255, or not in the table */
    ERRLOG_ERR_DUPLICATE_LOG_ID = 65796,
    ERRLOG_ERR_NO_MEMORY = 65797,
    ERRLOG_ERR_NO_FILE_NAME = 65798,
    ERRLOG_ERR_NOT_BOOLEAN = 65799 /* enabled value not 0 or 1 */
};

/* Built-in log ids, level bits and limits. */
enum {
    ERRLOG_ID_CONSOLE = 0,         /* "/dev/console", enabled */
    ERRLOG_ID_TTY = 1,             /* "/dev/tty", enabled */
    ERRLOG_ID_SHARED_LOW = 3,      /* catches host ids up to 0xFFFFFF (level bit 2) */
    ERRLOG_ID_SHARED_HIGH = 4,     /* catches host ids above 0xFFFFFF (level bit 2) */
    ERRLOG_ID_RESERVED_LAST = 255, /* ids 5..255 cannot be registered */
    ERRLOG_ID_LOW_RANGE_LAST = 0xFFFFFF,
    ERRLOG_LEVEL_NONE = 1,   /* stored, selects nothing */
    ERRLOG_LEVEL_SHARED = 2, /* host ids also reach entry 3 or 4 */
    ERRLOG_LEVEL_ENGINE = 4, /* ids 3, 4 and host ids also reach entry 2 */
    ERRLOG_LEVEL_MASK = 7,
    ERRLOG_LEVEL_DEFAULT = ERRLOG_LEVEL_ENGINE,
    ERRLOG_RECORD_SIZE = 1408, /* longest record, its NUL included */
    ERRLOG_DUMP_SIZE = 2432    /* longest dump record */
};

#define ERRLOG_FALLBACK_PATH "console.log"
/* Ends a record or dump that did not fit its buffer. */
#define ERRLOG_CUT_MARK "\n!! RECORD CUT !!\n"

/* Hands the host's own log table to EnableLogging: store in *logIds,
   *enabled and *paths arrays of *count entries (they stay the caller's
   and are copied). Ids must be above 255, enabled values 0 or 1, paths
   non-null. Outputs left untouched mean no entries. */
typedef void (*ErrLogTableFct)(const uint32_t** logIds, const int32_t** enabled,
                               const char* const** paths, uint32_t* count);

/* Switches logging on with the built-in table (ids 0 to 4) plus the callback's
   entries (callback may be null). ERRLOG_ERR_ALREADY_ENABLED already on;
   ERRLOG_ERR_BAD_LOG_ID id 255 or lower; ERRLOG_ERR_NOT_BOOLEAN enabled value
   not 0 or 1; ERRLOG_ERR_NO_FILE_NAME null path; ERRLOG_ERR_DUPLICATE_LOG_ID
   id given twice; ERRLOG_ERR_NO_MEMORY out of memory; list codes. On failure
   logging stays off and no table is left. */
int32_t EnableLogging(ErrLogTableFct callback);
/* Switches logging off, drops the table, level back to 4. ERRLOG_ERR_NOT_ENABLED; list codes. */
int32_t DisableLogging(void);
/* Keeps level & 7: bit 2 routes host ids to entry 3 (ids up to 0xFFFFFF)
   or 4, bit 4 routes ids 3, 4 and host ids to entry 2. ERRLOG_ERR_NOT_ENABLED. */
int32_t SetLogLevel(int32_t level);
/* Entry logId: enabled 0 or 1 replaces the flag (other values keep it), a
   non-null path replaces the path. ERRLOG_ERR_NOT_ENABLED;
   ERRLOG_ERR_BAD_LOG_ID id not in the table; ERRLOG_ERR_NO_MEMORY out of
   memory; list codes. */
int32_t SetLog(uint32_t logId, int32_t enabled, const char* path);

/* One record (without note) on the standard error stream, logging on or
   off; errno is 0 afterwards. */
void WriteStderr(int32_t code, const char* message);

/* Produces a text for the %f dump directive; the text is released with
   free() by the dump (a null result inserts nothing). */
typedef char* (*ErrLogDumpFct)(void* value);

/* Formatted dumps: header lines, the expanded format and a line feed.
   Directives: %b (int, low byte as unsigned decimal), %c (int, low byte as
   a character), %d %ld (int, long), %u %lu (unsigned, unsigned long), %o
   %lo (octal), %x %lx (upper-case hexadecimal), %p (void*, upper-case
   hexadecimal), %s (const char*; null prints "(null)"), %f (ErrLogDumpFct
   and void*: nothing when either is null), %m (const void* and int length:
   a hexadecimal dump, 16 bytes a line: address, " XX" columns, three
   blanks, the printable bytes). After "%" or "%l" any other character is
   copied as it stands. A dump longer than ERRLOG_DUMP_SIZE is cut and ends
   with ERRLOG_CUT_MARK. DumpErrLog writes to the destinations of logId and
   nothing while logging is off; DumpStderr writes to standard error. */
void DumpErrLog(uint32_t logId, const char* format, ...);
void DumpStderr(const char* format, ...);

#ifdef __cplusplus
}
#endif

#endif
