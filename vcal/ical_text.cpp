// Content lines, text escapes, folding and calendar arithmetic shared by
// the iCalendar writer and reader.
#include <cstdio>
#include <cstring>
#include <new>

#include "kvlib/alloc.h"
#include "vcal/chars.h"
#include "vcal/ical_internal.h"
#include "vcal/vcal_record.h"

namespace vcal_ical {
namespace {

using vcal_chars::IsDigit;

constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;
constexpr int kSecondsPerDay = 86400;
// An offset of 14:00, or 840 minutes, is the largest that ParseOffset accepts in either direction.
constexpr int kMaxOffsetMinutes = 14 * kMinutesPerHour;

// Works on ASCII letters alone and ignores the locale, so the bytes of a UTF-8 character pass
// through unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Uppered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Upper(c);
    return out;
}

// The result points into the caller's text and must not outlive it. Text of nothing but blanks
// gives an empty view.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The copy comes from kv_alloc because vCal_FreeIcalResult releases it with kv_alloc::Free. The
// terminator is copied too, so an empty string still takes one byte and null can stand for lack of
// memory.
char* CopyText(const std::string& text) {
    char* copy = static_cast<char*>(kv_alloc::Malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Number of digits at text[at] (at most count), read into *value.
bool Digits(std::string_view text, size_t at, size_t count, int* value) {
    // The range is checked before any character is read, so callers may probe past the end of a
    // short text. On failure *value keeps what it had, which ParseDateTime relies on for optional
    // seconds.
    if (at + count > text.size()) return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!IsDigit(text[at + i])) return false;
        v = v * 10 + (text[at + i] - '0');
    }
    *value = v;
    return true;
}

}  // namespace

// Overwrites the pointers without freeing them, so a result that owns memory has to go through
// vCal_FreeIcalResult instead.
void ClearResult(vCal_IcalResult* result) {
    result->text = nullptr;
    result->length = 0;
    result->notes = nullptr;
    result->noteCount = 0;
    result->items = 0;
}

// Copies the C++ output into memory the caller owns and later releases with vCal_FreeIcalResult.
// It is all or nothing: if one allocation fails, what was copied is freed and the result is left
// cleared.
int32_t HandOut(const Output& out, vCal_IcalResult* result) {
    ClearResult(result);
    char* text = CopyText(out.text);
    vCal_IcalNote* notes = nullptr;
    if (text != nullptr && !out.notes.empty())
        notes = kv_alloc::CallocOf<vCal_IcalNote>(out.notes.size());
    bool ok = text != nullptr && (out.notes.empty() || notes != nullptr);
    // Stops at the first failed copy. The entries after it are still null from the zeroed
    // allocation, so the cleanup can walk the whole array.
    for (size_t i = 0; ok && i < out.notes.size(); ++i) {
        notes[i].line = out.notes[i].line;
        notes[i].text = CopyText(out.notes[i].text);
        ok = notes[i].text != nullptr;
    }
    // The fields are filled in even when a copy failed, since vCal_FreeIcalResult finds the
    // partial allocations through them.
    result->text = text;
    result->length = out.text.size();
    result->notes = notes;
    // The count follows the array and not out.notes: without an array it must be 0, or the cleanup
    // would index a null pointer.
    result->noteCount = notes != nullptr ? out.notes.size() : 0;
    result->items = out.items;
    if (!ok) {
        vCal_FreeIcalResult(result);
        return VCAL_ERR_NO_MEMORY;
    }
    return 0;
}

// Cuts "item1.Note;X=a:hello" into the name NOTE, one parameter X with value "a", and the value
// "hello". The value is a view into line, so line must outlive parts, while names and parameters
// are copies.
bool SplitContentLine(const char* line, LineParts* parts) {
    parts->name.clear();
    parts->params.clear();
    parts->value = {};
    const char* p = line;
    const char* nameStart = p;
    while (*p != '\0' && *p != ';' && *p != ':' && *p != '\r' && *p != '\n') {
        // Each dot moves the start on, so the part after the last dot is taken as the name.
        if (*p == '.') nameStart = p + 1;  // a group prefix
        ++p;
    }
    parts->name = Uppered(Trimmed(std::string_view(nameStart, static_cast<size_t>(p - nameStart))));
    while (*p == ';') {
        ++p;
        Param param;
        std::string text;
        bool quoted = false;
        bool named = false;
        for (; *p != '\0' && *p != '\r' && *p != '\n'; ++p) {
            // Quote marks switch the mode and are dropped. Between them ';', ':' and '=' are
            // ordinary text, so X="a:b" gives the value a:b and does not end the parameters.
            if (*p == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (*p == ';' || *p == ':')) break;
            // The first unquoted '=' ends the name; later ones belong to the value, so A=b=c gives
            // A with "b=c".
            if (!quoted && *p == '=' && !named) {
                param.name = Uppered(Trimmed(text));
                text.clear();
                named = true;
                continue;
            }
            text += *p;
        }
        param.value = std::string(Trimmed(text));
        // A parameter without '=' keeps an empty name and is put in upper case, because FindParam
        // compares it with an upper-case table. Named values keep their case.
        if (!named) param.value = Uppered(param.value);
        parts->params.push_back(std::move(param));
    }
    // Without a colon there is no value and the line is refused, though name and params are
    // already filled in by then.
    if (*p != ':') return false;
    ++p;
    const char* end = p + std::strcspn(p, "\r\n");
    parts->value = std::string_view(p, static_cast<size_t>(end - p));
    return true;
}

