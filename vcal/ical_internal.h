/*
 * ical_internal.h - the pieces the iCalendar writer and reader share:
 * the growing output with its notes, content-line parts, text escapes and
 * folding, and calendar arithmetic on dates and times.
 *
 * Everything here is plain C++ on std::string; the conversions catch
 * std::bad_alloc at their C entry and turn it into VCAL_ERR_NO_MEMORY.
 */
#ifndef VCAL_ICAL_INTERNAL_H
#define VCAL_ICAL_INTERNAL_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vcal/vcal_ical.h"

namespace vcal_ical {

// Longest line of iCalendar output in octets, without its CR LF.
constexpr size_t kFoldOctets = 75;
constexpr const char kCrLf[] = "\r\n";

struct Note {
    uint32_t line;
    std::string text;
};

// What a conversion builds before it is handed out.
struct Output {
    std::string text;
    std::vector<Note> notes;
    uint64_t items = 0;

    void AddNote(uint32_t line, std::string text) { notes.push_back({line, std::move(text)}); }
};

// Copies out into *result (allocated through the engine's shim). 0 or VCAL_ERR_NO_MEMORY.
int32_t HandOut(const Output& out, vCal_IcalResult* result);

// Sets every member of result to zero / null.
void ClearResult(vCal_IcalResult* result);

// ---------------------------------------------------------------- content lines

struct Param {
    std::string name;   // upper-cased; "" for a vCalendar bare value (";QUOTED-PRINTABLE")
    std::string value;  // as written, quotes removed
};

// A vCalendar content line cut into its parts. value is the raw value
// (neither decoded nor unescaped), without the line end.
struct LineParts {
    std::string name;  // upper-cased, group prefix ("A.") removed
    std::vector<Param> params;
    std::string_view value;
};

// false when the line has no ":".
bool SplitContentLine(const char* line, LineParts* parts);

// The value of the first parameter called name (upper case), or of a bare
// value equal to name; null when absent. A bare value matches as its own
// value: FindParam(parts, "ENCODING") finds ";QUOTED-PRINTABLE" as well.
const std::string* FindParam(const LineParts& parts, const char* name);

// The decoded text value of line (quoted-printable and CHARSET to UTF-8,
// "\;" "\," "\\" undone), as the item records hold texts. false on a line
// without a value or when memory ran out (*text is then empty).
bool DecodedText(const char* line, std::string* text);

// Splits a list value on separator into items, blanks around items
// dropped, empty items left out. With unescape a backslash keeps the
// character after it in the item (for raw values); decoded texts, whose
// escapes are undone already, are split with unescape false.
std::vector<std::string> SplitList(std::string_view raw, char separator, bool unescape = true);

// Appends text with the iCalendar TEXT escapes: "\\", "\;", "\,", and a
// line break (LF, CR LF or CR) as "\n".
void AppendEscaped(std::string* out, std::string_view text);

// A parameter value, quoted when it holds ":", ";" or ","; double quotes
// inside (which a parameter value cannot hold) become single ones.
std::string ParamValue(std::string_view value);

// Appends one content line (without its end) to out, folded so that no
// physical line exceeds kFoldOctets octets and no UTF-8 sequence is split,
// and ends it with CR LF.
void AppendFolded(std::string* out, std::string_view line);

// ---------------------------------------------------------------- dates and times

struct DateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    bool utc = false;       // ended in "Z"
    bool dateOnly = false;  // no time part was written
};

// "YYYYMMDD", "YYYYMMDDThhmm[ss][Z]" (also with "-" and ":" between the
// fields, as some writers put them). false for anything else or a date
// that does not exist.
bool ParseDateTime(std::string_view text, DateTime* value);

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int* year, int* month, int* day);
// 0 = Sunday ... 6 = Saturday.
int WeekDay(int64_t days);
int DaysInMonth(int year, int month);

// Seconds since 1970 of the fields read as UTC.
int64_t SecondsOf(const DateTime& value);
DateTime FromSeconds(int64_t seconds, bool utc);

// "YYYYMMDD" or "YYYYMMDDThhmmss" with a "Z" for utc.
std::string FormatDateTime(const DateTime& value);
std::string FormatDate(const DateTime& value);

// "+hhmm" / "-hhmm" for an offset in minutes.
std::string FormatOffset(int minutes);

// Reads a vCalendar UTC offset ("+01", "-0500", "-05:00", "+2"); false
// when it is none or lies beyond 14 hours.
bool ParseOffset(std::string_view text, int* minutes);

}  // namespace vcal_ical

#endif
