/*
 * fail.h - how the engine reports a failed step.
 *
 * A step that fails logs its code once, under the engine's log id, with a
 * text naming where it failed, and hands the same code back so the caller
 * can write `return Fail(code, "...")`. Every engine module reports through
 * these; none keeps a copy of its own.
 */
#ifndef VCAL_FAIL_H
#define VCAL_FAIL_H

#include <cstdint>

namespace vcal_fail {

// Logs code with text and returns code.
int32_t Fail(int32_t code, const char* text);

// Logs "<function>: <step> <site>" and returns code: site tells apart the
// calls of the same step inside one function.
int32_t FailStep(int32_t code, const char* function, const char* step, int site);

// Logs "<function> (<argument>)", the form for a missing or bad argument,
// and returns code.
int32_t FailArg(int32_t code, const char* function, const char* argument);

}  // namespace vcal_fail

#endif
