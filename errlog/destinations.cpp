// Log destinations: placeholder until the destination module lands; with
// logging never switched on these are never reached.
#include "errlog/errlog_internal.h"

bool ErrLogIsSuppressed(uint32_t, int32_t, const char*) { return false; }
void ErrLogRecord(uint32_t, int32_t, const char*) {}