// Named parameters win over bare ones, and the first match is taken. The name has to be given in
// upper case. The pointer leads into parts and is valid until parts changes; null means the
// parameter is absent.
const std::string* FindParam(const LineParts& parts, const char* name) {
    for (const Param& param : parts.params)
        if (param.name == name) return &param.value;
    // Bare values name their parameter by what they are.
    static const char* const kBareOf[][2] = {{"QUOTED-PRINTABLE", "ENCODING"},
                                             {"BASE64", "ENCODING"},
                                             {"8BIT", "ENCODING"},
                                             {"7BIT", "ENCODING"},
                                             {"URL", "VALUE"},
                                             {"CID", "VALUE"},
                                             {"CONTENT-ID", "VALUE"},
                                             {"INLINE", "VALUE"}};
    // For a line such as "NOTE;BASE64:..." a search for ENCODING finds no named parameter and
    // returns the bare value BASE64 here.
    for (const Param& param : parts.params) {
        if (!param.name.empty()) continue;
        for (const auto& bare : kBareOf)
            if (param.value == bare[0] && std::strcmp(name, bare[1]) == 0) return &param.value;
    }
    return nullptr;
}

// Returns false with an empty text when the line has no value or cannot be decoded, so callers
// that ignore the return value still get a usable string.
bool DecodedText(const char* line, std::string* text) {
    text->clear();
    // A line without parameters whose value is printable ASCII without a
    // backslash decodes to itself (what the record's decoding gives it),
    // so nearly every line is taken as it stands, without an allocation.
    const char* p = line;
    while (*p != '\0' && *p != ':' && *p != ';' && *p != '\r' && *p != '\n') ++p;
    // Stopping at ';' means there are parameters, perhaps an encoding, so such lines go to the
    // full decoder below.
    if (*p == ':') {
        const char* value = p + 1;
        while (*value == ' ' || *value == '\t') ++value;
        const char* end = value;
        while (*end >= 0x20 && *end < 0x7f && *end != '\\') ++end;
        // The scan reached the end of the line, so nothing in the value needs decoding. A tab, a
        // backslash or a non-ASCII byte would have stopped it earlier.
        if (*end == '\0' || *end == '\r' || *end == '\n') {
            if (end == value) return false;  // no value
            text->assign(value, static_cast<size_t>(end - value));
            return true;
        }
    }
    char* field = nullptr;
    const int32_t code = vCal_mallocCopy2ndStrValueInFirst_QP(&field, line);
    // Out of memory ends the conversion instead of losing the text.
    if (code == VCAL_ERR_NO_MEMORY) throw std::bad_alloc();
    if (code != 0 || field == nullptr) return false;
    text->assign(field);
    kv_alloc::Free(field);
    return true;
}

// With separator ',' and unescape set, "a\,b, c,," gives "a,b" and "c": an escaped separator does
// not split, items are trimmed, and empty ones are dropped.
std::vector<std::string> SplitList(std::string_view raw, char separator, bool unescape) {
    std::vector<std::string> items;
    std::string item;
    auto flush = [&] {
        std::string_view trimmed = Trimmed(item);
        if (!trimmed.empty()) items.emplace_back(trimmed);
        item.clear();
    };
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // A backslash that is the last character has nothing to escape and is kept as text.
        if (unescape && c == '\\' && i + 1 < raw.size()) {
            item += raw[++i];
            continue;
        }
        if (c == separator) {
            flush();
            continue;
        }
        item += c;
    }
    // The last item has no separator after it and would be lost without this call.
    flush();
    return items;
}

