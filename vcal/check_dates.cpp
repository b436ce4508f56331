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

#include "kvlib/kv_date.h"
#include "vcal/check_internal.h"
#include "vcal/vcal_datetime.h"

namespace {

using namespace vcal_check;

// A date-time token is YYYYMMDDThhmmss, optionally followed by Z.
constexpr size_t kDateTimeLength = 15;
constexpr size_t kDateTimeUtcLength = 16;
constexpr size_t kTimeAt = 9;  // after YYYYMMDD and T
constexpr uint32_t kLastHour = 23;
constexpr uint32_t kLastMinute = 59;

uint32_t Decimal(const char* p, size_t digits) {
    uint32_t value = 0;
    for (size_t i = 0; i < digits; ++i) value = value * 10 + static_cast<uint32_t>(p[i] - '0');
    return value;
}

// The length (15 or 16) of a token of the exact shape YYYYMMDDThhmmss[Z]
// at the start of text, else 0. The characters are looked at in order,
// so the walk never passes the end of the text.
size_t PlainShape(const char* text) {
    for (size_t i = 0; i < kDateTimeLength; ++i) {
        if (i == kTimeAt - 1 ? (text[i] != 'T' && text[i] != 't') : !IsDigit(text[i])) return 0;
    }
    return text[kDateTimeLength] == 'Z' || text[kDateTimeLength] == 'z' ? kDateTimeUtcLength
                                                                        : kDateTimeLength;
}

// True when the values of a plain-shaped token are ones the conversion
// accepts: the year in range, a real day of a real month, hour and minute
// on the clock. Nearly every date-time in practice is one, and deciding it
// here spares the conversion's day arithmetic; false sends the token to
// the conversion, which then has the last word (and logs why it refuses).
bool PlainValues(const char* token) {
    const uint32_t year = Decimal(token, 4);
    const uint32_t month = Decimal(token + 4, 2);
    const uint32_t day = Decimal(token + 6, 2);
    if (year < VCAL_FIRST_YEAR || year > VCAL_LAST_YEAR || month == 0) return false;
    if (Decimal(token + kTimeAt, 2) > kLastHour || Decimal(token + kTimeAt + 2, 2) > kLastMinute)
        return false;
    return KV_DateSet(nullptr, static_cast<uint16_t>(day), static_cast<uint16_t>(month - 1),
                      static_cast<uint16_t>(year)) == KV_DATE_OK;
}

// The date token at line[*pos] checked where it stands, when it is plain
// and valid: then *pos moves past it exactly as vCal_GetOneDateFromLine
// would move it (blanks skipped, the letters and digits of the token
// taken) and the verdict is the one DateTimeProblem gives. Anything else
// returns false with *pos untouched, for the copying path to judge.
bool TakePlainDate(const char* line, int32_t* pos) {
    int32_t i = SkipBlanks(line, *pos);
    const size_t length = PlainShape(line + i);
    if (length == 0) return false;
    const char after = line[i + static_cast<int32_t>(length)];
    if (IsDigit(after) || IsLetter(after)) return false;  // a longer token
    if (!PlainValues(line + i)) return false;
    *pos = i + static_cast<int32_t>(length);
    return true;
}

}  // namespace

namespace vcal_check {

int32_t DateTimeProblem(const char* token) {
    const size_t length = strnlen(token, kDateTimeUtcLength + 1);
    if (length != kDateTimeLength && length != kDateTimeUtcLength) return VCAL_MSG_BAD_DATETIME;
    if (PlainShape(token) == length && PlainValues(token)) return 0;
    // Anything else goes through the conversion itself, which also logs
    // why it refuses a value.
    uint32_t minutes = 0;
    const int32_t code = vCal_ConvertDateStrToMinute(token, &minutes, nullptr, nullptr);
    if (code == VCAL_OK) return 0;
    return code == VCAL_ERR_YEAR_OUT_OF_RANGE ? VCAL_MSG_YEAR_OUT_OF_RANGE : VCAL_MSG_BAD_DATETIME;
}

}  // namespace vcal_check

extern "C" int32_t vCal_VerifyDateTimeString(const char* token, char* buffer, uint32_t lineNumber) {
    if (token == nullptr || buffer == nullptr) return 0;
    const int32_t problem = DateTimeProblem(token);
    return problem == 0 ? 1 : Reject(buffer, problem, lineNumber);
}

namespace vcal_check {

bool LeadingDateTime(const char* line, char* buffer, uint32_t lineNumber, int32_t* pos) {
    if (!LocateValue(line, buffer, lineNumber, pos)) return false;
    if (TakePlainDate(line, pos)) return true;
    char token[kDateTokenSize] = {};
    vCal_GetOneDateFromLine(token, line, pos);
    if (token[0] == kNul) return RejectAt(buffer, VCAL_MSG_MISSING_VALUE, lineNumber, *pos) != 0;
    return vCal_VerifyDateTimeString(token, buffer, lineNumber) != 0;
}

int32_t DateTimeAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber) {
    if (line == nullptr || buffer == nullptr) return 0;
    int32_t pos = value;
    if (!LeadingDateTime(line, buffer, lineNumber, &pos)) return 0;
    // Trailing text is reported but does not cost the value.
    if (line[pos] != kCR) NoteAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);
    return 1;
}

int32_t DateListAt(const char* line, int32_t value, char* buffer, uint32_t lineNumber) {
    if (line == nullptr || buffer == nullptr) return 0;
    int32_t pos = value;
    if (!LocateValue(line, buffer, lineNumber, &pos)) return 0;

    for (int32_t ordinal = 1;; ++ordinal) {
        if (!TakePlainDate(line, &pos)) {
            char token[kDateTokenSize] = {};
            vCal_GetOneDateFromLine(token, line, &pos);
            if (token[0] == kNul)
                return RejectAt(buffer, VCAL_MSG_MISSING_DATE_NUMBER, lineNumber, ordinal);
            if (vCal_VerifyDateTimeString(token, buffer, lineNumber) == 0) return 0;
        }
        if (line[pos] == kCR) return 1;
        if (line[pos] != kSemicolon)
            return RejectAt(buffer, VCAL_MSG_ILLEGAL_CHARACTER, lineNumber, pos);
        ++pos;
    }
}

}  // namespace vcal_check

extern "C" int32_t vCal_VerifyDateTime(const char* line, char* buffer, uint32_t lineNumber) {
    return vcal_check::DateTimeAt(line, vcal_check::kValueUnknown, buffer, lineNumber);
}

extern "C" int32_t vCal_VerifyDateList(const char* line, char* buffer, uint32_t lineNumber) {
    return vcal_check::DateListAt(line, vcal_check::kValueUnknown, buffer, lineNumber);
}
