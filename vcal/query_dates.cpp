/*
 * query_dates.cpp - date texts and occurrences: the original token of a
 * date property, the occurrence list of a recurring record, and the
 * conversion of "m/d/y" date texts and "h:mm" time texts to Tarvapi
 * minutes.
 *
 * Unreadable date and time texts are not failures; they come back through
 * the valid flag, so a caller can check user input without log entries.
 */
#include <cstddef>
#include <cstdint>

#include "kvlib/kv_date.h"
#include "vcal/chars.h"
#include "vcal/query_internal.h"
#include "vcal/vcal_datetime.h"
#include "vcal/vcal_query.h"

namespace {

using vcal_query::Fail;

constexpr uint32_t kMinutesPerDay = 1440;
constexpr uint32_t kMinutesPerHour = 60;
constexpr size_t kDateTokenSize = VCAL_QUERY_DATE_STRING_SIZE;  // 16 characters and the 0 byte
constexpr uint16_t kSmallestDateBuffer = 16;
// This limit also serves the hour digits. Three digits leave room for leading zeros, as in "007".
constexpr size_t kMaxMonthDayDigits = 3;
constexpr size_t kMaxYearDigits = 4;
constexpr size_t kShortYearDigits = 2;
constexpr uint32_t kShortYearPivot = 90;  // 91-99: 19xx, 00-90: 20xx
constexpr uint32_t kNineteenHundred = 1900;
constexpr uint32_t kTwoThousand = 2000;
constexpr uint32_t kFirstYear = VCAL_FIRST_YEAR;
constexpr uint32_t kLastYear = VCAL_LAST_YEAR;
constexpr uint32_t kMaxMonth = 12;
constexpr uint32_t kMaxDay = 31;
constexpr uint32_t kMaxHour = 23;
constexpr uint32_t kMaxMinute = 59;
constexpr size_t kMinMinuteDigits = 2;
constexpr size_t kMaxMinuteDigits = 3;

using vcal_chars::IsDigit;

// Up to maxDigits decimal digits at *p; *digits receives how many.
uint32_t ReadDigits(const char** p, size_t maxDigits, size_t* digits) {
    uint32_t value = 0;
    size_t n = 0;
    // Moves the caller's pointer past the digits read and stops at the 0 byte. Callers ask for
    // four digits at most, so value stays within 9999 and cannot overflow.
    for (; n < maxDigits && IsDigit(**p); ++n, ++*p)
        value = value * 10 + static_cast<uint32_t>(**p - '0');
    *digits = n;
    return value;
}

// A 1-3 digit number in 1..max followed by the separator, which is passed.
bool ReadField(const char** p, char separator, uint32_t max, uint32_t* value) {
    size_t digits = 0;
    *value = ReadDigits(p, kMaxMonthDayDigits, &digits);
    // A fourth digit fails here too: in "1234/" the reading stops after "123" and finds '4' where
    // the separator should be.
    if (digits == 0 || **p != separator) return false;
    ++*p;
    // Zero is refused, which is why the hour, where 0 is valid, is not read through this function.
    return *value >= 1 && *value <= max;
}

// The property ids vCal_GetOriginalDateString accepts; it refuses others before it looks at the
// item's list.
bool IsDateProperty(uint16_t id) {
    switch (id) {
    case VCAL_PROP_COMPLETED:
    case VCAL_PROP_DCREATED:
    case VCAL_PROP_DUE:
    case VCAL_PROP_DTEND:
    case VCAL_PROP_DTSTART:
    case VCAL_PROP_LAST_MODIFIED: return true;
    default: return false;
    }
}

// The type alone decides the cast, and whatever is not an event is read as a to-do. The caller
// must therefore have checked itemType first.
const PropertyNode* PropertiesOf(const void* itemNode, uint16_t itemType) {
    return itemType == VCAL_ITEM_EVENT ? static_cast<const VEventNode*>(itemNode)->properties
                                       : static_cast<const VTodoNode*>(itemNode)->properties;
}

}  // namespace

