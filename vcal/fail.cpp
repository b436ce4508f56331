/*
 * fail.cpp - the engine's failure reports.
 *
 * Composed texts are cut to kFailTextSize bytes: the step and argument
 * names are short, and a log line is no place for a long one.
 */
#include "vcal/fail.h"

#include <cstdio>

#include "errlog/errlog.h"

namespace vcal_fail {

namespace {

constexpr size_t kFailTextSize = 160;

}  // namespace

int32_t Fail(int32_t code, const char* text) {
    WriteErrLog(ERRLOG_ID_VCAL, code, text);
    return code;
}

int32_t FailStep(int32_t code, const char* function, const char* step, int site) {
    char text[kFailTextSize];
    std::snprintf(text, sizeof text, "%s: %s %d", function, step, site);
    return Fail(code, text);
}

int32_t FailArg(int32_t code, const char* function, const char* argument) {
    char text[kFailTextSize];
    std::snprintf(text, sizeof text, "%s (%s)", function, argument);
    return Fail(code, text);
}

}  // namespace vcal_fail
