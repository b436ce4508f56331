/*
 * repair_lines.cpp - reading the parts of a content line and of a
 * date-time the lenient way, for the repair pass.
 *
 * These readers accept more than the strict checks do (ISO dashes and
 * colons, dates without a time, hour 24, blanks), because their job is
 * to find out what a writer meant; what they produce is always the
 * strict form.
 */
#include <cstdint>
#include <cstdio>
#include <string>

#include "vcal/chars.h"
#include "vcal/parser_internal.h"
#include "vcal/reader_internal.h"
#include "vcal/repair_internal.h"
#include "vcal/vcal_datetime.h"
#include "vcal/vcal_tree.h"

namespace vcal_repair {
namespace {

using vcal_chars::Trim;

using vcal_chars::IsDigit;
using vcal_chars::IsLetter;
using vcal_chars::Upper;

std::string UpperOf(const std::string& text) {
    std::string upper(text);
    for (char& c : upper) c = Upper(c);
    return upper;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int Digits(const std::string& text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = 0; i < count; ++i) value = value * 10 + (text[at + i] - '0');
    return value;
}

}  // namespace

Property SplitProperty(const std::string& text) {
    Property p;
    const size_t colon = text.find(':');
    p.hasColon = colon != std::string::npos;
    const std::string head = p.hasColon ? text.substr(0, colon) : text;
    const size_t semicolon = head.find(';');
    p.name = Trim(semicolon == std::string::npos ? head : head.substr(0, semicolon));
    p.params = semicolon == std::string::npos ? std::string() : head.substr(semicolon);
    p.value = p.hasColon ? text.substr(colon + 1) : std::string();
    p.upperName = UpperOf(p.name);
    // The id is the strict parser's own reading of the line (names are
    // taken as prefixes there, so "VERSIONX:" is a VERSION line): every
    // repair then treats a line as the strict parser will.
    p.id = vcal_words::StandardToken(text.c_str(), text.size() + 1);
    return p;
}

std::string JoinProperty(const Property& p) { return p.name + p.params + ":" + p.value; }

EdgeLine ClassifyEdge(const std::string& text) {
    // Whatever the strict parser takes for a BEGIN or END line is one here
    // too (it reads "BEGIN" and the block name as prefixes, with anything
    // but letters between them), so no line the repair writes as a
    // property can end a block when the repaired text is read.
    EdgeLine edge;
    const vcal_parser::LineKind kind = vcal_parser::ClassifyLine(text.c_str());
    if (kind.edge == vcal_parser::Edge::kNone) return edge;
    edge.edge = kind.edge == vcal_parser::Edge::kBegin ? EdgeKind::kBegin : EdgeKind::kEnd;
    const std::string keyword = edge.edge == EdgeKind::kBegin ? "BEGIN:" : "END:";
    switch (kind.block) {
    case vcal_parser::BlockName::kCalendar: edge.block = "VCALENDAR"; break;
    case vcal_parser::BlockName::kEvent: edge.block = "VEVENT"; break;
    case vcal_parser::BlockName::kTodo: edge.block = "VTODO"; break;
    case vcal_parser::BlockName::kOther: {
        // Another block (VALARM, VTIMEZONE): its name, when the line has
        // the plain shape WORD:NAME; else the block stays unnamed.
        size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t wordEnd = i;
        while (wordEnd < text.size() && IsLetter(text[wordEnd])) ++wordEnd;
        const std::string word = UpperOf(text.substr(i, wordEnd - i)) + ":";
        size_t j = wordEnd;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (word != keyword || j >= text.size() || text[j] != ':') break;
        ++j;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        size_t nameEnd = j;
        while (nameEnd < text.size() &&
               (IsLetter(text[nameEnd]) || IsDigit(text[nameEnd]) || text[nameEnd] == '-'))
            ++nameEnd;
        for (size_t k = nameEnd; k < text.size(); ++k)
            if (text[k] != ' ' && text[k] != '\t' && text[k] != ':' && text[k] != ';') nameEnd = j;
        if (nameEnd > j) edge.block = UpperOf(text.substr(j, nameEnd - j));
        break;
    }
    }
    edge.plain = !edge.block.empty() && text == keyword + edge.block;
    return edge;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

namespace {

// Days since 1 January 1970 of a Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, DateTime* dt) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    dt->day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    dt->month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    dt->year = static_cast<int>(yoe + era * 400 + (dt->month <= 2));
}

constexpr int kMinutesPerDay = 24 * 60;

// A time written with its offset from UTC ("...T100000+0100"): the same
// instant in UTC.
void ToUtc(DateTime* dt, int offsetMinutes) {
    int64_t minutes = DaysFromCivil(dt->year, dt->month, dt->day) * kMinutesPerDay + dt->hour * 60 +
                      dt->minute - offsetMinutes;
    int64_t days = minutes / kMinutesPerDay;
    int64_t rest = minutes % kMinutesPerDay;
    if (rest < 0) {
        rest += kMinutesPerDay;
        --days;
    }
    CivilFromDays(days, dt);
    dt->hour = static_cast<int>(rest / 60);
    dt->minute = static_cast<int>(rest % 60);
    dt->utc = true;
}

}  // namespace

bool ParseDateTime(const std::string& raw, DateTime* out) {
    const std::string text = Trim(raw);
    // An offset behind the time ("+0100", "-05:00") names its zone.
    int offset = 0;
    bool hasOffset = false;
    std::string body = text;
    const size_t sign = text.find_last_of("+-");
    if (sign != std::string::npos && sign > 8 && text.find('T') != std::string::npos &&
        text.find('T') < sign && text.find('t') == std::string::npos) {
        std::string digits;
        for (size_t i = sign + 1; i < text.size(); ++i)
            if (text[i] != ':') digits.push_back(text[i]);
        bool allDigits = !digits.empty();
        for (char c : digits) allDigits = allDigits && IsDigit(c);
        if (allDigits && (digits.size() == 2 || digits.size() == 4)) {
            const int hours = Digits(digits, 0, 2);
            const int minutes = digits.size() == 4 ? Digits(digits, 2, 2) : 0;
            if (hours > 14 || minutes > 59) return false;
            offset = (hours * 60 + minutes) * (text[sign] == '-' ? -1 : 1);
            hasOffset = true;
            body = text.substr(0, sign);
        }
    }
    // Keep digits, T and Z; dashes and colons of the ISO forms go.
    std::string compact;
    for (char c : body) {
        if (c == '-' || c == ':') continue;
        compact.push_back(Upper(c));
    }
    DateTime dt;
    if (!compact.empty() && compact.back() == 'Z') {
        if (hasOffset) return false;
        dt.utc = true;
        compact.pop_back();
    }
    if (compact.size() < 8) return false;
    for (size_t i = 0; i < 8; ++i)
        if (!IsDigit(compact[i])) return false;
    dt.year = Digits(compact, 0, 4);
    dt.month = Digits(compact, 4, 2);
    dt.day = Digits(compact, 6, 2);
    if (compact.size() == 8) {
        dt.dateOnly = true;
        if (dt.utc) return false;
    } else {
        if (compact[8] != 'T') return false;
        const std::string time = compact.substr(9);
        if (time.size() != 4 && time.size() != 6) return false;
        for (char c : time)
            if (!IsDigit(c)) return false;
        dt.hour = Digits(time, 0, 2);
        dt.minute = Digits(time, 2, 2);
        dt.second = time.size() == 6 ? Digits(time, 4, 2) : 0;
        if (dt.hour > 24 || dt.minute > 59 || dt.second > 60) return false;
        if (dt.hour == 24 && (dt.minute != 0 || dt.second != 0)) return false;
        if (dt.second == 60) dt.second = 59;  // a leap second keeps its minute
    }
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > DaysInMonth(dt.year, dt.month))
        return false;
    if (hasOffset) {
        if (dt.dateOnly) return false;
        MendHour24(&dt);
        ToUtc(&dt, offset);
    }
    *out = dt;
    return true;
}