extern "C" {

// Hands out the date as the line spells it, without converting it. The first node with the wanted
// id and a colon in its line supplies the token, and later ones are not looked at.
int32_t vCal_GetOriginalDateString(const void* itemNode, uint16_t itemType, uint16_t propertyId,
                                   char* dateStr, uint16_t size, int32_t* found) {
    if (itemNode == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_GetOriginalDateString: EventOrTodoPtr");
    if (dateStr == nullptr)
        return Fail(VCAL_ERR_NULL_BUFFER, "vCal_GetOriginalDateString: DateStr");
    if (size < kSmallestDateBuffer) {
        return Fail(VCAL_ERR_BUFFER_TOO_SMALL, "vCal_GetOriginalDateString: SizeOfDateStr");
    }
    if (itemType != VCAL_ITEM_EVENT && itemType != VCAL_ITEM_TODO) {
        return Fail(VCAL_ERR_BAD_ITEM_TYPE, "vCal_GetOriginalDateString: Not a event or todo");
    }
    if (!IsDateProperty(propertyId)) {
        return Fail(VCAL_ERR_NOT_A_DATE_PROPERTY, "vCal_GetOriginalDateString: token");
    }
    for (const PropertyNode* node = PropertiesOf(itemNode, itemType); node != nullptr;
         node = node->next) {
        // A node without a line, or below without a colon, is passed over, so a later node with
        // the same id can still answer.
        if (node->id != propertyId || node->line == nullptr) continue;
        int32_t pos = 0;
        while (node->line[pos] != '\0' && node->line[pos] != ':') ++pos;
        if (node->line[pos] != ':') continue;
        // Steps over the colon so that the token is read from the start of the value.
        ++pos;
        // Zeroed first, so the copy below finds an empty string if nothing is written into it.
        char token[kDateTokenSize] = {};
        vCal_GetOneDateFromLine(token, node->line, &pos);
        // A 16-byte buffer passes the size check but has no room for a
        // 16-character token and its 0 byte: the token is cut to fit.
        size_t n = 0;
        // With size 16 at most 15 characters are copied, which leaves index 15 for the 0 byte.
        for (; token[n] != '\0' && n + 1 < size; ++n) dateStr[n] = token[n];
        dateStr[n] = '\0';
        // Reports that the property was there, even when the token came out empty.
        if (found != nullptr) *found = 1;
        return 0;
    }
    // Not finding the property is a success, and dateStr keeps its earlier contents.
    if (found != nullptr) *found = 0;
    return 0;
}

int32_t vCal_GetRecurDateList(const PropertyParam* record, int32_t* recurring,
                              TimePlaceRecurList* list) {
    if (record == nullptr)
        return Fail(VCAL_ERR_NULL_RECORD, "vCal_GetRecurDateList: PropertyParamPtr");
    if (list == nullptr)
        return Fail(VCAL_ERR_NULL_LIST, "vCal_GetRecurDateList: TimePlaceRecurListPtr");
    *list = nullptr;
    if (recurring != nullptr) *recurring = 0;
    const PropertyFlags& flags = record->PropertyFlags;
    // Without RDATE or RRULE nothing is expanded: the caller gets a null list and recurring 0.
    if (flags.hasRDate == 0 && flags.hasRRule == 0) return 0;

    // A missing or earlier DTEND makes the unsigned difference huge.
    const uint32_t span = record->DTEnd - record->DTStart;
    // A DTEND 60 minutes before DTSTART gives a span of 4294967236, so the same comparison that
    // catches overlong items also sends this one to the default duration.
    const uint32_t duration =
        span <= VCAL_QUERY_MAX_DURATION ? span : uint32_t{VCAL_QUERY_DEFAULT_DURATION};
    // Minutes since midnight: a DTStart of 2970 leaves 90, which is 1:30.
    const uint32_t startOfDay = record->DTStart % kMinutesPerDay;
    const int32_t rc =
        GetRecurTimeList(list, record, record->RRuleDates, record->ExRuleDates, record->RDate.Next,
                         record->ExDate.Next, startOfDay, duration, 0);
    if (rc != 0) return Fail(rc, "vCal_GetRecurDateList: GetRecurTimeList");
    // Follows the list actually built, so a record with a rule but no resulting occurrences counts
    // as not recurring.
    if (recurring != nullptr) *recurring = *list != nullptr ? 1 : 0;
    return 0;
}

// The valid flag speaks only of the text. If a KV_Date call fails, it is still 1, so the return
// code has to be looked at first. *result is written only on full success.
int32_t vCal_DateStrToTarvapiTime(const char* dateStr, uint32_t* result, char separator,
                                  int32_t* valid) {
    if (dateStr == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_DateStrToTarvapiTime (DateStr)");
    if (result == nullptr)
        return Fail(VCAL_ERR_NULL_ARG, "vCal_DateStrToTarvapiTime (TarvapiTime)");
    if (valid == nullptr) return Fail(VCAL_ERR_NULL_ARG, "vCal_DateStrToTarvapiTime (valid)");
    *valid = 1;
    const char* p = dateStr;
    uint32_t month = 0;
    uint32_t day = 0;
    // Each successful read also passes its separator, so p stands at the year afterwards. A bad
    // month ends the test before the day is read.
    if (!ReadField(&p, separator, kMaxMonth, &month) || !ReadField(&p, separator, kMaxDay, &day)) {
        *valid = 0;
        return 0;
    }
    size_t digits = 0;
    uint32_t year = ReadDigits(&p, kMaxYearDigits, &digits);
    // The number of digits decides, not the value: "05" becomes 2005, while "0005" stays 5 and
    // goes to the range check as it is. One or three digits are refused.
    if (digits == kShortYearDigits) {
        year += year > kShortYearPivot ? kNineteenHundred : kTwoThousand;
    } else if (digits != kMaxYearDigits) {
        *valid = 0;
        return 0;
    }
    // Checked after the century is added, so two-digit years are held to the same range.
    if (year < kFirstYear || year > kLastYear) {
        *valid = 0;
        return 0;
    }
    KV_Date date;
    // KV_DateSet is given the month counted from 0, so January goes in as 0. ReadField has refused
    // month 0, so the subtraction cannot wrap.
    int32_t rc = KV_DateSet(&date, static_cast<uint16_t>(day), static_cast<uint16_t>(month - 1),
                            static_cast<uint16_t>(year));
    if (rc != 0) return Fail(rc, "vCal_DateStrToTarvapiTime: KV_DateSet");
    // Day ids are turned into minutes counting from id 1: id 1 gives 0 and id 3 gives 2880.
    DayId id = 0;
    rc = KV_DateGetDayId(&date, &id);
    if (rc != 0) return Fail(rc, "vCal_DateStrToTarvapiTime: KV_DateGetDayId");
    *result = (static_cast<uint32_t>(id) - 1) * kMinutesPerDay;
    return 0;
}

// Unlike the date conversion, a null timeStr or result is not a failure but simply makes the text
// invalid. The return value is 0 on every path, so valid is the only sign of a refused text, and
// *result is then left alone.
int32_t vCal_TimeStrToTarvapiTime(const char* timeStr, uint32_t* result, int32_t* valid) {
    bool ok = timeStr != nullptr && result != nullptr;
    uint32_t hours = 0;
    uint32_t minutes = 0;
    if (ok) {
        const char* p = timeStr;
        size_t digits = 0;
        hours = ReadDigits(&p, kMaxMonthDayDigits, &digits);
        // The digit count is needed because ":30" would otherwise read as hour 0.
        ok = digits > 0 && *p == ':' && hours <= kMaxHour;
        if (ok) {
            ++p;
            minutes = ReadDigits(&p, kMaxMinuteDigits, &digits);
            // "7:5" is refused for want of a second digit. Reading up to three makes "1:234" fail
            // as 234 minutes instead of passing as 1:23.
            ok = digits >= kMinMinuteDigits && minutes <= kMaxMinute;
        }
    }
    // "7:05" gives 7 * 60 + 5 = 425.
    if (ok) *result = hours * kMinutesPerHour + minutes;
    if (valid != nullptr) *valid = ok ? 1 : 0;
    return 0;
}

}  // extern "C"
