// Shared between the reporting call and the log-destination module.
#ifndef ERRLOG_ERRLOG_INTERNAL_H
#define ERRLOG_ERRLOG_INTERNAL_H

#include <stdint.h>

// 1 while logging is on; set and cleared only by EnableLogging/DisableLogging.
extern int32_t gErrLogLoggingOn;

// The suppression rules applied while the filter switch is set.
bool ErrLogIsSuppressed(uint32_t logId, int32_t code, const char* message);
// Writes one report to its destinations (logging is on).
void ErrLogRecord(uint32_t logId, int32_t code, const char* message);

#endif
