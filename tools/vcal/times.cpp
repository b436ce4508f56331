/*
 * times.cpp - showing Tarvapi times in a zone, and reading zones, offsets
 * and dates from the command line.
 *
 * Records hold universal minutes since 1991-01-01 00:00 UTC. A zone of
 * the system's database is applied through the C library (TZ and
 * localtime_r), so every instant is shown with the offset in force at that
 * instant, as the user's other programs show it; a fixed offset is plain
 * arithmetic. Dates are computed with civil-day arithmetic, valid far
 * beyond the engine's range.
 */
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <sys/stat.h>

#include "tools/vcal/cli.h"

namespace vcalcli {
namespace {

constexpr int64_t kMinutesPerHour = 60;
constexpr int64_t kMinutesPerDay = 1440;
/* The offsets in use on Earth: Baker Island to the Line Islands. */
constexpr int kMinOffset = -12 * 60;
constexpr int kMaxOffset = 14 * 60;
constexpr int kMaxOffsetHours = 14;
constexpr int kSecondsPerMinute = 60;
/* Where the C library looks for zone files when TZDIR is not set. */
constexpr char kZoneDirectory[] = "/usr/share/zoneinfo";
/* Zone names stay short; a longer text is no name of the database. */
constexpr size_t kLongestZoneName = 64;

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
/* The Tarvapi base in Unix seconds. */
constexpr int64_t kTarvapiEpochSeconds = kTarvapiEpochDays * kMinutesPerDay * kSecondsPerMinute;
/* The last minute the engine's base holds. */
constexpr int64_t kLastMinute = UINT32_MAX;

/* Writes value as exactly width digits (zero-padded) before end. */
char* Digits(char* at, int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + width;
}

/* "1996-04-01", "14:00" parts of minutes counted from the Tarvapi base
   (years of four digits: the base reaches 9156). Written by hand: an
   agenda formats several of them per item. */
void Split(int64_t minutes, char* date, size_t dateSize, char* time, size_t timeSize) {
    int64_t days = minutes >= 0 ? minutes / kMinutesPerDay
                                : -((-minutes + kMinutesPerDay - 1) / kMinutesPerDay);
    int64_t inDay = minutes - days * kMinutesPerDay;
    Civil civil = CivilFromDays(kTarvapiEpochDays + days);
    if (dateSize < sizeof "1996-04-01" || timeSize < sizeof "14:00") return;
    char* at = Digits(date, civil.year, 4);
    *at++ = '-';
    at = Digits(at, civil.month, 2);
    *at++ = '-';
    at = Digits(at, civil.day, 2);
    *at = '\0';
    at = Digits(time, inDay / kMinutesPerHour, 2);
    *at++ = ':';
    at = Digits(at, inDay % kMinutesPerHour, 2);
    *at = '\0';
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

bool ParseOffset(std::string_view text, int32_t* minutes) {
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
    if (text[0] == '-') total = -total;
    if (total < kMinOffset || total > kMaxOffset) return false;
    *minutes = total;
    return true;
}

namespace {

/* A name the C library would find in the zone database: relative, without
   "..", naming a regular file there. glibc takes an unknown name silently
   as UTC, so the file is looked for first. */
bool ZoneFileExists(std::string_view name) {
    if (name.empty() || name.size() > kLongestZoneName || name[0] == '/' ||
        name.find("..") != std::string_view::npos)
        return false;
    for (char c : name) {
        const bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' ||
                             c == '-' || c == '+';
        if (!allowed) return false;
    }
    const char* dir = std::getenv("TZDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : kZoneDirectory) + "/";
    path.append(name);
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

namespace {

/* The rules of a zone are the C library's, one set per process: each time
   a Zone sets them this count goes up, and the days a thread keeps (its
   own, so threads that show times side by side share no table) are
   forgotten when it has changed. */
std::atomic<uint32_t> gZoneChanges{0};

struct DayOffset {
    uint32_t day = 0; /* day number + 1; 0 for an empty slot */
    int32_t offset = 0;
};
constexpr size_t kCachedDays = 4096;
struct DayCache {
    uint32_t zoneChanges = 0;
    std::vector<DayOffset> days;
};
thread_local DayCache tDayCache;

/* TZ as the process found it (null when unset), before --tz changed it. */
const std::string* UserTz() {
    static const std::string* user = [] {
        const char* tz = std::getenv("TZ");
        return tz != nullptr ? new std::string(tz) : nullptr;
    }();
    return user;
}

}  // namespace

Zone::Zone() {
    const std::string* tz = UserTz();
    if (tz != nullptr) {
        setenv("TZ", tz->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    name_ = tz != nullptr && !tz->empty() ? *tz : "local";
    tzset();
    gZoneChanges.fetch_add(1, std::memory_order_relaxed);
}

bool Zone::Set(std::string_view text, std::string* why) {
    int32_t offset = 0;
    if (text == "local") {
        *this = Zone();
        return true;
    }
    if (ParseOffset(text, &offset)) {
        rules_ = false;
        fixed_ = offset;
        name_ = offset == 0 ? "UTC" : FormatOffset(offset);
        return true;
    }
    if (!ZoneFileExists(text)) {
        *why = "no such zone '" + std::string(text) +
               "' (a zone name such as Europe/Berlin, UTC, local, or an offset from -12:00 to "
               "+14:00)";
        return false;
    }
    std::string name(text);
    setenv("TZ", name.c_str(), 1);
    tzset();
    rules_ = true;
    name_ = name;
    gZoneChanges.fetch_add(1, std::memory_order_relaxed);
    return true;
}

namespace {

int32_t RulesOffset(int64_t tarvapiMinutes) {
    std::time_t when =
        static_cast<std::time_t>(kTarvapiEpochSeconds + tarvapiMinutes * kSecondsPerMinute);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return 0;
    return static_cast<int32_t>(local.tm_gmtoff / kSecondsPerMinute);
}

}  // namespace

int32_t Zone::OffsetAt(uint32_t utcMinutes) const {
    if (!rules_) return fixed_;
    /* An agenda asks for the days it shows again and again, and a zone
       changes its offset at most once in a day: a day whose first and
       last minute agree has that offset throughout. Days are kept in a
       small table by day number. */
    DayCache& cache = tDayCache;
    const uint32_t changes = gZoneChanges.load(std::memory_order_relaxed);
    if (cache.days.empty() || cache.zoneChanges != changes) {
        cache.days.assign(kCachedDays, DayOffset{});
        cache.zoneChanges = changes;
    }
    const uint32_t day = utcMinutes / kMinutesPerDay;
    DayOffset& slot = cache.days[day % kCachedDays];
    if (slot.day == day + 1) return slot.offset;
    const int64_t start = static_cast<int64_t>(day) * kMinutesPerDay;
    const int32_t first = RulesOffset(start);
    if (RulesOffset(start + kMinutesPerDay - 1) != first) return RulesOffset(utcMinutes);
    slot.day = day + 1;
    slot.offset = first;
    return first;
}

uint32_t Zone::FromWall(uint32_t wallMinutes) const {
    auto clamp = [](int64_t m) {
        return static_cast<uint32_t>(m < 0 ? 0 : m > kLastMinute ? kLastMinute : m);
    };
    if (!rules_) return clamp(static_cast<int64_t>(wallMinutes) - fixed_);
    /* The offset at the wall time read as universal time is a first
       guess; the offset at the instant it gives settles it, except in a
       gap, where the earlier offset is kept. */
    const int32_t guess = OffsetAt(wallMinutes);
    const uint32_t first = clamp(static_cast<int64_t>(wallMinutes) - guess);
    const int32_t settled = OffsetAt(first);
    if (settled == guess) return first;
    const uint32_t second = clamp(static_cast<int64_t>(wallMinutes) - settled);
    return OffsetAt(second) == settled ? second : first;
}

std::string FormatLocal(uint32_t minutes, const Zone& zone) {
    char date[kDateText];
    char time[kTimeText];
    Split(static_cast<int64_t>(minutes) + zone.OffsetAt(minutes), date, sizeof date, time,
          sizeof time);
    return std::string(date) + " " + time;
}

namespace {

/* "YYYY-MM-DDTHH:MM:00" of minutes counted from the Tarvapi base. */
char* WriteIsoBody(int64_t minutes, char* out) {
    char date[kDateText];
    char time[kTimeText];
    Split(minutes, date, sizeof date, time, sizeof time);
    const size_t dateLength = std::strlen(date);
    std::memcpy(out, date, dateLength);
    out += dateLength;
    *out++ = 'T';
    const size_t timeLength = std::strlen(time);
    std::memcpy(out, time, timeLength);
    out += timeLength;
    *out++ = ':';
    *out++ = '0';
    *out++ = '0';
    return out;
}

char* WriteOffset(int32_t offset, char* out) {
    const int64_t magnitude = offset < 0 ? -static_cast<int64_t>(offset) : offset;
    *out++ = offset < 0 ? '-' : '+';
    out = Digits(out, magnitude / kMinutesPerHour % 100, 2);
    *out++ = ':';
    return Digits(out, magnitude % kMinutesPerHour, 2);
}

}  // namespace

size_t WriteUtcIso(uint32_t minutes, char* out) {
    char* end = WriteIsoBody(static_cast<int64_t>(minutes), out);
    *end++ = 'Z';
    return static_cast<size_t>(end - out);
}

size_t WriteLocalIso(uint32_t minutes, const Zone& zone, char* out) {
    const int32_t offset = zone.OffsetAt(minutes);
    char* end = WriteIsoBody(static_cast<int64_t>(minutes) + offset, out);
    return static_cast<size_t>(WriteOffset(offset, end) - out);
}

std::string FormatUtcIso(uint32_t minutes) {
    char text[kIsoTextSize];
    return std::string(text, WriteUtcIso(minutes, text));
}

std::string FormatOffset(int32_t offset) {
    char text[kTimeText];
    return std::string(text, static_cast<size_t>(WriteOffset(offset, text) - text));
}

std::string FormatLocalIso(uint32_t minutes, const Zone& zone) {
    char text[kIsoTextSize];
    return std::string(text, WriteLocalIso(minutes, zone, text));
}

std::string FormatDate(uint16_t year, uint16_t month1, uint16_t day) {
    char date[kDateText];
    char* at = Digits(date, year, 4);
    *at++ = '-';
    at = Digits(at, month1, 2);
    *at++ = '-';
    at = Digits(at, day, 2);
    return std::string(date, static_cast<size_t>(at - date));
}

bool ParseDate(std::string_view text, uint32_t* wallMinutes) {
    size_t pos = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    if (ReadDigits(text, &pos, 4, &year) != 4 || pos >= text.size() || text[pos++] != '-')
        return false;
    if (ReadDigits(text, &pos, 2, &month) != 2 || pos >= text.size() || text[pos++] != '-')
        return false;
    if (ReadDigits(text, &pos, 2, &day) != 2) return false;
    if (pos < text.size()) {
        if (text[pos] != 'T' && text[pos] != ' ') return false;
        ++pos;
        if (ReadDigits(text, &pos, 2, &hour) != 2 || pos >= text.size() || text[pos++] != ':')
            return false;
        if (ReadDigits(text, &pos, 2, &minute) != 2 || pos != text.size()) return false;
    }
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute >= kMinutesPerHour) return false;
    const int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const Civil back = CivilFromDays(days);
    if (back.month != static_cast<unsigned>(month) || back.day != static_cast<unsigned>(day))
        return false; /* 2001-02-30 */
    const int64_t wall =
        (days - kTarvapiEpochDays) * kMinutesPerDay + hour * kMinutesPerHour + minute;
    if (wall < 0 || wall > kLastMinute) return false;
    *wallMinutes = static_cast<uint32_t>(wall);
    return true;
}

}  // namespace vcalcli