void AppendEscaped(std::string* out, std::string_view text) {
    // Runs without a character to escape go in whole: nearly every text
    // is one such run.
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const unsigned char u = static_cast<unsigned char>(c);
        const bool special = c == '\\' || c == ';' || c == ',' || u < 0x20 || u == 0x7f;
        // A tab counts as a control character in the test above but is allowed in text, so it
        // stays in the run.
        if (!special || c == '\t') continue;
        // The pending run must go out before the escape to keep the order. Moving run past this
        // character is also what drops the control characters that get no replacement.
        out->append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '\\': *out += "\\\\"; break;
        case ';': *out += "\\;"; break;
        case ',': *out += "\\,"; break;
        case '\r':
            // CR LF is one line break, so both bytes are skipped and a single \n is written. With
            // CR at 3, i becomes 4 and the next run starts at 5.
            if (i + 1 < text.size() && text[i + 1] == '\n') run = ++i + 1;
            *out += "\\n";
            break;
        case '\n': *out += "\\n"; break;
        default: break;  // other control characters are not allowed in TEXT
        }
    }
    out->append(text.data() + run, text.size() - run);
}

// A quoted parameter value cannot hold a double quote, so these become apostrophes. Quotes are
// added when the value has a ':', ';' or ',' that would otherwise end it: Smith, "Al" becomes
// "Smith, 'Al'".
std::string ParamValue(std::string_view value) {
    std::string text;
    bool quote = false;
    for (char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') continue;
        if (c == '"') c = '\'';
        if (c == ':' || c == ';' || c == ',') quote = true;
        text += c;
    }
    return quote ? "\"" + text + "\"" : text;
}

void AppendFolded(std::string* out, std::string_view line) {
    size_t at = 0;
    size_t room = kFoldOctets;  // octets the current physical line still takes
    // A line that fits exactly is not folded. As more than room octets remain, line[at + room]
    // exists and can be tested for a continuation byte.
    while (line.size() - at > room) {
        // Cut before a UTF-8 continuation byte never: step back to the
        // start of the character that would be split.
        size_t cut = at + room;
        while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        // Without this a long run of continuation bytes would leave cut at its start and the loop
        // would never advance.
        if (cut == at) cut = at + room;  // no character start: bytes that are not UTF-8
        out->append(line.data() + at, cut - at);
        *out += kCrLf;
        *out += ' ';
        at = cut;
        // The leading space of a continuation line counts towards its length, so one octet less is
        // left for text.
        room = kFoldOctets - 1;
    }
    out->append(line.data() + at, line.size() - at);
    *out += kCrLf;
}

// Counts days from 1970-01-01, which is day 0. The year is taken to begin in March, so a leap day
// falls at its end and does not shift the months before it.
int64_t DaysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    // Rounds down for negative years too: year -1 gives era -1, where plain division would give 0
    // and a negative year of the era.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days. For 1970-01-01 the shifted year is 1969, so era is 4 and doe is
    // 135080, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year and 400-year eras.
void CivilFromDays(int64_t days, int* year, int* month, int* day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399, not 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Day 306 of such a year gives 10, which becomes January, and
    // the day works out as 1.
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

// Sunday is 0. The remainder is negative for days before the epoch, hence the correction: day -5
// gives -1, then 6, a Saturday.
int WeekDay(int64_t days) {
    const int64_t w = (days + 4) % 7;  // 1970-01-01 was a Thursday
    return static_cast<int>(w < 0 ? w + 7 : w);
}

// The month must be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return kDays[month - 1];
}

// Accepts a date alone or a date with a time, seconds and a final Z being optional: "2024-02-29",
// "20240229T1030Z". *value is written only on success.
bool ParseDateTime(std::string_view text, DateTime* value) {
    text = Trimmed(text);
    std::string compact;  // without the "-" and ":" some writers put in
    for (char c : text)
        if (c != '-' && c != ':') compact += c;
    DateTime v;
    if (!Digits(compact, 0, 4, &v.year) || !Digits(compact, 4, 2, &v.month) ||
        !Digits(compact, 6, 2, &v.day))
        return false;
    size_t at = 8;
    if (at == compact.size()) {
        v.dateOnly = true;
    } else {
        if (Upper(compact[at]) != 'T') return false;
        ++at;
        if (!Digits(compact, at, 2, &v.hour) || !Digits(compact, at + 2, 2, &v.minute))
            return false;
        at += 4;
        if (Digits(compact, at, 2, &v.second)) at += 2;
        if (at < compact.size() && Upper(compact[at]) == 'Z') {
            v.utc = true;
            ++at;
        }
        // Anything left over makes the whole text invalid, such as the offset in
        // "20240229T103000+0100".
        if (at != compact.size()) return false;
    }
    // The month is tested first because DaysInMonth may not be called with one out of range.
    if (v.month < 1 || v.month > 12 || v.day < 1 || v.day > DaysInMonth(v.year, v.month))
        return false;
    if (v.hour > 23 || v.minute > 59 || v.second > 60) return false;
    // A leap second is accepted but moved to 59, since the day arithmetic has no room for a 61st
    // second.
    if (v.second == 60) v.second = 59;
    *value = v;
    return true;
}

