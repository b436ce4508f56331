/*
 * errlog.h - the one reporting call of the engine, and its switches.
 *
 * Every engine function that fails calls WriteErrLog once, with log id
 * VCAL_LOG_ID (2), its code and a text naming the function and step, then
 * returns the same code. Nothing is recorded until a host program switches
 * logging on (EnableLogging and friends, declared below); until then a
 * report costs a few comparisons and touches nothing, errno included.
 */
#ifndef ERRLOG_ERRLOG_H
#define ERRLOG_ERRLOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ERRLOG_ID_VCAL = 2,     /* every report of the vCalendar engine */
    ERRLOG_ID_ERRLOG = 256  /* failures of the logging functions themselves */
};

enum {
    ERRLOG_FILTER_SET = 0,  /* FilterWriteErrLog: set the filter switch */
    ERRLOG_FILTER_GET = 1   /* FilterWriteErrLog: read the filter switch */
};

#define ERRLOG_VERSION_TEXT "A.01.02"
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

#ifdef __cplusplus
}
#endif

#endif
