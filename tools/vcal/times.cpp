/*
 * times.cpp - showing Tarvapi times and reading UTC offsets.
 *
 * Records hold universal minutes since 1991-01-01 00:00 UTC. The tool
 * shows them at one fixed offset per run (the --tz offset, else the
 * machine's present offset) instead of following the machine's daylight
 * rules per instant: the same offset is what the engine applies to times
 * written without a zone, so such a time is shown exactly as written, and
 * every shown time can be turned back into universal time without
 * knowing the date. Dates are computed with plain civil-day arithmetic,
 * valid far beyond the engine's 1991 to 2036 range.
 */
#include <cctype>
#include <cstdio>
#include <ctime>

#include "tools/vcal/cli.h"

namespace vcalcli {
namespace {

constexpr int64_t kMinutesPerHour = 60;
constexpr int64_t kMinutesPerDay = 1440;
constexpr int kMaxOffset = 720; /* the query interface's usable range */
constexpr int kMaxOffsetHours = 12;
constexpr int kSecondsPerMinute = 60;

/* Days from 1970-01-01 to the given civil date (proleptic Gregorian). */
constexpr int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month;
    unsigned day;
};

constexpr Civil CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return Civil{static_cast<int64_t>(yoe) + era * 400 + (month <= 2), month, day};
}

/* Day 0 of the Tarvapi time base. */
constexpr int64_t kTarvapiEpochDays = DaysFromCivil(1991, 1, 1);
static_assert(CivilFromDays(kTarvapiEpochDays).year == 1991, "epoch round trip");

/* "1996-04-01", "14:00" parts of minutes counted from the Tarvapi base. */
void Split(int64_t minutes, char* date, size_t dateSize, char* time, size_t timeSize) {
    int64_t days = minutes >= 0 ? minutes / kMinutesPerDay
                                : -((-minutes + kMinutesPerDay - 1) / kMinutesPerDay);
    int64_t inDay = minutes - days * kMinutesPerDay;
    Civil civil = CivilFromDays(kTarvapiEpochDays + days);
    std::snprintf(date, dateSize, "%04lld-%02u-%02u", static_cast<long long>(civil.year),
                  civil.month, civil.day);
    std::snprintf(time, timeSize, "%02lld:%02lld", static_cast<long long>(inDay / kMinutesPerHour),
                  static_cast<long long>(inDay % kMinutesPerHour));
}

constexpr size_t kDateText = 24;
constexpr size_t kTimeText = 24;

int ReadDigits(std::string_view text, size_t* pos, size_t most, int* value) {
    int count = 0;
    *value = 0;
    while (*pos < text.size() && count < static_cast<int>(most) &&
           std::isdigit(static_cast<unsigned char>(text[*pos]))) {
        *value = *value * 10 + (text[*pos] - '0');
        ++*pos;
        ++count;
    }
    return count;
}

}  // namespace

bool ParseOffset(std::string_view text, int16_t* minutes) {
    if (text == "UTC" || text == "utc" || text == "Z" || text == "z" || text == "0") {
        *minutes = 0;
        return true;
    }
    if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) return false;
    size_t pos = 1;
    int hours = 0;
    int mins = 0;
    int hourDigits = ReadDigits(text, &pos, 2, &hours);
    if (hourDigits == 0) return false;
    if (pos < text.size() && text[pos] == ':') ++pos;
    if (pos < text.size()) {
        /* Minutes need exactly two digits: "+0530", "+05:30". */
        if (ReadDigits(text, &pos, 2, &mins) != 2 || pos != text.size()) return false;
        if (mins >= kMinutesPerHour) return false;
    }
    if (hours > kMaxOffsetHours) return false;
    int total = hours * static_cast<int>(kMinutesPerHour) + mins;
    if (total > kMaxOffset) return false;
    *minutes = static_cast<int16_t>(text[0] == '-' ? -total : total);
    return true;
}

int16_t MachineOffset() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    long offset = local.tm_gmtoff / kSecondsPerMinute;
    if (offset > kMaxOffset) offset = kMaxOffset;
    if (offset < -kMaxOffset) offset = -kMaxOffset;
    return static_cast<int16_t>(offset);
}

std::string FormatLocal(uint32_t minutes, int16_t offset) {
    char date[kDateText];
    char time[kTimeText];
    Split(static_cast<int64_t>(minutes) + offset, date, sizeof date, time, sizeof time);
    return std::string(date) + " " + time;
}

std::string FormatUtcIso(uint32_t minutes) {
    char date[kDateText];
    char time[kTimeText];
    Split(static_cast<int64_t>(minutes), date, sizeof date, time, sizeof time);
    return std::string(date) + "T" + time + ":00Z";
}

std::string FormatOffset(int16_t offset) {
    int magnitude = offset < 0 ? -offset : offset;
    char text[kTimeText];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+',
                  magnitude / static_cast<int>(kMinutesPerHour),
                  magnitude % static_cast<int>(kMinutesPerHour));
    return text;
}

std::string FormatLocalIso(uint32_t minutes, int16_t offset) {
    char date[kDateText];
    char time[kTimeText];
    Split(static_cast<int64_t>(minutes) + offset, date, sizeof date, time, sizeof time);
    return std::string(date) + "T" + time + ":00" + FormatOffset(offset);
}

std::string FormatDate(uint16_t year, uint16_t month1, uint16_t day) {
    char date[kDateText];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", year, month1, day);
    return date;
}

}  // namespace vcalcli
