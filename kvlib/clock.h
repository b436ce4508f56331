/*
 * clock.h - the one place the library, the error log and the viewer ask
 * what time it is.
 *
 * Whatever stamps or shows "now" (the date line of a log record, the
 * local offset the details pane converts with) reads it through Now(), so
 * a test can pin the instant with SetTimeSource and check the exact text
 * instead of its shape. The local zone stays the process's (TZ).
 */
#ifndef KVLIB_CLOCK_H
#define KVLIB_CLOCK_H

#include <ctime>

namespace kv_clock {

using TimeSource = time_t (*)();

// The current time: time(nullptr), or the installed source's answer.
time_t Now();

// Tests: Now() answers from source from here on; null restores the
// system clock.
void SetTimeSource(TimeSource source);

}  // namespace kv_clock

#endif
