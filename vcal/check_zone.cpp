/*
 * check_zone.cpp - checks of the calendar-wide values TZ, DAYLIGHT and
 * VERSION.
 *
 * These values configure how every other time of the calendar is read,
 * so their grammar is strict where the item conversion depends on it (the
 * TZ offset digits, the DAYLIGHT field order) and lenient where it does
 * not: a DAYLIGHT date beyond the system's year range is kept, since the
 * rule is still usable for the years the system can represent.
 */
#include <cstring>

#include "vcal/fail.h"
#include "vcal/check_internal.h"

namespace {

using namespace vcal_check;

constexpr char kSupportedVersion[] = "1.0";
constexpr char kFalse[] = "FALSE";
constexpr char kTrue[] = "TRUE";
constexpr int32_t kFalseLength = sizeof kFalse - 1;
constexpr int32_t kTrueLength = sizeof kTrue - 1;

bool TwoDigits(const char* line, int32_t pos) {
    return IsDigit(line[pos]) && IsDigit(line[pos + 1]);
}

// One DAYLIGHT date-time field and its semicolon; false (with the
// message written) when the field is not acceptable.
bool DaylightDateFits(const char* line, char* buffer, uint32_t lineNumber, int32_t* pos) {
    char token[kDateTokenSize] = {};
    vCal_GetOneDateFromLine(token, line, pos);
    if (line[*pos] == kCR) return Reject(buffer, VCAL_MSG_VALUES_MISSING, lineNumber);
    // A year out of range does not spoil the rule.
    const int32_t problem = DateTimeProblem(token);
    if (problem != 0 && problem != VCAL_MSG_YEAR_OUT_OF_RANGE)
        return Reject(buffer, problem, lineNumber);
    if (line[*pos] != kSemicolon)
        return RejectAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, *pos);
    ++*pos;
    return true;
}

int32_t VerifyTrueRule(const char* line, char* buffer, uint32_t lineNumber, int32_t pos) {
    pos += kTrueLength;
    if (line[pos] != kSemicolon)
        return RejectAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);
    ++pos;

    // Offset: an optional sign, then anything up to the next field.
    if (line[pos] == '+' || line[pos] == '-') ++pos;
    while (line[pos] != kSemicolon && line[pos] != kCR && line[pos] != kNul) ++pos;
    if (line[pos] != kSemicolon)
        return RejectAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);
    ++pos;

    // Start and end of daylight time.
    if (!DaylightDateFits(line, buffer, lineNumber, &pos)) return 0;
    if (!DaylightDateFits(line, buffer, lineNumber, &pos)) return 0;

    while (IsLetter(line[pos])) ++pos;  // standard-time name
    if (line[pos] == kNul) return Reject(buffer, VCAL_MSG_VALUES_MISSING, lineNumber);
    if (line[pos] != kSemicolon)
        return RejectAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);
    ++pos;

    while (IsLetter(line[pos])) ++pos;  // daylight-time name
    if (line[pos] != kCR) NoteAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);
    return 1;
}

}  // namespace

namespace vcal_check {

int32_t TimeZoneAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber) {
    if (line == nullptr || buffer == nullptr) return 0;
    int32_t pos = value;
    if (!LocateValue(line, buffer, lineNumber, &pos)) return 0;
    if (line[pos] == '+' || line[pos] == '-') ++pos;
    if (!TwoDigits(line, pos)) return Reject(buffer, VCAL_MSG_BAD_TIMEZONE, lineNumber);
    pos += 2;
    if (line[pos] == kColon) {
        ++pos;
        if (!TwoDigits(line, pos)) return Reject(buffer, VCAL_MSG_BAD_TIMEZONE, lineNumber);
        pos += 2;
    }
    if (line[pos] != kCR) return RejectAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);
    return 1;
}

int32_t DayLightAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber) {
    if (line == nullptr || buffer == nullptr) return 0;
    int32_t pos = value;
    if (!LocateValue(line, buffer, lineNumber, &pos)) return 0;
    if (IsBlank(line[pos])) return RejectAt(buffer, VCAL_MSG_ILLEGAL_WHITE_SPACE, lineNumber, pos);
    if (!IsLetter(line[pos])) return RejectAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);

    if (StartsWithWord(line + pos, kFalse)) {
        pos += kFalseLength;
        if (std::strcmp(line + pos, "\r\n") != 0)
            NoteAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);
        return 1;
    }
    if (StartsWithWord(line + pos, kTrue)) return VerifyTrueRule(line, buffer, lineNumber, pos);
    return Reject(buffer, VCAL_MSG_VALUES_MISSING, lineNumber);
}

}  // namespace vcal_check

extern "C" int32_t vCal_VerifyTimeZone(const char* line, char* buffer, uint32_t lineNumber) {
    return vcal_check::TimeZoneAt(line, vcal_check::kValueUnknown, buffer, lineNumber);
}

extern "C" int32_t vCal_VerifyDayLight(const char* line, char* buffer, uint32_t lineNumber) {
    return vcal_check::DayLightAt(line, vcal_check::kValueUnknown, buffer, lineNumber);
}

extern "C" int32_t vCal_VerifyVersion(const char* line, char* buffer, uint32_t lineNumber,
                                      char* versionBuffer) {
    if (line == nullptr || buffer == nullptr || versionBuffer == nullptr)
        return vcal_fail::Fail(VCAL_ERR_NULL_ARG, "vCal_VerifyVersion (null pointer)");
    buffer[0] = kNul;
    int32_t pos = kValueUnknown;
    if (!LocateValue(line, buffer, lineNumber, &pos)) return VCAL_OK;
    pos = SkipBlanks(line, pos);

    int32_t length = 0;
    while (length < VCAL_VERSION_BUFFER_SIZE - 1 && !IsLineEnd(line[pos + length])) {
        versionBuffer[length] = line[pos + length];
        ++length;
    }
    versionBuffer[length] = kNul;

    if (length == 0) {
        RejectAt(buffer, VCAL_MSG_MISSING_VALUE, lineNumber, pos);
        return VCAL_ERR_BAD_VERSION;
    }
    // A value cut to the buffer is longer than "1.0", so it cannot match.
    if (std::strcmp(versionBuffer, kSupportedVersion) != 0) {
        Reject(buffer, VCAL_MSG_BAD_VERSION, lineNumber);
        return VCAL_ERR_BAD_VERSION;
    }
    return VCAL_OK;
}
