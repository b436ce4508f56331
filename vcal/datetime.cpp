/*
 * datetime.cpp - vCalendar date-time texts to Tarvapi times, and the
 * two-letter week-day codes of recurrence rules.
 *
 * The shape of the text is checked before any value, and the values in a
 * fixed order (year, hour, minute, then day and month through KV_DateSet),
 * because callers and their tests rely on which of several faults is
 * reported. The result is computed in 64 bits and refused when it does not
 * fit the unsigned 32-bit time base, so a local time just after the epoch
 * in a zone east of Greenwich fails instead of wrapping to the year 9157.
 */
#include "vcal/vcal_datetime.h"

#include <array>
#include <cctype>
#include <string_view>

#include "vcal/fail.h"
#include "vcal/chars.h"
#include "kvlib/kv_date.h"

namespace {

constexpr size_t kDateDigits = 8;  // YYYYMMDD
constexpr size_t kTimeDigits = 6;  // hhmmss
constexpr uint32_t kMaxHour = 23;
constexpr uint32_t kMaxMinute = 59;

constexpr std::array<std::string_view, KV_DATE_DAYS_PER_WEEK> kWeekDayCodes = {
    "SU", "MO", "TU", "WE", "TH", "FR", "SA"};

using vcal_chars::IsDigit;

size_t CountDigits(const char* p, size_t most) {
    size_t n = 0;
    while (n < most && IsDigit(p[n])) ++n;
    return n;
}

uint32_t Decimal(const char* p, size_t digits) {
    uint32_t value = 0;
    for (size_t i = 0; i < digits; ++i) value = value * 10 + static_cast<uint32_t>(p[i] - '0');
    return value;
}

using vcal_fail::Fail;

}  // namespace

extern "C" {

int32_t vCal_ConvertDateStrToMinute(const char* text, uint32_t* result, const char* daylightRule,
                                    const int16_t* utcOffset) {
    (void)daylightRule;  // kept in the signature for callers that pass a rule text
    if (text == nullptr || result == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_ConvertDateStrToMinute (null pointer)");

    const char* date = text;
    while (*date != '\0' && !IsDigit(*date)) ++date;
    if (CountDigits(date, kDateDigits) < kDateDigits)
        return Fail(VCAL_ERR_BAD_DATETIME, "vCal_ConvertDateStrToMinute (date 3)");
    if (date[kDateDigits] != 'T' && date[kDateDigits] != 't')
        return Fail(VCAL_ERR_BAD_DATETIME, "vCal_ConvertDateStrToMinute (date 2)");
    const char* time = date + kDateDigits + 1;
    if (CountDigits(time, kTimeDigits) < kTimeDigits)
        return Fail(VCAL_ERR_BAD_DATETIME, "vCal_ConvertDateStrToMinute (date 1)");
    const bool utc = time[kTimeDigits] == 'Z' || time[kTimeDigits] == 'z';

    const uint32_t year = Decimal(date, 4);
    if (year < VCAL_FIRST_YEAR || year > VCAL_LAST_YEAR)
        return Fail(VCAL_ERR_YEAR_OUT_OF_RANGE, "vCal_ConvertDateStrToMinute (year)");
    const uint32_t month = Decimal(date + 4, 2);
    const uint32_t day = Decimal(date + 6, 2);
    const uint32_t hour = Decimal(time, 2);
    if (hour > kMaxHour) return Fail(VCAL_ERR_BAD_HOUR, "vCal_ConvertDateStrToMinute (hour)");
    const uint32_t minute = Decimal(time + 2, 2);
    if (minute > kMaxMinute)
        return Fail(VCAL_ERR_BAD_MINUTE, "vCal_ConvertDateStrToMinute (minute)");

    // Month "00" becomes 65535 here, which KV_DateSet refuses as a month.
    KV_Date calendarDate{};
    int32_t status = KV_DateSet(&calendarDate, static_cast<uint16_t>(day),
                                static_cast<uint16_t>(month - 1), static_cast<uint16_t>(year));
    switch (status) {
    case KV_DATE_OK: break;
    case KV_DATE_ERR_BAD_DAY:
    case KV_DATE_ERR_DAY_PAST_MONTH:
        return Fail(VCAL_ERR_BAD_DAY, "vCal_ConvertDateStrToMinute (day)");
    case KV_DATE_ERR_BAD_MONTH:
        return Fail(VCAL_ERR_BAD_MONTH, "vCal_ConvertDateStrToMinute (month)");
    default: return Fail(status, "vCal_ConvertDateStrToMinute: KV_DateSet");
    }
    DayId dayId = 0;
    status = KV_DateGetDayId(&calendarDate, &dayId);
    if (status != KV_DATE_OK) return Fail(status, "vCal_ConvertDateStrToMinute:  KV_DateGetDayId");

    int64_t minutes =
        int64_t{dayId - 1} * VCAL_MINUTES_PER_DAY + hour * VCAL_MINUTES_PER_HOUR + minute;
    if (!utc && utcOffset != nullptr) minutes -= *utcOffset;
    if (minutes < 0 || minutes > int64_t{UINT32_MAX})
        return Fail(VCAL_ERR_YEAR_OUT_OF_RANGE, "vCal_ConvertDateStrToMinute (year)");
    *result = static_cast<uint32_t>(minutes);
    return VCAL_OK;
}

int isDayOfWeek(const char* text, uint16_t* weekDay) {
    if (text == nullptr || weekDay == nullptr || text[0] == '\0') return 0;
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const char second = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
    for (size_t i = 0; i < kWeekDayCodes.size(); ++i) {
        if (kWeekDayCodes[i][0] == first && kWeekDayCodes[i][1] == second) {
            *weekDay = static_cast<uint16_t>(i);
            return 1;
        }
    }
    return 0;
}

}  // extern "C"