// The utc flag is not looked at: a local time gives seconds on its own local clock, and any zone
// offset is the caller's business.
int64_t SecondsOf(const DateTime& value) {
    return DaysFromCivil(value.year, value.month, value.day) * kSecondsPerDay +
           (value.hour * kMinutesPerHour + value.minute) * kSecondsPerMinute + value.second;
}

DateTime FromSeconds(int64_t seconds, bool utc) {
    int64_t days = seconds / kSecondsPerDay;
    int64_t rest = seconds % kSecondsPerDay;
    // Division rounds towards zero, so times before 1970 need a step back: -1 becomes day -1 with
    // 86399 seconds, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    DateTime v;
    CivilFromDays(days, &v.year, &v.month, &v.day);
    v.hour = static_cast<int>(rest / 3600);
    v.minute = static_cast<int>(rest / 60 % 60);
    v.second = static_cast<int>(rest % 60);
    v.utc = utc;
    return v;
}

namespace {

// Writes exactly count digits with leading zeros and no terminator, so 7 in two places is "07".
// Higher digits that do not fit are dropped, and the value must not be negative.
void PutDigits(char* at, int value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

std::string FormatDate(const DateTime& value) {
    char text[8];
    PutDigits(text, value.year % 10000, 4);
    PutDigits(text + 4, value.month, 2);
    PutDigits(text + 6, value.day, 2);
    return std::string(text, sizeof text);
}

std::string FormatDateTime(const DateTime& value) {
    if (value.dateOnly) return FormatDate(value);
    char text[16];
    PutDigits(text, value.year % 10000, 4);
    PutDigits(text + 4, value.month, 2);
    PutDigits(text + 6, value.day, 2);
    text[8] = 'T';
    PutDigits(text + 9, value.hour, 2);
    PutDigits(text + 11, value.minute, 2);
    PutDigits(text + 13, value.second, 2);
    text[15] = 'Z';
    // The Z is put in the buffer either way, and the length decides whether it is part of the
    // result.
    return std::string(text, value.utc ? 16 : 15);
}

std::string FormatOffset(int minutes) {
    char text[8];
    // The sign is taken off first, so that division and remainder both work on a positive number:
    // -330 gives "-0530".
    const int magnitude = minutes < 0 ? -minutes : minutes;
    std::snprintf(text, sizeof text, "%c%02d%02d", minutes < 0 ? '-' : '+',
                  magnitude / kMinutesPerHour % 100, magnitude % kMinutesPerHour);
    return text;
}

// Reads "+5:30", "-0530", "530" and "5", the last as whole hours. A missing sign means plus, and
// *minutes is untouched on failure.
bool ParseOffset(std::string_view text, int* minutes) {
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string digits;
    size_t colon = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ':' && colon == std::string::npos) {
            // Holds the number of digits before the colon, not its place in the text. A second
            // colon fails the digit test below.
            colon = digits.size();
            continue;
        }
        if (!IsDigit(text[i])) return false;
        digits += text[i];
    }
    int hours = 0;
    int mins = 0;
    if (colon != std::string::npos) {
        // One or two hour digits and exactly two minute digits are required: "5:30" has colon 1
        // and three digits, so it passes. These limits also keep the numbers small enough for
        // std::stoi.
        if (colon == 0 || colon > 2 || digits.size() != colon + 2) return false;
        hours = std::stoi(digits.substr(0, colon));
        mins = std::stoi(digits.substr(colon));
    } else if (digits.size() == 1 || digits.size() == 2) {
        hours = std::stoi(digits);
    } else if (digits.size() == 3 || digits.size() == 4) {
        hours = std::stoi(digits.substr(0, digits.size() - 2));
        mins = std::stoi(digits.substr(digits.size() - 2));
    } else {
        return false;
    }
    if (mins >= kMinutesPerHour) return false;
    const int total = hours * kMinutesPerHour + mins;
    if (total > kMaxOffsetMinutes) return false;
    *minutes = negative ? -total : total;
    return true;
}

}  // namespace vcal_ical

// Accepts null. The note texts go before the array that holds their pointers, and clearing at the
// end means a second call finds nothing left to free.
extern "C" void vCal_FreeIcalResult(vCal_IcalResult* result) {
    if (result == nullptr) return;
    kv_alloc::Free(result->text);
    for (size_t i = 0; i < result->noteCount; ++i) kv_alloc::Free(result->notes[i].text);
    kv_alloc::Free(result->notes);
    vcal_ical::ClearResult(result);
}
