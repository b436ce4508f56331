/*
 * check_dates.cpp - checks of single date-times and of date lists.
 *
 * The shape of a date-time is decided by the one conversion the rest of
 * the engine uses (vCal_ConvertDateStrToMinute): a value accepted here is
 * exactly a value the item conversion can store. Only the length is
 * tested here first, because the conversion tolerates leading text and
 * extra digits that a single token must not carry.
 */
#include <cstring>

#include "vcal/check_internal.h"
#include "vcal/vcal_datetime.h"

namespace {

using namespace vcal_check;

// A date-time token is YYYYMMDDThhmmss, optionally followed by Z.
constexpr size_t kDateTimeLength = 15;
constexpr size_t kDateTimeUtcLength = 16;

}  // namespace

namespace vcal_check {

int32_t DateTimeProblem(const char* token) {
    const size_t length = strnlen(token, kDateTimeUtcLength + 1);
    if (length != kDateTimeLength && length != kDateTimeUtcLength) return VCAL_MSG_BAD_DATETIME;
    uint32_t minutes = 0;
    const int32_t code = vCal_ConvertDateStrToMinute(token, &minutes, nullptr, nullptr);
    if (code == VCAL_OK) return 0;
    return code == VCAL_ERR_YEAR_OUT_OF_RANGE ? VCAL_MSG_YEAR_OUT_OF_RANGE : VCAL_MSG_BAD_DATETIME;
}

}  // namespace vcal_check

extern "C" int32_t vCal_VerifyDateTimeString(const char* token, char* buffer,
                                             uint32_t lineNumber) {
    if (token == nullptr || buffer == nullptr) return 0;
    const int32_t problem = DateTimeProblem(token);
    return problem == 0 ? 1 : Reject(buffer, problem, lineNumber);
}

namespace vcal_check {

bool LeadingDateTime(const char* line, char* buffer, uint32_t lineNumber, int32_t* pos) {
    if (!LocateValue(line, buffer, lineNumber, pos)) return false;
    char token[kDateTokenSize] = {};
    vCal_GetOneDateFromLine(token, line, pos);
    if (token[0] == kNul) return RejectAt(buffer, VCAL_MSG_MISSING_VALUE, lineNumber, *pos) != 0;
    return vCal_VerifyDateTimeString(token, buffer, lineNumber) != 0;
}

}  // namespace vcal_check

extern "C" int32_t vCal_VerifyDateTime(const char* line, char* buffer, uint32_t lineNumber) {
    if (line == nullptr || buffer == nullptr) return 0;
    int32_t pos = 0;
    if (!LeadingDateTime(line, buffer, lineNumber, &pos)) return 0;
    // Trailing text is reported but does not cost the value.
    if (line[pos] != kCR) NoteAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);
    return 1;
}

extern "C" int32_t vCal_VerifyDateList(const char* line, char* buffer, uint32_t lineNumber) {
    if (line == nullptr || buffer == nullptr) return 0;
    int32_t pos = 0;
    if (!LocateValue(line, buffer, lineNumber, &pos)) return 0;

    for (int32_t ordinal = 1;; ++ordinal) {
        char token[kDateTokenSize] = {};
        vCal_GetOneDateFromLine(token, line, &pos);
        if (token[0] == kNul)
            return RejectAt(buffer, VCAL_MSG_MISSING_DATE_NUMBER, lineNumber, ordinal);
        if (vCal_VerifyDateTimeString(token, buffer, lineNumber) == 0) return 0;
        if (line[pos] == kCR) return 1;
        if (line[pos] != kSemicolon)
            return RejectAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);
        ++pos;
    }
}