std::string FormatDateTime(const DateTime& dt) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d%s", dt.year, dt.month, dt.day,
                  dt.hour, dt.minute, dt.second, dt.utc ? "Z" : "");
    return text;
}

void NextDay(DateTime* dt) {
    if (++dt->day > DaysInMonth(dt->year, dt->month)) {
        dt->day = 1;
        if (++dt->month > 12) {
            dt->month = 1;
            ++dt->year;
        }
    }
}

bool MendHour24(DateTime* dt) {
    if (dt->hour != 24) return false;
    dt->hour = 0;
    NextDay(dt);
    return true;
}

void ShiftYears(DateTime* dt, int years) {
    dt->year += years;
    if (dt->month == 2 && dt->day == 29 && !IsLeap(dt->year)) dt->day = 28;
}

int ClampYear(DateTime* dt) {
    int target = dt->year;
    if (target < VCAL_FIRST_YEAR) target = VCAL_FIRST_YEAR;
    if (target > VCAL_LAST_YEAR) target = VCAL_LAST_YEAR;
    // A 29 February moves to the nearest leap year inside the window, so
    // that a birthday on that day keeps it.
    if (dt->month == 2 && dt->day == 29) {
        while (!IsLeap(target) && target < VCAL_LAST_YEAR && dt->year < VCAL_FIRST_YEAR) ++target;
        while (!IsLeap(target) && target > VCAL_FIRST_YEAR && dt->year > VCAL_LAST_YEAR) --target;
    }
    const int moved = target - dt->year;
    if (moved != 0) ShiftYears(dt, moved);
    return moved;
}

int CompareDateTime(const DateTime& a, const DateTime& b) {
    const int fields[2][6] = {{a.year, a.month, a.day, a.hour, a.minute, a.second},
                              {b.year, b.month, b.day, b.hour, b.minute, b.second}};
    for (int i = 0; i < 6; ++i)
        if (fields[0][i] != fields[1][i]) return fields[0][i] < fields[1][i] ? -1 : 1;
    return 0;
}

}  // namespace vcal_repair
